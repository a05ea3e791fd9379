#pragma once
// What the game driver needs of the windows around it. The board window, the
// information panel and the main frame implement these; the driver never sees a
// widget, so it runs headless with recording fakes and the layer's fake clock.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "game/document/MoveAnalysis.h"
#include "shared/engine/BoardTypes.h"

class CPlayer;

namespace gameplay {

// The board window.
class IBoardDisplay {
public:
    virtual ~IBoardDisplay() = default;
    // The status row: move number, side to move (0 after the game) and disc counts.
    virtual void SetMoveStatus(int moves, int side, int black, int white) = 0;
    // Draws a position with the mark on markSquare (the move that led to it, -1
    // none). With animate the move was just played: the discs it flipped turn
    // over frame by frame through AnimationStep.
    virtual void ShowPosition(const BoardCells& cells, int markSquare, bool animate) = 0;
    // One animation frame; true while squares are still turning.
    virtual bool AnimationStep() = 0;
    // Whether clicks on squares are reported.
    virtual void SetInputEnabled(bool on) = 0;
    virtual void ShowSquareMark(int square) = 0;
    virtual void HideSquareMark() = 0;
    // Hint marks over the candidates of the position (null removes them), in the
    // information mode of the options' hint setting option (BoardInfoModeOfOption).
    virtual void ShowHintMarks(const MoveAnalysis* analysis, int option) = 0;
    // The mover's marks over the legal moves of a position (its candidates), with
    // no tooltips and no status line: what a search running on it looks at.
    virtual void ShowCandidateMarks(const MoveAnalysis& legal) { ShowHintMarks(&legal, 0); }
    // A board message shown for displayMs milliseconds (0: until replaced).
    virtual void ShowMessage(std::u16string_view text, int displayMs) = 0;
    // A board message that alternates between its two frames until replaced: it
    // opens on frame 0, which stays frame0Ms + frame1Ms; then frame 1 shows for
    // frame0Ms and frame 0 for frame1Ms in turn.
    virtual void ShowBlinkingMessage(std::u16string_view text, int /*frame0Ms*/, int /*frame1Ms*/) {
        ShowMessage(text, 0);
    }
    virtual void SetPlayers(const CPlayer* black, const CPlayer* white) = 0;
    // A player's comment in a balloon beside its side for displayMs milliseconds.
    // True when the text went to the board. A non-zero closeValue comes back once
    // through GameDriver::OnCommentClosed: when the balloon closes, or at once when
    // it is not shown (comments off, no time), so nobody waits for a hidden
    // balloon. With closeValue 0 the board holds the comment for its time itself.
    virtual bool ShowComment(int side, std::u16string_view text, int displayMs, int closeValue) = 0;
    // The players' talk balloons and speaking faces go at once, their timers with them.
    virtual void ClearIndicators() {}
    // What the status row's tooltip names: 1 a game is played, 2 a training, 0 neither.
    virtual void SetGameState(int /*state*/) {}
};

// The colours (0x00BBGGRR) of the logo's name while the simulation game plays: its
// move came from the game database, or from the engine's search.
constexpr uint32_t kLogoTintDatabaseMove = 0x4040FF;
constexpr uint32_t kLogoTintSearchedMove = 0xFF8080;

// The information panel beside the board.
class IInfoPanel {
public:
    virtual ~IInfoPanel() = default;
    // A new move of the game starts: its slot is opened empty.
    virtual void BeginMove(int moves, int side) = 0;
    // An earlier or later position of the record is shown: the slot keeps its
    // stored candidates and the record keeps its length.
    virtual void ShowMove(int moves, int side) = 0;
    // The analysed candidates of the current position.
    virtual void SetCandidates(const MoveAnalysis& analysis) = 0;
    // The candidates of the shown position of a record the panel holds whole
    // (after SetRecordAnalysis): the list shows them and the chart keeps the
    // points of the later moves.
    virtual void ShowRecordCandidates(const MoveAnalysis& analysis) { SetCandidates(analysis); }
    // The move of position moves is about to be played: analysis names it.
    virtual void MovePlayed(int /*moves*/, const MoveAnalysis& /*analysis*/) {}
    virtual void SetClocks(int blackSeconds, int whiteSeconds) = 0;
    virtual void SetThinking(bool on) = 0;
    // The logo's name lit (a player that is not the user is choosing its move) or idle.
    virtual void SetLogoActive(bool /*on*/) {}
    // 0 stopped, 1 game, 2 training.
    virtual void SetPlayMark(int mark) = 0;
    // Every position's analysis at once, after the record was rewritten (a
    // symmetry, the move analysis); the chart follows.
    virtual void SetRecordAnalysis(const std::vector<MoveAnalysis>& /*records*/) {}
    // New search results were stored into the record of position moves: the
    // panel's slot takes the record and its chart point the values
    // (TakeSearchValues); the other slots and points stay as they are.
    virtual void CandidateResultStored(int /*moves*/, const MoveAnalysis& /*record*/) {}
    // The players of a network game (or of a watched one) join the player lists
    // and are chosen for their colours; both null: the lists are the local
    // players again, with the driver's choices.
    virtual void ShowNetPlayers(const CPlayer* /*black*/, const CPlayer* /*white*/) {}
    // The players chosen for the colours (indices into the local players) changed
    // without the panel, as when a saved game is restored: its boxes show them.
    virtual void ShowSelectedPlayers(int /*black*/, int /*white*/) {}
    // The colour of the logo's name while it is lit, shown at once; the reset
    // gives it its own colour again and redraws it as it stands (lit or idle).
    virtual void SetLogoTint(uint32_t /*colour*/) {}
    virtual void ResetLogoTint() {}
    // Whether the panel and the chart take the user's input (not while the
    // position is entered on the board).
    virtual void SetInputEnabled(bool /*on*/) {}
};

// The answer of a question box. AskAgain: the box was closed by the program (a
// newer box had to be shown), not by the user; callers keep their data and ask
// again instead of taking it as No. Esc or the close box is the user's No.
enum class BoxAnswer { Yes, No, AskAgain };

// How a Yes/No question looks: its icon and which button Enter presses.
enum class BoxIcon { Question, Information, Warning };
struct BoxStyle {
    BoxIcon icon = BoxIcon::Question;
    bool defaultNo = false;
    // Shown over the board rather than over the main window (a question about a
    // square the user clicked).
    bool overBoard = false;
};
// The discard guards and the questions about untrusted or replaced data.
constexpr BoxStyle kWarningDefaultNo{BoxIcon::Warning, true};

// Sound and speech events of a game. Each plays its sound, then speaks, and
// each follows the ones raised before it. A move is announced in three: the
// move's sound, the good or bad move's sound, then the move's speech.
enum class GameEvent {
    GameStart,
    GameStopped,
    GameResumed,
    GameEnded,
    MovePlayed, // the move's sound
    MoveSpeech, // the move's speech
    Pass,
    GoodMove,
    BadMove,
    TimeAnnouncement,
    ThinkingSound
};

// What the game's next step waits for after an event whose sound started.
struct EventSoundWait {
    bool untilEnd = false; // the end of the sound
    int pauseMs = 0;       // otherwise this many milliseconds from now
};

// The main frame: status bar, message boxes, busy state, media.
class IGameFrame {
public:
    virtual ~IGameFrame() = default;
    virtual void SetStatusText(std::u16string_view text) = 0;
    virtual BoxAnswer AskYesNo(std::u16string_view caption, std::u16string_view text, BoxStyle style) = 0;
    virtual void ShowWarning(std::u16string_view caption, std::u16string_view text) = 0;
    virtual void ShowInformation(std::u16string_view caption, std::u16string_view text) = 0;
    // An information box with OK and Cancel; true for OK.
    virtual bool ConfirmInformation(std::u16string_view caption, std::u16string_view text) = 0;
    // The two-way chooser of an import (basic or extended data): 0 or 1, -1 when
    // cancelled.
    virtual int ChooseDataSlot(std::u16string_view caption, std::u16string_view first, std::u16string_view second) = 0;
    // The edit password of a protected file; false when the user gives none.
    virtual bool AskEditPassword(std::u16string& password) = 0;
    // Busy mode: menus grayed, board, panel and chart disabled, busy cursor.
    virtual void SetBusy(bool on) = 0;
    // The cursor alone: busy or normal; a busy cursor only over the board (not
    // over its player areas) when boardOnly. The panel's list takes no input
    // while the cursor is busy.
    virtual void SetCursorMode(bool busy, bool boardOnly) = 0;
    // The wait cursor over every window of the program, for work that holds the
    // user-interface thread; each Begin has its End.
    virtual void BeginWaitCursor() {}
    virtual void EndWaitCursor() {}
    // A sound and speech event. value: the colour for a pass, the seconds for the
    // time announcement. Silent until the media code is installed. The answer says
    // what the game's next step waits for, as the design sets it for the event's
    // sound; when it says untilEnd, soundEnded is called once, on any thread, when
    // that sound has ended (an empty soundEnded asks for no waiting). A sound that
    // has to wait for those raised before it answers untilEnd: its report then
    // comes once its own end or pause is over, or at once when it does not start.
    virtual EventSoundWait RaiseEvent(GameEvent event, int value, std::function<void()> soundEnded) = 0;
    // Whether speech is still being spoken: a new turn waits for its end.
    virtual bool IsSpeaking() const { return false; }
    // A minimised main window comes back as it was before it was minimised.
    virtual void RestoreMainWindow() {}
};

} // namespace gameplay
