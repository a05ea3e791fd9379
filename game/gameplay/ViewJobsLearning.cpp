// Book learning as a job of the view: one best-move search at a time, from the
// last position of the record back to the first.
#include <algorithm>
#include <ctime>

#include "game/book/ReversiBook.h"
#include "game/database/GameDatabase.h"
#include "game/gameplay/CandidateValue.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameTexts.h"
#include "game/gameplay/ViewJobs.h"
#include "platform/base/CodePage.h"
#include "shared/engine/BookServices.h"
#include "shared/engine/ReversiEngine.h"

namespace gameplay {

namespace {

// A book value this high or higher means the book holds the position after the move.
constexpr int kInBookValue = -32000;

// Replays the first count moves, lists the legal moves there and asks book 0 for their values. One
// move with a value in the book is enough for true; a position without legal moves gives false.
bool PositionInBook(const BoardCells& start, int startSide, const std::vector<uint8_t>& moves, int count) {
    CReversiEngine scratch;
    scratch.SetPosition(start, startSide == 0 ? COLOR_BLACK : startSide);
    MoveList line;
    // Filled with end marks first, so the line is terminated wherever the copied moves stop.
    std::fill(std::begin(line.move), std::end(line.move), kMoveListEnd);
    for (int i = 0; i < count; ++i) {
        const uint8_t m = moves[static_cast<size_t>(i)];
        line[static_cast<size_t>(i)] = m;
        scratch.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE);
    }
    // The colour of the next recorded move tells who moves, which also holds after a pass. Only
    // past the end of the record is the engine asked.
    const int side = count < static_cast<int>(moves.size())
                         ? ((moves[static_cast<size_t>(count)] & 0x80) ? COLOR_BLACK : COLOR_WHITE)
                         : scratch.GetSideToMove();
    if (side == 0) return false;
    uint8_t squares[64];
    int n = 0;
    for (int sq = 0; sq < 64; ++sq)
        if (scratch.board.IsLegalMove(sq, side)) squares[n++] = static_cast<uint8_t>(sq);
    int16_t values[64];
    uint8_t marks[64] = {};
    GetBookMoves(0, &start, line.data(), squares, n, side, values, marks);
    for (int i = 0; i < n; ++i)
        if (values[i] >= kInBookValue) return true;
    return false;
}

} // namespace

bool ViewJobs::StartBookLearning(const BookLearningParams& params) {
    if (job_ != VIEWJOB_NONE || stopOwner_) return false;
    const CReversiEngine& game = driver_.Game();
    const int n = std::min(game.GetCurrentMoveCount(), kMaxMoves);
    if (n == 0) return false;
    // Kept as a copy, because the searches go on after this call has returned.
    learning_ = params;
    uint8_t side = 0;
    game.GetInitialPosition(&start_, &side);
    startSide_ = side;
    const MoveList& history = game.GetHistory();
    moves_.assign(history.data(), history.data() + n);
    learnMoves_ = n;
    // Reports still queued from an earlier learning carry the old number and are dropped.
    ++learnRun_;
    learnStop_ = false;
    learnWaiting_ = false;
    linesAdded_ = 0;

    // Set before the first step, since reports and answers are ignored unless this job is the
    // current one.
    job_ = VIEWJOB_BOOK_LEARNING;
    board_.ShowBlinkingMessage(u"Book学習実行中", 250, 750);
    SetJobOwner([this] {
        if (!exiting_) StopJob(false);
    });

    // With the check skipped every entry stays false, so every position is searched. The check
    // runs before the game's own line is added below, so that line cannot make its positions count
    // as known.
    inBook_.assign(static_cast<size_t>(n), false);
    if (!params.skipBookCheck)
        for (int i = n - 1; i >= 0; --i)
            inBook_[static_cast<size_t>(i)] = PositionInBook(start_, startSide_, moves_, i);

    if (params.finalValue != kNoFinalValue) {
        std::vector<uint8_t> line(moves_);
        line.push_back(kMoveListEnd);
        AddLearnedLine(line.data(), params.finalValue);
    }
    learnNext_ = n - 1;
    NextLearningStep();
    return true;
}

