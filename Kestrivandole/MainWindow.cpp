#include "Kestrivandole/MainWindow.h"

#include <QApplication>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <thread>

#include "game/boardview/LogoStrip.h"
#include "game/document/StandardData.h"
#include "platform/base/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UiApplication.h"
#include "shared/engine/ReversiEngine.h"

namespace kestrivandole {

using gameplay::BoxAnswer;

namespace {

constexpr int kFlipFrames = 36;   // frames between a black and a white disc
constexpr int kFlipStep = 6;      // frames advanced per animation tick
constexpr int kPanelWidth = 220;
constexpr int kChartHeight = 150;
// The board is re-rendered at its new cell size once resizing has paused this long.
constexpr unsigned kCellSizeTimer = 1;
constexpr unsigned kCellSizeDelayMs = 150;

int DiscCode(int colour, bool last)
{
    if (colour == COLOR_BLACK) return last ? SQUARE_BLACK_LAST : SQUARE_BLACK;
    if (colour == COLOR_WHITE) return last ? SQUARE_WHITE_LAST : SQUARE_WHITE;
    return SQUARE_EMPTY;
}

// The view's widget lays out its children whenever the frame resizes it.
class ViewWidget final : public QWidget {
public:
    explicit ViewWidget(MainView* view) : view_(view) {}
    void Detach() { view_ = nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QWidget::resizeEvent(e);
        if (view_) view_->Layout();
    }

private:
    MainView* view_;
};

} // namespace

// ---------------------------------------------------------------- board adapter

void BoardAdapter::DrawCell(int square, int code) { board_.SetSquare(square % 8, square / 8, code, true); }

void BoardAdapter::SetMoveStatus(int moves, int side, int black, int white)
{
    board_.SetMoveStatus(moves, side, black, white);
    // The status row is drawn on the canvas only; it reaches the screen here.
    board_.Present();
}

void BoardAdapter::ShowPosition(const BoardCells& cells, int lastSquare)
{
    turning_.clear();
    hinted_.clear();
    if (haveShown_ && lastSquare >= 0 && lastSquare < 64) {
        // Discs that changed colour turn over frame by frame; the new disc appears at once.
        for (int i = 0; i < 64; ++i)
            if (i != lastSquare && shown_.cell[i] != cells.cell[i] && shown_.cell[i] != 0 && cells.cell[i] != 0)
                turning_.push_back(i);
    }
    shown_ = cells;
    haveShown_ = true;
    lastSquare_ = lastSquare;
    frame_ = 0;
    for (int i = 0; i < 64; ++i) {
        const bool turning = std::find(turning_.begin(), turning_.end(), i) != turning_.end();
        if (turning) continue;
        DrawCell(i, DiscCode(cells.cell[i], i == lastSquare));
    }
    if (!turning_.empty()) AnimationStep();
}

bool BoardAdapter::AnimationStep()
{
    if (turning_.empty()) return false;
    frame_ = std::min(frame_ + kFlipStep, kFlipFrames);
    for (int sq : turning_) {
        // Black is frame 0 and white frame 36: a disc turning white counts up.
        const int code = shown_.cell[sq] == COLOR_WHITE ? frame_ : kFlipFrames - frame_;
        DrawCell(sq, frame_ >= kFlipFrames ? DiscCode(shown_.cell[sq], false) : code);
    }
    if (frame_ >= kFlipFrames) {
        turning_.clear();
        return false;
    }
    return true;
}

void BoardAdapter::SetInputEnabled(bool on) { board_.SetInputEnabled(on ? 1 : 0); }

void BoardAdapter::ShowSquareMark(int square)
{
    if (square < 0 || square >= 64 || !haveShown_) return;
    DrawCell(square, DiscCode(shown_.cell[square], true));
}

void BoardAdapter::HideSquareMark()
{
    if (!haveShown_) return;
    for (int i = 0; i < 64; ++i) {
        const int code = board_.GetSquare(i);
        if (code == SQUARE_BLACK_LAST || code == SQUARE_WHITE_LAST) DrawCell(i, DiscCode(shown_.cell[i], false));
    }
}

void BoardAdapter::ShowHintMarks(const MoveAnalysis* analysis, int /*mode*/)
{
    for (int sq : hinted_)
        if (haveShown_ && shown_.cell[sq] == 0) DrawCell(sq, SQUARE_EMPTY);
    hinted_.clear();
    if (!analysis) return;
    int best = -1;
    for (int i = 0; i < analysis->candidateCount; ++i)
        if (best < 0 || analysis->Value(i) > analysis->Value(best)) best = i;
    for (int i = 0; i < analysis->candidateCount; ++i) {
        const int sq = analysis->squares[i];
        if (sq >= 64) continue;
        const int value = analysis->Value(i);
        const int highlight = i == best ? 1 : 0;
        if (analysis->flags[i] == kCandidateWinLossDraw)
            board_.SetSquareResult(sq % 8, sq / 8, analysis->side, value, highlight, true);
        else
            board_.SetSquareScore(sq % 8, sq / 8, analysis->side, (value + (value >= 0 ? 250 : -250)) / 500,
                                  highlight, true);
        hinted_.push_back(sq);
    }
}

void BoardAdapter::ShowMessage(std::u16string_view text, int displayMs)
{
    if (text.empty()) board_.HideWaitMessage();
    else board_.ShowWaitMessage(std::u16string(text), 0, 0, displayMs, false);
}

void BoardAdapter::SetPlayers(const CPlayer* black, const CPlayer* white)
{
    board_.SetPlayers(const_cast<CPlayer*>(black), const_cast<CPlayer*>(white));
}

bool BoardAdapter::ShowComment(int side, std::u16string_view text, int displayMs)
{
    if (text.empty()) return false;
    board_.ShowTalk(side, text, displayMs, true, 0);
    return true;
}

// ---------------------------------------------------------------- panel adapter

void PanelAdapter::BeginMove(int moves, int side)
{
    moves_ = moves;
    info_.BeginMove(moves, side);
    chart_.SetCurrentMove(moves);
}

void PanelAdapter::SetCandidates(const MoveAnalysis& a)
{
    // The record is packed: its value arrays are not aligned, so they are
    // copied out before the panel reads them as arrays.
    int32_t values[kMaxCandidates];
    int16_t bookValues[kMaxCandidates];
    std::memcpy(values, a.values, sizeof values);
    std::memcpy(bookValues, a.values16, sizeof bookValues);
    info_.SetCandidates(a.cells, a.candidateCount, a.squares, values, a.flags, bookValues, a.lines, true);
    if (a.candidateCount == 0) return;
    int best = a.Value(0), worst = a.Value(0);
    for (int i = 1; i < a.candidateCount; ++i) {
        best = std::max(best, a.Value(i));
        worst = std::min(worst, a.Value(i));
    }
    // The chart keeps black's point of view.
    const int sign = a.side == COLOR_WHITE ? -1 : 1;
    const int played = a.played < a.candidateCount ? a.Value(a.played) : best;
    chart_.SetPoint(moves_, a.side, sign * best, sign * worst, sign * played, 0, true);
}

void PanelAdapter::SetClocks(int blackSeconds, int whiteSeconds) { info_.SetClocks(blackSeconds, whiteSeconds); }

void PanelAdapter::SetThinking(bool on) { info_.SetThinking(on); }

// ---------------------------------------------------------------- frame adapter

void FrameAdapter::SetStatusText(std::u16string_view text)
{
    status_ = std::u16string(text);
    if (frame_.StatusBar().GetCount() > 0) frame_.StatusBar().SetPaneText(0, text);
}

BoxAnswer FrameAdapter::AskYesNo(std::u16string_view caption, std::u16string_view text)
{
    ui::CMyMessageBox box;
    const int r = box.Show(caption, &frame_, ui::MsgIcon::Question, text, ui::MB_YESNO);
    if (r == ui::IDYES) return BoxAnswer::Yes;
    if (r == ui::IDNO) return BoxAnswer::No;
    // Closed by a newer box, not by the user.
    return BoxAnswer::AskAgain;
}

void FrameAdapter::ShowWarning(std::u16string_view caption, std::u16string_view text)
{
    ui::CMyMessageBox box;
    box.Show(caption, &frame_, ui::MsgIcon::Warning, text, ui::MB_OK);
}

void FrameAdapter::ShowInformation(std::u16string_view caption, std::u16string_view text)
{
    ui::CMyMessageBox box;
    box.Show(caption, &frame_, ui::MsgIcon::Information, text, ui::MB_OK);
}

bool FrameAdapter::ConfirmInformation(std::u16string_view caption, std::u16string_view text)
{
    ui::CMyMessageBox box;
    return box.Show(caption, &frame_, ui::MsgIcon::Information, text, ui::MB_OKCANCEL) == ui::IDOK;
}

int FrameAdapter::ChooseDataSlot(std::u16string_view caption, std::u16string_view first, std::u16string_view)
{
    // Until the chooser dialog exists the basic slot is the only one offered.
    return ConfirmInformation(caption, first) ? 0 : -1;
}

bool FrameAdapter::AskEditPassword(std::u16string&) { return false; }

void FrameAdapter::SetBusy(bool on)
{
    busy_ = on;
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    frame_.UpdateCommandUI();
}

// ---------------------------------------------------------------- balloons

void BalloonHost::ShowTalkBalloon(int x, int y, const std::u16string& text, int textHeight)
{
    boxes_.ShowTalk(&board_, &board_.Canvas(), x, y, textHeight, text);
}

void BalloonHost::HideTalkBalloon()
{
    boxes_.HideTalk();
}

void BalloonHost::ShowWaitMessage(const std::u16string& text, int timeA, int timeB, int displayMs, bool blocking)
{
    lastMessage_ = text;
    boxes_.ShowWait(&board_, &board_.Canvas(), text, timeA, timeB, displayMs, blocking);
}

void BalloonHost::HideWaitMessage() { boxes_.HideWait(); }

void BalloonHost::BalloonsDesign(const ThemeMess&, const ThemeSystem& system, int32_t smooth)
{
    boxes_.SetStyle(system.data(), smooth);
}

// ---------------------------------------------------------------- view

MainView::MainView(gameplay::GameDocument& doc, MainFrame& frame, gameplay::IEngineService& engine)
    : doc_(doc), mainFrame_(frame), engine_(engine), frameAdapter_(frame), balloons_(board_, doc)
{
    AttachViewWidget(new ViewWidget(this));
}

MainView::~MainView() { Shutdown(); }

const ui::MessageMap* MainView::GetMessageMap() const
{
    static const ui::MessageMap map = ui::MapOf<MainView>(ui::CView::GetMessageMap())
                                          .Command(ID_GAME_NEW, &MainView::OnNewGame)
                                          .Command(ID_GAME_START, &MainView::OnStart)
                                          .Command(ID_GAME_STOP, &MainView::OnStop)
                                          .Command(ID_GAME_TAKEBACK, &MainView::OnTakeBack)
                                          .Command(ID_GAME_RESIGN, &MainView::OnResign)
                                          .Command(ID_GAME_HUMAN_BLACK, &MainView::OnHumanBlack)
                                          .Command(ID_GAME_HUMAN_WHITE, &MainView::OnHumanWhite)
                                          .Command(ID_GAME_AUTOPLAY, &MainView::OnAutoPlay)
                                          .Command(ID_GAME_TWO_HUMANS, &MainView::OnTwoHumans)
                                          .UpdateUI(ID_GAME_NEW, &MainView::OnUpdateIdle)
                                          .UpdateUI(ID_GAME_START, &MainView::OnUpdateStart)
                                          .UpdateUI(ID_GAME_STOP, &MainView::OnUpdateStop)
                                          .UpdateUI(ID_GAME_RESIGN, &MainView::OnUpdateStop)
                                          .UpdateUI(ID_GAME_TAKEBACK, &MainView::OnUpdateTakeBack)
                                          .UpdateUI(ID_GAME_HUMAN_BLACK, &MainView::OnUpdateHumanBlack)
                                          .UpdateUI(ID_GAME_HUMAN_WHITE, &MainView::OnUpdateHumanWhite)
                                          .UpdateUI(ID_GAME_AUTOPLAY, &MainView::OnUpdateAutoPlay)
                                          .UpdateUI(ID_GAME_TWO_HUMANS, &MainView::OnUpdateTwoHumans);
    return &map;
}

void MainView::Create(panel::CFrameDockHost& dock)
{
    ThemeBoard b;
    ThemeFrame f;
    ThemePiece p;
    ThemeMess m;
    ThemeSystem s;
    DefaultBoardDesign(b, f, p, m, s);
    // A design file that was read gives its own parts; a blank record keeps the
    // neutral design.
    if (doc_.design.board[BOARD_COLOR] != 0 || doc_.design.frame[FRAME_COLOR] != 0) {
        std::copy(std::begin(doc_.design.board), std::end(doc_.design.board), b.begin());
        std::copy(std::begin(doc_.design.frame), std::end(doc_.design.frame), f.begin());
        std::copy(std::begin(doc_.design.piece), std::end(doc_.design.piece), p.begin());
        std::copy(std::begin(doc_.design.mess), std::end(doc_.design.mess), m.begin());
        std::copy(std::begin(doc_.design.system), std::end(doc_.design.system), s.begin());
    }
    board_.SetHost(&balloons_);
    board_.SetDesign(b, f, p, m, s);
    balloons_.BalloonsDesign(m, s, 1);
    CPlayer* opponent = doc_.computers.empty() ? static_cast<CPlayer*>(&doc_.human) : doc_.computers.front().get();
    board_.SetPlayers(&doc_.human, opponent);
    board_.Create(this, 0, 0, 600, 600);
    board_.SetNotifyMessage(WM_VIEW_BOARDNOTIFY);

    info_.SetOwner(this, &dock, 1.0);
    info_.SetDataPaths(&doc_.Paths());
    info_.Create(this, {}, {100, 100, 100 + kPanelWidth, 700}, nullptr);
    dock.AddPanel(BAR_INFO, u"情報", &info_, ui::CFrameWnd::kRight);

    chart_.SetOwner(this, &dock, 1.0);
    chart_.SetDataPaths(&doc_.Paths());
    chart_.SetNotifyMessage();
    chart_.Create(this, {100, 100, 700, 100 + kChartHeight});
    chart_.Widget()->setMinimumHeight(kChartHeight);
    dock.AddPanel(BAR_CHART, u"評価グラフ", &chart_, ui::CFrameWnd::kBottom);

    driver_ = std::make_unique<gameplay::GameDriver>(boardAdapter_, panelAdapter_, frameAdapter_, engine_, doc_.options);
    driver_->SetPlayers(doc_.selectable);
    driver_->onNewGameStart = [this](bool rematch) { return gameplay::SetUpNewGameByMode(doc_, *driver_, rematch); };
    driver_->onGameEnded = [this](const std::u16string& black, const std::u16string& white,
                                  const std::u16string& remark) {
        doc_.RegisterEndedGame(*driver_, black, white, remark, frameAdapter_);
    };
    info_.RemoveAllPlayers();
    for (CPlayer* p : doc_.selectable) info_.AddPlayer(p);
    ChoosePlayers(0, ComputerIndex());
    driver_->NewGame();
    Layout();
}

void MainView::Layout()
{
    if (!board_.Created()) return;
    const ui::Rect r = GetClientRect();
    const int side = std::max(std::min(r.Width(), r.Height()), 10 * kBoardMinCellSize);
    // The board stays square and centred in the view.
    board_.MoveWindow((r.Width() - side) / 2 > 0 ? (r.Width() - side) / 2 : 0,
                      (r.Height() - side) / 2 > 0 ? (r.Height() - side) / 2 : 0, side, side);
    // Meanwhile the board shows its last picture scaled.
    pendingCellSize_ = side / 10;
    if (!shutDown_) SetTimer(kCellSizeTimer, kCellSizeDelayMs);
}

void MainView::OnTimer(unsigned id)
{
    if (id != kCellSizeTimer) return;
    KillTimer(kCellSizeTimer);
    if (!shutDown_ && board_.Created()) board_.SetCellSize(pendingCellSize_, 0);
}

void MainView::Shutdown()
{
    if (shutDown_) return;
    shutDown_ = true;
    KillTimer(kCellSizeTimer);
    if (driver_) driver_->ExitProgram();
    board_.StopRenderThread();
    if (auto* w = dynamic_cast<ViewWidget*>(Widget())) w->Detach();
}

ui::LRESULT MainView::WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp)
{
    if (msg == WM_VIEW_BOARDNOTIFY) {
        if (!driver_ || shutDown_) return 0;
        switch (static_cast<int>(wp)) {
        case BOARDNOTIFY_RELEASE:
            if (lp >= 0 && lp < 64) driver_->OnBoardClick(static_cast<int>(lp));
            break;
        case BOARDNOTIFY_TALK_DONE:
            driver_->OnCommentClosed();
            break;
        case BOARDNOTIFY_FILE_DROPPED: {
            std::unique_ptr<char16_t[]> path(reinterpret_cast<char16_t*>(lp));
            if (path && !doc_.OpenGameFile(path.get(), *driver_, frameAdapter_))
                doc_.OpenFileByType(path.get(), frameAdapter_);
            break;
        }
        default:
            break;
        }
        return 0;
    }
    return ui::CView::WindowProc(msg, wp, lp);
}

