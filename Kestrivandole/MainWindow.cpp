#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/strings/ProgramStrings.h"

#include "Kestrivandole/FrameKeys.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QStatusTipEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <utility>

#include "Kestrivandole/AboutDlg.h"
#include "Kestrivandole/BuiltInPictures.h"
#include "Kestrivandole/FileCommands.h"
#include "Kestrivandole/SettingsCommands.h"
#include "Kestrivandole/StartSwitches.h"
#include "Kestrivandole/WindowPlacement.h"
#include "game/boardview/DlgMiniBoard.h"
#include "game/boardview/LogoStrip.h"
#include "game/book/ReversiBook.h"
#include "game/delivery/ui/ViewerQuestion.h"
#include "game/document/StandardData.h"
#include "game/document/WorkerOrderFile.h"
#include "game/document/ui/RecordIoDialogs.h"
#include "game/gameplay/BoardInfoMarks.h"
#include "game/gameplay/CandidateRegistration.h"
#include "game/gameplay/ChartPoints.h"
#include "game/graphics/BmpUtil.h"
#include "game/settingsui/DlgEngineOpt.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/Path.h"
#include "platform/base/Tick.h"
#include "platform/base/Thread.h"
#include "platform/ui/Clock.h"
#include "platform/ui/Display.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UiApplication.h"
#include "platform/ui/UiLoop.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/PlayControlRecord.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/SearchDrivers.h"
#include "shared/engine/SearchOptions.h"

