#pragma once
// The game program's view: the board, the information panel and the evaluation
// chart, the adapters through which the game driver reaches them, and the view's
// operations behind the menus and the panel.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QSize>

#include "Kestrivandole/BalloonHost.h"
#include "Kestrivandole/BoardAdapter.h"
#include "Kestrivandole/FrameAdapter.h"
#include "Kestrivandole/ObservedEngine.h"
#include "Kestrivandole/PanelAdapter.h"
#include "Kestrivandole/SearchMarks.h"
#include "Kestrivandole/ViewLayout.h"
#include "game/boardview/BoardWnd.h"
#include "game/boardview/CandidateList.h"
#include "game/boardview/InfoPanel.h"
#include "game/boardview/PanelDock.h"
#include "game/boardview/PanelRecords.h"
#include "game/boardview/PointGraph.h"
#include "game/gameplay/BoardInfoMarks.h"
#include "game/gameplay/BookCountWorker.h"
#include "game/gameplay/GameDocument.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/SearchProgress.h"
#include "game/gameplay/ViewJobs.h"
#include "game/gameplay/ui/DlgTraining.h"
#include "platform/ui/Frame.h"

class QObject;

namespace kestrivandole {

class MainFrame;

// SetLayout's commands.
enum SetLayoutCommand : int {
    SETLAYOUT_APPLY = 1,
    SETLAYOUT_RESTORED = 2,
    SETLAYOUT_MAXIMISED = 3,
    SETLAYOUT_RERENDER = 4,
    SETLAYOUT_FULLSCREEN_ON = 5,
    SETLAYOUT_FULLSCREEN_OFF = 6,
    SETLAYOUT_HIDE_PANELS = 7,
    SETLAYOUT_SHOW_PANELS = 8,
};

// To the view: a line to load into the main board (lParam a 129-byte block the
// view frees), posted by the mini boards.
constexpr unsigned WM_VIEW_LOADRECORD = ui::WM_APP + 14;
// To the view: takes away a menu bar shown for a while in full screen, whatever
// brought it (posted by the frame as a command starts).
constexpr unsigned WM_VIEW_HIDEMENUBAR = ui::WM_APP + 9;

class MainView final : public ui::CView, public IBoardEvents, public IPanelEvents {
public:
    MainView(gameplay::GameDocument& doc, MainFrame& frame, gameplay::IEngineService& engine);
    ~MainView() override;

    // Creates the windows and the driver and sets up a new game: the human plays
    // black against the first computer player.
    void Create(panel::CFrameDockHost& dock);
    // Places the board, and the panel and the chart while they are docked and
    // shown, in the client area as it is, in the window mode of the window flags.
    void Layout();
    // Fits the frame of a normal window around the layout of its client area as
    // it is now (furniture and all), as a restored window is fitted.
    void FitFrameToLayout();
    // Leaving full screen for the normal layout: once the window manager has
    // given the frame its restored size, the frame is fitted around the view; at
    // once when that size is the one it has already (no resize is coming).
    void FitFrameOnceRestored(QSize restored);
    // Floats the panel and the chart whose settings say they were floating (both
    // are created docked), each at its floating rectangle of the settings.
    void RestorePanelPlaces();
    // Hands the floating rectangles of the panel and the chart back to the
    // settings: where each floats, or where it floated last while docked.
    void StorePanelPlaces();
    // The layout commands (SetLayoutCommand). A request while another runs, or
    // while layoutBusy is set, is dropped.
    void SetLayout(int command);
    // A change of the frame's furniture (a bar shown, hidden, docked elsewhere or
    // floated): the frame lays it out at once while the view holds its layout,
    // and then the view's layout is applied, which keeps the board and fits a
    // normal frame around it (a maximised or full-screen frame centres it anew).
    void ChangeFurniture(const std::function<void()>& change);
    const ViewLayout& CurrentLayout() const { return layout_; }
    bool PanelsHidden() const { return panelsHidden_; }
    // The floating panel and chart stay above the main window while it is
    // maximised or covers the screen, and take their normal place otherwise.
    void KeepPanelsOnTop();
    // The window mode of the window flags (LayoutMode).
    int LayoutModeNow() const;
    // The close sequence's message on a board cleared of its indicators and of
    // any wait message, closed after displayMs.
    void ShowExitMessage(int displayMs);
    void Shutdown();

