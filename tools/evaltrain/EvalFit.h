#pragma once
// Least-squares fitting of the pattern set of evaluation profile 0 (the built-in
// set or a list of the user's, see SetPatternList) to labelled positions: every pattern and the disc, mobility and
// potential mobility rows get one stage per four moves over the whole game; each stage is fitted (ridge regression
// solved by conjugate gradients) to the positions of its moves and of `window` moves either side, so that neighbouring
// stages share data and change smoothly. Mirror images of a symmetric pattern share one weight. With a prior slot, each
// stage starts from that profile's weights and the ridge term pulls towards them instead of towards 0, so that a fit
// adds to what an earlier profile learnt. The parity row then takes the mean remaining error of each move.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct LabelledPosition {
    uint64_t own = 0; // discs of the side to move
    uint64_t other = 0;
    int8_t move = 0;  // discs on the board - 4
    int8_t label = 0; // final disc difference for the side to move
};

struct FitOptions {
    int window = 2;       // moves either side of a stage that it also learns from
    double lambda = 10.0; // ridge weight, squared discs per weight
    int iterations = 80;  // conjugate-gradient steps per stage
    int threads = 1;
    int priorSlot = -1; // profile slot whose weights the fit starts from; -1: zero
    int keepSlot = -1;  // profile slot whose weights the stages from keepFromMove on keep
    int keepFromMove = 60;
    int keepBeforeMove = 0; // and the stages that end before this move
    // The disc, mobility and potential-mobility rows are fitted in the stages
    // before this move; from it on their weights are 0 and the patterns carry
    // the whole evaluation.
    int rowsUntilMove = 60;
};

struct FitReport {
    double trainingMae = 0; // on the fitted positions, before rounding to the file's units
    long long samples = 0;  // (position, stage) pairs
};

// Replaces the patterns of profile slot 0 by a list, one pattern a line:
//     NAME|MIRROR-PAIRS|SQUARES / SQUARES / ...
// (squares as "A1 B2 ...", the first the most significant digit; one list per
// placement; the first 2 x MIRROR-PAIRS squares of a list are pairs that trade
// places in the placement's mirror image, whose configurations share a weight).
// Empty lines and lines from '#' on are skipped. The weights become zero; the
// slot's tables are rebuilt. On a fault `error` names the line.
bool SetPatternList(const std::string& text, std::string* error);

// Gives every pattern and the rows 0-2 of profile slot 0 fifteen stages
// of four moves (0-3 ... 56-59); the weights become zero. The slot's tables are
// rebuilt.
bool WidenStages();

// Fits profile slot 0 (after WidenStages) to the positions. `progress` gets a
// line of text now and then.
FitReport FitProfile(std::vector<LabelledPosition> positions, const FitOptions& options,
                     const std::function<void(const std::string&)>& progress);

// Reads labelled positions, one a line in the form of the endgame test files:
// the 64 squares A1..H8 as X (black), O (white) or -, a blank, the side to move
// (X or O), then "; MOVE:SCORE" with the position's value as the first score
// (the final disc difference for the side to move, -64..64; the move may be "--"
// where none is named); more "; MOVE:SCORE" items are allowed and not read.
// Blank lines and lines starting with '#' are skipped. Positions are appended to
// `out`; on a fault nothing is appended and `error` names the line.
bool ParseLabelledPositions(const std::string& text, std::vector<LabelledPosition>& out, std::string* error);

// One line of that form for a position (`own` to move, black when ownIsBlack).
std::string FormatLabelledPosition(uint64_t own, uint64_t other, bool ownIsBlack, int move, int score);

// The number of the last game whose block of labelled lines is whole in a label
// file's text (its closing "# game N" line ends with a newline; -1: none), and
// in `wholeLength` the length of the text up to that line's end: what a labelling
// run keeps before it goes on with game N + 1.
int LastWholeLabelBlock(const std::string& text, size_t* wholeLength);

// Mean absolute error in discs of the static evaluation of a profile slot on
// positions, per number of empties (index 0-60); count receives the positions.
void EvaluationError(int slot, const std::vector<LabelledPosition>& positions, double (&mae)[61], int (&count)[61]);