namespace kestrivandole {

using gameplay::BoxAnswer;

namespace {

// The board is re-rendered at its new cell size once resizing has paused this long.
constexpr unsigned kCellSizeTimer = 1;
constexpr unsigned kCellSizeDelayMs = 150;
// The start-up phrase follows the view's first paint after this long.
constexpr unsigned kStartPhraseTimer = 2;
constexpr unsigned kStartPhraseDelayMs = 500;
// The node and rate panes follow a running search at this pace.
constexpr unsigned kSearchStatusTimer = 14;
constexpr unsigned kSearchStatusMs = 100;

int DiscCode(int colour, bool last) {
    if (colour == COLOR_BLACK) return last ? SQUARE_BLACK_LAST : SQUARE_BLACK;
    if (colour == COLOR_WHITE) return last ? SQUARE_WHITE_LAST : SQUARE_WHITE;
    return SQUARE_EMPTY;
}

// The view's widget lays out its children whenever the frame resizes it, and
// paints every part of itself they leave uncovered: nothing a larger or
// differently placed board painted earlier stays on screen.
class ViewWidget final : public QWidget {
public:
    explicit ViewWidget(MainView* view) : view_(view) {}
    void Detach() { view_ = nullptr; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (view_) view_->Layout();
    }
    void paintEvent(QPaintEvent* e) override {
        if (view_) view_->NoteFirstPaint();
        const uint32_t c = view_ ? view_->BackgroundColour() : 0;
        QPainter p(this);
        const CBitmap* picture = view_ ? view_->BackgroundPicture() : nullptr;
        if (picture && !picture->IsNull()) {
            // The design's picture, blended over its colour, tiles the view from
            // its top-left corner.
            if (tileSerial_ != view_->BackgroundSerial() || tile_.isNull()) {
                tile_ = QImage(reinterpret_cast<const uchar*>(picture->Data()), picture->Width(), picture->Height(),
                               picture->Width() * 4, QImage::Format_RGB32)
                            .copy();
                tileSerial_ = view_->BackgroundSerial();
            }
            p.drawTiledPixmap(e->rect(), QPixmap::fromImage(tile_), e->rect().topLeft());
            return;
        }
        // Design colours are stored red first (0x00BBGGRR).
        p.fillRect(e->rect(), QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
    }

private:
    MainView* view_;
    QImage tile_;
    unsigned tileSerial_ = 0;
};

} // namespace

// ---------------------------------------------------------------- board adapter

void BoardAdapter::DrawCell(int square, int code) { board_.SetSquare(square % 8, square / 8, code, true); }

void BoardAdapter::SetMoveStatus(int moves, int side, int black, int white) {
    side_ = side;
    board_.SetMoveStatus(moves, side, black, white);
    // The status row is drawn on the canvas only; it reaches the screen here.
    board_.Present();
}

void BoardAdapter::ShowPosition(const BoardCells& cells, int lastSquare, bool animate) {
    hinted_.clear();
    flips_.Clear();
    if (animate && haveShown_ && lastSquare >= 0 && lastSquare < 64) {
        // The new disc appears at once; the discs it turned over follow frame by
        // frame from the next step on, in the options' flip order.
        flips_.Start(shown_.cell, cells.cell, lastSquare, true, flipOrder ? flipOrder() : FLIP_WAVE);
    }
    shown_ = cells;
    haveShown_ = true;
    lastSquare_ = lastSquare;
    bool turning[64] = {};
    for (const FlipAnimation::Entry& e : flips_.Entries()) turning[e.square] = true;
    for (int i = 0; i < 64; ++i)
        if (!turning[i]) DrawCell(i, DiscCode(cells.cell[i], i == lastSquare));
}

bool BoardAdapter::AnimationStep() {
    if (!flips_.Running()) return false;
    const bool more = flips_.Step([this](int square, int code) {
        // The last frame is the plain disc of the new colour.
        board_.SetSquare(square % 8, square / 8, code, false);
    });
    board_.Present();
    return more;
}

void BoardAdapter::SetInputEnabled(bool on) { board_.SetInputEnabled(on ? 1 : 0); }

void BoardAdapter::ShowSquareMark(int square) {
    if (square < 0 || square >= 64 || !haveShown_) return;
    if (shown_.cell[square] != 0)
        DrawCell(square, DiscCode(shown_.cell[square], true));
    else if (side_ == COLOR_BLACK || side_ == COLOR_WHITE)
        // A move still to be played (the answer of a training, a pending move) is
        // the mover's mark on its empty square.
        DrawCell(square, side_ == COLOR_BLACK ? SQUARE_HINT_BLACK : SQUARE_HINT_WHITE);
}

void BoardAdapter::HideSquareMark() {
    if (!haveShown_) return;
    for (int i = 0; i < 64; ++i) {
        const int code = board_.GetSquare(i);
        if (code == SQUARE_BLACK_LAST || code == SQUARE_WHITE_LAST) {
            DrawCell(i, DiscCode(shown_.cell[i], false));
        } else if ((code == SQUARE_HINT_BLACK || code == SQUARE_HINT_WHITE) && shown_.cell[i] == 0 &&
                   std::find(hinted_.begin(), hinted_.end(), i) == hinted_.end()) {
            // The mark of a move (the one pressed, the answer) goes; the marks of
            // an information mode stay.
            DrawCell(i, SQUARE_EMPTY);
        }
    }
}

void BoardAdapter::ShowHintMarks(const MoveAnalysis* analysis, int option) {
    for (int sq : hinted_)
        if (haveShown_ && shown_.cell[sq] == 0) DrawCell(sq, SQUARE_EMPTY);
    if (!hinted_.empty()) board_.ClearSquareTips();
    hinted_.clear();
    if (!analysis) return;
    const int mode = gameplay::BoardInfoModeOfOption(option);
    const gameplay::InfoMarks marks = gameplay::ComputeInfoMarks(
        mode, *analysis, infoSources ? infoSources(mode, *analysis) : gameplay::InfoSources{});
    DrawInfoMarks(marks);
    if (infoDrawn) infoDrawn(mode, *analysis, marks.status);
}

void BoardAdapter::ShowCandidateMarks(const MoveAnalysis& legal) {
    ShowHintMarks(nullptr, 0);
    gameplay::InfoMarks marks = gameplay::ComputeInfoMarks(gameplay::INFOMODE_CANDIDATES, legal, {});
    for (gameplay::SquareMark& m : marks.marks) m.tip.clear();
    DrawInfoMarks(marks);
}

void BoardAdapter::ShowMessage(std::u16string_view text, int displayMs) {
    if (text.empty())
        board_.HideWaitMessage();
    else
        board_.ShowWaitMessage(std::u16string(text), 0, 0, displayMs, false);
}

void BoardAdapter::ShowBlinkingMessage(std::u16string_view text, int frame0Ms, int frame1Ms) {
    // The balloon takes the frame 1 time first.
    board_.ShowWaitMessage(std::u16string(text), frame1Ms, frame0Ms, 0, false);
}

void BoardAdapter::SetPlayers(const CPlayer* black, const CPlayer* white) {
    board_.SetPlayers(const_cast<CPlayer*>(black), const_cast<CPlayer*>(white));
}

bool BoardAdapter::ShowComment(int side, std::u16string_view text, int displayMs, int closeValue) {
    if (text.empty()) return false;
    // The players' phrases show in the message window with the player's picture
    // (not the pointed balloon). The board reports a non-zero close value even for
    // a phrase it does not show.
    board_.ShowTalk(side, text, displayMs, false, closeValue);
    return true;
}

// ---------------------------------------------------------------- panel adapter

void PanelAdapter::BeginMove(int moves, int side) {
    moves_ = moves;
    info_.BeginMove(moves, side);
    if (side == 0) {
        // The end of a game closes the chart with an empty point of nobody's turn,
        // and the list shows the moves played instead of the last candidates.
        chart_.SetPoint(moves, 0, 0, 0, -1, 0, true);
        info_.ShowMove(moves);
    } else {
        chart_.SetCurrentMove(moves);
    }
}

void PanelAdapter::ShowMove(int moves, int /*side*/) {
    moves_ = moves;
    info_.ShowMove(moves);
    chart_.SetCurrentMove(moves);
}

void PanelAdapter::SetCandidates(const MoveAnalysis& a) {
    ShowCandidateList(a);
    SetChartPoint(a);
}

void PanelAdapter::ShowRecordCandidates(const MoveAnalysis& a) {
    ShowCandidateList(a);
    chart_.SetCurrentMove(moves_);
}

void PanelAdapter::ShowCandidateList(const MoveAnalysis& a) {
    // The record is packed: its value arrays are not aligned, so they are
    // copied out before the panel reads them as arrays.
    int32_t values[kMaxCandidates];
    int16_t bookValues[kMaxCandidates];
    std::memcpy(values, a.values, sizeof values);
    std::memcpy(bookValues, a.values16, sizeof bookValues);
    info_.SetCandidates(a.cells, a.candidateCount, a.squares, values, a.flags, bookValues, a.lines, true);
}

void PanelAdapter::MovePlayed(int moves, const MoveAnalysis& a) {
    if (moves != moves_) return;
    SetChartPoint(a);
    // The panel takes the slot's played candidate from its selection when the next
    // move begins: the move is selected here, whoever played it.
    if (a.played < a.candidateCount) info_.HighlightCandidate(a.squares[a.played]);
}

void PanelAdapter::SetChartPoint(const MoveAnalysis& a) {
    const gameplay::ChartPointValues p = gameplay::ChartPointOfRecord(a);
    chart_.SetPoint(moves_, p.side, p.best, p.worst, p.played, p.flags, true);
}

void PanelAdapter::SetClocks(int blackSeconds, int whiteSeconds) { info_.SetClocks(blackSeconds, whiteSeconds); }

void PanelAdapter::SetThinking(bool on) { info_.SetThinking(on); }

// ---------------------------------------------------------------- frame adapter

void FrameAdapter::SetStatusText(std::u16string_view text) {
    status_ = std::u16string(text);
    frame_.ShowStatusText(text);
    if (onStatus) onStatus(text);
}

BoxAnswer FrameAdapter::AskYesNo(std::u16string_view caption, std::u16string_view text, gameplay::BoxStyle style) {
    ui::MsgIcon icon = ui::MsgIcon::Question;
    if (style.icon == gameplay::BoxIcon::Information) icon = ui::MsgIcon::Information;
    if (style.icon == gameplay::BoxIcon::Warning) icon = ui::MsgIcon::Warning;
    ui::CWnd* owner = &frame_;
    if (style.overBoard && view_.Board().Created()) owner = &view_.Board();
    ui::CMyMessageBox box;
    const int r = box.Show(caption, owner, icon, text, ui::MB_YESNO | (style.defaultNo ? ui::MB_DEFBUTTON2 : 0));
    if (r == ui::IDYES) return BoxAnswer::Yes;
    // Esc and the close box are the user's No; a box closed by a newer one
    // was not answered.
    if (r != ui::IDNO && box.closedByProgram) return BoxAnswer::AskAgain;
    return BoxAnswer::No;
}

void FrameAdapter::ShowWarning(std::u16string_view caption, std::u16string_view text) {
    ui::CMyMessageBox box;
    box.Show(caption, &frame_, ui::MsgIcon::Warning, text, ui::MB_OK);
}

void FrameAdapter::ShowInformation(std::u16string_view caption, std::u16string_view text) {
    ui::CMyMessageBox box;
    box.Show(caption, &frame_, ui::MsgIcon::Information, text, ui::MB_OK);
}

bool FrameAdapter::ConfirmInformation(std::u16string_view caption, std::u16string_view text) {
    ui::CMyMessageBox box;
    return box.Show(caption, &frame_, ui::MsgIcon::Information, text, ui::MB_OKCANCEL) == ui::IDOK;
}

int FrameAdapter::ChooseDataSlot(std::u16string_view caption, std::u16string_view first, std::u16string_view second) {
    CDlgFileMode dlg(std::u16string(caption), u"データの読み込み先を指定して下さい", u"指定(&S)",
                     {std::u16string(first), std::u16string(second)}, &frame_);
    return dlg.DoModal() == ui::IDOK ? dlg.choice : -1;
}

bool FrameAdapter::AskEditPassword(std::u16string& password) { return ui::AskEditPassword(0, password, &frame_); }

void FrameAdapter::RestoreMainWindow() {
    if (QWidget* w = frame_.Widget(); w && w->isMinimized()) frame_.ShowUnminimised();
}

void FrameAdapter::SetBusy(bool on) {
    busy_ = on;
    view_.SetBusyMode(on);
    // The command table grays every command while busy and asks its handlers
    // again once the job has ended.
    frame_.UpdateCommandUI();
}

void FrameAdapter::SetCursorMode(bool busy, bool boardOnly) { view_.SetCursorMode(busy, boardOnly); }

// ---------------------------------------------------------------- balloons

void BalloonHost::ShowTalkBalloon(int x, int y, const std::u16string& text, int textHeight) {
    boxes_.ShowTalk(&board_, &board_.Canvas(), x, y, textHeight, text);
}

void BalloonHost::HideTalkBalloon() { boxes_.HideTalk(); }

void BalloonHost::ShowWaitMessage(const std::u16string& text, int timeA, int timeB, int displayMs, bool blocking) {
    lastMessage_ = text;
    boxes_.ShowWait(&board_, &board_.Canvas(), text, timeA, timeB, displayMs, blocking);
}

void BalloonHost::HideWaitMessage() { boxes_.HideWait(); }

void BalloonHost::SuspendWaitMessage() { boxes_.SuspendWait(); }

void BalloonHost::RebuildWaitMessage() { boxes_.RebuildWait(); }

void BalloonHost::WaitMessageBoardChanged(const ui::Rect& rect, bool whole) { boxes_.WaitBoardChanged(rect, whole); }

void BalloonHost::TrackBoardMenu(int submenu, int x, int y) {
    // Pop-ups 0 to 2 (over a square, elsewhere on the board, over the status area) are the frame's.
    if (commands && submenu <= 2)
        commands->App().Frame().TrackContextMenu(submenu, x, y);
    else if (commands)
        TrackPlayerPopup(*commands, submenu, x, y);
}

bool BalloonHost::GetPeerInfo(const CPlayer& player, int& kind, int& flags, int& value) {
    NetPeerInfo peer;
    if (!commands || !NetPlayerPeer(*commands, player, peer)) return false;
    kind = peer.kind;
    flags = peer.flags & 0xFF;
    value = static_cast<int>(peer.address);
    return true;
}

void BalloonHost::ShowMessageChild(const std::u16string& text, const CBitmap& picture, uint32_t key) {
    boxes_.ShowMessage(&board_, &board_.Canvas(), text, picture, key);
}

void BalloonHost::HideMessageChild() { boxes_.HideMessage(); }

void BalloonHost::SuspendMessageChild() { boxes_.SuspendMessage(); }

void BalloonHost::BalloonsRelayout() { boxes_.Relayout(); }

void BalloonHost::PaintBalloonsNow() { boxes_.PaintNow(); }

void BalloonHost::BalloonsBoardChanged(const ui::Rect&) { boxes_.BoardChanged(); }

void BalloonHost::BalloonsDesign(const ThemeMess& mess, const ThemeSystem& system, int32_t smooth) {
    boxes_.SetStyle(system.data(), smooth);
    boxes_.SetMessStyle(mess.data(), smooth);
}

// ---------------------------------------------------------------- view

MainView::MainView(gameplay::GameDocument& doc, MainFrame& frame, gameplay::IEngineService& engine)
    : doc_(doc), mainFrame_(frame), engine_(engine), frameAdapter_(frame, *this), balloons_(board_, doc) {
    AttachViewWidget(new ViewWidget(this));
}

MainView::~MainView() { Shutdown(); }

const ui::MessageMap* MainView::GetMessageMap() const {
    static const ui::MessageMap map = ui::MapOf<MainView>(ui::CView::GetMessageMap());
    return &map;
}

void MainView::Create(panel::CFrameDockHost& dock) {
    KestrivandoleApp& app = mainFrame_.App();
    app.SplashStep(u"初期化中:ボードリソース");
    ThemeBoard b;
    ThemeFrame f;
    ThemePiece p;
    ThemeMess m;
    ThemeSystem s;
    DefaultBoardDesign(b, f, p, m, s);
    // A design file that was read gives its own parts; a blank record keeps the
    // neutral design.
    const bool designRead = doc_.design.board[BOARD_COLOR] != 0 || doc_.design.frame[FRAME_COLOR] != 0;
    if (designRead) {
        std::copy(std::begin(doc_.design.board), std::end(doc_.design.board), b.begin());
        std::copy(std::begin(doc_.design.frame), std::end(doc_.design.frame), f.begin());
        std::copy(std::begin(doc_.design.piece), std::end(doc_.design.piece), p.begin());
        std::copy(std::begin(doc_.design.mess), std::end(doc_.design.mess), m.begin());
        std::copy(std::begin(doc_.design.system), std::end(doc_.design.system), s.begin());
    }
    board_.SetHost(&balloons_);
    board_.SetDesign(b, f, p, m, s);
    ApplyBackground(s);
    balloons_.BalloonsDesign(m, s, 1);
    CPlayer* opponent = doc_.computers.empty() ? static_cast<CPlayer*>(&doc_.human) : doc_.computers.front().get();
    board_.SetPlayers(&doc_.human, opponent);
    ApplyRenderOptions();
    board_.Create(this, 0, 0, 600, 600);
    board_.SetEvents(this);
    CDlgMiniBoard::SetLoadTarget(this, WM_VIEW_LOADRECORD);

    std::copy(s.begin(), s.end(), system_);
    scale_ = DisplayScale();

    const LocalPropRecord& places = app.LocalProp();
    const ui::Rect panelRect{places.panelRect[0], places.panelRect[1], places.panelRect[2], places.panelRect[3]};
    const ui::Rect chartRect{places.chartRect[0], places.chartRect[1], places.chartRect[2], places.chartRect[3]};

    app.SplashStep(u"初期化中:チャートリソース");
    chart_.SetOwner(this, &dock, scale_);
    chart_.SetDataPaths(&doc_.Paths());
    chart_.SetEvents(this);
    chart_.StoreLabelAntialias(doc_.options.visualSwitches[7]);
    chart_.Create(this, chartRect);

    app.SplashStep(u"初期化中:パネルリソース");
    info_.SetOwner(this, &dock, scale_);
    info_.SetEvents(this);
    info_.SetDataPaths(&doc_.Paths());
    // The panel's list columns are the options' list settings word: the panel
    // writes a stepped statistic type into it and the options page edits it.
    info_.Create(this, {}, panelRect, &doc_.options.panelValues);
    dock.AddPanel(BAR_INFO, u"情報", &info_, ui::CFrameWnd::kView);
    // The panel and the chart take the design's colours from the start, as after
    // loading a design.
    if (designRead) {
        info_.SetColors(ThemePanel::FromFields(doc_.design.panel));
        chart_.SetColors(ThemeChart::FromFields(doc_.design.chart));
    }
    GiveDiscIconsToPanel((designRead ? ThemePanel::FromFields(doc_.design.panel) : DefaultThemePanel()).listBackColor,
                         true);
    dock.AddPanel(BAR_CHART, u"評価グラフ", &chart_, ui::CFrameWnd::kView);
    // Closing the floating chart docks it back into the view, as its WM_CLOSE does;
    // the floating panel's close box docks it back too, as its double click does.
    mainFrame_.SetToolWindowClose(BAR_CHART, [this] { chart_.SendMessage(ui::WM_CLOSE); });
    mainFrame_.SetToolWindowClose(BAR_INFO, [this] { info_.SetFloating(true); });
    // Both are docked in the view until the frame is on screen: then they float
    // as their settings say (RestorePanelPlaces).

    driver_ = std::make_unique<gameplay::GameDriver>(boardAdapter_, panelAdapter_, frameAdapter_, observedEngine_,
                                                     doc_.options);
    boardAdapter_.flipOrder = [this] { return doc_.options.animationStyle; };
    driver_->SetPlayers(doc_.selectable);
    panelAdapter_.onNetPlayers = [this](const CPlayer* black, const CPlayer* white) { ShowNetPlayers(black, white); };
    driver_->onNewGameStart = [this](bool rematch) {
        if (!rematch) ClearSearchStatus();
        return gameplay::SetUpNewGameByMode(doc_, *driver_);
    };
    driver_->playControl = &doc_.playControl;
    driver_->onGameEnded = [this](const std::u16string& black, const std::u16string& white,
                                  const std::u16string& remark, bool intoHistory) {
        doc_.RegisterEndedGame(*driver_, black, white, remark, intoHistory, frameAdapter_);
    };
    jobs_ = std::make_unique<gameplay::ViewJobs>(*driver_, observedEngine_, frameAdapter_, boardAdapter_);
    jobs_->SetNoticeMs(doc_.options.noticeMs);
    searchMarks_ = std::make_unique<SearchMarks>(board_, *driver_);
    jobs_->Progress().SetMarks(searchMarks_.get());
    jobs_->Progress().SetDetailed(GetSearchOptions().reportBest);
    // A best line that gives no precision shows what the table of the profile the
    // search runs on (the hint profile, or the computer's own) expects at the
    // position on the board.
    jobs_->Progress().expectedPercent = [this](int movesMade) {
        return ExpectedPrecision(observedEngine_.SearchProfile(), movesMade);
    };
    jobs_->Progress().onSearchLine = [this](const std::u16string& line) { driver_->DesktopLink().OnSearchLine(line); };
    driver_->resultHook = [this](const SearchResult& r) {
        if (r.kind == SEARCHRESULT_PROGRESS)
            jobs_->Progress().SetDiscsOnBoard(64 - driver_->Game().board.GetDiscCount(0));
        const bool taken = jobs_->OnEngineResult(r);
        // An answer shows the figures of its search at once.
        if (r.kind != SEARCHRESULT_PROGRESS) {
            UpdateSearchStatus();
            // The last figures stay up; the next request starts anew, unless book
            // learning keeps its searches going.
            searching_ = jobs_->Learning();
        }
        return taken;
    };
    jobs_->onBooksChanged = [this] { doc_.BookChanged(); };
    driver_->learnAfterGame = [this](bool nextGame) { return LearnFinishedGame(nextGame); };
    InstallBoardInfo();
    info_.SetPlayerList(doc_.selectable);
    // The boxes show what they showed at the last exit, whether or not that game
    // is resumed.
    const LocalPropRecord& saved = mainFrame_.App().LocalProp();
    ChoosePlayers(SavedPlayer(saved.firstPlayer), SavedPlayer(saved.secondPlayer));
    driver_->NewGame();
    doc_.LoadSearchCache();
    SetTimer(kSearchStatusTimer, kSearchStatusMs);
    // The frame is fitted (FitFrameToLayout) once it has its bars and is on
    // screen: the client area here is not yet the one the user will see.
    Layout();
}

void MainView::ApplyRenderOptions() {
    // Display switches 8 (the last move's mark) and 7 (smooth text).
    board_.SetRenderOptions(doc_.options.visualSwitches[8], doc_.options.visualSwitches[7]);
    info_.SetTextSmoothing(doc_.options.visualSwitches[7]);
    if (chart_.Widget()) chart_.SetLabelAntialias(doc_.options.visualSwitches[7]);
    // The flags on the panel: the candidates' row pictures by value.
    const bool flags = doc_.options.panelFlags != 0;
    if (info_.ValueColouring() != flags) info_.SetValueColouring(flags);
}

int MainView::LayoutModeNow() const {
    const int32_t flags = mainFrame_.App().LocalProp().windowFlags;
    if (flags & WINFLAG_FULLSCREEN) return LAYOUT_FULLSCREEN;
    return flags & WINFLAG_MAXIMISED ? LAYOUT_MAXIMISED : LAYOUT_NORMAL;
}

bool MainView::PanelDockedAndShown() const {
    return (mainFrame_.App().LocalProp().infoPanel & 1) != 0 && !info_.IsFloating();
}

bool MainView::ChartDockedAndShown() const {
    return (mainFrame_.App().LocalProp().pointChart & 1) != 0 && !chart_.IsFloating();
}

LayoutInput MainView::LayoutInputFor(int mode) const {
    LayoutInput in;
    in.scale = scale_;
    in.margins = MarginsOfMode(system_, mode);
    in.panelDocked = PanelDockedAndShown();
    in.chartDocked = ChartDockedAndShown();
    return in;
}

void MainView::Layout() {
    // The frame lays the view out itself once it has changed its furniture.
    if (!board_.Created() || layoutBusy || shutDown_) return;
    const ui::Rect r = GetClientRect();
    if (r.Width() <= 0 || r.Height() <= 0) return;
    // A menu bar shown for a while in full screen takes the top of the screen
    // and cuts off the lowest strip of the view: the board keeps its size and
    // place rather than shrinking and moving while the menu is open. The view
    // stays where the frame's client area begins, under the menu, on whichever
    // monitor the frame covers: the screen's coordinates are never mixed with
    // the client area's.
    if ((mainFrame_.App().LocalProp().windowFlags & (WINFLAG_FULLSCREEN | WINFLAG_MENU_TEMPORARY)) ==
        (WINFLAG_FULLSCREEN | WINFLAG_MENU_TEMPORARY))
        return;
    const int mode = LayoutModeNow();
    if (fitWhenLeaving_.isValid() && mainFrame_.Widget() && !mainFrame_.IsFullScreen() &&
        mainFrame_.Widget()->size() != fitWhenLeaving_) {
        // The frame has left the screen's size: what the view leaves over goes.
        fitWhenLeaving_ = QSize();
        fitSide_ = 0;
        if (mode == LAYOUT_NORMAL) fitPasses_ = 1;
    }
    if (mode == LAYOUT_NORMAL) {
        layout_ = ComputeNormalLayout(LayoutInputFor(mode), r.Width(), r.Height(), 0, 0, 0);
    } else {
        ComputeCenteredLayout(false);
    }
    PlaceWindows();
    // Meanwhile the board shows its last picture scaled.
    pendingCellSize_ = layout_.side / 10;
    SetTimer(kCellSizeTimer, kCellSizeDelayMs);
    // After a fitting has resized the frame, a layout that runs before the view
    // has taken the frame's new size (a window system that lays the frame out
    // later) would take the same surplus off once more: the next fitting waits.
    const QSize client(r.Width(), r.Height());
    const bool stale = fitClient_.isValid() && client == fitClient_;
    if (!stale) fitClient_ = QSize();
    if (fitPasses_ > 0 && mode == LAYOUT_NORMAL && !stale) {
        // The frame has taken its new size: what is still left over goes. The
        // board keeps the side the last fitting gave it: bars a pixel taller or
        // shorter at the frame's new width change the frame, not the board.
        --fitPasses_;
        const int side = fitSide_ > 0 ? fitSide_ : layout_.side;
        const ViewLayout kept = ComputeNormalLayout(LayoutInputFor(mode), 0, 0, side, r.Width(), r.Height());
        fitSide_ = ShrinkFrame(kept.surplusWidth, kept.surplusHeight) ? side : 0;
    }
}

void MainView::FitFrameToLayout() {
    if (LayoutModeNow() != LAYOUT_NORMAL) return;
    QWidget* frame = mainFrame_.Widget();
    if (!frame) return;
    startFitted_ = true;
    fitSide_ = 0;
    const QSize before = frame->size();
    fitPasses_ = 1;
    Layout();
    fitPasses_ = 0;
    // A frame that already fits was not resized: no fitting is left waiting for
    // the user's next resize.
    if (frame->size() == before) return;
    // Once more, since the bars of the frame's new width may take a pixel more or
    // less: now when the view has its new size already, else with the layout
    // that follows the view's resize.
    fitPasses_ = 1;
    Layout();
}

void MainView::FitFrameOnceRestored(QSize restored) {
    QWidget* w = mainFrame_.Widget();
    fitWhenLeaving_ = QSize();
    if (!w) return;
    // A frame already at its restored size (a window as large as the screen, or
    // one the window manager never made full screen) gets no resize: a fitting
    // left waiting would fall on the user's next resize instead.
    if (!restored.isValid() || w->size() == restored) {
        FitFrameToLayout();
        return;
    }
    // The window manager gives the restored size later; the layout that follows
    // it fits the frame.
    fitWhenLeaving_ = w->size();
}

void MainView::RestorePanelPlaces() {
    const LocalPropRecord& local = mainFrame_.App().LocalProp();
    if (!(local.infoPanel & 2) && !info_.IsFloating()) info_.SetFloating(false);
    if (!(local.pointChart & 2) && !chart_.IsFloating()) chart_.SetFloating(false);
}

void MainView::StorePanelPlaces() {
    LocalPropRecord& local = mainFrame_.App().LocalProp();
    auto store = [](const ui::Rect& r, int32_t(&out)[4]) {
        if (r.Width() <= 0 || r.Height() <= 0) return;
        out[0] = r.left;
        out[1] = r.top;
        out[2] = r.right;
        out[3] = r.bottom;
    };
    store(info_.GetFloatRect(), local.panelRect);
    store(chart_.GetFloatRect(), local.chartRect);
}

void MainView::ComputeCenteredLayout(bool apply) {
    // A menu bar shown for a while in full screen goes first.
    HideTemporaryMenuBar(mainFrame_.App());
    const ui::Rect r = GetClientRect();
    const OptionRecord& o = doc_.options;
    layout_ = kestrivandole::ComputeCenteredLayout(LayoutInputFor(LayoutModeNow()), r.Width(), r.Height(),
                                                   o.windowPositionGiven != 0, o.fullScreenPosition);
    if (apply) PlaceWindows();
}

void MainView::PlaceWindows() {
    const ui::Rect& b = layout_.board;
    boardLeft_ = b.left;
    boardTop_ = b.top;
    board_.MoveWindow(b.left, b.top, b.Width(), b.Height());
    if (layout_.chartBlock != 0 && chart_.Widget()) {
        const ui::Rect& k = layout_.chart;
        chart_.MoveWindow(k.left, k.top, k.Width(), k.Height());
    }
    if (layout_.panelBlock != 0 && info_.Widget()) {
        const ui::Rect& p = layout_.panel;
        info_.MoveWindow(p.left, p.top, p.Width(), p.Height());
        if (info_.GetScale() != scale_) info_.Rescale(scale_);
    }
    LinkBoardToBackground();
    // The whole view is painted again, not only what the window system reports
    // as uncovered: a move during a change of the frame's size (full screen, bars)
    // would otherwise leave the board's old picture where it stood.
    Widget()->update();
}

bool MainView::ShrinkFrame(int dx, int dy) {
    QWidget* w = mainFrame_.Widget();
    if (!w) return false;
    const QRect g = w->geometry();
    const std::optional<ui::Rect> r =
        ShrinkFrameRect({g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, dx, dy);
    if (!r) return false;
    const ui::Rect client = GetClientRect();
    fitClient_ = QSize(client.Width(), client.Height());
    mainFrame_.ResizeForLayout(r->Width(), r->Height());
    return true;
}

void MainView::ChangeFurniture(const std::function<void()>& change) {
    // The view does not take the client area the change leaves or takes for a
    // new board size while the frame lays out its furniture.
    const bool wasBusy = std::exchange(layoutBusy, true);
    change();
    if (QWidget* w = mainFrame_.Widget(); w && w->layout()) w->layout()->activate();
    layoutBusy = wasBusy;
    SetLayout(SETLAYOUT_APPLY);
}

void MainView::SetLayout(int command) {
    static bool running = false;
    if (running || layoutBusy || shutDown_ || !board_.Created()) return;
    running = true;
    MainFrame& frame = mainFrame_;
    LocalPropRecord& local = frame.App().LocalProp();
    int32_t& flags = local.windowFlags;
    const bool fullScreen = (flags & WINFLAG_FULLSCREEN) != 0;
    switch (command) {
    case SETLAYOUT_APPLY: {
        frame.ShowControlBar(BAR_INFO, (local.infoPanel & 1) != 0);
        frame.ShowControlBar(BAR_CHART, (local.pointChart & 1) != 0);
        if (board_.Widget()) board_.Widget()->setFocus();
        if (flags & (WINFLAG_MAXIMISED | WINFLAG_FULLSCREEN)) {
            ComputeCenteredLayout(true);
            board_.SetCellSize(layout_.side / 10, 1);
            break;
        }
        const ui::Rect r = GetClientRect();
        const int side = layout_.side > 0 ? layout_.side : board_.Widget() ? board_.Widget()->width() : 0;
        layout_ = ComputeNormalLayout(LayoutInputFor(LAYOUT_NORMAL), 0, 0, side, r.Width(), r.Height());
        PlaceWindows();
        // At start the frame is fitted once its bars have settled: they may
        // still change their heights by a pixel, and a pixel taken off now would
        // cost the board a step then.
        if (!startFitted_) {
            fitPasses_ = 0;
            break;
        }
        // The frame's new size reaches the view later; the second fitting waits
        // for it. A frame that fits already is not resized and waits for nothing.
        fitPasses_ = 1;
        fitSide_ = layout_.side;
        if (!ShrinkFrame(layout_.surplusWidth, layout_.surplusHeight)) fitPasses_ = fitSide_ = 0;
        break;
    }
    case SETLAYOUT_RESTORED:
        if (fullScreen) break;
        flags &= ~WINFLAG_MAXIMISED;
        // The window comes back at the normal size the user left it at: the layout
        // follows that size, the frame is not fitted around it again (a bar a
        // pixel taller or shorter than before would cost the board ten pixels).
        fitPasses_ = 0;
        Layout();
        KeepPanelsOnTop();
        break;
    case SETLAYOUT_MAXIMISED:
        if (flags & WINFLAG_MAXIMISED) break;
        flags |= WINFLAG_MAXIMISED;
        fitPasses_ = 0;
        ComputeCenteredLayout(true);
        board_.SetCellSize(layout_.side / 10, 0);
        KeepPanelsOnTop();
        break;
    case SETLAYOUT_RERENDER:
        if (!fullScreen) board_.SetCellSize(layout_.side / 10, 0);
        break;
    case SETLAYOUT_FULLSCREEN_ON:
        if (!(flags & WINFLAG_MAXIMISED)) frame.SaveBarState(local, doc_.options);
        running = false;
        SetFullScreenMode(frame.App().Commands(), true);
        return;
    case SETLAYOUT_FULLSCREEN_OFF:
        running = false;
        SetFullScreenMode(frame.App().Commands(), false);
        return;
    case SETLAYOUT_HIDE_PANELS:
        panelsHidden_ = true;
        if (frame.IsControlBarFloating(BAR_INFO) && frame.IsControlBarVisible(BAR_INFO))
            frame.ShowControlBar(BAR_INFO, false);
        if (frame.IsControlBarFloating(BAR_CHART) && frame.IsControlBarVisible(BAR_CHART))
            frame.ShowControlBar(BAR_CHART, false);
        break;
    case SETLAYOUT_SHOW_PANELS:
        if (!panelsHidden_) break;
        panelsHidden_ = false;
        board_.RedrawSquares();
        board_.Present();
        if (frame.IsControlBarFloating(BAR_INFO) && (local.infoPanel & 1)) frame.ShowControlBar(BAR_INFO, true);
        if (frame.IsControlBarFloating(BAR_CHART) && (local.pointChart & 1)) frame.ShowControlBar(BAR_CHART, true);
        KeepPanelsOnTop();
        break;
    default: break;
    }
    running = false;
}

void MainView::KeepPanelsOnTop() {
    const bool onTop = (mainFrame_.App().LocalProp().windowFlags & (WINFLAG_MAXIMISED | WINFLAG_FULLSCREEN)) != 0;
    const std::pair<int, ui::CWnd*> panels[] = {{BAR_INFO, &info_}, {BAR_CHART, &chart_}};
    for (const auto& [bar, panel] : panels) {
        // Only a floating one: a docked panel's window is the frame's own.
        QWidget* content = panel->Widget();
        if (!content || !mainFrame_.IsControlBarFloating(bar) || panel->IsTopMost() == onTop) continue;
        QWidget* window = content->window();
        // The window comes back without taking the focus from the main window, where it stood.
        const QPoint at = window->pos();
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        panel->SetTopMost(onTop);
        window->move(at);
    }
}

void MainView::ApplyBackground(const ThemeSystem& s) {
    std::copy(s.begin(), s.end(), system_);
    background_ = static_cast<uint32_t>(s[SYSTEM_BACKGROUND_COLOR]) & 0xFFFFFF;
    backgroundPicture_.DeleteObject();
    ++backgroundSerial_;
    if (s[SYSTEM_BACKGROUND_PICTURE]) {
        // A picture that cannot be read is the placeholder, blended like any other.
        CBitmap picture;
        const std::u16string path = doc_.Path(DATAPATH_FIRST_PICTURE + 6, s[SYSTEM_BACKGROUND_PICTURE_NUMBER]);
        CBmpUtil::LoadBitmapFromDataFile(path.c_str(), &picture);
        if (!picture.IsNull()) {
            backgroundPicture_.Create(picture.Width(), picture.Height());
            CBmpUtil::FillPixels(background_, backgroundPicture_.Data(), picture.Width(), picture.Height());
            PixelSurface target = backgroundPicture_.Surface();
            const double strength = std::clamp(s[SYSTEM_BACKGROUND_STRENGTH], 0, 100) / 100.0;
            CBmpUtil::BlendDC(target, 0, 0, picture.Width(), picture.Height(), picture.Surface(), picture.Width(),
                              picture.Height(), strength, static_cast<uint32_t>(s[SYSTEM_BACKGROUND_KEY]));
        }
    }
    LinkBoardToBackground();
    if (Widget()) Widget()->update();
}

void MainView::GiveDiscIconsToPanel(uint32_t background, bool render) {
    if (!board_.DiscIconsReady()) return;
    CBitmap black, white;
    board_.MakeDiscIcons(background & 0xFFFFFF, &black, &white);
    info_.SetDiscBitmaps(black, white, render);
}

void MainView::LinkBoardToBackground() {
    // The board tiles the same picture behind its frame, from the view's origin.
    board_.SetOwnerLinks(backgroundPicture_.IsNull() ? nullptr : &backgroundPicture_, boardLeft_, boardTop_, nullptr);
}

void MainView::SetBackgroundColour(uint32_t colour) {
    background_ = colour & 0xFFFFFF;
    if (Widget()) Widget()->update();
}

void MainView::LayoutSurplus(int width, int height, int* surplusWidth, int* surplusHeight) const {
    const ViewLayout l = ComputeNormalLayout(LayoutInputFor(LAYOUT_NORMAL), width, height, 0, 0, 0);
    *surplusWidth = l.surplusWidth;
    *surplusHeight = l.surplusHeight;
}

void MainView::NoteFirstPaint() {
    if (painted_) return;
    painted_ = true;
    if (startUpDone_ && !shutDown_) SetTimer(kStartPhraseTimer, kStartPhraseDelayMs);
}

void MainView::StartUpDone() {
    if (startUpDone_) return;
    startUpDone_ = true;
    if (painted_ && !shutDown_) SetTimer(kStartPhraseTimer, kStartPhraseDelayMs);
}

void MainView::OnTimer(unsigned id) {
    if (id == kSearchStatusTimer) {
        UpdateSearchStatus();
        return;
    }
    if (id == kStartPhraseTimer) {
        KillTimer(kStartPhraseTimer);
        if (!shutDown_ && onStartPhrase) onStartPhrase();
        return;
    }
    if (id != kCellSizeTimer) return;
    KillTimer(kCellSizeTimer);
    if (!shutDown_ && board_.Created()) board_.SetCellSize(pendingCellSize_, 0);
}

void MainView::ShowExitMessage(int displayMs) {
    if (shutDown_ || !board_.Created()) return;
    board_.ClearIndicators();
    board_.HideWaitMessage();
    board_.ShowWaitMessage(u"プログラムを終了します", 0, 0, displayMs, false);
    board_.Present();
}

void MainView::Shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    CDlgMiniBoard::SetLoadTarget(nullptr, 0);
    KillTimer(kCellSizeTimer);
    KillTimer(kSearchStatusTimer);
    KillTimer(kStartPhraseTimer);
    if (jobs_) jobs_->ExitProgram();
    if (driver_) driver_->ExitProgram();
    bookCounts_.Stop();
    board_.StopRenderThread();
    // The exit save lets the computer players go next: the board forgets them
    // first, then its talk ends, so that no phrase's timer reaches a player.
    board_.SetPlayers(nullptr, nullptr);
    board_.ClearIndicators();
    // The player boxes' glyph workers end before the panel can go.
    info_.WaitIdle();
    if (auto* w = dynamic_cast<ViewWidget*>(Widget())) w->Detach();
}

// A change of the display (its size or colour depth) needs no handling here: the
// toolkit repaints every window on a screen change, and the drawing always works
// in 32-bit colour, so no flag or depth is kept that nothing would read.
ui::LRESULT MainView::WindowProc(unsigned msg, ui::WPARAM wp, ui::LPARAM lp) {
    if (OnBoardInfoMessage(msg)) return 0;
    if (msg == WM_VIEW_LOADRECORD) {
        OnLoadRecordMessage(lp);
        return 0;
    }
    return ui::CView::WindowProc(msg, wp, lp);
}

void MainView::OnLoadRecordMessage(ui::LPARAM lp) {
    const std::unique_ptr<uint8_t[]> block(reinterpret_cast<uint8_t*>(lp));
    if (!block || shutDown_ || !driver_) return;
    BoardCells cells;
    std::copy(block.get() + 1, block.get() + 65, cells.cell);
    // A list without its end mark is not trusted: the position is shown without moves.
    int count = 0;
    while (count < 64 && block[static_cast<size_t>(65 + count)] != kMoveListEnd) ++count;
    if (count == 64) count = 0;
    driver_->LoadRecord(&cells, block[0], block.get() + 65, count);
}

void MainView::OnSearchPosted() {
    if (searching_ || !nodeCounter_) return;
    searching_ = true;
    searchRate_.Start(nodeCounter_(), ui::CurrentClock().NowMs());
}

bool MainView::LearnFinishedGame(bool nextGame) {
    if (!doc_.playControl.autoLearn) return false;
    int black = 0, white = 0;
    driver_->Game().board.GetDiscCounts(&black, &white);
    return LearnGame(black > white ? 32000 - 1000 * white : white > black ? 1000 * black - 32000 : 0, nextGame);
}

bool MainView::LearnLinkedGame(const gameplay::LinkResultInfo& names, std::function<void()> after) {
    if (!doc_.playControl.autoLearn) return false;
    int black = 0, white = 0;
    driver_->Game().board.GetDiscCounts(&black, &white);
    return LearnGame(black > white   ? 32000 - 1000 * white
                     : white > black ? 1000 * black - 32000
                                     : 0,
                     std::move(after), &names);
}

bool MainView::LearnGame(int32_t finalValue, bool nextGame) {
    return LearnGame(finalValue, nextGame ? std::function<void()>([this] { driver_->RematchAfterLearning(); })
                                          : std::function<void()>());
}

bool MainView::LearnGame(int32_t finalValue, std::function<void()> after, const gameplay::LinkResultInfo* linkNames) {
    if (!doc_.engineStarted) return false;
    const PlayControlRecord& control = doc_.playControl;
    gameplay::BookLearningParams params;
    params.depth = control.learnDepth;
    params.wldEmpties = control.learnWldEmpties;
    params.exactEmpties = control.learnExactEmpties;
    params.finalValue = finalValue;
    params.skipBookCheck = control.learnBookPositions != 0;
    params.registerInDatabase = control.learnToDatabase != 0;
    params.database = doc_.database.get();
    if (linkNames && (!linkNames->firstName.empty() || !linkNames->secondName.empty())) {
        params.blackName = linkNames->firstName;
        params.whiteName = linkNames->secondName;
    } else {
        for (int side : {COLOR_BLACK, COLOR_WHITE}) {
            const CPlayer* p = driver_->GetSelectedPlayer(side);
            (side == COLOR_BLACK ? params.blackName : params.whiteName) = p ? p->handle : u"";
        }
    }
    params.afterLearning = std::move(after);
    return jobs_->StartBookLearning(params);
}

void MainView::UpdateSearchStatus() {
    if (!nodeCounter_ || !searching_) return;
    const double nodes = nodeCounter_();
    const uint64_t now = ui::CurrentClock().NowMs();
    ui::CStatusBar& bar = mainFrame_.StatusBar();
    // The panes exist only when the engine options ask for them.
    const int nodePane = mainFrame_.NodePane(), ratePane = mainFrame_.RatePane();
    if (nodePane < 0 || ratePane < 0 || bar.GetCount() <= std::max(nodePane, ratePane)) return;
    bar.SetPaneText(nodePane, searchRate_.NodeText(nodes));
    bar.SetPaneText(ratePane, searchRate_.RateText(nodes, now));
}

void MainView::ClearSearchStatus() {
    ui::CStatusBar& bar = mainFrame_.StatusBar();
    for (int pane : {mainFrame_.NodePane(), mainFrame_.RatePane()})
        if (pane >= 0 && bar.GetCount() > pane) bar.SetPaneText(pane, u"");
}

void MainView::StopJob() {
    if (jobs_->HasJobOwner())
        jobs_->PostStopJob();
    else if (driver_->ViewJob() != 0 || driver_->Net().AwaitsRequestAnswer())
        driver_->PostStopJob();
}

void MainView::StopJobNow() {
    jobs_->StopJobNow();
    if (driver_->ViewJob() != 0) driver_->StopJob();
}

void MainView::OnUpdateStopJob(ui::CCmdUI& ui) {
    ui.Enable(jobs_->HasJobOwner() || driver_->ViewJob() != 0 || driver_->Net().AwaitsRequestAnswer());
}

int MainView::SavedPlayer(int32_t index) const {
    if (index < 0 || static_cast<size_t>(index) >= doc_.selectable.size()) return 0;
    const CPlayer* p = doc_.selectable[static_cast<size_t>(index)];
    return p && (p->kind == PLAYER_HUMAN || p->kind == PLAYER_COMPUTER) ? index : 0;
}

void MainView::ChoosePlayers(int black, int white) {
    const bool running = driver_->GetPlayState() != gameplay::PLAY_STOPPED;
    if (running) driver_->StopGame();
    driver_->SelectPlayers(black, white);
    info_.SelectPlayer(COLOR_BLACK, black);
    info_.SelectPlayer(COLOR_WHITE, white);
    if (running) driver_->StartGame();
}

void MainView::ShowNetPlayers(const CPlayer* black, const CPlayer* white) {
    std::vector<CPlayer*> list = doc_.selectable;
    if (black || white) {
        // Before the end entry: the list shown ends there.
        auto end =
            std::find_if(list.begin(), list.end(), [](const CPlayer* p) { return !p || p->kind == PLAYER_NEUTRAL; });
        for (const CPlayer* p : {black, white}) {
            if (!p || std::find(list.begin(), end, p) != end) continue;
            end = std::next(list.insert(end, const_cast<CPlayer*>(p)));
        }
    }
    info_.SetPlayerList(list);
    const auto indexOf = [&list](const CPlayer* p, int fallback) {
        const auto it = std::find(list.begin(), list.end(), p);
        return p && it != list.end() ? static_cast<int>(it - list.begin()) : fallback;
    };
    info_.SelectPlayer(COLOR_BLACK, indexOf(black, driver_->SelectedIndex(COLOR_BLACK)));
    info_.SelectPlayer(COLOR_WHITE, indexOf(white, driver_->SelectedIndex(COLOR_WHITE)));
}

// ---------------------------------------------------------------- frame

const ui::MessageMap* MainFrame::GetMessageMap() const {
    static const ui::MessageMap map =
        ui::MapOf<MainFrame>(ui::CFrameWnd::GetMessageMap()).Message(ui::WM_APP, &MainFrame::OnAppMessage);
    return &map;
}

void MainFrame::Build(const commands::CommandRegistry& registry) {
    Create(u"Kestrivandole");
    // The least size the user can drag the window to is the frame's own: docked
    // tool bars and the status panes ask for their whole length, and would
    // otherwise hold the window at that width; narrower, they are cut. The sizing
    // check keeps a dragged window at 100 x 100 or more.
    Widget()->setMinimumSize(50, 50);
    registry.BuildMenuBar(bar_, popups_);
    SetMenuBar(&bar_);
    for (const auto& [id, keys] : registry.Accelerators()) AddAccelerator(id, keys);
    AddAccelerator(ID_GAME_STOP_JOB, u"Esc");
    BuildContextMenus();
    StatusBar().SetIndicators({{0, 480, 0}});
}

void MainFrame::OnClose() { app_.Close(); }

void MainFrame::MoveBar(int /*barId*/, const std::function<void()>& change) {
    if (auto* view = dynamic_cast<MainView*>(GetActiveView()))
        view->ChangeFurniture(change);
    else
        change();
}

void MainFrame::CloseBar(int barId) {
    const int32_t bit = barId == BAR_TOOL ? WINFLAG_TOOL_BAR : barId == BAR_EXT ? WINFLAG_EXT_BAR : 0;
    app_.LocalProp().windowFlags &= ~bit;
    ui::CFrameWnd::CloseBar(barId);
}

namespace {

// Watches the frame's own window for moves and resizes: the normal rectangle is
// kept for the exit save, and a resize starts the sizing check.
class SizingWatch final : public QObject {
public:
    explicit SizingWatch(MainFrame& frame) : frame_(frame) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == frame_.Widget() && (e->type() == QEvent::Resize || e->type() == QEvent::Move))
            frame_.OnGeometryChanged(e->type() == QEvent::Resize);
        if (watched == frame_.Widget() && e->type() == QEvent::WindowStateChange) frame_.OnWindowStateChanged();
        return false;
    }

private:
    MainFrame& frame_;
};

} // namespace