    // Busy mode while a long job runs: the busy cursor over the whole view, the
    // panel's list deaf, and the board, the panel and the chart disabled, so that
    // nothing but the stop command reaches the job. Off gives all of it back and
    // the panel's context menu too.
    void SetBusyMode(bool on);
    // The cursor alone: busy or normal; busy only over the board and not over its
    // player areas when boardOnly. The panel's list takes input only with the
    // normal cursor.
    void SetCursorMode(bool busy, bool boardOnly);
    bool BusyCursor() const { return busyCursor_; }
    bool BusyCursorBoardOnly() const { return busyCursorBoardOnly_; }
    // Whether the busy cursor shows over a point: over the board window (with the
    // player area there: 0 none, 1 black, 2 white) or over another of the view's
    // windows.
    bool ShowsBusyCursor(bool overBoard, int playerArea) const;

    gameplay::GameDriver& Driver() { return *driver_; }
    CWndBoard& Board() { return board_; }
    CWndInfo& Info() { return info_; }
    // The panel's slot that holds shown (the analysis at move), or the view's own.
    InfoSlot* SlotFor(const MoveAnalysis& shown, int move);
    // The database statistics of the candidates (null before the document is read).
    ICandidateStatistics* Statistics() { return statistics_.get(); }
    CWndPointGraph& Chart() { return chart_; }
    FrameAdapter& Frame() { return frameAdapter_; }
    BalloonHost& Balloons() { return balloons_; }
    gameplay::ViewJobs& Jobs() { return *jobs_; }
    // The players of a network game join the panel's lists before the end entry
    // and are chosen for their colours; both null: the local players again.
    void ShowNetPlayers(const CPlayer* black, const CPlayer* white);
    // The engine's node total and search-time counter, for the node and rate
    // panes of a running search.
    struct SearchCounters {
        double nodes = 0;
        uint32_t engineMs = 0;
    };
    void SetSearchCounters(std::function<SearchCounters()> counters) { searchCounters_ = std::move(counters); }

    // The start-up phrase is spoken (onStartPhrase) half a second after the view
    // is first painted with the start-up over: the half second counts from the
    // later of the first paint and the end of the start-up (StartUpDone), since
    // the window may be painted before the start-up's last steps have run.
    std::function<void()> onStartPhrase;
    void StartUpDone();
    void NoteFirstPaint();
    bool Painted() const { return painted_; }

    const ui::MessageMap* GetMessageMap() const override;
    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override;
    void OnTimer(unsigned id) override;
    // Board input ends: asks for the side to move of the edited board and starts
    // from it (Cancel keeps editing).
    void EndBoardInputBySide();

    // What the board reports (posted by the board, so never inside its own input
    // handling); nothing once the view has shut down.
    void OnBoardPress(int square, bool withRight) override;
    void OnBoardRelease(int square) override;
    void OnBoardInputPress(int square) override;
    void OnBoardInputRelease(int square) override;
    void OnTalkClosed(int value) override;
    void OnFileDropped(const std::u16string& path) override;
    bool TakesFileDrops() const override;

    // What the information panel and the chart ask (nothing while the board is
    // being edited).
    void OnPanelDocked(PanelKind panel, bool docked) override;
    void OnPanelGoToMove(int move) override;
    void OnPanelSelect(int square) override;
    void OnPanelPreview(int square) override;
    void OnPanelPlay(int square) override;
    void OnPanelStart(bool start) override;
    void OnPanelPlayerChosen(int box) override;
    void OnPanelColumnType() override;
    void OnPanelAction(PanelAction action, const PanelSelection& selection) override;