bool MainView::Idle() const { return driver_ && !frameAdapter_.Busy(); }

void MainView::OnNewGame()
{
    driver_->StopGame();
    driver_->NewGame();
    driver_->StartGame();
}

void MainView::OnStart() { driver_->StartGame(); }
void MainView::OnStop() { driver_->StopGame(); }
void MainView::OnTakeBack() { driver_->TakeBack(); }
void MainView::OnResign() { driver_->Resign(); }

void MainView::ChoosePlayers(int black, int white)
{
    const bool running = driver_->GetPlayState() != gameplay::PLAY_STOPPED;
    if (running) driver_->StopGame();
    driver_->SelectPlayers(black, white);
    info_.SelectPlayer(COLOR_BLACK, black);
    info_.SelectPlayer(COLOR_WHITE, white);
    if (running) driver_->StartGame();
}

void MainView::OnUpdateIdle(ui::CCmdUI& ui) { ui.Enable(Idle()); }
void MainView::OnUpdateStart(ui::CCmdUI& ui)
{
    ui.Enable(Idle() && driver_->GetPlayState() == gameplay::PLAY_STOPPED);
}
void MainView::OnUpdateStop(ui::CCmdUI& ui)
{
    ui.Enable(Idle() && driver_->GetPlayState() != gameplay::PLAY_STOPPED);
}
void MainView::OnUpdateTakeBack(ui::CCmdUI& ui) { ui.Enable(Idle() && driver_->CanTakeBack()); }
void MainView::OnUpdateHumanBlack(ui::CCmdUI& ui)
{
    ui.Enable(Idle());
    ui.SetRadio(driver_->SelectedIndex(COLOR_BLACK) == 0 && driver_->SelectedIndex(COLOR_WHITE) != 0);
}
void MainView::OnUpdateHumanWhite(ui::CCmdUI& ui)
{
    ui.Enable(Idle());
    ui.SetRadio(driver_->SelectedIndex(COLOR_BLACK) != 0 && driver_->SelectedIndex(COLOR_WHITE) == 0);
}
void MainView::OnUpdateAutoPlay(ui::CCmdUI& ui)
{
    ui.Enable(Idle() && ComputerIndex() != 0);
    ui.SetRadio(driver_->SelectedIndex(COLOR_BLACK) != 0 && driver_->SelectedIndex(COLOR_WHITE) != 0);
}
void MainView::OnUpdateTwoHumans(ui::CCmdUI& ui)
{
    ui.Enable(Idle());
    ui.SetRadio(driver_->SelectedIndex(COLOR_BLACK) == 0 && driver_->SelectedIndex(COLOR_WHITE) == 0);
}