void MainFrame::WatchSizing() {
    settled_ = CurrentRect();
    if (!sizingWatch_) {
        sizingWatch_ = std::make_unique<SizingWatch>(*this);
        Widget()->installEventFilter(sizingWatch_.get());
    }
}

WindowRect MainFrame::CurrentRect() const {
    const QRect g = Widget()->geometry();
    return {g.x(), g.y(), g.width(), g.height()};
}

void MainFrame::ResizeForLayout(int width, int height) {
    QWidget* w = Widget();
    const QRect g = w->geometry();
    // The sizing check takes this size as settled: it is the layout's own.
    settled_ = {g.x(), g.y(), width, height};
    adjusting_ = true;
    w->resize(width, height);
    adjusting_ = false;
}

void MainFrame::OnWindowStateChanged() {
    if (app_.Closed()) return;
    QWidget* w = Widget();
    // A floating panel or chart leaves the screen with the minimised window and
    // comes back with it.
    if (w->isMinimized()) {
        if (!minimised_ && !app_.View().PanelsHidden()) {
            minimised_ = true;
            app_.View().SetLayout(SETLAYOUT_HIDE_PANELS);
        }
        return;
    }
    if (std::exchange(minimised_, false)) app_.View().SetLayout(SETLAYOUT_SHOW_PANELS);
    if (app_.LocalProp().windowFlags & WINFLAG_FULLSCREEN) return;
    if (w->isMaximized())
        app_.View().SetLayout(SETLAYOUT_MAXIMISED);
    else if (app_.LocalProp().windowFlags & WINFLAG_MAXIMISED)
        app_.View().SetLayout(SETLAYOUT_RESTORED);
}