    // Board marks: 0 none, 2 the stable discs, 5 the record order, 12 the record's
    // move at the shown position.
    int BoardMark() const { return boardMark_; }
    // Takes the marks away; present false leaves the restored squares to the
    // marks drawn next, which present the board.
    void RemoveBoardMark(bool present = true);
    void ShowRecordOrder();
    void ShowStableDiscs();
    // The record's move at the shown position, in the mark of its colour.
    void ShowLastMove();
    // The hint marks of the shown position's analysis.
    void ShowHints();
    // Exchanges the players of the two sides; a running game goes on with the
    // side to move.
    void RequestTurnChange();
    // Stops the running view job, or the driver's search.
    void StopJob();
    // The same at once, for something that is to start in its place: what the
    // stopped jobs clear is cleared before the caller goes on.
    void StopJobNow();
    void OnUpdateStopJob(ui::CCmdUI& ui);
    // The last figures of the followed search, its answer in: the rate by the
    // engine's time counter. The panes then stay as they are.
    void UpdateSearchStatus();
    // The figures while it runs, by the clock.
    void ShowSearchStatus(bool answered);
    // Empties the two search panes of the status bar (when it has them).
    void ClearSearchStatus();
    void OnSearchPosted(const gameplay::EngineRequest& request);
    bool LearnFinishedGame(bool nextGame);
    // The same for a game finished in a desktop link; after runs once the learning
    // has ended. The game database takes the linked programs' names (the selected
    // players' where the link gave none). False when learning after each game is
    // off or cannot start.
    bool LearnLinkedGame(const gameplay::LinkResultInfo& names, std::function<void()> after);
    // Book learning of the game on show with the play-control settings; finalValue
    // is the result from black's side, or gameplay::kNoFinalValue. The game
    // database takes the selected players' names unless linkNames gives others.
    bool LearnGame(int32_t finalValue, bool nextGame);
    bool LearnGame(int32_t finalValue, std::function<void()> after,
                   const gameplay::LinkResultInfo* linkNames = nullptr);
    // Selects the players in the driver and the panel's boxes.
    void ChoosePlayers(int black, int white);
    // A game file, else a text, SGF or single-game GGF record, loaded into the
    // game; false when the file is none of them (nothing is said then).
    bool OpenGameOrRecord(const std::u16string& path);
    // The file start-up opens last: named by the user (reported when it cannot be
    // opened) or the resume game (quietly skipped when missing).
    void OpenStartupFile(const std::u16string& path, bool named);
    // The width and height a client area of this size leaves unused around the
    // normal layout (negative: the layout would need more).
    void LayoutSurplus(int width, int height, int* surplusWidth, int* surplusHeight) const;
    // The design's background colour (0x00BBGGRR), painted around the child windows.
    uint32_t BackgroundColour() const { return background_; }
    void SetBackgroundColour(uint32_t colour);
    // The design's system part: the background colour and, when the part asks for
    // it, its picture blended over the colour at the part's strength; the view
    // tiles the result and the board shows it behind its frame.
    void ApplyBackground(const ThemeSystem& system);
    // The panel's list shows the board's own discs, drawn on the list's background
    // colour (0x00BBGGRR); render: the panel is drawn again at once. Nothing while
    // the board is still making its pictures at a new size.
    void GiveDiscIconsToPanel(uint32_t background, bool render);
    // The blended background picture (empty without one).
    const CBitmap* BackgroundPicture() const { return &backgroundPicture_; }
    // Changes whenever the background picture is made again.
    unsigned BackgroundSerial() const { return backgroundSerial_; }
    // Set while the frame changes its furniture, so that the resizes it causes are
    // not taken for the user's.
    bool layoutBusy = false;