// Passes over known positions, posts one search and returns; OnLearningMove calls it again after
// the answer. When no position is left it posts the finished report, and EndLearning runs when
// that arrives.
void ViewJobs::NextLearningStep() {
    while (learnNext_ >= 0) {
        const int i = learnNext_;
        // The index doubles as the number of positions left: with 60 moves and index 45 the status
        // line shows 15/60.
        PostProgress(JOBREPORT_BOOK_LEARNING, i);
        if (inBook_[static_cast<size_t>(i)]) {
            --learnNext_;
            continue;
        }
        CReversiEngine scratch;
        scratch.SetPosition(start_, startSide_ == 0 ? COLOR_BLACK : startSide_);
        for (int k = 0; k < i; ++k) {
            const uint8_t m = moves_[static_cast<size_t>(k)];
            scratch.PlayMove(m & 0x7F, (m & 0x80) ? COLOR_BLACK : COLOR_WHITE);
        }
        EngineRequest request;
        request.kind = SEARCH_BEST_MOVE;
        // The answer brings this number back as its tag: position 59 is sent as 0x413B.
        request.id = kLearningTagBase + i;
        // The position searched is not on the board, and the status line keeps the count.
        request.progress = false;
        scratch.GetCells(request.cells);
        // The record says who moved there, passes included.
        request.side = (moves_[static_cast<size_t>(i)] & 0x80) ? COLOR_BLACK : COLOR_WHITE;
        request.settings = {
            {learning_.depth, learning_.wldEmpties, learning_.exactEmpties, -1, 0, 1, 0, 0, 0, 30, 64, 64}};
        // Set before posting, so that the answer finds it set however soon it comes.
        learnWaiting_ = true;
        engine_.Post(request);
        return;
    }
    PostProgress(JOBREPORT_BOOK_LEARNING, kLearningFinished);
}

void ViewJobs::OnLearningMove(const SearchResult& r) {
    const int i = r.tag - kLearningTagBase;
    // Takes just the answer being waited for; a late or repeated one would move learnNext_ on
    // twice.
    if (!learnWaiting_ || i != learnNext_) return;
    learnWaiting_ = false;
    // No further step is taken after a stop; the job is ended by StopJob or its posted report.
    if (learnStop_) return;
    // An unusable answer adds no line, but the position is still passed, so learning goes on.
    if (r.kind == SEARCH_BEST_MOVE && r.count > 0 && r.squares[0] < 64 && r.code != SEARCHKIND_NONE) {
        const int side = (moves_[static_cast<size_t>(i)] & 0x80) ? COLOR_BLACK : COLOR_WHITE;
        // The found move replaces the recorded one: for position 20 the line is the first 20
        // recorded moves, the move found and the end mark.
        std::vector<uint8_t> line(moves_.begin(), moves_.begin() + i);
        line.push_back(MoveByte(r.squares[0], side));
        line.push_back(kMoveListEnd);
        AddLearnedLine(line.data(), RegisteredCandidateValue(r.values[0], side));
    }
    --learnNext_;
    NextLearningStep();
}

void ViewJobs::AddLearnedLine(const uint8_t* line, int32_t blackValue) {
    // A line the book did not take is neither counted nor registered in the database.
    if (AddBookLine(0, blackValue, line, 1) <= 0) return; // nothing new
    int stop = 0;
    UpdateBookValues(0, &stop);
    ++linesAdded_;
    if (!learning_.registerInDatabase || !learning_.database) return;
    MoveList moves;
    std::fill(std::begin(moves.move), std::end(moves.move), kMoveListEnd);
    for (int k = 0; k < 64 && line[k] != kMoveListEnd; ++k) moves[static_cast<size_t>(k)] = line[k];
    learning_.database->AddGameFromMoves(static_cast<int32_t>(std::time(nullptr)),
                                         platform::Utf16ToAnsi(learning_.blackName).c_str(),
                                         platform::Utf16ToAnsi(learning_.whiteName).c_str(), &start_,
                                         static_cast<uint8_t>(startSide_ == 0 ? COLOR_BLACK : startSide_), moves,
                                         RegisteredValueRemark(blackValue).c_str());
}

void ViewJobs::StopLearningThen(std::function<void()> after) {
    if (job_ != VIEWJOB_BOOK_LEARNING) return;
    // Stored before the stop. If a stop is already under way, StopJob posts no second report, and
    // the one on its way runs this action instead.
    learning_.afterLearning = std::move(after);
    StopJob(false);
}

void ViewJobs::EndLearning(bool finished) {
    board_.ShowMessage(u"", 0);
    // The job is cleared before the callbacks, because StartBookLearning refuses while one is set.
    ClearJob();
    learnWaiting_ = false;
    // Lines added before a stop count too. This comes before the follow-up action, since a new
    // learning resets the count.
    if (linesAdded_ > 0 && onBooksChanged) onBooksChanged();
    frame_.SetStatusText(finished ? u"Book学習完了" : u"Book学習中止");
    // Taken out first: the action may start another learning.
    const std::function<void()> after = std::move(learning_.afterLearning);
    learning_.afterLearning = nullptr;
    if (after) after();
}

} // namespace gameplay