void MainFrame::OnGeometryChanged(bool resized) {
    app_.NoteNormalRect();
    if (!resized) return;
    QWidget* w = Widget();
    // Everything in the frame is painted again once the new size has been laid
    // out: repaints asked for while the window system was still changing the
    // size (full screen and back) can be lost and leave torn strips behind.
    QMetaObject::invokeMethod(
        w, [w] { w->update(); }, Qt::QueuedConnection);
    if (adjusting_) return;
    if (w->isMaximized() || w->isFullScreen() || (app_.LocalProp().windowFlags & WINFLAG_FULLSCREEN)) return;
    SetTimer(kSizingTimer, kSizingCheckMs);
}

void MainFrame::ShowStatusText(std::u16string_view text) {
    if (StatusBar().GetCount() == 0) return;
    const uint64_t now = ui::CurrentClock().NowMs();
    if (now - lastStatusPaint_ > kStatusRepaintMs) {
        // Painted in this pass of the event loop, together with the relayout
        // that a new text asks of the status bar. A status timer still armed
        // paints the pane once more when it runs out.
        StatusBar().SetPaneText(0, text);
        lastStatusPaint_ = now;
        return;
    }
    StatusBar().SetPaneTextHeld(0, text);
    if (!statusTimerArmed_) {
        statusTimerArmed_ = true;
        SetTimer(kStatusTimer, unsigned(kStatusRepaintMs));
    }
}

