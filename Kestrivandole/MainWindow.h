#pragma once
// The game program's main window: the frame with its menus and status bar, the
// view with the board, the information panel and the evaluation chart, and the
// adapters through which the game driver reaches them. KestrivandoleApp owns the
// document, the search master and the engine service and runs start-up and the
// close sequence.
#include <QRect>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Kestrivandole/BalloonBoxes.h"
#include "Kestrivandole/DocCommands.h"
#include "Kestrivandole/ObservedEngine.h"
#include "Kestrivandole/SearchMarks.h"
#include "Kestrivandole/WindowPlacement.h"
#include "game/boardview/LogoStrip.h"
#include "game/boardview/BoardWnd.h"
#include "game/boardview/EvalChart.h"
#include "game/boardview/InfoPanel.h"
#include "game/boardview/PanelDock.h"
#include "game/gameplay/BoardInfoMarks.h"
#include "game/gameplay/BookCountWorker.h"
#include "game/document/LocalSettings.h"
#include "game/gameplay/GameDocument.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/MasterEngineService.h"
#include "game/gameplay/ViewJobs.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "shared/datafile/MemFileTable.h"
#include "shared/distsearch/SearchMaster.h"

namespace kestrivandole {

enum : int { BAR_INFO = 0xE810, BAR_CHART = 0xE811, BAR_TOOL = 0xE800, BAR_EXT = 0xE802 };

class MainView;
class MainFrame;

// The board window as the driver sees it.
class BoardAdapter final : public gameplay::IBoardDisplay {
public:
    explicit BoardAdapter(CWndBoard& board) : board_(board) {}
    void SetMoveStatus(int moves, int side, int black, int white) override;
    void ShowPosition(const BoardCells& cells, int markSquare, bool animate) override;
    bool AnimationStep() override;
    void SetInputEnabled(bool on) override;
    void ShowSquareMark(int square) override;
    void HideSquareMark() override;
    void ShowHintMarks(const MoveAnalysis* analysis, int mode) override;
    void ShowMessage(std::u16string_view text, int displayMs) override;
    void SetPlayers(const CPlayer* black, const CPlayer* white) override;
    bool ShowComment(int side, std::u16string_view text, int displayMs, int closeValue) override;

    // Lays the marks of an information mode over the shown position (the mover's
    // mark under each number) with their tooltips.
    void DrawInfoMarks(const gameplay::InfoMarks& marks);
    // The mode whose marks are on the board (0 none).
    int ShownInfoMode() const { return hinted_.empty() ? 0 : shownMode_; }
    // What the hint modes read besides the analysis, and what follows their drawing.
    std::function<gameplay::InfoSources(int mode, const MoveAnalysis& shown)> infoSources;
    std::function<void(int mode, const MoveAnalysis& shown)> infoDrawn;

private:
    void DrawCell(int square, int code);

    CWndBoard& board_;
    BoardCells shown_{};
    bool haveShown_ = false;
    int lastSquare_ = -1;
    std::vector<int> turning_; // squares being flipped
    int frame_ = 0;
    std::vector<int> hinted_;
    int shownMode_ = 0;
};

class PanelAdapter final : public gameplay::IInfoPanel {
public:
    PanelAdapter(CWndInfo& info, CWndPointGraph& chart) : info_(info), chart_(chart) {}
    // A rewritten record: every slot of the panel and every point of the chart.
    void SetRecordAnalysis(const std::vector<MoveAnalysis>& records) override;
    void BeginMove(int moves, int side) override;
    void ShowMove(int moves, int side) override;
    void SetCandidates(const MoveAnalysis& analysis) override;
    void SetClocks(int blackSeconds, int whiteSeconds) override;
    void SetThinking(bool on) override;
    void SetPlayMark(int mark) override { mark_ = mark; }
    void MovePlayed(int moves, const MoveAnalysis& analysis) override;

private:
    void SetChartPoint(const MoveAnalysis& analysis);

