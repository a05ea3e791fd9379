#pragma once
// The assist display of a desktop link: it takes the analyses the main view hands
// over, turns them into a predicted result for the panel's information line, and
// draws marks for the candidates over the other program's board in a board overlay
// (candidate crosses, evaluations, book values, opening counts, the database's move
// ratio or win rate). The link window owns one and keeps the game's state; the
// display keeps the candidates, the texts and the overlay.
#include <memory>
#include <string>
#include <vector>

#include <QImage>

#include "game/desktoplink/AppProfiles.h"
#include "game/desktoplink/AssistData.h"
#include "platform/desktop/Desktop.h"
#include "shared/engine/BoardTypes.h"

namespace desktoplink {

class CWndTransparent;

enum class LinkMode { Engine, Assist };

// The display kinds of the panel's assist buttons; 0 shows nothing.
enum AssistView : int {
    kAssistNone = 0,
    kAssistCandidates = 1, // 候補
    kAssistEvaluations,    // 評価
    kAssistBook,           // Book
    kAssistOpenings,       // 定石
    kAssistRatio,          // 比率
    kAssistWinRate,        // 勝率
};

// The colours and shadow of the marks (COLORREF), as the program's profile holds them.
struct AssistColours {
    uint32_t candidate = 0xFFFFFF, worse = 0x0000C0, better = 0xC00000, best = 0x00FFFF, noInfo = 0xC0C0C0;
    bool drawShadow = true;
    static AssistColours Of(const AutoAppProfile& profile);
};

// Where the linked game is when an analysis arrives.
struct AnalysisContext {
    LinkMode mode = LinkMode::Assist;
    int appSide = 0;                // the colour the other program plays
    int seenDiscs = 4;              // discs on the board last captured
    bool startFromPosition = false; // the game began from a position of the user's
};

// What the information line shows.
struct InfoLineContext {
    LinkMode mode = LinkMode::Assist;
    int gamesPlayed = 0;
    int discs = 4;        // discs on the link's board
    int sideToMove = 1;   // of the link's board
    int appSide = 0;      // the colour the other program plays
    int newMoveCount = 0; // < 0: the board is unclear
};

struct InfoLine {
    std::u16string text;
    int code = 0; // colour style: 1 normal, 2 the program's turn, 3 no analysis yet, 4 board unclear
    friend bool operator==(const InfoLine&, const InfoLine&) = default;
};

// A mouse button event over the other program's board in assist mode.
enum class BoardMouse { LeftDown, LeftUp, RightDown, RightUp, Other };

struct BoardMouseAnswer {
    int drawKind = 0;     // the display kind to draw now (0 removes the overlay)
    bool swallow = false; // the event does not reach the other program
};

class AssistDisplay {
public:
    explicit AssistDisplay(desktop::Desktop& desk);
    ~AssistDisplay();
    AssistDisplay(const AssistDisplay&) = delete;
    AssistDisplay& operator=(const AssistDisplay&) = delete;

    // Takes an analysis: its source text always; the candidates and the prediction
    // only when it is for the user's turn and (unless the game began from a position
    // of the user's) for the position on the screen. False when it was dropped.
    bool TakeAnalysis(const SyncAnalysis& analysis, const AnalysisContext& at);

    const std::vector<SyncCandidateInfo>& Candidates() const { return candidates_; }
    const std::u16string& PredictionText() const { return prediction_; }
    const std::u16string& SourceText() const { return source_; }
    // Drops the candidates and sets the prediction back to a draw (a new game).
    void Clear();
    // Drops the candidates only (moves were seen: they were for the position before).
    void DropCandidates() { candidates_.clear(); }

    // The information line for the game's state, and whether it must be drawn: only
    // when it differs from the line last drawn, or when forced. Remembers it.
    InfoLine ComposeInfoLine(const InfoLineContext& at) const;
    bool TakeInfoLine(const InfoLine& line, bool force);
    // The prompt line while the engine evaluates: text is its running evaluation.
    std::u16string GameInfoText(const InfoLineContext& at, std::u16string_view text) const;

    // Draws kind (1 to 6) over the board of target (boardRect of the profile,
    // relative to the window), creating the overlay when none is shown; kind 0
    // removes it. False when the overlay could not be made.
    bool DrawOverlay(int kind, desktop::WindowId target, const AutoAppProfile& profile);
    void RemoveOverlay();
    bool OverlayShown() const;
    CWndTransparent* Overlay() const { return overlay_.get(); }

    // The rules of the mouse over the board (the link has checked that the event is
    // over the board's window or the overlay). x, y: screen point; window: the
    // target window's rectangle; userToMove and assistRunning from the link's state.
    BoardMouseAnswer OnBoardMouse(BoardMouse event, int x, int y, const desktop::ScreenRect& window,
                                  const AutoAppProfile& profile, const BoardCells& board, bool userToMove,
                                  bool assistRunning, int assistView) const;

    // "+06", "-14", "-00": the sign and two digits of value / 500.
    static std::u16string FormatEval(int value);

private:
    desktop::Desktop& desk_;
    std::vector<SyncCandidateInfo> candidates_;
    std::u16string prediction_;
    std::u16string source_;
    InfoLine lastLine_;
    bool lineDrawn_ = false;
    std::unique_ptr<CWndTransparent> overlay_;
};

// One mark over a candidate's square: a cross when text is empty, else the text
// centred in the square in colour (COLORREF).
struct AssistMark {
    int square = 0;
    std::u16string text;
    uint32_t colour = 0;
    friend bool operator==(const AssistMark&, const AssistMark&) = default;
};

// The marks of a display kind for the candidates, in their order. Where several
// candidates share the best value, all of them are shown as the best.
std::vector<AssistMark> AssistMarks(int kind, const std::vector<SyncCandidateInfo>& candidates,
                                    const AssistColours& colours);

// Draws the marks over picture (the board, eight cells of width / 8 each).
void DrawAssistMarks(QImage& picture, const std::vector<AssistMark>& marks, const AssistColours& colours);

} // namespace desktoplink