void MainFrame::OnTimer(unsigned id) {
    if (id == kStatusTimer) {
        KillTimer(kStatusTimer);
        statusTimerArmed_ = false;
        StatusBar().RepaintPane(0);
        lastStatusPaint_ = ui::CurrentClock().NowMs();
        return;
    }
    if (id != kSizingTimer) {
        ui::CFrameWnd::OnTimer(id);
        return;
    }
    // The rule is applied once the user has let go of the border.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return;
    KillTimer(kSizingTimer);
    QWidget* w = Widget();
    const WindowRect now = CurrentRect();
    if (w->isMaximized() || w->isFullScreen() || now == settled_ || app_.View().layoutBusy) {
        settled_ = now;
        return;
    }
    // The view has taken the new size already; the rule starts from its size in
    // the settled window.
    const ui::Rect client = app_.View().GetClientRect();
    const int baseWidth = client.Width() - (now.width - settled_.width);
    const int baseHeight = client.Height() - (now.height - settled_.height);
    const WindowRect fitted = ApplySizingRule(settled_, now, [&](int dw, int dh, int* sw, int* sh) {
        app_.View().LayoutSurplus(baseWidth + dw, baseHeight + dh, sw, sh);
    });
    settled_ = fitted;
    if (fitted == now) return;
    adjusting_ = true;
    w->setGeometry(fitted.left, fitted.top, fitted.width, fitted.height);
    adjusting_ = false;
}