    CWndInfo& info_;
    CWndPointGraph& chart_;
    int moves_ = 0;
    int mark_ = 0;
};

class FrameAdapter final : public gameplay::IGameFrame {
public:
    explicit FrameAdapter(MainFrame& frame) : frame_(frame) {}
    void SetStatusText(std::u16string_view text) override;
    gameplay::BoxAnswer AskYesNo(std::u16string_view caption, std::u16string_view text) override;
    void ShowWarning(std::u16string_view caption, std::u16string_view text) override;
    void ShowInformation(std::u16string_view caption, std::u16string_view text) override;
    bool ConfirmInformation(std::u16string_view caption, std::u16string_view text) override;
    int ChooseDataSlot(std::u16string_view caption, std::u16string_view first, std::u16string_view second) override;
    bool AskEditPassword(std::u16string& password) override;
    void SetBusy(bool on) override;
    void RaiseEvent(gameplay::GameEvent, int) override {} // silent until the media code lands

    const std::u16string& StatusText() const { return status_; }
    bool Busy() const { return busy_; }

private:
    MainFrame& frame_;
    std::u16string status_;
    bool busy_ = false;
};

// The board's balloons: the wait message over the board and the talk balloon.
class BalloonHost final : public IBoardHost {
public:
    BalloonHost(CWndBoard& board, const gameplay::GameDocument& doc) : board_(board), doc_(doc) {}
    std::u16string GetDataPath(int row, int column) override { return doc_.Path(row, column); }
    void ShowTalkBalloon(int x, int y, const std::u16string& text, int textHeight) override;
    void HideTalkBalloon() override;
    void ShowWaitMessage(const std::u16string& text, int timeA, int timeB, int displayMs, bool blocking) override;
    void HideWaitMessage() override;
    void BalloonsDesign(const ThemeMess&, const ThemeSystem& system, int32_t smooth) override;
    void TrackBoardMenu(int submenu, int x, int y) override;

    const std::u16string& LastMessage() const { return lastMessage_; }
    // The document's commands, for the player popups of the board.
    DocCommands* commands = nullptr;

private:
    CWndBoard& board_;
    const gameplay::GameDocument& doc_;
    BalloonBoxes boxes_;
    std::u16string lastMessage_;
};

class MainView final : public ui::CView {
public:
    MainView(gameplay::GameDocument& doc, MainFrame& frame, gameplay::IEngineService& engine);
    ~MainView() override;

    // Creates the windows and the driver and sets up a new game: the human plays
    // black against the first computer player.
    void Create(panel::CFrameDockHost& dock);
    void Layout();
    void Shutdown();

    gameplay::GameDriver& Driver() { return *driver_; }
    CWndBoard& Board() { return board_; }
    CWndInfo& Info() { return info_; }
    CWndPointGraph& Chart() { return chart_; }
    FrameAdapter& Frame() { return frameAdapter_; }
    BalloonHost& Balloons() { return balloons_; }
    gameplay::ViewJobs& Jobs() { return *jobs_; }
    // The engine's node total, for the node and rate panes of a running search.
    void SetNodeCounter(std::function<double()> counter) { nodeCounter_ = std::move(counter); }

    const ui::MessageMap* GetMessageMap() const override;
    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override;
    void OnTimer(unsigned id) override;
    // Board input ends: asks for the side to move of the edited board and starts
    // from it (Cancel keeps editing).
    void EndBoardInputBySide();

