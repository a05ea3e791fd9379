#pragma once
// Recording stand-ins for the windows around the driver and an engine that the
// test answers itself.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "game/gameplay/EngineService.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "platform/ui/Clock.h"
#include "shared/engine/ReversiBoard.h"

namespace gameplay::test {

// The layer's clock is a fake one for the lifetime of the scope.
struct ClockScope {
    ClockScope() { ui::SetClock(&clock); }
    ~ClockScope() { ui::SetClock(nullptr); }
    ui::FakeClock clock;
};

// One move from the end: black takes C1 (square 2) and then holds all 64 squares.
inline BoardCells OneMoveEnding() {
    BoardCells cells{};
    for (auto& c : cells.cell) c = COLOR_BLACK;
    cells[1] = COLOR_WHITE;
    cells[2] = 0;
    return cells;
}

struct FakeBoard final : IBoardDisplay {
    void SetMoveStatus(int m, int s, int b, int w) override { moves = m, side = s, black = b, white = w; }
    void ShowPosition(const BoardCells& c, int mark, bool animate) override {
        ++positionsShown;
        // A redrawn board has lost the single-square mark laid over the one before.
        squareMark = -1;
        cells = c, markSquare = mark, lastSquare = animate ? mark : -1;
        if (animate) animated.push_back(mark);
    }
    bool AnimationStep() override { return --framesLeft > 0; }
    void SetInputEnabled(bool on) override { input = on; }
    void ShowSquareMark(int square) override { marks.push_back(square), squareMark = square; }
    void HideSquareMark() override { marks.push_back(-1), squareMark = -1; }
    void ShowHintMarks(const MoveAnalysis* a, int mode) override {
        hintShown = a != nullptr;
        if (a) lastHint = *a, lastHintMode = mode;
        ++hintCalls;
    }
    void ShowMessage(std::u16string_view text, int ms) override {
        messages.emplace_back(text);
        messageMs.push_back(ms);
    }
    void ShowBlinkingMessage(std::u16string_view text, int frame0Ms, int frame1Ms) override {
        messages.emplace_back(text);
        messageMs.push_back(-1);
        blinking.emplace_back(text);
        blinkTimes = {frame0Ms, frame1Ms};
    }
    void SetPlayers(const CPlayer* b, const CPlayer* w) override {
        blackFace = b ? b->pictures[0] : PlayerPicture{};
        whiteFace = w ? w->pictures[0] : PlayerPicture{};
    }
    // As the board window: a balloon that is not shown reports its close value
    // at once (closesDue, delivered by the test), a shown one when the test says.
    // An empty text shows as an empty balloon.
    bool ShowComment(int commentSide, std::u16string_view text, int displayMs, int closeValue) override {
        comments.emplace_back(commentSide, std::u16string(text));
        closeValues.push_back(closeValue);
        if (closeValue != 0 && !(balloons && displayMs > 0)) closesDue.push_back(closeValue);
        return true;
    }
    void ClearIndicators() override { clearsAt.push_back(messages.size()); }
    void SetGameState(int state) override { gameState = state; }
    // The message the board shows now: the last one given; empty once an empty
    // one (the board window's hide) came after it.
    std::u16string Showing() const { return messages.empty() ? std::u16string() : messages.back(); }