// ---------------------------------------------------------------- application

KestrivandoleApp::KestrivandoleApp() = default;

KestrivandoleApp::~KestrivandoleApp() {
    Close();
    Stop();
}

namespace {

// True once the window system shows the window: until then a repaint draws
// nothing, and the window stands black where it is mapped.
bool SplashOnScreen(QWidget* window) {
    return window->testAttribute(Qt::WA_Mapped) && window->windowHandle() && window->windowHandle()->isExposed();
}

// Runs the event loop until the splash is on the screen (the window manager maps
// it after a round trip of its own), for at most a second.
void WaitForSplashOnScreen(QWidget* window) {
    if (!window || SplashOnScreen(window) || !window->windowHandle()) return;
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Looked at once the exposure has been handled, which sets the mapped flag.
    struct ExposeWatch final : QObject {
        QEventLoop* loop;
        QWidget* window;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Expose)
                QMetaObject::invokeMethod(
                    loop,
                    [l = loop, w = window] {
                        if (SplashOnScreen(w)) l->quit();
                    },
                    Qt::QueuedConnection);
            return false;
        }
    } watch;
    watch.loop = &loop;
    watch.window = window;
    window->windowHandle()->installEventFilter(&watch);
    bound.start(1000);
    loop.exec();
    window->windowHandle()->removeEventFilter(&watch);
}

} // namespace

void KestrivandoleApp::SplashStep(std::u16string_view text) {
    splashSteps_.emplace_back(text);
    if (onStartStep_) onStartStep_(text);
    // The splash comes with the first step after the options are read, when their
    // start-up message switch is on.
    if (!splash_ && splashWanted_ && doc_ && doc_->options.visualSwitches[0] != 0) ShowSplash();
    if (!splash_) return;
    splash_->SetProgressText(std::u16string(text));
    // Painted at once: running the event loop here would let timers reach windows
    // that are only half made. The window is on the screen since ShowSplash, so the
    // repaint reaches it.
    if (QWidget* w = splash_->Widget()) w->repaint();
}

void KestrivandoleApp::ShowSplash() {
    splashWanted_ = false;
    const std::vector<ui::Rect> screens = FullScreenAreas();
    const ui::Rect desktop = screens.empty() ? ui::Rect{0, 0, 1920, 1080} : screens.front();
    splash_ = std::make_unique<CWndLogo>();
    splash_->SetStyle(CWndLogo::kSplashStyle);
    int32_t w = 0, h = 0;
    CWndLogo::SplashSize(ui::GetMonitorDpi(desktop.left + desktop.Width() / 2, desktop.top + desktop.Height() / 2), w,
                         h);
    // Centred on the whole first screen, desktop panels and all.
    const int x = desktop.left + (desktop.Width() - w) / 2, y = desktop.top + (desktop.Height() - h) / 2;
    if (!splash_->Create(nullptr, x, y, w, h, true)) {
        splash_.reset();
        return;
    }
    splashRect_ = {x, y, w, h};
    splashStyle_ = splash_->GetStyle();
    // Made hidden and frameless where it was placed; shown with its picture.
    if (QWidget* widget = splash_->Widget()) widget->show();
    // Shown before the main window exists, so nothing else can run meanwhile.
    ui::ProcessUntilIdle();
    WaitForSplashOnScreen(splash_->Widget());
}

namespace {

// Fly-by help: the prompt of the menu item or tool-bar button under the mouse
// shows in status pane 0; moving off it gives the pane its last status text back.
class FlyByHelp final : public QObject {
public:
    FlyByHelp(QObject* parent, KestrivandoleApp& app) : QObject(parent), app_(app) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::StatusTip || app_.Closed()) return false;
        const QString tip = static_cast<QStatusTipEvent*>(e)->tip();
        if (app_.Frame().StatusBar().GetCount() > 0)
            app_.Frame().StatusBar().SetPaneText(0, tip.isEmpty() ? app_.View().Frame().StatusText() : ui::FromQ(tip));
        return true;
    }

private:
    KestrivandoleApp& app_;
};

// Every command of the frame's menus and bars carries its prompt.
void GiveCommandsTheirPrompts(QWidget* frame, const commands::CommandRegistry& registry) {
    for (QAction* a : frame->findChildren<QAction*>()) {
        bool isId = false;
        const int id = a->data().toInt(&isId);
        if (!isId || id == 0 || !a->statusTip().isEmpty()) continue;
        const std::u16string prompt = registry.Prompt(id);
        if (!prompt.empty()) a->setStatusTip(ui::ToQ(prompt));
    }
}

} // namespace

bool KestrivandoleApp::Start(const Settings& settings) {
    try {
        return StartUp(settings);
    } catch (const std::bad_alloc&) {
        // Nothing half made is left to the close: the windows, threads and the
        // engine go first, then the user is told and the start fails.
        splash_.reset();
        Stop();
        ResizeSearchHash(0);
        ShowOutOfMemoryNotice();
        return false;
    }
}