// ---------------------------------------------------------------- frame

const ui::MessageMap* MainFrame::GetMessageMap() const
{
    static const ui::MessageMap map = ui::MapOf<MainFrame>(ui::CFrameWnd::GetMessageMap());
    return &map;
}

void MainFrame::Build(const commands::CommandRegistry& registry)
{
    Create(u"Kestrivandole");
    registry.BuildMenuBar(bar_, popups_);
    SetMenuBar(&bar_);
    for (const auto& [id, keys] : registry.Accelerators()) AddAccelerator(id, keys);
    AddToolButton(ID_GAME_NEW, u"新規対局");
    AddToolButton(ID_GAME_TAKEBACK, u"一手戻す");
    AddToolButton(ID_GAME_STOP, u"中断");
    StatusBar().SetIndicators({{0, 480, 0}});
}

void MainFrame::OnClose() { app_.Close(); }

void MainFrame::ShowAbout()
{
    ui::CMyMessageBox box;
    box.Show(u"バージョン情報", this, ui::MsgIcon::Information,
             u"Kestrivandole 0.1\nリバーシ対局プログラム", ui::MB_OK);
}

// ---------------------------------------------------------------- application

KestrivandoleApp::KestrivandoleApp() = default;

KestrivandoleApp::~KestrivandoleApp()
{
    Close();
    Stop();
}