    int moves = 0, side = 0, black = 0, white = 0, lastSquare = -1, markSquare = -1, framesLeft = 0, hintCalls = 0;
    int positionsShown = 0; // calls of ShowPosition
    bool input = false, hintShown = false;
    BoardCells cells{};
    std::vector<int> marks;
    int squareMark = -1;       // the single-square mark on the board now, -1 none
    std::vector<int> animated; // the squares of the moves whose flips were animated, in order
    std::vector<std::u16string> messages;
    std::vector<int> messageMs; // the display time of each message, -1 for a blinking one
    std::vector<std::u16string> blinking;
    std::pair<int, int> blinkTimes{}; // frame 0 and frame 1 times of the last blinking message
    MoveAnalysis lastHint{};
    int lastHintMode = -1;
    std::vector<std::pair<int, std::u16string>> comments;
    std::vector<int> closeValues, closesDue;
    std::vector<size_t> clearsAt; // the number of messages shown before each clearing of the indicators
    bool balloons = false;
    int gameState = -1;                 // as the driver last told it; -1 never told
    PlayerPicture blackFace, whiteFace; // the first pictures of the players last shown
};

struct FakePanel final : IInfoPanel {
    void ShowSelectedPlayers(int black, int white) override { boxes = {black, white}; }
    std::pair<int, int> boxes{-1, -1}; // the player boxes' choices, as last shown
    void BeginMove(int m, int s) override { moves = m, side = s; }
    void ShowMove(int m, int s) override { moves = m, side = s, ++shown; }
    void SetCandidates(const MoveAnalysis& a) override {
        candidates = a.candidateCount;
        shownAnalysis = a;
    }
    void SetClocks(int b, int w) override { blackSeconds = b, whiteSeconds = w; }
    void SetThinking(bool on) override { thinking = on; }
    void SetLogoActive(bool on) override { logo.push_back(on); }
    std::vector<bool> logo; // the logo's states as they were set
    void SetPlayMark(int mark) override { playMark = mark; }
    void SetRecordAnalysis(const std::vector<MoveAnalysis>& r) override {
        recordsSet = r.size();
        records = r;
    }
    void ShowNetPlayers(const CPlayer* b, const CPlayer* w) override { netBlack = b, netWhite = w; }
    void SetLogoTint(uint32_t colour) override { tints.push_back(colour); }
    void ResetLogoTint() override { tints.push_back(kTintReset); }
    // The logo's tints in order; a reset is kTintReset.
    static constexpr int64_t kTintReset = -1;
    std::vector<int64_t> tints;
    size_t recordsSet = 0;
    std::vector<MoveAnalysis> records; // the record last installed
    const CPlayer* netBlack = nullptr;
    const CPlayer* netWhite = nullptr;
    int shown = 0;
    MoveAnalysis shownAnalysis{};
    int moves = 0, side = 0, candidates = 0, blackSeconds = 0, whiteSeconds = 0, playMark = 0;
    bool thinking = false;
};

struct FakeFrame final : IGameFrame {
    void SetStatusText(std::u16string_view text) override {
        status = text;
        statusLog.emplace_back(text);
    }
    BoxAnswer AskYesNo(std::u16string_view caption, std::u16string_view text, BoxStyle style) override {
        questions.emplace_back(text);
        captions.emplace_back(caption);
        styles.push_back(style);
        cursorAtQuestion.emplace_back(busyCursor, busyCursorBoardOnly);
        if (answers.empty()) return BoxAnswer::No;
        const BoxAnswer a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowWarning(std::u16string_view caption, std::u16string_view text) override {
        warnings.emplace_back(text);
        warningCaptions.emplace_back(caption);
    }
    void ShowInformation(std::u16string_view caption, std::u16string_view text) override {
        infos.emplace_back(text);
        infoCaptions.emplace_back(caption);
    }
    bool ConfirmInformation(std::u16string_view caption, std::u16string_view text) override {
        infos.emplace_back(text);
        infoCaptions.emplace_back(caption);
        return confirm;
    }
    int ChooseDataSlot(std::u16string_view, std::u16string_view, std::u16string_view) override { return slot; }
    bool AskEditPassword(std::u16string& out) override {
        ++passwordAsks;
        out = password;
        return !password.empty();
    }
    bool IsSpeaking() const override { return speaking; }
    void RestoreMainWindow() override { restoredAtEvent.push_back(events.size()); }
    void SetBusy(bool on) override { busy = on; }
    void SetCursorMode(bool on, bool boardOnly) override {
        busyCursor = on;
        busyCursorBoardOnly = boardOnly;
    }
    void BeginWaitCursor() override { ++waitCursors; }
    void EndWaitCursor() override { --waitCursors; }
    int waitCursors = 0; // wait cursors up
    // Every event is recorded; one named in waits answers that wait, and the
    // end reports of the sounds waited for are kept for EndSounds.
    EventSoundWait RaiseEvent(GameEvent e, int value, std::function<void()> soundEnded) override {
        events.push_back({e, value});
        for (const auto& [event, wait] : waits) {
            if (event != e) continue;
            if (!soundEnded) return {}; // nobody waits for this one
            if (wait.untilEnd) soundEnds.push_back(std::move(soundEnded));
            return wait;
        }
        return {};
    }
    // The sounds waited for end now (their reports, as from the sound thread).
    void EndSounds() {
        std::vector<std::function<void()>> ends;
        ends.swap(soundEnds);
        for (auto& end : ends) end();
    }
    int Count(GameEvent e) const {
        int n = 0;
        for (auto& ev : events) n += ev.first == e;
        return n;
    }

    std::u16string status;
    std::vector<std::u16string> statusLog; // every status text in order
    std::deque<BoxAnswer> answers;
    std::vector<std::u16string> questions, captions, warnings, infos;
    // The captions of the warnings and of the information boxes, in order; empty
    // stands for the application's title.
    std::vector<std::u16string> warningCaptions, infoCaptions;
    std::vector<BoxStyle> styles;
    bool speaking = false;
    std::vector<std::pair<GameEvent, int>> events;
    // Each restore of the main window: how many events had been raised before it.
    std::vector<size_t> restoredAtEvent;
    std::vector<std::pair<GameEvent, EventSoundWait>> waits;
    std::vector<std::function<void()>> soundEnds;
    bool busy = false;
    bool busyCursor = false;
    bool busyCursorBoardOnly = false;
    // The cursor mode (busy, board only) while each question was asked.
    std::vector<std::pair<bool, bool>> cursorAtQuestion;
    int slot = 0;
    bool confirm = true;
    int passwordAsks = 0;
    std::u16string password;
};

// Keeps every request; the test answers them through the mailbox.
struct StubEngine final : IEngineService {
    void SetMailbox(std::shared_ptr<ResultMailbox> m) override { mailbox = std::move(m); }
    void Post(const EngineRequest& r) override { requests.push_back(r); }
    void AbortAll() override {
        ++aborts;
        requests.clear();
    }
    // The requests stay: each is still answered, by the test.
    void HurrySearches() override { ++hurries; }
    // Asked at once: answered from nowAnswer when the test has set one.
    bool SearchNow(const EngineRequest& r, SearchResult& out) override {
        nowRequests.push_back(r);
        if (onSearchNow) onSearchNow(r);
        if (nowAnswersLegalMoves) return AnswerLegalMoves(r, out);
        if (nowAnswer.empty()) return false;
        out = SearchResult{};
        out.kind = r.kind;
        out.tag = r.id;
        out.code = 1;
        out.depthDone = 1;
        out.count = static_cast<int>(nowAnswer.size());
        for (size_t i = 0; i < nowAnswer.size(); ++i) {
            out.squares[i] = static_cast<uint8_t>(nowAnswer[i].first);
            out.values[i] = nowAnswer[i].second;
            out.lines[i][0] = static_cast<uint8_t>(nowAnswer[i].first);
            out.lines[i][1] = 255;
        }
        return true;
    }
    // Every legal move of the request's position, valued 100 + its square.
    static bool AnswerLegalMoves(const EngineRequest& r, SearchResult& out) {
        out = SearchResult{};
        out.kind = r.kind;
        out.tag = r.id;
        out.code = 8;
        out.depthDone = 8;
        CReversiBoard board;
        board.SetCells(r.cells);
        board.SetSideToMove(r.side);
        for (int sq = 0; sq < 64; ++sq) {
            if (!board.IsLegalMove(sq, r.side)) continue;
            out.squares[out.count] = static_cast<uint8_t>(sq);
            out.values[out.count] = 100 + sq;
            out.lines[out.count][0] = static_cast<uint8_t>(sq);
            out.lines[out.count][1] = kMoveListEnd;
            ++out.count;
        }
        return true;
    }
    // Refuses the oldest request, as the engine does when it cannot search it.
    void Refuse() {
        const EngineRequest r = requests.front();
        requests.pop_front();
        SearchResult res{};
        res.kind = SEARCHRESULT_REFUSED;
        res.tag = r.id;
        mailbox->Put(res);
    }
    // Each release notes how many requests were posted before it.
    void ReleaseLocalCache() override { releases.push_back(requests.size()); }
    bool SearchLogOn() const override { return searchLog; }
    // Answers the oldest request with the given candidates, best first.
    void Answer(const std::vector<std::pair<int, int>>& candidates, int depth = 8) {
        const EngineRequest r = requests.front();
        requests.pop_front();
        SearchResult res{};
        // A game's move comes back as a best move, as the search master answers it.
        res.kind = r.kind == SEARCH_PLAY_MOVE ? SEARCH_BEST_MOVE : r.kind;
        res.tag = r.id;
        res.code = depth;
        res.depthDone = depth;
        res.count = static_cast<int>(candidates.size());
        for (size_t i = 0; i < candidates.size(); ++i) {
            res.squares[i] = static_cast<uint8_t>(candidates[i].first);
            res.values[i] = candidates[i].second;
            res.lines[i][0] = static_cast<uint8_t>(candidates[i].first);
            res.lines[i][1] = 255;
        }
        mailbox->Put(res);
    }
    std::shared_ptr<ResultMailbox> mailbox;
    std::deque<EngineRequest> requests;
    int aborts = 0;
    int hurries = 0;
    std::vector<std::pair<int, int>> nowAnswer; // candidates (square, value) of SearchNow
    bool nowAnswersLegalMoves = false;          // SearchNow answers as AnswerLegalMoves
    std::vector<EngineRequest> nowRequests;
    std::function<void(const EngineRequest&)> onSearchNow; // told of every SearchNow as it is asked
    std::vector<size_t> releases;
    bool searchLog = false;
};

} // namespace gameplay::test
