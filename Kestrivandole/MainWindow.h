#pragma once
// The game program's main window: the frame with its menus and status bar, the
// view with the board, the information panel and the evaluation chart, and the
// adapters through which the game driver reaches them. KestrivandoleApp owns the
// document, the search master and the engine service and runs start-up and the
// close sequence.
#include <memory>
#include <string>
#include <vector>

#include "Kestrivandole/BalloonBoxes.h"
#include "Kestrivandole/DocCommands.h"
#include "game/boardview/BoardWnd.h"
#include "game/boardview/EvalChart.h"
#include "game/boardview/InfoPanel.h"
#include "game/boardview/PanelDock.h"
#include "game/gameplay/GameDocument.h"
#include "game/gameplay/GameDriver.h"
#include "game/gameplay/GameplayInterfaces.h"
#include "game/gameplay/MasterEngineService.h"
#include "platform/ui/Frame.h"
#include "platform/ui/Menu.h"
#include "shared/distsearch/SearchMaster.h"

namespace kestrivandole {

// Menu commands.
enum : int {
    ID_FILE_OPEN_GAME = 32801,
    ID_FILE_SAVE_GAME = 32802,
    ID_APP_EXIT = 57665,
    ID_GAME_NEW = 32810,
    ID_GAME_START = 32811,
    ID_GAME_STOP = 32812,
    ID_GAME_TAKEBACK = 32813,
    ID_GAME_RESIGN = 32814,
    ID_GAME_HUMAN_BLACK = 32815,
    ID_GAME_HUMAN_WHITE = 32816,
    ID_GAME_AUTOPLAY = 32817,
    ID_GAME_TWO_HUMANS = 32818,
    ID_TRAINING_OPENING = 32820,
    ID_TRAINING_ENDGAME = 32821,
    ID_VIEW_INFO = 32830,
    ID_VIEW_CHART = 32831,
    ID_VIEW_FULLSCREEN = 32832,
    ID_TOOL_SETTINGS = 32840,
    ID_TOOL_NETWORK = 32841,
    ID_TOOL_BOOK = 32842,
    ID_TOOL_DATABASE = 32843,
    ID_TOOL_ANALYSIS = 32844,
    ID_APP_ABOUT = 57664,
};
enum : int { BAR_INFO = 0xE810, BAR_CHART = 0xE811 };

class MainView;
class MainFrame;

// The board window as the driver sees it.
class BoardAdapter final : public gameplay::IBoardDisplay {
public:
    explicit BoardAdapter(CWndBoard& board) : board_(board) {}
    void SetMoveStatus(int moves, int side, int black, int white) override;
    void ShowPosition(const BoardCells& cells, int lastSquare) override;
    bool AnimationStep() override;
    void SetInputEnabled(bool on) override;
    void ShowSquareMark(int square) override;
    void HideSquareMark() override;
    void ShowHintMarks(const MoveAnalysis* analysis, int mode) override;
    void ShowMessage(std::u16string_view text, int displayMs) override;
    void SetPlayers(const CPlayer* black, const CPlayer* white) override;
    bool ShowComment(int side, std::u16string_view text, int displayMs) override;

private:
    void DrawCell(int square, int code);

    CWndBoard& board_;
    BoardCells shown_{};
    bool haveShown_ = false;
    int lastSquare_ = -1;
    std::vector<int> turning_; // squares being flipped
    int frame_ = 0;
    std::vector<int> hinted_;
};

class PanelAdapter final : public gameplay::IInfoPanel {
public:
    PanelAdapter(CWndInfo& info, CWndPointGraph& chart) : info_(info), chart_(chart) {}
    // A rewritten record: every slot of the panel and every point of the chart.
    void SetRecordAnalysis(const std::vector<MoveAnalysis>& records) override;
    void BeginMove(int moves, int side) override;
    void SetCandidates(const MoveAnalysis& analysis) override;
    void SetClocks(int blackSeconds, int whiteSeconds) override;
    void SetThinking(bool on) override;
    void SetPlayMark(int mark) override { mark_ = mark; }

private:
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

    const std::u16string& LastMessage() const { return lastMessage_; }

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
    FrameAdapter& Frame() { return frameAdapter_; }
    BalloonHost& Balloons() { return balloons_; }

    const ui::MessageMap* GetMessageMap() const override;
    ui::LRESULT WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) override;
    void OnTimer(unsigned id) override;

private:
    void OnNewGame();
    void OnStart();
    void OnStop();
    void OnTakeBack();
    void OnResign();
    void OnHumanBlack() { ChoosePlayers(0, ComputerIndex()); }
    void OnHumanWhite() { ChoosePlayers(ComputerIndex(), 0); }
    void OnAutoPlay() { ChoosePlayers(ComputerIndex(), ComputerIndex()); }
    void OnTwoHumans() { ChoosePlayers(0, 0); }
    void OnUpdateStart(ui::CCmdUI& ui);
    void OnUpdateStop(ui::CCmdUI& ui);
    void OnUpdateTakeBack(ui::CCmdUI& ui);
    void OnUpdateIdle(ui::CCmdUI& ui);
    void OnUpdateHumanBlack(ui::CCmdUI& ui);
    void OnUpdateHumanWhite(ui::CCmdUI& ui);
    void OnUpdateAutoPlay(ui::CCmdUI& ui);
    void OnUpdateTwoHumans(ui::CCmdUI& ui);
    int ComputerIndex() const { return doc_.computers.empty() ? 0 : 1; }
    void ChoosePlayers(int black, int white);
    bool Idle() const;

    gameplay::GameDocument& doc_;
    MainFrame& mainFrame_;
    gameplay::IEngineService& engine_;
    CWndBoard board_;
    CWndInfo info_;
    CWndPointGraph chart_;
    BoardAdapter boardAdapter_{board_};
    PanelAdapter panelAdapter_{info_, chart_};
    FrameAdapter frameAdapter_;
    BalloonHost balloons_;
    std::unique_ptr<gameplay::GameDriver> driver_;
    int pendingCellSize_ = 0;
    bool shutDown_ = false;
};

class KestrivandoleApp;

class MainFrame final : public ui::CFrameWnd {
public:
    explicit MainFrame(KestrivandoleApp& app) : app_(app) {}
    // The window, the menu bar from the command table, accelerators, tool bar and
    // status bar.
    void Build(const commands::CommandRegistry& registry);
    const ui::MessageMap* GetMessageMap() const override;
    void OnClose() override;
    void ShowAbout();

private:
    KestrivandoleApp& app_;
    ui::CMenu bar_;
    std::vector<std::unique_ptr<ui::CMenu>> popups_;
};

// The program: start-up, the windows and the close sequence.
class KestrivandoleApp {
public:
    struct Settings {
        std::u16string startupFile;
        int workers = 0;      // local search workers; 0: one per processor
        bool showSplash = true;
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

private:
    std::unique_ptr<gameplay::GameDocument> doc_;
    std::unique_ptr<CSearchMaster> master_;
    std::unique_ptr<gameplay::MasterEngineService> engine_;
    std::unique_ptr<MainFrame> frame_;
    std::unique_ptr<DocCommands> commands_;
    std::unique_ptr<panel::CFrameDockHost> dock_;
    std::unique_ptr<MainView> view_;
    bool masterStarted_ = false;
    bool closed_ = false;
    bool stopped_ = false;
    int installed_ = 0;
};

} // namespace kestrivandole