bool KestrivandoleApp::StartUp(const Settings& settings) {
    onStartStep_ = settings.onStartStep;
    // Before any window: the shared dialogs and message boxes take their texts from it.
    RegisterProgramStrings();
    splashWanted_ = settings.showSplash;
    // The logo's sub-title and the splash's caption line, before any logo is made.
    CWndLogo::SetSubtitle(u"Reversi");
    CWndLogo::SetCaption(CAboutDlg::VersionText());

    const DataFolders folders = DataPaths::StandardFolders(settings.useBootFolder);
    std::error_code ec;
    const bool firstRun = !std::filesystem::exists(folders.data, ec);
    const DataPaths paths(folders);
    {
        // A run that ended in a switched display mode without giving it back: the
        // display's own mode comes back before the screens are measured.
        const std::filesystem::path setup =
            std::filesystem::path(platform::NativePath(paths.GetDataPath(DATAPATH_SETUP, 1))).parent_path();
        std::filesystem::create_directories(setup, ec);
        ui::SetDisplayModeJournal((setup / "DisplayModeRestore.txt").string());
        ui::RestoreDisplayModeLeftBehind();
    }
    const std::vector<ui::Rect> screens = AvailableScreenAreas();
    const ui::Rect desktop = screens.empty() ? ui::Rect{0, 0, 1920, 1080} : screens.front();
    // First run: the data root is filled from the shipped files; files already
    // there are never touched. Whether this is the first start was decided before
    // the settings folder was made (with "/UseBootFolder" it is the data folder).
    installed_ = InstallUserData(paths, firstRun);
    // The solver sets up its own folder once, on the user's first start.
    if (firstRun) StartSolverInstall(folders, {});
    RemoveAbandonedSaves(paths);

    // The local settings first: the engine's options in them decide how the books
    // are read.
    LocalPropScreen screen;
    screen.scale = DisplayScale();
    screen.desktopWidth = desktop.Width();
    screen.desktopHeight = desktop.Height();
    const bool settingsRead = LoadLocalProp(paths.GetDataPath(DATAPATH_SETUP, 6), screen, localProp_) == 1;
    // The memory-saving mode (chosen in the engine's options, taken at start only)
    // reads the books without their position index and offers no book functions.
    const bool lowMemory = settingsui::LowMemoryOf(localProp_.engineOptions);
    g_BookOptions.indexOn = lowMemory ? 0 : 1;
    if (lowMemory) localProp_.autoBook = 0;

    doc_ = std::make_unique<gameplay::GameDocument>(paths);
    displayModes_.clear();
    ui::ListDisplayModes(displayModes_);
    // The players read next take their built-in faces from the shipped pictures.
    InstallBuiltInFaces(doc_->Paths());
    doc_->onInitStep = [this](std::u16string_view step) { SplashStep(step); };
    doc_->onConnectionSettings = [this] { LoadConnectionSettings(doc_->Paths()); };
    doc_->askStartupPassword = [](std::u16string& password) { return ui::AskEditPassword(0, password, nullptr); };
    doc_->Initialize(settings.startupFile, true);
    if (!settingsRead) doc_->damaged.Note(doc_->Path(DATAPATH_SETUP, 6));
    localProp_.installed = 1;
    gameplay::ReadPlayChoices(localProp_, doc_->choices);
    doc_->autoDatabase = localProp_.autoDatabase != 0;
    doc_->autoBook = localProp_.autoBook != 0;
    ApplyEngineOptionSwitches(*this);

    // Every run draws anew: remarks, random training lines, the move error, the
    // book variation, the first-move rule and the evaluation noise start from the
    // tick count, not from the same seed each time.
    randomSeed_ = platform::GetTickCount32() | 1u;
    CSearchMaster::SeedRandom(randomSeed_);
    master_ = std::make_unique<CSearchMaster>();
    engine_ = std::make_unique<gameplay::MasterEngineService>(*master_);
    ApplyCpuAffinity(*master_, folders.config + "Setup/zkcpuaff.bin");
    // The process's one network client: network play and the remote workers share it.
    connection_ = std::make_unique<NetPlayConnection>(platform::OwnerLoop());
    OptionRecord& options = doc_->options;
    if (options.threadsFollowCpus) options.threads = std::clamp(platform::LogicalProcessorCount(), 1, 32);
    const int workers = settings.workers > 0 ? settings.workers : std::clamp(options.threads, 1, 32);
    masterStarted_ = master_->Start(&connection_->Client(), workers, options.hyperThreading) == 1;
    if (!masterStarted_) return false;
    master_->SetWorkerPriority(options.priorityIndex);
    // The book's own workers take the same count and priority from the start.
    g_BookOptions.workerCount = std::clamp(options.threads, 1, 32);
    g_BookOptions.workerPriority = options.priorityIndex;
    // The user-interface thread is never put below normal.
    platform::SetCurrentThreadPriority(options.priorityIndex < 3
                                           ? platform::ThreadPriority::Normal
                                           : platform::ThreadPriorityFromIndex(options.priorityIndex));
    workers_ = std::make_unique<RemoteWorkers>(
        connection_->Client(), *master_,
        [this] {
            const int32_t(&s)[5] = localProp_.workerSettings;
            return RemoteWorkerSettings{s[0], s[1], s[2], s[3], s[4]};
        },
        [this](int target, std::vector<uint8_t>& data, int32_t& identity) {
            return LocalEvalData(target, data, identity);
        });
    connection_->SetWorkers(workers_.get());
    // The worker order saved in the worker dialog, when it is to be set at start.
    if (localProp_.workerSettings[0]) {
        std::vector<WorkerOrderEntry> order(kMaxWorkerOrderEntries);
        int count = 0;
        if (LoadWorkerOrderFile(doc_->Path(DATAPATH_ENGINE, 10).c_str(), count, order.data(),
                                static_cast<int>(order.size())) == 1)
            master_->SetWorkerOrder(count, order.data());
    }

    frame_ = std::make_unique<MainFrame>(*this);
    // Boxes and dialogs without an owner of their own belong to the main window.
    ui::SetMainWnd(frame_.get());
    ui::SetEventExceptionHandler([this] { OnEventException(); });
    commands_ = std::make_unique<DocCommands>(*this);
    commands_->RegisterAll();
    doc_->onOptionsLoaded = [this] { ApplyOptions(*commands_); };
    doc_->onPlayersChanged = [this] { RefreshViewPlayers(*this); };
    doc_->onDesignLoaded = [this] { commands_->Design().PostMessage(WM_VIEW_THEMELOAD, THEMELOAD_APPLY, 0); };
    frame_->Build(commands_->Registry());
    const WindowRect place = ComputeMainWindowRect(
        {localProp_.windowLeft, localProp_.windowTop, localProp_.windowWidth, localProp_.windowHeight},
        FullScreenAreas(), desktop, DisplayScale());
    frame_->Widget()->setGeometry(place.left, place.top, place.width, place.height);
    dock_ = std::make_unique<panel::CFrameDockHost>(frame_.get());
    view_ = std::make_unique<MainView>(*doc_, *frame_, *engine_);
    view_->SetDocument(commands_.get());
    view_->Balloons().commands = commands_.get();
    view_->Balloons().delivery = &delivery_;
    // A viewer not yet known is asked about for half a minute at most.
    delivery_.SetAccessQuestion(MakeViewerQuestion(30000));
    frame_->SetActiveView(view_.get());
    view_->Create(*dock_);
    view_->Driver().SeedRandom(randomSeed_);
    view_->SetNodeCounter([master = master_.get()] {
        double nodes = 0;
        master->GetNodeTotals(&nodes, nullptr);
        return nodes;
    });
    sounds_ = std::make_unique<EventSounds>(*doc_);
    sounds_->sideToMove = [view = view_.get()] { return view->Driver().SideToMove(); };
    sounds_->turnElapsedMs = [view = view_.get()] { return view->Driver().TurnElapsedMs(); };
    sounds_->lastMove = [view = view_.get()] {
        const CReversiEngine& game = view->Driver().Game();
        const int n = game.GetCurrentMoveCount();
        return n > 0 ? int(game.GetHistory()[size_t(n - 1)]) : -1;
    };
    sounds_->playerName = [view = view_.get()](int side) {
        const CPlayer* p = view->Driver().GetSelectedPlayer(side);
        return p ? p->handle : std::u16string();
    };
    // A voice this system does not have (none without an option file) gives way to
    // its first voice.
    SelectVoice(doc_->options, sounds_->VoiceNames(), true);
    sounds_->soundOn = [this] { return localProp_.soundOn != 0; };
    sounds_->speechOn = [this] { return localProp_.voiceOn != 0; };
    view_->Frame().onEvent = [sounds = sounds_.get()](gameplay::GameEvent event, int value,
                                                      std::function<void()> soundEnded) {
        return sounds->Raise(event, value, std::move(soundEnded));
    };
    // A turn waits for the speech of the events before it, also for one that
    // still waits for a sound.
    view_->Frame().speaking = [sounds = sounds_.get()] { return sounds->Speaking() || sounds->Announcing(); };
    view_->onStartPhrase = [this] {
        if (!closed_ && sounds_) sounds_->SpeakStartupPhrase();
    };
    // Full screen is not carried over from the last run.
    localProp_.windowFlags &= ~(WINFLAG_FULLSCREEN | WINFLAG_MENU_TEMPORARY);
    // Bit 0 of the engine options' status byte asks for the search panes.
    frame_->SetupStatusBar((localProp_.engineOptions[8] & 1) != 0);
    frame_->CreateToolBars(localProp_, doc_->options);
    frame_->ApplyBarFlags(localProp_.windowFlags);
    GiveCommandsTheirPrompts(frame_->Widget(), commands_->Registry());
    frame_->Widget()->installEventFilter(new FlyByHelp(frame_->Widget(), *this));
    InstallFrameKeys(*this);
    view_->Frame().SetStatusText(u"レディ");
    if (splash_) splash_->SetProgressText(u"");
    splashWanted_ = false;
    startupFileNamed_ = !settings.startupFile.empty();
    PlayStartupSound();
    return true;
}

// The main window comes up once the start-up sound has had its wait: until then
// only the splash stands, and nothing of the window takes input. A floating panel
// or chart is a window of its own, so they come up here too.
void KestrivandoleApp::ShowMainWindowAtStart() {
    view_->RestorePanelPlaces();
    frame_->ShowControlBar(BAR_INFO, (localProp_.infoPanel & 1) != 0);
    frame_->ShowControlBar(BAR_CHART, (localProp_.pointChart & 1) != 0);
    if (localProp_.windowFlags & WINFLAG_START_MAXIMISED)
        frame_->Widget()->showMaximized();
    else
        frame_->ShowWindow(true);
    frame_->WatchSizing();
    // Fitted at every start, also where it was left: the panel and the chart may
    // be docked now where they floated then, or the other way round.
    if (!frame_->Widget()->isMaximized()) {
        // After the bars have settled: they may still change their heights by a
        // pixel, which would leave the board ten pixels short of the fitted frame.
        QMetaObject::invokeMethod(
            frame_->Widget(),
            [this] {
                if (view_ && !closed_) view_->FitFrameToLayout();
            },
            Qt::QueuedConnection);
    }
}

void KestrivandoleApp::FinishStartUp() {
    ShowMainWindowAtStart();
    view_->OpenStartupFile(doc_->startupFile, startupFileNamed_);
    // A program that ended in full screen starts in it (after a maximised layout),
    // once the command line's file is open.
    if (localProp_.windowFlags & WINFLAG_START_FULLSCREEN) SetFullScreenMode(*commands_, true);
    if (localProp_.deliveryMode != 0 && !RestartDelivery()) view_->Frame().ShowWarning(u"", DeliveryStartFailure());
    frame_->UpdateCommandUI();
    if (!doc_->damaged.Empty()) {
        std::u16string text = u"次のファイルは読み込めませんでした。元のファイルは *.damaged として残してあります:";
        for (const std::u16string& path : doc_->damaged.Paths()) text += u"\r\n" + path;
        view_->Frame().ShowWarning(u"", text);
    }
    view_->StartUpDone();
}

void KestrivandoleApp::SaveWindowPlacement() {
    QWidget* w = frame_->Widget();
    const bool maximised = w->isMaximized();
    const bool fullScreen = (localProp_.windowFlags & WINFLAG_FULLSCREEN) != 0 || w->isFullScreen();
    int32_t& flags = localProp_.windowFlags;
    flags &= ~(WINFLAG_START_MAXIMISED | WINFLAG_START_FULLSCREEN);
    if (maximised) flags |= WINFLAG_START_MAXIMISED;
    if (fullScreen) flags |= WINFLAG_START_FULLSCREEN;
    // Maximised or full screen: the rectangle the window has when shown normally.
    const QRect r = maximised || fullScreen ? normalRect_ : w->geometry();
    if (r.width() <= 0 || r.height() <= 0) return;
    localProp_.windowLeft = r.x();
    localProp_.windowTop = r.y();
    localProp_.windowWidth = r.width();
    localProp_.windowHeight = r.height();
}

void KestrivandoleApp::NoteNormalRect() {
    QWidget* w = frame_ ? frame_->Widget() : nullptr;
    if (w && w->isVisible() && !w->isMaximized() && !w->isFullScreen() &&
        !(localProp_.windowFlags & WINFLAG_FULLSCREEN))
        normalRect_ = w->geometry();
}

namespace {
// How often the start and the close look at their sound and phrase.
constexpr unsigned kClosingPollMs = 100;
// A wait for the end of a sound or a phrase follows it to its end, however long
// it is. Only a sound server that never reports the end of a stream is not
// waited for: it would hold the start, or the closing window with its input
// eaten, for ever. So the wait ends at the latest this long after what is played
// should have ended by its own length.
constexpr uint64_t kSoundEndMarginMs = 1000;

// The program takes no clicks, keys or wheel turns while it says it is ending.
class InputEater final : public QObject {
protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::Wheel:
        case QEvent::ContextMenu: return true;
        default: return false;
        }
    }
};
} // namespace