    // Board marks: 0 none, 2 the stable discs, 5 the record order.
    int BoardMark() const { return boardMark_; }
    void RemoveBoardMark();
    void ShowRecordOrder();
    void ShowStableDiscs();
    // The hint marks of the shown position's analysis.
    void ShowHints();
    // Exchanges the players of the two sides; a running game goes on with the
    // side to move.
    void RequestTurnChange();
    // Stops the running view job, or the driver's search.
    void StopJob();
    void OnUpdateStopJob(ui::CCmdUI& ui);
    void UpdateSearchStatus();
    void OnSearchPosted();
    bool LearnFinishedGame(bool nextGame);
    // Book learning of the game on show with the play-control settings; finalValue
    // is the result from black's side, or gameplay::kNoFinalValue.
    bool LearnGame(int32_t finalValue, bool nextGame);
    // Selects the players in the driver and the panel's boxes.
    void ChoosePlayers(int black, int white);
    // A game file, else a text, SGF or single-game GGF record, loaded into the
    // game; false when the file is none of them (nothing is said then).
    bool OpenGameOrRecord(const std::u16string& path);
    // The file start-up opens last: named by the user (reported when it cannot be
    // opened) or the resume game (quietly skipped when missing).
    void OpenStartupFile(const std::u16string& path, bool named);
    // The width and height a client area of this size leaves unused around the
    // board (negative: the board would need more).
    static void LayoutSurplus(int width, int height, int* surplusWidth, int* surplusHeight);
    // The design's background colour (0x00BBGGRR), painted around the child windows.
    uint32_t BackgroundColour() const { return background_; }
    void SetBackgroundColour(uint32_t colour);
    // The side of the square board in a client area of this size.
    static int BoardSideFor(int width, int height);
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

private:
    std::vector<uint8_t> ShownLineWith(int square) const;
    void OnBoardCommand(int code, ui::LPARAM value);
    // The chart's notifications: floated, docked, or a move to show.
    void OnPanelState(int code, ui::LPARAM value);
    // Stops the game and shows move n of the record (100: its last position).
    void GoToRecordMove(int move);
    void OnBoardRelease(int value);
    void OnBoardPress(int code, int value);
    void OnFileDropped(const std::u16string& path);
    bool IsLegalForShownSide(int square) const;
    void BoardMessage(std::u16string_view text);
    int ComputerIndex() const { return doc_.computers.empty() ? 0 : 1; }
    void Tip(const std::u16string& text);
    // The statistics of the candidates shown for a move: the panel's slot when it
    // holds the same candidates, else the view's own.
    InfoSlot* SlotFor(const MoveAnalysis& shown, int move);
    gameplay::InfoSources InfoSourcesFor(int mode, const MoveAnalysis& shown, int move);
    void StartBookCounts(int mode, const MoveAnalysis& shown, int move);
    void OnBookCounts();
    void InstallBoardInfo();
    bool OnBoardInfoMessage(unsigned msg);

    gameplay::GameDocument& doc_;
    MainFrame& mainFrame_;
    gameplay::IEngineService& engine_;
    ObservedEngine observedEngine_{engine_, [this] { OnSearchPosted(); }};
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
    std::unique_ptr<ICandidateStatistics> statistics_;
    gameplay::BookCountWorker bookCounts_;
    InfoSlot ownSlot_{};
    MoveAnalysis bookMarked_{}; // the candidates whose book marks were drawn last
    std::function<double()> nodeCounter_;
    gameplay::SearchRate searchRate_;
    bool searching_ = false;
    int boardMark_ = 0;
    int pendingCellSize_ = 0;
    uint32_t background_ = 0;
    bool shutDown_ = false;
};

class KestrivandoleApp;

class MainFrame final : public ui::CFrameWnd {
public:
    explicit MainFrame(KestrivandoleApp& app) : app_(app) {}
    KestrivandoleApp& App() { return app_; }
    // The window, the menu bar from the command table, accelerators, the board's
    // context menus and the status bar.
    void Build(const commands::CommandRegistry& registry);
    const ui::MessageMap* GetMessageMap() const override;
    void OnClose() override;
    // Every command also takes away a menu bar shown for a while in full screen.
    bool OnCmdMsg(int id, int code) override;
    // WM_APP from the program's other windows: wParam 0 minimises the window
    // (lParam 0) or restores it (any other lParam).
    ui::LRESULT OnAppMessage(ui::WPARAM wp, ui::LPARAM lp);

    // The main and the extended tool bar, placed as the settings say.
    void CreateToolBars(const LocalPropRecord& settings, const OptionRecord& options);
    // The extended bar's buttons and keys from the options' layout.
    void RebuildExtBar(const OptionRecord& options);
    // Copies the extended bar's layout and both bars' places into the settings.
    void SaveBarState(LocalPropRecord& settings, const OptionRecord& options) const;
    // The menu bar, status bar and bars as the window flags say.
    void ApplyBarFlags(int32_t windowFlags);
    void ShowStatusBar(bool show);
    bool IsStatusBarShown() const;
    // The status panes: the message pane, the search panes when the settings ask
    // for them, and the four network panes (their icons cleared).
    void SetupStatusBar(bool searchPanes);
    // Pane numbers of the search and network panes (-1 when absent).
    int NodePane() const { return nodePane_; }
    int RatePane() const { return ratePane_; }
    int NetPane(int i) const { return netPane_[i]; }
    // The board's context menus (pop-ups 0 to 6).
    ui::CMenu& ContextMenu(int popup) { return context_[popup]; }
    void TrackContextMenu(int popup, int x, int y);
    // From here on a border dragged by the user is fitted to the board's layout
    // once the mouse button is up, and the normal rectangle is kept for the exit save.
    void WatchSizing();
    void OnGeometryChanged(bool resized);
    void OnTimer(unsigned id) override;

private:
    void BuildContextMenus();
    WindowRect CurrentRect() const;