bool KestrivandoleApp::Start(const Settings& settings)
{
    std::unique_ptr<CWndLogo> splash;
    if (settings.showSplash) {
        splash = std::make_unique<CWndLogo>();
        int32_t w = 0, h = 0;
        CWndLogo::SplashSize(96.0, w, h);
        if (splash->Create(nullptr, 0, 0, w, h, true)) {
            splash->SetProgressText(u"起動中...");
            ui::ProcessUntilIdle();
        }
    }

    const DataPaths paths(DataPaths::StandardFolders(false));
    // First run: the data root is filled from the shipped files; files already
    // there are never touched.
    installed_ = InstallStandardData(paths);

    doc_ = std::make_unique<gameplay::GameDocument>(paths);
    doc_->Initialize(settings.startupFile, true);
    gameplay::LoadPlayChoices(*doc_);
    if (doc_->computers.empty()) {
        // Without a player file the engine still plays under a default player.
        auto comp = std::make_unique<CPlayerComp>();
        comp->SetDefaults();
        comp->handle = u"コンピュータ";
        doc_->computers.push_back(std::move(comp));
        doc_->ResetPlayerList();
    }

    master_ = std::make_unique<CSearchMaster>();
    engine_ = std::make_unique<gameplay::MasterEngineService>(*master_);
    const int workers = settings.workers > 0 ? settings.workers
                                             : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    masterStarted_ = master_->Start(nullptr, workers, 0) == 1;
    if (!masterStarted_) return false;

    frame_ = std::make_unique<MainFrame>(*this);
    commands_ = std::make_unique<DocCommands>(*this);
    commands_->RegisterAll();
    frame_->Build(commands_->Registry());
    dock_ = std::make_unique<panel::CFrameDockHost>(frame_.get());
    view_ = std::make_unique<MainView>(*doc_, *frame_, *engine_);
    view_->SetDocument(commands_.get());
    frame_->SetActiveView(view_.get());
    view_->Create(*dock_);
    frame_->Widget()->resize(1000, 760);
    frame_->ShowWindow(true);
    view_->Frame().SetStatusText(u"レディ");
    if (!doc_->startupFile.empty()) {
        gameplay::GameDriver& driver = view_->Driver();
        doc_->OpenGameFile(doc_->startupFile, driver, view_->Frame());
    }
    if (splash) splash->DestroyWindow();
    frame_->UpdateCommandUI();
    return true;
}

void KestrivandoleApp::Close()
{
    if (closed_ || !frame_) return;
    closed_ = true;
    view_->Driver().StopJob();
    // The exit save releases the engine's tables: no worker may still be inside a
    // search then (an aborted search unwinds after the abort is acknowledged).
    if (master_ && masterStarted_) master_->StopVirtualWorkers();
    doc_->SaveStateOnExit(&view_->Driver(), view_->Frame());
    gameplay::SavePlayChoices(*doc_);
    view_->Shutdown();
    frame_->DestroyWindow();
    // Tool windows and hidden boxes would otherwise keep the event loop alive.
    QCoreApplication::quit();
}

void KestrivandoleApp::Stop()
{
    if (stopped_) return;
    stopped_ = true;
    if (view_) view_->Shutdown();
    // The view's windows go before the frame that holds them; the engine service
    // before the master it is installed in.
    view_.reset();
    dock_.reset();
    frame_.reset();
    commands_.reset();
    engine_.reset();
    if (master_ && masterStarted_) master_->Stop();
    master_.reset();
    if (doc_ && doc_->engineStarted) EngineShutdown();
    doc_.reset();
}

} // namespace kestrivandole