void KestrivandoleApp::Close() {
    if (closed_ || !frame_) return;
    // A display test the user never answered: its mode is not kept.
    if (commands_) commands_->Design().AbandonDisplayTest();
    closed_ = true;
    RemoveFrameKeys();
    delivery_.Stop();
    if (!(localProp_.windowFlags & WINFLAG_FULLSCREEN)) frame_->SaveBarState(localProp_, doc_->options);
    SaveWindowPlacement();
    view_->StorePanelPlaces();
    view_->Driver().StopJob();
    // The exit save frees the evaluation tables: no search may be running then.
    StopMaster();
    // After memory ran out in an event the table is cut to its least size here, once
    // the search master has stopped, not at the notice: a resize waits for every
    // search using the table to end, and would hold the notice's thread that long.
    if (eventException_) ResizeSearchHash(0);
    // The exit save lets the computer players go; the closing phrase, spoken after
    // it, names the players from a copy taken now.
    if (sounds_ && sounds_->playerName) {
        const std::u16string black = sounds_->playerName(COLOR_BLACK);
        const std::u16string white = sounds_->playerName(COLOR_WHITE);
        sounds_->playerName = [black, white](int side) {
            return side == COLOR_BLACK ? black : side == COLOR_WHITE ? white : std::u16string();
        };
    }
    doc_->EndGameOnExit(&view_->Driver(), view_->Frame());
    gameplay::WritePlayChoices(doc_->choices, localProp_);
    localProp_.autoDatabase = doc_->autoDatabase ? 1 : 0;
    localProp_.autoBook = doc_->autoBook ? 1 : 0;
    localProp_.firstPlayer = view_->Driver().SelectedIndex(COLOR_BLACK);
    localProp_.secondPlayer = view_->Driver().SelectedIndex(COLOR_WHITE);
    if (commands_) {
        StoreNetWindowPlaces(*commands_);
        EndNetPlay(*commands_);
    }
    frame_->DisableMenus();
    // The board says the program ends, for the notice time, before the data is
    // saved and the view goes. The loop runs meanwhile, so the message is drawn,
    // but the user's input is eaten: the game is over, the engine still there.
    const int notice = doc_->options.noticeMs;
    if (doc_->options.visualSwitches[6] && notice > 0 && frame_->Widget()->isVisible()) {
        view_->ShowExitMessage(notice);
        EatInputUntilClosed();
        exitNoticeShown_ = true;
        closingTimers_ = ui::TheUiLoop().CreateTimers();
        closingTimers_->Once(0, static_cast<unsigned>(notice), [this] {
            closingTimers_.reset();
            CompleteClose();
        });
        return;
    }
    CompleteClose();
}

void KestrivandoleApp::PlayStartupSound() {
    if (!sounds_->PlayStartupSound()) {
        splash_.reset();
        FinishStartUp();
        return;
    }
    // With a splash or without, the start-up file waits for the sound. The
    // user-interface thread never sleeps on it: the loop looks at it.
    const int pause = sounds_->StartupPause();
    startupUntil_ =
        ui::TheUiLoop().NowMs() + (pause < 0 ? sounds_->LastSoundMs() + kSoundEndMarginMs : uint64_t(pause));
    startupTimers_ = ui::TheUiLoop().CreateTimers();
    startupTimers_->Repeat(0, kClosingPollMs, [this] { WaitForStartupSound(); });
}

void KestrivandoleApp::WaitForStartupSound() {
    if (!closed_ && ui::TheUiLoop().NowMs() < startupUntil_ &&
        (sounds_->StartupPause() >= 0 || sounds_->SoundPlaying()))
        return;
    splash_.reset();
    // The watch ends first: the warnings of the start run loops of their own.
    startupTimers_->Kill(0);
    if (!closed_) FinishStartUp();
    // Last: this runs from one of these timers.
    startupTimers_.reset();
}

void KestrivandoleApp::CompleteClose() {
    exitNoticeShown_ = false;
    // The view stops drawing and lets go of the players before the exit save
    // frees them and shuts the engine down.
    view_->Shutdown();
    doc_->SaveDataOnExit();
    if (commands_) commands_->InitialDirs().SaveInitialDirs(doc_->Path(DATAPATH_SETUP, 5));
    SaveLocalProp(doc_->Path(DATAPATH_SETUP, 6), localProp_);
    // The goodbye: the closing sound, then the closing phrase. The window stays on
    // screen until both are over, its input eaten (the view has shut down); the
    // user-interface thread never sleeps on either.
    if (sounds_ && sounds_->PlayClosingSound()) {
        EatInputUntilClosed();
        const int pause = sounds_->ClosingPause();
        closingUntil_ =
            ui::TheUiLoop().NowMs() + (pause < 0 ? sounds_->LastSoundMs() + kSoundEndMarginMs : uint64_t(pause));
        closingTimers_ = ui::TheUiLoop().CreateTimers();
        closingTimers_->Repeat(0, kClosingPollMs, [this] { WaitForClosingSound(); });
        return;
    }
    WaitForClosingSound();
}

void KestrivandoleApp::WaitForClosingSound() {
    const uint64_t now = ui::TheUiLoop().NowMs();
    if (closingTimers_ && now < closingUntil_ && (sounds_->ClosingPause() >= 0 || sounds_->SoundPlaying())) return;
    if (sounds_ && sounds_->SpeakClosingPhrase()) {
        EatInputUntilClosed();
        // Its limit is known once the phrase is synthesised.
        closingUntil_ = 0;
        if (!closingTimers_) closingTimers_ = ui::TheUiLoop().CreateTimers();
        closingTimers_->Repeat(0, kClosingPollMs, [this] { WaitForClosingPhrase(); });
        return;
    }
    FinishClose();
}

void KestrivandoleApp::WaitForClosingPhrase() {
    if (sounds_->Speaking()) {
        // While the text is synthesised the phrase has no length yet: the
        // synthesis itself ends with the text.
        const uint64_t length = sounds_->SpeechMs();
        if (length == 0) return;
        const uint64_t now = ui::TheUiLoop().NowMs();
        if (closingUntil_ == 0) closingUntil_ = now + length + kSoundEndMarginMs;
        if (now < closingUntil_) return;
    }
    FinishClose();
}

void KestrivandoleApp::OnEventException() {
    // One notice: a further exception while it is up, or once the close has
    // begun, changes nothing.
    if (eventException_ || closed_ || !frame_) return;
    eventException_ = true;
    ShowOutOfMemoryNotice();
    frame_->PostMessage(ui::WM_CLOSE, 0, 0);
}

void KestrivandoleApp::ShowOutOfMemoryNotice() {
    ui::CMyMessageBox box;
    box.Show(
        u"", nullptr, ui::MsgIcon::Warning,
        u"メモリの割り当てが行えないため動作を継続できません。\n\nプログラムを終了します。\n\n(Okボタンを押しても終了"
        u"しない場合には強制終了させて下さい)",
        ui::MB_OK);
}

void KestrivandoleApp::EatInputUntilClosed() {
    if (noticeInputFilter_) return;
    noticeInputFilter_ = std::make_unique<InputEater>();
    QCoreApplication::instance()->installEventFilter(noticeInputFilter_.get());
}

void KestrivandoleApp::FinishClose() {
    noticeInputFilter_.reset();
    closingTimers_.reset();
    startupTimers_.reset();
    splash_.reset();
    frame_->DestroyWindow();
    // Tool windows and hidden boxes would otherwise keep the event loop alive.
    QCoreApplication::quit();
}

bool KestrivandoleApp::RestartDelivery() {
    delivery_.Stop();
    FixUpDelivery(localProp_);
    if (localProp_.deliveryMode == 0) return true;
    DeliveryOptions options = BuildDeliveryOptions(localProp_.deliveryMode, localProp_.deliveryPort);
    options[DOPT_BIND_ADDRESS] = static_cast<int32_t>(deliveryBind);
    options[DOPT_RESTRICTION] = deliveryRestriction;
    delivery_.SetOptions(options);
    if (!delivery_.Start(localProp_.deliveryPort)) return false;
    if (view_) view_->Board().Present();
    return true;
}

std::u16string KestrivandoleApp::DeliveryStartFailure() const {
    const std::string port = std::to_string(localProp_.deliveryPort);
    return u"ポート" + std::u16string(port.begin(), port.end()) +
           u"で盤面画像の配信を開始できませんでした。ポートが他のプログラムに使われていないか確認して下さい。";
}

bool KestrivandoleApp::LocalEvalData(int target, std::vector<uint8_t>& data, int32_t& identity) {
    std::ifstream in(doc_->Paths().GetNativePath(DATAPATH_ENGINE, target == 1 ? 3 : 2), std::ios::binary);
    if (!in) return false;
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    identity = 0;
    GetProfileEvalId(target == 1 ? 1 : 0, &identity);
    return !data.empty();
}

void KestrivandoleApp::StopMaster() {
    if (master_ && masterStarted_) master_->Stop();
    masterStarted_ = false;
}

void KestrivandoleApp::Stop() {
    if (stopped_) return;
    // The loop ended while the exit message stood: the close is completed now,
    // so nothing of the exit save is lost.
    if (exitNoticeShown_) {
        closingTimers_.reset();
        CompleteClose();
    }
    stopped_ = true;
    ui::SetEventExceptionHandler({});
    // The display's own mode comes back even when the program ends in full screen.
    ui::SetDisplayMode(-1, 0, 0, 0);
    RemoveFrameKeys();
    SetFacePictureLoader(nullptr);
    // Events of the shutdown make no sound.
    if (view_) view_->Frame().onEvent = nullptr;
    if (view_) view_->Frame().speaking = nullptr;
    closingTimers_.reset();
    noticeInputFilter_.reset();
    // The start-up sound's watch reads the sounds: it goes with them.
    startupTimers_.reset();
    splash_.reset();
    sounds_.reset();
    if (view_) view_->Shutdown();
    // The view's windows go before the frame that holds them; the engine service
    // before the master it is installed in.
    view_.reset();
    dock_.reset();
    if (ui::GetMainWnd() == frame_.get()) ui::SetMainWnd(nullptr);
    frame_.reset();
    commands_.reset();
    engine_.reset();
    StopMaster();
    if (connection_) connection_->SetWorkers(nullptr);
    workers_.reset();
    master_.reset();
    connection_.reset();
    if (doc_ && doc_->engineStarted) EngineShutdown();
    doc_.reset();
}

} // namespace kestrivandole
