#include "game/desktoplink/ui/WndSync.h"

#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "game/desktoplink/ui/DlgAutoStart.h"
#include "game/desktoplink/ui/Overlay.h"
#include "platform/ui/Display.h"
#include "platform/ui/MessageMap.h"
#include "platform/ui/QtText.h"

namespace desktoplink {

namespace {

constexpr unsigned kPickerMessage = ui::WM_APP;

QColor SyncColorOf(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

std::u16string SyncNumber(int n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// Panel places in 96-DPI units: the buttons and their ids (the ids are also the
// keyboard focus order).
struct Place {
    int x, y;
};
constexpr Place kPrimary{415, 16};
constexpr Place kSecondary{490, 16};
constexpr Place kEscLabel{440, 20};
constexpr const char16_t* kKindCaptions[6] = {u"候補", u"評価", u"Book", u"定石", u"比率", u"勝率"};

} // namespace

CWndSync::CWndSync(int mode, std::u16string profilePath)
    : mode_(mode), autoAppDialog_(profilePath), assistDialog_(profilePath) {
    setup_.mode = mode;
}

CWndSync::~CWndSync() {
    if (keyFilter_) ui::RemoveKeyFilter(keyFilter_);
    posts_.Close();
    gate_.reset();
    mouseWatch_.reset();
    assist_.reset();
    picker_.Close();
    session_.reset();
}

CDlgLinkProfile& CWndSync::Dialog() {
    if (mode_ == gameplay::LINK_ENGINE) return autoAppDialog_;
    return assistDialog_;
}

bool CWndSync::ChooseProfile(const std::u16string& caption, const ui::Rect& placement) {
    CDlgLinkProfile& d = Dialog();
    d.caption = caption;
    d.placement = placement;
    if (d.DoModal() != ui::IDOK) return false;
    setup_.profileIndex = d.GetSelectedProfile(setup_.profile);
    setup_.startFromPosition = d.startFromPosition != 0;
    return setup_.profileIndex >= 0;
}

bool CWndSync::Create(ui::CWnd* view, const ui::Rect& monitor, int appSide, std::u16string playerName,
                      LinkSession::EventSink events, std::u16string* reason) {
    monitor_ = monitor;
    setup_.appSide = appSide;
    setup_.playerName = std::move(playerName);
    dpiScale_ = ui::GetMonitorDpi(monitor.left + monitor.Width() / 2, monitor.top + monitor.Height() / 2) / 96.0;
    if (dpiScale_ <= 0) dpiScale_ = 1.0;
    ILinkPanel& panel = *this;
    ILinkPrompts& prompts = *this;
    session_ = std::make_unique<LinkSession>(setup_, panel, prompts, std::move(events));
    const int width = int(panelWidth_ * dpiScale_), height = int(panelHeight_ * dpiScale_);
    const int x = monitor.left + (monitor.Width() - width) / 2, y = monitor.top + 1;
    // A window of its own: it stays on screen while the main window is minimised.
    (void)view;
    if (!CCustomWnd::Create(nullptr, ui::Rect{x, y, x + width, y + height}, ui::WS_TOOLWINDOW)) return false;
    if (QWidget* w = Widget()) w->setWindowFlag(Qt::FramelessWindowHint, true);
    SetTopMost(true);
    BuildPanel();
    ShowWindow(true);
    MoveWindow(x, y, width, height);
    FollowScreen();
    keyFilter_ = ui::AddKeyFilter([this](const ui::KeyMessage& key) { return OnPanelKey(key); });
    if (mode_ == gameplay::LINK_ASSIST) {
        buttons_[4].SetCheck(true);
        assistView_ = 1;
        buttons_[10].SetCheck(false);
        overlayToggle_ = 0;
    }
    if (!session_->Open(reason)) return false;
    assist_ = std::make_unique<AssistDisplay>(*session_->Desk());
    // The keys walk on from the first index; the first focus is on the primary
    // button all the same.
    buttons_[2].SetFocus();
    return true;
}

void CWndSync::BuildPanel() { CreateButtons(false); }

void CWndSync::CreateButtons(bool keepCaptions) {
    const double s = dpiScale_;
    auto place = [s](int v) { return int(v * s); };
    const bool engine = mode_ == gameplay::LINK_ENGINE;
    if (engine) {
        buttons_[1].Create(this, s, place(kEscLabel.x), place(kEscLabel.y), ButtonLook::Label, CWndMyButton::TOGGLE, -1,
                           true);
        buttons_[1].SetCaption(u"自動対局中");
        buttons_[1].ShowWindow(false);
    } else {
        for (int i = 0; i < 6; ++i) {
            buttons_[size_t(4 + i)].Create(this, s, place(15 + 50 * i), place(45), ButtonLook::Kind,
                                           CWndMyButton::RADIO, i, true);
            buttons_[size_t(4 + i)].SetCaption(kKindCaptions[i]);
        }
        buttons_[10].Create(this, s, place(330), place(45), ButtonLook::Kind, CWndMyButton::TOGGLE, 6, true);
        buttons_[10].SetCaption(u"自動");
    }
    // The state buttons and the close button keep what the link's state gave them.
    buttons_[2].Create(this, s, place(kPrimary.x), place(kPrimary.y), ButtonLook::State, CWndMyButton::PUSH,
                       engine ? 0 : 7, !keepCaptions);
    buttons_[3].Create(this, s, place(kSecondary.x), place(kSecondary.y), ButtonLook::State, CWndMyButton::PUSH,
                       engine ? 1 : 8, !keepCaptions);
    buttons_[0].Create(this, s, place(panelWidth_ - 15 - 3), place(3), ButtonLook::Close, CWndMyButton::PUSH,
                       engine ? 2 : 9, !keepCaptions);
}

void CWndSync::OnDpiChanged(double dpi) {
    const double s = dpi / 96.0;
    if (s <= 0 || s == dpiScale_ || !GetSafeHwnd()) return;
    dpiScale_ = s;
    rebuilding_ = true;
    const ui::Rect at = GetWindowRect();
    MoveWindow(at.left, at.top, int(panelWidth_ * s), int(panelHeight_ * s));
    // The buttons are made again at the new size; what the link shows stays.
    bool shown[2] = {true, true};
    for (int i = 0; i < 2; ++i)
        if (QWidget* w = buttons_[size_t(2 + i)].Widget()) shown[i] = !w->isHidden();
    CreateButtons(true);
    for (int i = 0; i < 2; ++i) {
        CWndMyButton& b = buttons_[size_t(2 + i)];
        b.ShowWindow(shown[i]);
        b.Draw();
    }
    buttons_[0].Draw();
    if (mode_ == gameplay::LINK_ASSIST) {
        // The chosen kind and the automatic toggle still show as chosen.
        buttons_[size_t(3 + assistView_)].SetCheck(true);
        buttons_[10].SetCheck(overlayToggle_ != 0);
    }
    rebuilding_ = false;
    Invalidate();
}

void CWndSync::FollowScreen() {
    QWidget* w = Widget();
    if (!w) return;
    w->winId(); // the native window, for its screen
    QWindow* window = w->windowHandle();
    if (!window) return;
    auto watchScreen = [this, w](QScreen* screen) {
        if (!screen) return;
        QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, w,
                         [this, screen] { OnDpiChanged(screen->logicalDotsPerInchY() * screen->devicePixelRatio()); });
    };
    watchScreen(window->screen());
    QObject::connect(window, &QWindow::screenChanged, w, [this, watchScreen](QScreen* screen) {
        if (!screen) return;
        watchScreen(screen);
        OnDpiChanged(screen->logicalDotsPerInchY() * screen->devicePixelRatio());
    });
}

CWndMyButton& CWndSync::FocusButton(int index) {
    if (mode_ == gameplay::LINK_ASSIST) {
        if (index >= 0 && index <= 5) return buttons_[size_t(4 + index)];
        if (index == 6) return buttons_[10];
        if (index == 8) return buttons_[3];
        if (index == 9) return buttons_[0];
    } else {
        if (index == 1) return buttons_[3];
        if (index == 2) return buttons_[0];
    }
    return buttons_[2];
}

void CWndSync::FocusNext() {
    const int count = mode_ == gameplay::LINK_ASSIST ? 10 : 3;
    FocusButton(focusButton_).ShowRestingFace();
    focusButton_ = (focusButton_ + 1) % count;
    FocusButton(focusButton_).SetFocus();
}

void CWndSync::FocusPrevious() {
    const int count = mode_ == gameplay::LINK_ASSIST ? 10 : 3;
    FocusButton(focusButton_).ShowRestingFace();
    focusButton_ = (focusButton_ + count - 1) % count;
    FocusButton(focusButton_).SetFocus();
}

bool CWndSync::OnPanelKey(const ui::KeyMessage& key) {
    if (key.msg != ui::WM_KEYDOWN || closed_ || !key.hwnd) return false;
    bool ours = key.hwnd == GetSafeHwnd();
    for (const CWndMyButton& b : buttons_) ours = ours || (b.Widget() && b.GetSafeHwnd() == key.hwnd);
    if (!ours) return false;
    switch (key.vk) {
    case ui::VK_TAB: key.shift ? FocusPrevious() : FocusNext(); return true;
    case ui::VK_RIGHT:
    case ui::VK_DOWN: FocusNext(); return true;
    case ui::VK_LEFT:
    case ui::VK_UP: FocusPrevious(); return true;
    default: return false;
    }
}

// ---- Drawing ----

void CWndSync::Render(QImage& buffer) const {
    const double s = dpiScale_;
    const bool engine = mode_ == gameplay::LINK_ENGINE;
    // The panel picture at 96 DPI, stretched to the window.
    QImage panel(panelWidth_, panelHeight_, QImage::Format_RGB32);
    {
        QPainter p(&panel);
        QLinearGradient g(0, 0, 0, panelHeight_);
        g.setColorAt(0, engine ? QColor(40, 56, 96) : QColor(32, 80, 56));
        g.setColorAt(0.3, engine ? QColor(70, 92, 140) : QColor(60, 120, 84));
        g.setColorAt(0.31, QColor(214, 218, 226));
        g.setColorAt(1, QColor(188, 194, 206));
        p.fillRect(0, 0, panelWidth_, panelHeight_, g);
        p.setPen(QColor(30, 30, 40));
        p.drawRect(0, 0, panelWidth_ - 1, panelHeight_ - 1);
        // The prompt band, a one-pixel black edge at its top and left.
        p.fillRect(10, 19, 400, 20, Qt::black);
        p.fillRect(11, 20, 400, 20, SyncColorOf(promptBackColor_));
    }
    QPainter p(&buffer);
    p.drawImage(QRect(0, 0, buffer.width(), buffer.height()), panel);
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(std::max(1, int(12 * s)));
    font.setStyleStrategy(QFont::NoAntialias);
    p.setFont(font);
    const QFontMetrics m(font);
    auto at = [&](int x, int y, const std::u16string& text) {
        p.drawText(int(x * s), int(y * s) + m.ascent(), ui::ToQ(text));
    };
    const LinkSession* link = session_.get();
    p.setPen(Qt::black);
    if (engine) {
        std::u16string wait;
        const LinkSetup& setup = Linked();
        const int waitDisplay = setup.profile.waitDisplay;
        if (link && link->GameActive() && waitDisplay != 0 && link->ThinkSeconds() >= waitDisplay - 1)
            wait = u"待ち時間: " + SyncNumber(link->ThinkSeconds()) + u"秒";
        const std::u16string line = setup.playerName + u" [レベル:" + SyncNumber(setup.engineInfo[0] + 1) +
                                    u" / Book:" + (setup.engineInfo[1] % 2 ? u"拡張" : u"基本") + u" / 評価:" +
                                    (setup.engineInfo[2] % 2 ? u"拡張" : u"基本") + u"] ... " + wait;
        p.drawText(QRect(int(15 * s), int(50 * s), int(394 * s), int(30 * s)), Qt::AlignLeft | Qt::TextSingleLine,
                   ui::ToQ(line));
        at(410, 50, ScoreLine());
        p.setPen(Qt::white);
        at(5, 2, u"Kestrivandole Engine Play");
    } else {
        at(400, 50, ScoreLine());
        p.setPen(Qt::white);
        at(5, 2, u"Kestrivandole Assist Play");
    }
    if (!promptText_.empty()) {
        p.setPen(SyncColorOf(promptColor_));
        p.drawText(QRect(int(14 * s), int(24 * s), int(396 * s), int(15 * s)), Qt::AlignLeft | Qt::TextSingleLine,
                   ui::ToQ(promptText_));
    }
}

std::u16string CWndSync::ScoreLine() const {
    const LinkSession* link = session_.get();
    const int wins = link ? link->Wins() : 0, losses = link ? link->Losses() : 0, draws = link ? link->Draws() : 0;
    // The side named is this program's (engine play) or the user's (assist play):
    // the one the other program does not play.
    const bool second = (link ? link->AppSide() : setup_.appSide) == COLOR_BLACK;
    const std::u16string counts = SyncNumber(wins) + u"勝" + SyncNumber(losses) + u"敗" + SyncNumber(draws) + u"分";
    if (mode_ == gameplay::LINK_ENGINE) return (second ? u"手番:後手 " : u"手番:先手 ") + counts;
    return (second ? u"あなた:後手 " : u"あなた:先手 ") + counts + u" 中止" + SyncNumber(link ? link->Aborted() : 0);
}

void CWndSync::Redraw() {
    if (!GetSafeHwnd() || closed_) return;
    Invalidate();
}

void CWndSync::SetPrompt(const std::u16string& text, uint32_t band, uint32_t colour) {
    promptBackColor_ = band;
    promptText_ = text.substr(0, 259);
    promptColor_ = colour;
    Redraw();
}

void CWndSync::SetInfoLine(const std::u16string& text, int code) {
    static const uint32_t kStyles[][2] = {
        {0x006000, 0xFFFFFF}, {0x000080, 0xFFFFFF}, {0x006000, 0x606060}, {0x606060, 0xC0C0C0}, {0x006060, 0xFFFFFF}};
    if (code >= 1 && code <= 5)
        SetPrompt(text, kStyles[code - 1][0], kStyles[code - 1][1]);
    else
        SetPrompt(text, 0, 0);
}

// ---- What the flow shows ----

void CWndSync::ShowState(int state, const StateFace& face) {
    // Marks never outlive the state they were drawn in. An automatic display still
    // waiting is kept: the new game's first analysis may come before its state.
    DrawOverlay(0);
    WatchMouse(mode_ == gameplay::LINK_ASSIST && state == 10);
    UpdateGate();
    if (face.prompt) SetPrompt(*face.prompt, 0x006060, 0xFFFFFF);
    // Play and assist show the information line, not the prompt of the state before;
    // it also says whether the information button can be pressed.
    const bool infoLine = state == 3 || state == 10;
    if (face.buttonsUnchanged) {
        if (infoLine) UpdateInfoLine(true);
        return;
    }
    const bool shown = !face.primary.empty();
    CWndMyButton* pair[2] = {&buttons_[2], &buttons_[3]};
    const std::u16string* captions[2] = {&face.primary, &face.secondary};
    for (int i = 0; i < 2; ++i) {
        CWndMyButton& b = *pair[i];
        if (shown) {
            b.caption = *captions[i];
            b.hasCaption = 1;
            b.textColor = 0;
            b.enabled = 1;
            b.ShowWindow(true);
            b.Draw();
        } else {
            b.ShowWindow(false);
        }
    }
    Redraw();
    if (infoLine) UpdateInfoLine(true);
}

void CWndSync::GameStarted() {
    if (assist_) assist_->Clear();
    overlayDeferred_ = false;
}

void CWndSync::ShowEscLabel(const std::u16string& text) {
    if (mode_ != gameplay::LINK_ENGINE) return;
    CWndMyButton& label = buttons_[1];
    if (text.empty()) {
        label.ShowWindow(false);
        return;
    }
    label.caption = text;
    label.hasCaption = 1;
    label.textColor = 0;
    label.ShowWindow(true);
    label.Draw();
}

void CWndSync::Close() {
    if (keyFilter_) ui::RemoveKeyFilter(keyFilter_);
    keyFilter_ = 0;
    DrawOverlay(0);
    WatchMouse(false);
    closed_ = true;
    picker_.Close();
    ShowWindow(false);
    EnableWindow(false);
}

void CWndSync::BringForward() {
    QWidget* w = Widget();
    if (!w || closed_) return;
    w->window()->raise();
    w->window()->activateWindow();
}

// ---- What the flow asks ----

bool CWndSync::AskSeriesLength(int& games) {
    CDlgAutoStart d;
    d.placement = monitor_;
    if (d.DoModal() != ui::IDOK) return false;
    games = d.games;
    return true;
}

void CWndSync::OpenPicker() {
    // The panel stays in front of the picker and keeps its own input: its buttons
    // give up picking or end the link while the user marks the board.
    picker_.Create(this, kPickerMessage, ui::CDesktopRectPicker::Input::BesideOwner);
    SetTopMost(true);
    BringForward();
}

void CWndSync::ClosePicker() { picker_.Close(); }

bool CWndSync::RegisterProfile(AutoAppProfile& profile, int& index) {
    CDlgLinkProfile& d = Dialog();
    d.placement = monitor_;
    index = d.UpdateProfile(profile, 1);
    return index >= 2;
}

void CWndSync::StoreProfile(const AutoAppProfile& profile, int index) {
    AutoAppProfile copy = profile;
    Dialog().UpdateProfile(copy, index);
}

// ---- Messages ----

const ui::MessageMap* CWndSync::GetMessageMap() const {
    static const ui::MessageMap map = ui::MapOf<CWndSync>(CCustomWnd::GetMessageMap())
                                          .Message(ui::WM_PAINT, &CWndSync::OnPaint)
                                          .Message(kLinkButtonMessage, &CWndSync::OnButton)
                                          .Message(kPickerMessage, &CWndSync::OnPickerDone)
                                          .Message(ui::WM_LBUTTONDOWN, &CWndSync::OnLButtonDown)
                                          .Message(ui::WM_LBUTTONUP, &CWndSync::OnLButtonUp)
                                          .Message(ui::WM_MOUSEMOVE, &CWndSync::OnMouseMove)
                                          .Message(ui::WM_SETFOCUS, &CWndSync::OnSetFocus);
    return &map;
}

ui::LRESULT CWndSync::OnSetFocus(ui::WPARAM, ui::LPARAM) {
    // The panel's keys work on its buttons: the window passes the focus on to the
    // button that had it last.
    if (!closed_ && !rebuilding_) FocusButton(focusButton_).SetFocus();
    return 0;
}

ui::LRESULT CWndSync::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    if (rebuilding_) return 0;
    Render(*reinterpret_cast<ui::PaintContext*>(lp)->buffer);
    return 0;
}

void CWndSync::SelectAssistKind(CWndMyButton& chosen) {
    for (int i = 4; i <= 9; ++i) {
        CWndMyButton& b = buttons_[size_t(i)];
        if (&b == &chosen) continue;
        b.checked = 0;
        b.ShowRestingFace();
    }
    // While a game runs the marks show the new kind at once.
    if (session_ && session_->State() == 10) DrawOverlay(assistView_);
}

void CWndSync::EnableStateButtons(bool on) {
    if (closed_) return;
    // Greyed as the information button is when it has nothing to show.
    for (CWndMyButton* b : {&buttons_[2], &buttons_[3]}) {
        if (b->enabled == (on ? 1 : 0)) continue;
        b->enabled = on ? 1 : 0;
        if (b->Widget()) b->Draw();
    }
}

void CWndSync::ShowAnalysisMarks() {
    // The marks of the chosen kind; the flow brings the program forward.
    if (mode_ == gameplay::LINK_ASSIST) DrawOverlay(assistView_, false);
}

ui::LRESULT CWndSync::OnButton(ui::WPARAM wp, ui::LPARAM lp) {
    auto* button = reinterpret_cast<CWndMyButton*>(wp);
    if (!button || closed_ || !session_) return 0;
    if (button->id != focusButton_) {
        for (CWndMyButton& b : buttons_)
            if (b.Widget() && b.id == focusButton_ && &b != button) b.ShowRestingFace();
        focusButton_ = button->id;
    }
    if (lp != 2) return 0;
    if (button == &buttons_[0]) {
        session_->OnCloseButton();
    } else if (button == &buttons_[2]) {
        session_->OnPrimaryButton();
    } else if (button == &buttons_[3]) {
        session_->OnSecondaryButton();
    } else if (button >= &buttons_[4] && button <= &buttons_[9]) {
        assistView_ = int(button - &buttons_[4]) + 1;
        SelectAssistKind(*button);
    } else if (button == &buttons_[10]) {
        overlayToggle_ = button->checked;
        // Switched on during a game: the marks of the analysis at hand show now,
        // not only after the next one.
        if (overlayToggle_ && session_->State() == 10) DrawOverlay(assistView_);
    }
    return 0;
}

ui::LRESULT CWndSync::OnPickerDone(ui::WPARAM wp, ui::LPARAM) {
    desktop::ScreenRect rect;
    ui::ScreenPicture picture;
    bool pictured = false;
    if (wp == 0) {
        const ui::Rect r = picker_.GetSelection();
        rect = {r.left, r.top, r.right, r.bottom};
        // The board is read as eight cells each way from the rectangle's corner,
        // which reach past it when the cells round up: the picture covers them.
        const desktop::ScreenRect read = MarkedPictureRect(rect);
        pictured = picker_.GetStillPicture({read.left, read.top, read.right, read.bottom}, picture);
    }
    desktop::ScreenImage marked{picture.width, picture.height, std::move(picture.pixels)};
    // Off the screen while the board below is located; the flow closes it after.
    picker_.Disable();
    if (session_) session_->OnPickerDone(rect, pictured ? &marked : nullptr);
    picker_.Close();
    return 0;
}

ui::LRESULT CWndSync::OnLButtonDown(ui::WPARAM, ui::LPARAM lp) {
    const ui::Rect r = GetWindowRect();
    dragging_ = true;
    dragAnchor_ = {r.left + ui::LoWord(lp), r.top + ui::HiWord(lp)};
    SetCapture();
    return 0;
}

ui::LRESULT CWndSync::OnMouseMove(ui::WPARAM, ui::LPARAM lp) {
    if (!dragging_ || (session_ && session_->State() == 1)) return 0;
    const ui::Rect r = GetWindowRect();
    const ui::Point at{r.left + ui::LoWord(lp), r.top + ui::HiWord(lp)};
    MoveWindow(r.left + at.x - dragAnchor_.x, r.top + at.y - dragAnchor_.y, r.Width(), r.Height());
    dragAnchor_ = at;
    return 0;
}

ui::LRESULT CWndSync::OnLButtonUp(ui::WPARAM, ui::LPARAM) {
    if (dragging_) {
        ReleaseCapture();
        dragging_ = false;
    }
    return 0;
}

// ---- The assist display ----

void CWndSync::SetAnalysis(const SyncAnalysis& analysis) {
    if (!assist_ || !session_ || closed_) return;
    const LinkMode mode = mode_ == gameplay::LINK_ENGINE ? LinkMode::Engine : LinkMode::Assist;
    // An analysis belongs to the board on the screen: one made before moves that
    // show there but are not followed yet is of a position already gone.
    const int seen = session_->SeenDiscs();
    if (!assist_->TakeAnalysis(analysis, {mode, session_->AppSide(), seen, Linked().startFromPosition})) {
        UpdateInfoLine(false);
        return;
    }
    UpdateInfoLine(true);
    // In any state: the watcher never holds in assist play (it has no stop key), and
    // marks and a waiting display go with the next state change anyway.
    if (mode != LinkMode::Assist) return;
    if (overlayToggle_ && !analysis.refreshOnly) {
        // Marks already shown take the new analysis at once; new ones wait for the
        // watcher's next look that finds the board quiet.
        if (!assist_->OverlayShown())
            overlayDeferred_ = true;
        else
            DrawOverlay(assistView_);
    } else if (assist_->OverlayShown() && assistView_ == kAssistEvaluations) {
        DrawOverlay(kAssistEvaluations);
    }
}

void CWndSync::UpdateInfoLine(bool force) {
    if (!assist_ || !session_ || closed_) return;
    const int state = session_->State();
    const bool engine = mode_ == gameplay::LINK_ENGINE;
    if (state != (engine ? 3 : 10)) return;
    const CReversiBoard& board = session_->AppBoard();
    InfoLineContext at;
    at.mode = engine ? LinkMode::Engine : LinkMode::Assist;
    at.gamesPlayed = session_->GamesPlayed();
    at.discs = board.GetDiscCount(COLOR_BLACK) + board.GetDiscCount(COLOR_WHITE);
    at.sideToMove = board.GetSideToMove();
    at.appSide = session_->AppSide();
    at.newMoveCount = assist_->OverlayShown() ? 0 : session_->NewMoveCount();
    const InfoLine line = assist_->ComposeInfoLine(at);
    if (!engine) {
        CWndMyButton& info = buttons_[2];
        const int enabled = line.code == 1 ? 1 : 0;
        if (info.enabled != enabled) {
            info.enabled = enabled;
            info.Draw();
        }
    }
    if (assist_->TakeInfoLine(line, force)) SetInfoLine(line.text, line.code);
}

void CWndSync::DrawGameInfo(const std::u16string& text) {
    if (!assist_ || !session_ || closed_) return;
    const int state = session_->State();
    if (state != 3 && state != 10) return;
    const CReversiBoard& board = session_->AppBoard();
    InfoLineContext at;
    at.mode = mode_ == gameplay::LINK_ENGINE ? LinkMode::Engine : LinkMode::Assist;
    at.gamesPlayed = session_->GamesPlayed();
    at.discs = board.GetDiscCount(COLOR_BLACK) + board.GetDiscCount(COLOR_WHITE);
    at.sideToMove = board.GetSideToMove();
    at.appSide = session_->AppSide();
    SetPrompt(assist_->GameInfoText(at, text), 0x006000, 0xFFFFFF);
}

void CWndSync::DrawOverlay(int kind, bool activate) {
    if (!assist_ || !session_) return;
    if (kind == kAssistNone) {
        if (assist_->OverlayShown()) assist_->RemoveOverlay();
        UpdateGate();
        session_->HoldForOverlay(false);
        return;
    }
    if (closed_ || !session_->Target()) return;
    // Nothing is laid over a board that is changing or unclear: only after a look
    // that found no new moves. The look is judged once the watcher is held: a
    // capture under way when the marks are asked for is compared first, and a
    // change it finds keeps the marks away rather than coming after them.
    session_->HoldForOverlay(true);
    if (session_->NewMoveCount() != 0) {
        session_->HoldForOverlay(assist_->OverlayShown());
        return;
    }
    if (!assist_->DrawOverlay(kind, session_->Target(), Linked().profile)) {
        session_->HoldForOverlay(false);
        return;
    }
    overlayDeferred_ = false;
    UpdateGate();
    if (activate) session_->BringTargetForward();
}

void CWndSync::BoardSeen(int result) {
    // Moves were played: the candidates were the position's before them.
    if (result > 0 && assist_) assist_->DropCandidates();
    UpdateGate();
    UpdateInfoLine(false);
    // A display that waited for the board to settle is drawn once a comparison
    // finds it quiet.
    if (result == 0 && overlayDeferred_ && session_ && session_->State() == 10) DrawOverlay(assistView_);
}

void CWndSync::UpdateGate() {
    if (!session_) return;
    const CReversiBoard& board = session_->AppBoard();
    BoardCells cells{};
    board.GetCells(cells);
    uint64_t discs = 0;
    for (size_t q = 0; q < 64; ++q)
        if (cells[q]) discs |= uint64_t(1) << q;
    gateDiscs_.store(discs);
    gateUserMoves_.store(!closed_ && session_->State() == 10 && board.GetSideToMove() != session_->AppSide());
    gateShown_.store(assist_ && assist_->OverlayShown());
    gateOverlay_.store(assist_ && assist_->Overlay() ? assist_->Overlay()->OverlayWindow() : 0);
}

bool CWndSync::TakesPress(const desktop::GateEvent& e) const {
    // As the marks answer the mouse: a left press on a disc shows them and stays
    // here; a right press stays while they are shown; the user's move on an empty
    // square, and everything off the board or out of the user's turn, goes on.
    if (!e.press || !gateUserMoves_.load()) return false;
    // Only over the other program's window, or the marks laid on it.
    const desktop::WindowId overlay = gateOverlay_.load();
    if (!e.onWindow && !(overlay && e.under == overlay)) return false;
    const int cell = (gateBoard_.right - gateBoard_.left) / 8;
    const int dx = e.wx - gateBoard_.left, dy = e.wy - gateBoard_.top;
    if (cell <= 0 || dx < 0 || dy < 0 || dx / cell > 7 || dy / cell > 7) return false;
    if (e.button == 1) return (gateDiscs_.load() >> (dy / cell * 8 + dx / cell) & 1) != 0;
    if (e.button == 3) return gateShown_.load();
    return false;
}

void CWndSync::WatchMouse(bool on) {
    if (!on) {
        gate_.reset();
        mouseWatch_.reset();
        return;
    }
    if (!gate_ && session_ && session_->Target()) {
        gateBoard_ = Linked().profile.boardRect;
        UpdateGate();
        gate_ = desktop::ButtonGate::Start(
            Linked().display, session_->Target(), [this](const desktop::GateEvent& e) { return TakesPress(e); },
            nullptr);
    }
    if (mouseWatch_) return;
    const platform::PostHandle handle = posts_.Handle();
    mouseWatch_ = desktop::InputRecording::Start(Linked().display, [this, handle](const desktop::InputEvent& e) {
        if (e.key) {
            if (e.press) handle.Post([this, e] { OnDesktopMouse(e); });
            return;
        }
        if (e.button == 1 || e.button == 3)
            handle.Post([this, e] {
                ++buttonsSeen_;
                OnDesktopMouse(e);
            });
    });
}

void CWndSync::OnDesktopMouse(const desktop::InputEvent& e) {
    if (!assist_ || !session_ || closed_ || session_->State() != 10) return;
    desktop::Desktop* desk = session_->Desk();
    const desktop::WindowId target = session_->Target();
    if (!desk || !target) return;
    if (e.key) {
        // Typing in the other program takes the marks away.
        if (desk->ActiveWindow() == target) DrawOverlay(0);
        return;
    }
    // Only what reaches the board counts: the other program's window, or the marks
    // laid over it, at the point. A click on any window in front of them is not the
    // user's doing on the board.
    const desktop::WindowId under = desk->WindowAt(e.x, e.y);
    const CWndTransparent* overlay = assist_->OverlayShown() ? assist_->Overlay() : nullptr;
    if (!under || (under != target && !(overlay && under == overlay->OverlayWindow()))) return;
    desktop::ScreenRect window;
    if (!desk->WindowRect(target, window)) return;
    if (e.x < window.left || e.x >= window.right || e.y < window.top || e.y >= window.bottom) return;
    BoardMouse event = BoardMouse::Other;
    if (e.button == 1) event = e.press ? BoardMouse::LeftDown : BoardMouse::LeftUp;
    if (e.button == 3) event = e.press ? BoardMouse::RightDown : BoardMouse::RightUp;
    const CReversiBoard& board = session_->AppBoard();
    BoardCells cells{};
    board.GetCells(cells);
    const bool userToMove = board.GetSideToMove() != session_->AppSide();
    const BoardMouseAnswer answer = assist_->OnBoardMouse(event, e.x, e.y, window, Linked().profile, cells, userToMove,
                                                          session_->State() == 10, assistView_);
    // The event has already reached the program; the marks follow it. The program is
    // not brought forward from here: the user is working in it.
    DrawOverlay(answer.drawKind, false);
}

} // namespace desktoplink