    static constexpr unsigned kSizingTimer = 1;
    static constexpr unsigned kSizingCheckMs = 100;
    std::unique_ptr<QObject> sizingWatch_;
    WindowRect settled_;
    bool adjusting_ = false;

    KestrivandoleApp& app_;
    ui::CMenu bar_;
    std::vector<std::unique_ptr<ui::CMenu>> popups_;
    ui::CMenu context_[7];
    int nodePane_ = -1, ratePane_ = -1;
    int netPane_[4] = {-1, -1, -1, -1};
};

// The program: start-up, the windows and the close sequence.
class KestrivandoleApp {
public:
    struct Settings {
        std::u16string startupFile;
        int workers = 0;      // local search workers; 0: one per processor
        bool showSplash = true;
        bool useBootFolder = false; // every data folder below the program's own
    };
    KestrivandoleApp();
    ~KestrivandoleApp();

    // First-run install, the document, the search master, the engine and the main
    // window. False when the program cannot run.
    bool Start(const Settings& settings);
    // The close sequence: the exit save, the driver and the board stopped, the
    // frame destroyed. Safe to call twice.
    void Close();
    // Stops and joins every remaining thread (after the event loop has ended).
    void Stop();

    bool Closed() const { return closed_; }
    int InstalledFiles() const { return installed_; }
    gameplay::GameDocument& Document() { return *doc_; }
    MainView& View() { return *view_; }
    MainFrame& Frame() { return *frame_; }
    DocCommands& Commands() { return *commands_; }
    CSearchMaster& Master() { return *master_; }
    gameplay::IEngineService& Engine() { return *engine_; }
    // The application's own settings ("Setup/LocalProp.zkl"), written at exit.
    LocalPropRecord& LocalProp() { return localProp_; }
    // Shows a start-up step's text in the splash (while there is one).
    void SplashStep(std::u16string_view text);
    // The texts the splash was given, in order, and where it stood.
    const std::vector<std::u16string>& SplashSteps() const { return splashSteps_; }
    const WindowRect& SplashRect() const { return splashRect_; }
    // Keeps the frame's rectangle while it is shown normally.
    void NoteNormalRect();

private:
    // The process's memory files (the pictures and sounds of the live design are
    // kept there): installed before any data file is read, gone with the program.
    class MemoryFiles {
    public:
        MemoryFiles() : saved_(g_pMemFileTable) { g_pMemFileTable = &table_; }
        ~MemoryFiles() { g_pMemFileTable = saved_; }
        MemoryFiles(const MemoryFiles&) = delete;
        MemoryFiles& operator=(const MemoryFiles&) = delete;

    private:
        CMemFileTable table_;
        CMemFileTable* saved_;
    };

    // Ends every search and joins the search threads (once).
    void StopMaster();
    // The window's flags and normal rectangle into the settings.
    void SaveWindowPlacement();

    void ShowSplash();

    std::unique_ptr<CWndLogo> splash_;
    bool splashWanted_ = false;
    std::vector<std::u16string> splashSteps_;
    WindowRect splashRect_;
    QRect normalRect_;

    // First, so that it outlives everything that reads data files.
    MemoryFiles memoryFiles_;
    std::unique_ptr<gameplay::GameDocument> doc_;
    std::unique_ptr<CSearchMaster> master_;
    std::unique_ptr<gameplay::MasterEngineService> engine_;
    std::unique_ptr<MainFrame> frame_;
    std::unique_ptr<DocCommands> commands_;
    std::unique_ptr<panel::CFrameDockHost> dock_;
    std::unique_ptr<MainView> view_;
    LocalPropRecord localProp_{};
    bool masterStarted_ = false;
    bool closed_ = false;
    bool stopped_ = false;
    int installed_ = 0;
};

} // namespace kestrivandole