    // Board marks of single squares and of the candidates.
    void ShowCandidateMoves(bool withTips);
    void ShowSquareMarkAt(int square);
    void ShowMovePreview(int square);
    void ShowEvalPoints();
    // The board's last-move mark and text smoothing from the options.
    void ApplyRenderOptions();
    // The marks of an information mode over the shown position, with the mode's
    // summary in the status bar: 7 the database's move ratio, 8 its win rate,
    // 9 the book points, 11 the openings (and the hint modes 6, 10 and 13).
    void ShowInfoMode(int mode);
    // The balloons over the board that answer the left margin.
    void ShowPlayerTip(int side);
    void ShowMoveTip();
    void ShowDiscCountTip();
    void ShowMobilityTip();
    void ShowStateTip();
    void ShowExpectedResultTip();
    void ShowOpeningTip();
    // Waits until a running count of the book below the candidates has ended.
    void WaitBookCounts() { bookCounts_.Stop(); }
    // The candidates chosen in the panel into book 0 or into the game database.
    void RegisterCandidatesInBook();
    void RegisterCandidatesInDatabase();
    // The evaluation breakdown asked for from the panel: the shown position with
    // the selected candidate, or the position before the selected move of the
    // history.
    void ShowEvalBreakdown(bool history);
    // The lookahead settings (kept from one opening to the next) asked for the
    // shown position: a depth beyond the empty squares is offered as their number.
    // False when the user cancelled.
    bool AskLookahead(int* depth, int* precision);

private:
    std::vector<uint8_t> ShownLineWith(int square) const;
    // The panel's lookahead, win/loss and exact analyses of its chosen candidates.
    void AnalyseChosenCandidates(PanelAction action, const PanelSelection& selection);
    // The book editor on the shown line or on the line up to the history's row.
    void OpenBookEditorFromPanel(bool history);
    // Whether a panel's request is taken now.
    bool TakesPanelRequests() const;
    // Stops the game and shows move n of the record (100: its last position).
    void GoToRecordMove(int move);
    bool IsLegalForShownSide(int square) const;
    void BoardMessage(std::u16string_view text);
    // The player list entry a box had at the last exit while the list still holds
    // a local player there (the network players of that run are gone), else 0.
    int SavedPlayer(int32_t index) const;
    void Tip(const std::u16string& text);
    // The statistics of the candidates shown for a move: the panel's slot when it
    // holds the same candidates, else the view's own.
    gameplay::InfoSources InfoSourcesFor(int mode, const MoveAnalysis& shown, int move);
    void StartBookCounts(int mode, const MoveAnalysis& shown, int move);
    void OnBookCounts();
    void InstallBoardInfo();
    bool OnBoardInfoMessage(unsigned msg);
    // A line the mini boards send to the main board: a 129-byte block (side, start
    // position, moves ended by 255) that the view loads as a new record and frees.
    void OnLoadRecordMessage(ui::LPARAM block);
    void LinkBoardToBackground();
    LayoutInput LayoutInputFor(int mode) const;
    bool PanelDockedAndShown() const;
    bool ChartDockedAndShown() const;
    // Moves the windows to the rectangles of layout_.
    void PlaceWindows();
    // The main window loses dx on the right and dy at the bottom.
    // False when nothing was to be done.
    bool ShrinkFrame(int dx, int dy);
    void ComputeCenteredLayout(bool apply);
    // Puts the cursors of the view and the board in line with the cursor mode.
    void ApplyCursor();
    void ApplyBoardCursor(int x, int y);

    gameplay::GameDocument& doc_;
    MainFrame& mainFrame_;
    gameplay::IEngineService& engine_;
    ObservedEngine observedEngine_{engine_, [this](const gameplay::EngineRequest& r) { OnSearchPosted(r); }};
    CWndBoard board_;
    CWndInfo info_;
    CWndPointGraph chart_;
    BoardAdapter boardAdapter_{board_};
    PanelAdapter panelAdapter_{info_, chart_};
    FrameAdapter frameAdapter_;
    BalloonHost balloons_;
    std::unique_ptr<gameplay::GameDriver> driver_;
    std::unique_ptr<gameplay::ViewJobs> jobs_;
    std::unique_ptr<SearchMarks> searchMarks_;
    std::unique_ptr<gameplay::CDlgEvalDeep> lookahead_ = std::make_unique<gameplay::CDlgEvalDeep>();
    std::unique_ptr<ICandidateStatistics> statistics_;
    gameplay::BookCountWorker bookCounts_;
    InfoSlot ownSlot_{};
    MoveAnalysis bookMarked_{}; // the candidates whose book marks were drawn last
    std::function<SearchCounters()> searchCounters_;
    gameplay::SearchRate searchRate_;
    // The request whose search the panes follow (-1: none) and the view job it runs in.
    int statusRequest_ = -1;
    int statusJob_ = 0;
    int boardMark_ = 0;
    int pendingCellSize_ = 0;
    uint32_t background_ = 0;
    CBitmap backgroundPicture_;
    unsigned backgroundSerial_ = 0;
    int boardLeft_ = 0;
    int boardTop_ = 0;
    ViewLayout layout_;
    int32_t system_[22] = {}; // the design's system part: margins and gaps per window mode
    double scale_ = 1.0;
    bool panelsHidden_ = false;
    int fitPasses_ = 0;        // frame fittings still due after the frame's next resize
    QSize fitWhenLeaving_;     // the full-screen frame's size, while a fitting waits for the restored one
    QSize fitClient_;          // the view's size when a fitting last resized the frame, until the view takes another
    bool startFitted_ = false; // the frame has had its first fitting, after the start's bars settled
    int fitSide_ = 0;          // the board's side the last fitting that resized the frame kept
    bool shutDown_ = false;
    bool painted_ = false;
    bool startUpDone_ = false;
    bool busyCursor_ = false;
    bool busyCursorBoardOnly_ = false;
    std::unique_ptr<QObject> boardCursorWatch_;
};

} // namespace kestrivandole
