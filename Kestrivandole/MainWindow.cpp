#include "Kestrivandole/KestrivandoleApp.h"
#include "Kestrivandole/strings/ProgramStrings.h"

#include "Kestrivandole/FrameKeys.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLayout>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>
#include <iterator>
#include <utility>

#include "game/boardview/DlgMiniBoard.h"
#include "game/graphics/BmpUtil.h"
#include "game/settingsui/DlgEngineOpt.h"
#include "platform/ui/Clock.h"

namespace kestrivandole {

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
        // The answer of the followed search (or its cancellation) shows its last
        // figures at once; they stay up until a search the panes follow starts.
        if (r.kind != SEARCHRESULT_PROGRESS && statusRequest_ >= 0 && r.tag == statusRequest_) UpdateSearchStatus();
        return jobs_->OnEngineResult(r);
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
    // The board presents nothing of its own while the windows move; its window
    // paints the stretched picture at the new size as the window system asks.
    const int32_t suppressed = board_.Suppressed();
    board_.SetSuppress(1);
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
    board_.SetSuppress(suppressed);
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
        if (statusRequest_ < 0) return;
        // A job stopped without an answer (its searches aborted) ends the figures too.
        if (!driver_ || driver_->ViewJob() != statusJob_)
            UpdateSearchStatus();
        else
            ShowSearchStatus(false);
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
    if (msg == WM_VIEW_HIDEMENUBAR) {
        if (!shutDown_) HideTemporaryMenuBar(mainFrame_.App());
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

void MainView::OnSearchPosted(const gameplay::EngineRequest& request) {
    // The panes follow the searches the user waits for: the computer's move in a
    // game and the lookahead and candidate analyses. The hint searches of a turn,
    // the steps of a record load, the position search and the learning leave them
    // as they are.
    const bool followed = (request.id == gameplay::kComputerMoveRequest && request.kind == SEARCH_PLAY_MOVE) ||
                          request.id == gameplay::kLookaheadRequest ||
                          request.id == gameplay::kCandidateAnalysisRequest;
    if (!followed || !searchCounters_ || !driver_) return;
    const SearchCounters c = searchCounters_();
    statusRequest_ = request.id;
    statusJob_ = driver_->ViewJob();
    searchRate_.Start(c.nodes, ui::CurrentClock().NowMs(), c.engineMs);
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
    ShowSearchStatus(true);
    statusRequest_ = -1;
}

void MainView::ShowSearchStatus(bool answered) {
    if (!searchCounters_ || statusRequest_ < 0) return;
    const SearchCounters c = searchCounters_();
    ui::CStatusBar& bar = mainFrame_.StatusBar();
    // The panes exist only when the engine options ask for them.
    const int nodePane = mainFrame_.NodePane(), ratePane = mainFrame_.RatePane();
    if (nodePane < 0 || ratePane < 0 || bar.GetCount() <= std::max(nodePane, ratePane)) return;
    bar.SetPaneText(nodePane, searchRate_.NodeText(c.nodes));
    bar.SetPaneText(ratePane, answered ? searchRate_.EngineRateText(c.nodes, c.engineMs)
                                       : searchRate_.RateText(c.nodes, ui::CurrentClock().NowMs()));
}

void MainView::ClearSearchStatus() {
    statusRequest_ = -1;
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
    // The minimised board presents nothing (unless the board-image delivery
    // runs); restored, it is drawn and shown again whole.
    CWndBoard& board = app_.View().Board();
    if (w->isMinimized()) {
        board.SetSuppress(1);
        if (!minimised_ && !app_.View().PanelsHidden()) {
            minimised_ = true;
            app_.View().SetLayout(SETLAYOUT_HIDE_PANELS);
        }
        return;
    }
    if (board.Suppressed()) {
        board.SetSuppress(0);
        if (board.Created()) {
            // Whole: a status row that a resize while minimised kept from being
            // drawn is drawn now too.
            board.RedrawWhole();
            board.Present();
        }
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

} // namespace kestrivandole
