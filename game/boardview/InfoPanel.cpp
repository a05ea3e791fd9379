/*
 * Runs a game's side panel: two player boxes with clocks, a start button, a move number with a
 * spin, and a list of candidate moves or of the moves played. The analysis of each move sits in
 * slots_, current_ picks the slot on show, and SetListMode and FillList turn that slot into rows.
 * User input goes out through Tell to the listener in events_, and the caller answers with calls
 * such as ShowMove or BeginMove. SetOwner must come before Create, which takes its scale from
 * mainScale_. The background is drawn once into back_ and shared with the player boxes and the
 * button, so a change of size, scale or theme has to draw it again before they repaint.
 */
#include "game/boardview/InfoPanel.h"

#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "game/document/DataPaths.h"
#include "game/document/Player.h"
#include "game/graphics/BmpUtil.h"
#include "game/graphics/qt/Raster.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Display.h"
#include "platform/ui/QtText.h"
#include "platform/ui/TouchMouse.h"

namespace {

constexpr int32_t kEditId = 4612;
// Create gives these two ids to the list and the spin, and GetMessageMap routes their
// notifications by the same ids, so the two places must agree.
constexpr int32_t kListId = 2;
constexpr int32_t kSpinId = 1;
constexpr int32_t kMaxPlayers = 128;
constexpr int32_t kPanelWidth = 165;
constexpr int32_t kPanelHeight = 600;
constexpr int32_t kLeastFloatingHeight = 230;

// Cuts the fraction off: 165 * 1.25 = 206.25 gives 206.
int32_t PanelTrunc(double v) { return static_cast<int32_t>(v); }

// The floating window's rectangle at scale f from the one it had (rect, at the
// same top-left corner): the panel's own width at that scale and its height in
// the proportion it had, with the window's caption and borders (frame: width in
// right, height in bottom) around both. rect is the window's own, frame and all,
// unless it gives the panel's size alone (panelOnly).
ui::Rect ScaledPanelWindow(const ui::Rect& rect, const ui::Rect& frame, double f, bool panelOnly) {
    // Worked example: a 181 x 639 window with a 16 x 39 frame holds a 165 x 600 panel. At f = 1.5
    // the width is 247 (from 247.5), the height 247 / 165 * 600 = 898, and the window becomes 263
    // x 937. The height follows from the truncated width, not from f, so the same f gives the same
    // size back.
    const int32_t frameWidth = std::max(0, frame.right), frameHeight = std::max(0, frame.bottom);
    // The lower bound of 1 keeps the division below away from zero when the rectangle is empty or
    // smaller than its frame.
    const int32_t oldWidth = std::max(1, rect.Width() - (panelOnly ? 0 : frameWidth));
    const int32_t oldHeight = std::max(1, rect.Height() - (panelOnly ? 0 : frameHeight));
    const int32_t width = PanelTrunc(kPanelWidth * f);
    const int32_t height = PanelTrunc(static_cast<double>(width) / oldWidth * oldHeight);
    return {rect.left, rect.top, rect.left + width + frameWidth, rect.top + height + frameHeight};
}

// Red is the lowest byte and blue the third, so 0x0000FF is pure red. The top byte is ignored.
QColor ColorOf(uint32_t colorref) { return QColor(colorref & 0xFF, (colorref >> 8) & 0xFF, (colorref >> 16) & 0xFF); }

// Sixteen bytes hold the longest int32_t text, "-2147483648", with its terminator. The digits are
// ASCII, so widening them one by one is enough.
std::u16string PanelNumber(int32_t v) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", v);
    std::u16string out;
    for (const char* p = buffer; *p; ++p) out.push_back(static_cast<char16_t>(*p));
    return out;
}

// Gives two characters for 0 and up: 7 becomes "07" and 120 becomes "99". ClockText removes
// negative values before they get here.
std::u16string ClockField(int32_t v) {
    if (v > 99) return u"99";
    return v < 10 ? u"0" + PanelNumber(v) : PanelNumber(v);
}

// Swallows the mouse over the list while the view runs a long job.
class MouseGuard : public QObject {
public:
    // The flag is read through the pointer at each event, so flipping listInput_ in the panel
    // takes effect at once and the filter stays installed. The pointed-to flag has to outlive the
    // guard.
    explicit MouseGuard(const bool* input, QObject* parent) : QObject(parent), input_(input) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Returning false lets the event go on to the list; returning true ends it here.
        if (*input_) return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::ContextMenu: return true;
        default: return false;
        }
    }

private:
    const bool* input_;
};

// Expects a picture with a positive width and height, which PlaceList checks before calling.
QIcon DiscIcon(const CBitmap& picture, int32_t side) {
    QImage img(picture.Width(), picture.Height(), QImage::Format_RGB32);
    // Copied row by row because the image has its own line layout, reached through scanLine, while
    // the bitmap's rows follow each other directly.
    for (int32_t y = 0; y < picture.Height(); ++y)
        std::copy_n(picture.Data() + static_cast<size_t>(y) * picture.Width(), picture.Width(),
                    reinterpret_cast<uint32_t*>(img.scanLine(y)));
    return QIcon(QPixmap::fromImage(img.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

// The five row images: three flags and the two discs.
std::vector<QIcon> RowImages(int32_t side, uint32_t background) {
    // The order is a contract with the image numbers set on the rows: 0 to 2 are the flags, 3 the
    // black disc, 4 the white one. PlaceList replaces entries 3 and 4 by that position.
    std::vector<QIcon> icons;
    const QColor flags[3] = {QColor(40, 90, 230), QColor(240, 210, 30), QColor(220, 40, 40)};
    for (const QColor& c : flags) {
        // Each picture is drawn at 64 x 64 and then reduced with smoothing, so one set of
        // coordinates serves every icon size.
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(ColorOf(background));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // Pass 0 draws a shadow, a darker background colour moved by 6 pixels right and down. Pass
        // 1 draws the pole and the flag over it, so the passes can't be swapped.
        for (int pass = 0; pass < 2; ++pass) {
            const int d = pass == 0 ? 6 : 0;
            const QColor colour = pass == 0 ? ColorOf(background).darker(125) : c;
            p.fillRect(14 + d, 8 + d, 5, 50, pass == 0 ? colour : QColor(90, 70, 50));
            const QPointF flag[3] = {{19.0 + d, 8.0 + d}, {54.0 + d, 20.0 + d}, {19.0 + d, 32.0 + d}};
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawPolygon(flag, 3);
        }
        // The painter is ended before the image is read for scaling, so that the drawing is
        // complete by then.
        p.end();
        icons.emplace_back(QPixmap::fromImage(img.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    for (const QColor& disc : {QColor(16, 16, 16), QColor(240, 240, 240)}) {
        QImage img(64, 64, QImage::Format_RGB32);
        img.fill(ColorOf(background));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(60, 60, 60), 2));
        p.setBrush(disc);
        p.drawEllipse(6, 6, 52, 52);
        p.end();
        icons.emplace_back(QPixmap::fromImage(img.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    return icons;
}

} // namespace

// The index of a popup has a meaning: OpenListMenu takes 0 when no row is selected, 1 for a
// selected candidate and 2 for a selected history row. Popup 0 is also the one opened from the
// panel's own area.
CWndInfo::CWndInfo() {
    popups_[0].AppendMenu(ID_PANEL_SHOW, u"操作パネル(&D)\tF1");
    popups_[0].AppendMenu(ID_PANEL_FLOAT, u"フローティング(&I)");
    popups_[0].AppendSeparator();
    popups_[0].AppendMenu(ID_PANEL_FIRST, u"開始局面へ(&S)");
    popups_[0].AppendMenu(ID_PANEL_LAST, u"最終局面へ(&E)");
    popups_[0].CheckMenuItem(ID_PANEL_SHOW, 1);
    popups_[1].AppendMenu(ID_PANEL_LOOKAHEAD, u"先読み(&N)");
    popups_[1].AppendMenu(ID_PANEL_WINLOSS, u"勝敗読み(&W)");
    popups_[1].AppendMenu(ID_PANEL_EXACT, u"完全読み(&E)");
    popups_[1].AppendSeparator();
    popups_[1].AppendMenu(ID_PANEL_REPORT, u"評価レポートを参照(&R)");
    popups_[1].AppendMenu(ID_PANEL_BOOKVIEW, u"Book登録を参照(&B)");
    popups_[1].AppendSeparator();
    popups_[1].AppendMenu(ID_PANEL_ADD_DATABASE, u"データベースに登録(&1)");
    popups_[1].AppendMenu(ID_PANEL_ADD_BOOK, u"Bookに登録(&2)");
    popups_[2].AppendMenu(ID_PANEL_HISTORY_REPORT, u"評価レポートを参照(&R)");
    popups_[2].AppendMenu(ID_PANEL_HISTORY_BOOKVIEW, u"Book登録を参照(&B)");
    popups_[2].AppendSeparator();
    popups_[2].AppendMenu(ID_PANEL_HISTORY_GO, u"履歴に移動(&M)");
    slots_[0].analysis.candidateCount = 0;
}

CWndInfo::~CWndInfo() {
    // The filter's callback holds this panel's pointer, so it is removed first, before any of the
    // controls it looks at are gone.
    if (keyFilter_) ui::RemoveKeyFilter(keyFilter_);
    blackBox_.WaitGlyphs();
    whiteBox_.WaitGlyphs();
    // The controls were created on this panel's widget, so they are released before the window
    // itself is destroyed.
    spin_.reset();
    edit_.reset();
    list_.reset();
    DestroyWindow();
}

// Call this before Create, which copies mainScale_ into the current scale. The view and host
// pointers are only stored, so both must stay alive as long as the panel uses them.
void CWndInfo::SetOwner(ui::CWnd* view, panel::IPanelDockHost* host, double mainScale, double systemScale) {
    view_ = view;
    host_ = host;
    mainScale_ = mainScale;
    systemScale_ = systemScale;
}

// ---- creation and layout ----

bool CWndInfo::Create(ui::CWnd* view, const ui::Rect& placement, const ui::Rect& floatRect, int32_t* listSettings) {
    // The panel starts out docked, at the main window's scale. SetFloating later changes to the
    // scale of the monitor the panel floats on.
    scale_ = mainScale_;
    dragMode_ = 0;
    if (!view_) view_ = view;
    ui::Rect rect = placement;
    // An empty placement falls back to the panel's design size at the top-left corner.
    if (rect.Width() <= 0) rect = {0, 0, S(kPanelWidth), S(kPanelHeight)};
    if (!CCustomWnd::Create(view, rect, ui::WS_CHILD | ui::WS_VISIBLE)) return false;
    // A finger held on the panel (not on one of its controls) is a right click.
    ui::WatchTouchPressAndHold(*this, true);
    floatRect_ = floatRect;
    // A kept floating height under 100 is raised to 100 with the top edge held, so a rectangle
    // from 50 to 80 becomes 50 to 150.
    if (floatRect_.Height() < 100) floatRect_.bottom = floatRect_.top + 100;
    // The caller's integer is used in place, and ColumnClick writes the chosen column types back
    // through it. It must therefore outlive the panel. Without one, the panel's own field takes
    // its role.
    listSettings_ = listSettings ? listSettings : &ownSettings_;

    // The control comes back in an owning pointer of a more general type. Its release hands the
    // object to edit_, which owns it from here on.
    edit_.reset(static_cast<ui::CEdit*>(
        ui::CreateControl({ui::Ctl::Edit, kEditId, u"", 0, 0, 10, 10, ui::kNumber}, Widget(), this, nullptr)
            .release()));
    spin_.reset(static_cast<ui::CSpinButtonCtrl*>(
        ui::CreateControl({ui::Ctl::Spin, kSpinId, u"", 0, 0, 10, 10, ui::kNone}, Widget(), this, edit_.get())
            .release()));
    // The range is far wider than a game, since the move number is not limited here: OnSpin checks
    // the target against moveCount_ itself.
    spin_->SetRange32(-10000, 10000);
    list_.reset(static_cast<ui::CListCtrl*>(
        ui::CreateControl({ui::Ctl::ListView, kListId, u"", 0, 0, 10, 10, ui::kNone}, Widget(), this, nullptr)
            .release()));
    list_->Tree()->header()->setSectionsMovable(false);
    list_->Tree()->setIndentation(0);
    list_->Tree()->setTextElideMode(Qt::ElideNone);
    // The guard is a child of the tree, which deletes it. It filters the viewport because that is
    // where a Qt scroll area receives its mouse events.
    mouseGuard_ = new MouseGuard(&listInput_, list_->Tree());
    list_->Tree()->viewport()->installEventFilter(mouseGuard_);
    // The order matters from here: the texture must be loaded before CreateChildren draws the
    // background, and the boxes, logo and button must exist before SetThinking sets their states.
    LayoutControls();
    LoadTexture();
    CreateChildren();
    SetThinking(false);
    moveCount_ = 0;
    current_ = 0;
    docked_ = 1;
    // CreateChildren left listMode_ at -1, so this call sees a change of mode and builds the
    // columns.
    SetListMode(candlist::kCandidates);
    // Until this is set, OnSize and PreTranslateKey return at once, which keeps them away from a
    // half-built panel.
    layoutReady_ = true;
    keyFilter_ = ui::AddKeyFilter([this](const ui::KeyMessage& k) { return PreTranslateKey(k); });
    if (blackBox_.Combo()) blackBox_.Combo()->SetFocus();
    return true;
}

void CWndInfo::LayoutControls() {
    // The panel is as wide as its design, docked or floating.
    Widget()->setMinimumWidth(S(kPanelWidth));
    Widget()->setMaximumWidth(S(kPanelWidth));
    // The size passed is never below 1, even at a very small scale.
    const QFont font = MakeUiFont(TextFont{S(12) > 0 ? S(12) : 1, 0, 400, false, false});
    // The edit ends at S(53) - S(14), exactly where the spin below begins. Writing the width as a
    // difference of the same terms keeps rounding from opening a gap between the two.
    edit_->Widget()->setGeometry(S(16), S(153), S(53) - S(16) - S(14), S(173) - S(153));
    edit_->Widget()->setFont(font);
    QPalette palette = edit_->Widget()->palette();
    palette.setColor(QPalette::Base, ColorOf(theme_.editBackColor));
    palette.setColor(QPalette::Text, ColorOf(theme_.editTextColor));
    edit_->Widget()->setPalette(palette);
    spin_->Widget()->setGeometry(S(53) - S(14), S(153), S(14), S(173) - S(153));
}

// A missing data path and a failed load both end with the placeholder, so layer 0 is given a
// picture in each case. RenderBackground has to run afterwards for the new texture to show.
void CWndInfo::LoadTexture() {
    CBitmap picture;
    bool loaded = false;
    if (paths_) {
        const std::u16string path = paths_->GetDataPath(DATAPATH_FIRST_PICTURE + 5, theme_.texturePicture);
        loaded = CBmpUtil::LoadBitmapFromDataFile(path.c_str(), &picture);
    }
    if (!loaded) CBmpUtil::MakePlaceholder(&picture);
    texture_.SetLayerFromBitmap(0, picture.Width(), picture.Height(), 0, theme_.textureKey, picture, true);
}

// Draws the panel's picture from the bottom up: plain colour, noise, texture, bevel, then the
// label beside the spin. OnPaint and CueCover only copy from the result.
void CWndInfo::RenderBackground() {
    const ui::Rect client = GetClientRect();
    const int32_t cx = std::max(1, client.Width()), cy = std::max(1, client.Height());
    if (back_.Width() != cx || back_.Height() != cy) back_ = PixelBuffer32(cx, cy);
    // The surface points into back_, so it is set again after a possible reallocation. The boxes
    // and the button hold the address of backSurface_, not a copy, and so reach the new pixels
    // without being told.
    backSurface_ = PixelSurface{back_.Data(), cx, cy, cx};
    {
        CRaster r(backSurface_);
        r.FillRect(0, 0, cx, cy, theme_.backColor);
    }
    // The theme's numbers are scaled to fractions: a noise of 20 gives 0.1, and below a texture
    // opacity of 100 gives 1.0.
    CBmpUtil::AddNoise(backSurface_, cx, cy, kNoKeyColor, theme_.noise * 0.005);
    if (theme_.textureOn) texture_.PaintLayerTiled(0, backSurface_, 0, 0, cx, cy, 1.0, theme_.textureOpacity * 0.01);
    if (theme_.bevelOn) CBmpUtil::DrawBevel(true, S(4), backSurface_, S(4), S(4), cx - S(8), cy - S(8));
    CBmpUtil::DrawSmoothText(backSurface_, S(55), S(156), u"手目", S(14), theme_.labelColor, theme_.textShadow,
                             textSmoothing_ != 0, false);
}

// Places, colours and supplies the list with images, but touches no rows. The 188 taken from the
// height is the 180 above the list plus 8 below it.
void CWndInfo::PlaceList() {
    const ui::Rect client = GetClientRect();
    list_->Widget()->setGeometry(S(8), S(180), std::max(1, client.Width() - S(16)),
                                 std::max(1, client.Height() - S(188)));
    QTreeWidget* tree = list_->Tree();
    tree->setFont(MakeUiFont(TextFont{-std::max(1, S(12)), 0, 400, false, true}));
    QPalette palette = tree->palette();
    palette.setColor(QPalette::Base, ColorOf(theme_.listBackColor));
    palette.setColor(QPalette::Text, ColorOf(theme_.listTextColor));
    tree->setPalette(palette);
    tree->setIconSize(QSize(S(16), S(16)));
    std::vector<QIcon> images = RowImages(S(16), theme_.listBackColor);
    // Disc bitmaps given through SetDiscBitmaps take the place of the drawn discs. An empty bitmap
    // leaves the drawn one, separately for each colour.
    for (int i = 0; i < 2; ++i)
        if (discs_[i].Width() > 0 && discs_[i].Height() > 0) images[3 + i] = DiscIcon(discs_[i], S(16));
    list_->SetImageList(std::move(images));
}

void CWndInfo::CreateChildren() {
    // The background comes first because the boxes and the button are handed its surface before
    // they are created.
    RenderBackground();
    logo_.SetScale(scale_);
    logo_.Create(this, S(8), S(6), S(149), S(51), false);
    CWndPlayerBox* boxes[2] = {&blackBox_, &whiteBox_};
    const char16_t* captions[2] = {u"先手", u"後手"};
    for (int i = 0; i < 2; ++i) {
        boxes[i]->SetBackgroundDC(&backSurface_);
        boxes[i]->SetColors(theme_.boxColor1, theme_.boxColor2, theme_.textShadow, textSmoothing_);
        boxes[i]->SetNotifyMessage();
        boxes[i]->Create(captions[i], this, S(8), S(i == 0 ? 60 : 105), scale_);
    }
    button_.SetNotifyMessage();
    button_.SetBackgroundDC(&backSurface_);
    button_.Create(this, S(93), S(153), u"開始", u"対局", scale_);
    // Marks that no columns are built yet, so the next SetListMode can't return early as
    // unchanged.
    listMode_ = -1;
    PlaceList();
}

// Needs the new scale, control layout and texture in place, which is why Rescale calls it last.
// The order of players_ is kept when the boxes are filled again, so the remembered indexes still
// point to the same players.
void CWndInfo::Relayout() {
    RenderBackground();
    logo_.SetScale(scale_);
    logo_.Recreate(S(8), S(6), S(149), S(51));
    CWndPlayerBox* boxes[2] = {&blackBox_, &whiteBox_};
    // The selections come from the panel's own fields and not from the boxes, whose player lists
    // are rebuilt below.
    const int32_t remembered[2] = {blackSelection_, whiteSelection_};
    for (int i = 0; i < 2; ++i) {
        boxes[i]->SetColors(theme_.boxColor1, theme_.boxColor2, theme_.textShadow, textSmoothing_);
        boxes[i]->Rescale(scale_, S(8), S(i == 0 ? 60 : 105));
        for (const CPlayer* p : players_) boxes[i]->AddPlayer(*p);
        boxes[i]->SetSelection(remembered[i]);
    }
    button_.Rescale(scale_, S(93), S(153));
    PlaceList();
    // A value different from the mode on show makes SetListMode rebuild columns and rows, with
    // widths for the new scale.
    listMode_ = -100;
    SetListMode(requestedMode_);
}

void CWndInfo::Rescale(double scale) {
    // An unchanged scale costs nothing, so SetFloating can call this without comparing first.
    if (scale == scale_) return;
    scale_ = scale;
    logo_.SetScale(scale);
    LayoutControls();
    LoadTexture();
    Relayout();
    Invalidate();
}

void CWndInfo::SetColors(const ThemePanel& theme) {
    // The redraw touches the background, the boxes and the list, so an equal theme is dropped
    // here.
    if (theme == theme_) return;
    theme_ = theme;
    RenderPanel();
}

void CWndInfo::SetTextSmoothing(int32_t flag) {
    if (flag == textSmoothing_) return;
    textSmoothing_ = flag;
    RenderPanel();
}

void CWndInfo::RenderPanel() {
    // Before Create the setting is only kept: Create renders with it.
    if (!GetSafeHwnd() || !Widget() || !edit_) return;
    // The texture is loaded before the background that uses it. LayoutControls is called too,
    // though no position has changed, because it also sets the edit's colours from the theme.
    LoadTexture();
    RenderBackground();
    blackBox_.SetColors(theme_.boxColor1, theme_.boxColor2, theme_.textShadow, textSmoothing_);
    whiteBox_.SetColors(theme_.boxColor1, theme_.boxColor2, theme_.textShadow, textSmoothing_);
    LayoutControls();
    PlaceList();
    // The rows keep their order, their sort and their selection: only their
    // pictures are made anew, from the images the new design gave the list.
    if (list_)
        for (int32_t row = 0; row < list_->GetItemCount(); ++row) list_->SetItemImage(row, list_->GetItemImage(row));
    button_.Invalidate();
    Invalidate();
}

// ---- docking ----

ui::Rect CWndInfo::GetFloatRect() const {
    // While the panel floats, the host knows the real rectangle, since the user can move the
    // window. While it is docked, the kept rectangle tells where it will float next.
    return docked_ != 1 && host_ ? host_->FloatingRect(const_cast<CWndInfo*>(this)) : floatRect_;
}

// When docked this only stores the rectangle for the next SetFloating(false); when floating it
// also moves the window.
void CWndInfo::SetFloatRect(const ui::Rect& rect) {
    floatRect_ = rect;
    if (docked_ != 1 && host_) host_->FloatPanel(this, rect);
}

void CWndInfo::SetFloating(bool dock) {
    if (dock) {
        // Read before DockPanel, while the floating window still has its place, so that the next
        // floating returns there.
        if (docked_ != 1 && host_) floatRect_ = host_->FloatingRect(this);
        if (host_) host_->DockPanel(this);
        // A docked panel follows mainScale_, so the watch on its own screen ends here.
        screenWatch_.reset();
        TellLater([](IPanelEvents& e) { e.OnPanelDocked(PanelKind::Info, true); });
        docked_ = 1;
        Rescale(mainScale_);
        return;
    }
    TellLater([](IPanelEvents& e) { e.OnPanelDocked(PanelKind::Info, false); });
    ui::Rect r = floatRect_;
    // The kept rectangle is dropped when it lies on no monitor, for example after a screen was
    // unplugged, or when it is empty. The replacement holds the panel's size without a frame,
    // which is why placedAnew is passed on to ScaledPanelWindow.
    const bool placedAnew = !host_ || !host_->IsRectOnMonitor(r) || r.Width() <= 0 || r.Height() <= 0;
    if (placedAnew)
        r = {16, 16, 16 + PanelTrunc(kPanelWidth * systemScale_), 16 + PanelTrunc(kPanelHeight * systemScale_)};
    // The monitor under the middle of the rectangle decides the scale: 144 dpi gives 1.5.
    const double f = ui::GetMonitorDpi((r.left + r.right) / 2, (r.top + r.bottom) / 2) / 96.0;
    // The window floats first where it was: what its frame adds around the panel
    // is known then. The kept rectangle is the window's, frame and all; the panel
    // inside it keeps its proportions, so the window keeps its size at the same scale.
    if (host_) host_->FloatPanel(this, r);
    floatRect_ = ScaledPanelWindow(r, host_ ? host_->FloatingFrame(this) : ui::Rect{}, f, placedAnew);
    if (host_ && !(floatRect_ == r)) host_->FloatPanel(this, floatRect_);
    // On the way from docked to floating, docked_ stays 1 until the window has its final
    // rectangle. OnDpiChanged and OnGetMinMax do nothing while it is 1, so they can't interfere
    // with the placement above.
    docked_ = 0;
    Rescale(f);
    FollowScreen();
    Invalidate();
}

// Acts only on a floating panel whose scale really changes. A usable suggested rectangle is taken
// as it is; otherwise one is computed from the present window.
void CWndInfo::OnDpiChanged(double dpi, const ui::Rect& suggested) {
    const double f = dpi / 96.0;
    if (docked_ == 1 || f <= 0 || f == scale_) return;
    ui::Rect r = suggested;
    if ((r.Width() <= 0 || r.Height() <= 0) && host_) {
        // The window keeps its top-left corner and its aspect ratio.
        const ui::Rect now = host_->FloatingRect(this);
        r = now.Width() > 0 ? ScaledPanelWindow(now, host_->FloatingFrame(this), f, false)
                            : ui::Rect{now.left, now.top, now.left + PanelTrunc(kPanelWidth * f),
                                       now.top + PanelTrunc(kPanelHeight * f)};
    }
    // Rescale comes before the move because it sets the widget's fixed width. The other way round,
    // the old width limit would still hold while the window is resized.
    Rescale(f);
    if (host_ && r.Width() > 0 && r.Height() > 0) host_->FloatPanel(this, r);
    Invalidate();
}

void CWndInfo::FollowScreen() {
    screenWatch_ = panel::WatchPanelScreen(this, view_, [this](double dpi) { OnDpiChanged(dpi); });
}

// ---- the game's slots ----

void CWndInfo::BeginMove(int32_t n, int32_t side) {
    // Opens slot n for the side to move. Slot 0 starts a new game and clears the played marks and
    // finished statistics of every slot; a later slot first records in the one being left which
    // candidate was played.
    n = std::clamp(n, 0, kInfoSlots - 1);
    if (n < 1) {
        for (InfoSlot& s : slots_) {
            s.analysis.played = kNoPlayedCandidate;
            s.stats.statsDone = s.stats.bookCountsDone = 0;
        }
    } else {
        MoveAnalysis& left = slots_[current_].analysis;
        int32_t played = kNoPlayedCandidate;
        if (listEnabled_) {
            const int32_t candidate = GetSelectedCandidate();
            played = candidate >= 0 ? candidate : kNoPlayedCandidate;
        } else {
            // With the list off, selectedRow_ holds a candidate index, put there by
            // HighlightCandidate. The value 255 means no choice.
            played = selectedRow_;
        }
        // The comparison also catches the "none" values: 255 is never below an 8-bit count, so it
        // ends as kNoPlayedCandidate.
        left.played = played < left.candidateCount ? static_cast<uint8_t>(played) : kNoPlayedCandidate;
    }
    current_ = n;
    slots_[n].analysis.side = static_cast<uint8_t>(side);
    slots_[n].analysis.candidateCount = 0;
    // Slots after n drop out of the game here, so starting move 5 again after going back from 9
    // leaves six moves. The edit counts from 1 and shows 6.
    moveCount_ = n + 1;
    blackBox_.SetActive(thinking_ && side == COLOR_BLACK);
    whiteBox_.SetActive(thinking_ && side == COLOR_WHITE);
    if (edit_) edit_->SetWindowText(PanelNumber(n + 1));
    Invalidate();
}

// Changes only what is shown: moveCount_ and the stored analyses stay, so one can step back and
// forward through a game.
void CWndInfo::ShowMove(int32_t n) {
    current_ = std::clamp(n, 0, kInfoSlots - 1);
    if (edit_) edit_->SetWindowText(PanelNumber(current_ + 1));
    const uint8_t side = slots_[current_].analysis.side;
    if (thinking_ && (side == COLOR_BLACK || side == COLOR_WHITE)) {
        blackBox_.SetActive(side == COLOR_BLACK);
        whiteBox_.SetActive(side == COLOR_WHITE);
    }
    SetListMode(requestedMode_);
    selectedRow_ = 255;
    // Needed even after SetListMode, which returns without filling when the mode is the same as
    // before.
    FillList();
    const MoveAnalysis& a = slots_[current_].analysis;
    if (listEnabled_ && list_ && a.played != kNoPlayedCandidate && listMode_ == candlist::kCandidates) {
        // Sorting has moved the rows, so the candidate's index has to be turned into its present
        // row.
        const int32_t row = RowOfCandidate(a.played);
        // While filling_ is set, OnListChanged reports nothing. Without it, this selection would
        // reach the listener as if the user had made it.
        filling_ = true;
        list_->SetItemSelected(row, true);
        list_->SetItemFocused(row);
        list_->EnsureVisible(row);
        filling_ = false;
        selectedRow_ = row;
    }
    Invalidate();
}

void CWndInfo::SetCandidates(const BoardCells& cells, int32_t count, const uint8_t* squares, const int32_t* values,
                             const uint8_t* kinds, const int16_t* bookValues, const MoveList* lines, bool reset) {
    // Results go into the slot on show, so ShowMove or BeginMove must have picked the right one
    // before.
    InfoSlot& slot = slots_[current_];
    MoveAnalysis& a = slot.analysis;
    // Statistics marked as done belong to the former candidates. Passing reset as false keeps them
    // across an update.
    if (reset) slot.stats.statsDone = slot.stats.bookCountsDone = 0;
    // The arrays of a slot have room for kMaxCandidates entries, so further ones are dropped.
    count = std::clamp(count, 0, kMaxCandidates);
    a.candidateCount = static_cast<uint8_t>(count);
    a.cells = cells;
    for (int32_t i = 0; i < count; ++i) {
        a.squares[i] = squares[i];
        a.values[i] = values[i];
        a.flags[i] = kinds[i];
        a.values16[i] = bookValues ? bookValues[i] : static_cast<int16_t>(kNoBookValue);
        if (lines) {
            a.lines[i] = lines[i];
        } else {
            // Without lines, the 64 entries are filled with the end mark, so no line of an earlier
            // candidate stays behind in the slot.
            std::fill(a.lines[i].data(), a.lines[i].data() + 64, kMoveListEnd);
        }
    }
    SetListMode(requestedMode_);
    selectedRow_ = 255;
    FillList();
}

// Copies out one record per move, so the caller's array needs room for moveCount_ entries. That
// number is at most kInfoSlots, since BeginMove and SetMoveAnalyses both clamp it.
int32_t CWndInfo::GetMoveAnalyses(MoveAnalysis* out) const {
    for (int32_t i = 0; i < moveCount_; ++i) out[i] = slots_[i].analysis;
    return moveCount_;
}

// Loads a game's records and drops statistics computed for the old ones. Neither current_ nor the
// list is touched; ShowMove brings a loaded move on screen.
void CWndInfo::SetMoveAnalyses(const MoveAnalysis* records, int32_t count) {
    count = std::clamp(count, 0, kInfoSlots);
    for (int32_t i = 0; i < count; ++i) {
        slots_[i].analysis = records[i];
        slots_[i].stats.statsDone = slots_[i].stats.bookCountsDone = 0;
    }
    moveCount_ = count;
}

// Switching on lights only the box of the side stored in the current slot, while switching off
// clears both. BeginMove and ShowMove move the light along while thinking_ is set.
void CWndInfo::SetThinking(bool on) {
    thinking_ = on;
    if (on) {
        const uint8_t side = slots_[current_].analysis.side;
        if (side == COLOR_BLACK)
            blackBox_.SetActive(true);
        else if (side == COLOR_WHITE)
            whiteBox_.SetActive(true);
        logo_.SetState(1);
        button_.SetState(CWndColorButton::kOn);
    } else {
        blackBox_.SetActive(false);
        whiteBox_.SetActive(false);
        logo_.SetState(0);
        button_.SetState(CWndColorButton::kOff);
    }
    Invalidate();
}

// 3725 seconds give "01:02:05", and a negative time gives "00:00:00". From 100 hours on the hour
// field stays at 99 while minutes and seconds go on.
std::u16string CWndInfo::ClockText(int32_t seconds) {
    seconds = std::max(0, seconds);
    return ClockField(seconds / 3600) + u":" + ClockField(seconds / 60 % 60) + u":" + ClockField(seconds % 60);
}

void CWndInfo::SetClocks(int32_t blackSeconds, int32_t whiteSeconds) {
    blackBox_.SetClockText(ClockText(blackSeconds));
    whiteBox_.SetClockText(ClockText(whiteSeconds));
}

void CWndInfo::RemoveAllPlayers() {
    blackBox_.RemoveAllPlayers();
    whiteBox_.RemoveAllPlayers();
    players_.clear();
}

// Keeps the pointer without owning the player, so the object must live until RemoveAllPlayers. The
// same index means the same player in players_ and in both boxes.
void CWndInfo::AddPlayer(const CPlayer* player) {
    if (!player || static_cast<int32_t>(players_.size()) >= kMaxPlayers) return;
    players_.push_back(player);
    blackBox_.AddPlayer(*player);
    whiteBox_.AddPlayer(*player);
}

void CWndInfo::SetPlayerList(const std::vector<CPlayer*>& selectable) {
    RemoveAllPlayers();
    for (const CPlayer* p : selectable) {
        // The list ends at the first null or neutral entry instead of skipping it. An index in the
        // boxes is therefore the index in the given list too.
        if (!p || p->kind == PLAYER_NEUTRAL) break;
        AddPlayer(p);
    }
}

// The index is also kept in the panel, because Relayout restores the boxes from there. Any other
// side is ignored.
void CWndInfo::SelectPlayer(int32_t side, int32_t index) {
    if (side == COLOR_BLACK) {
        blackBox_.SetSelection(index);
        blackSelection_ = index;
    } else if (side == COLOR_WHITE) {
        whiteBox_.SetSelection(index);
        whiteSelection_ = index;
    }
}

void CWndInfo::RefreshPlayers() {
    // A copy is needed because RemoveAllPlayers empties players_. The selections are read before
    // that call for the same reason, and put back once the players are in again.
    const std::vector<const CPlayer*> players = players_;
    const int32_t black = blackBox_.GetSelection();
    const int32_t white = whiteBox_.GetSelection();
    RemoveAllPlayers();
    for (const CPlayer* p : players) AddPlayer(p);
    SelectPlayer(COLOR_BLACK, black);
    SelectPlayer(COLOR_WHITE, white);
}

int32_t CWndInfo::GetSelectedPlayer(int32_t side) const {
    if (side != COLOR_BLACK && side != COLOR_WHITE) return 0;
    const int32_t sel = (side == COLOR_BLACK ? blackBox_ : whiteBox_).GetSelection();
    // No selection is reported as index 0, the same answer as for a side that is neither black nor
    // white.
    return sel < 0 ? 0 : sel;
}

void CWndInfo::WaitIdle() {
    blackBox_.WaitGlyphs();
    whiteBox_.WaitGlyphs();
}

namespace {
constexpr unsigned kCueTimer = 1;
constexpr unsigned kCueMs = 100;
const char* const kCueName = "focusCue";

// The panel's background over a control's area: the control looks gone while
// it stays shown, focused and in the focus chain under it.
class CueCover : public QWidget {
public:
    // Keeps a reference to the panel's buffer and reads it at each paint, so a cover made once
    // also shows later backgrounds. The object name is what FocusCue finds it by.
    CueCover(QWidget* panel, const PixelBuffer32& back) : QWidget(panel), back_(back) {
        setObjectName(QLatin1String(kCueName));
        setFocusPolicy(Qt::NoFocus);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // The background's words carry no alpha: each is made opaque here.
        const QRect area = geometry() & QRect(0, 0, back_.Width(), back_.Height());
        // The area is limited to the background's size, so the copy below can't read past the
        // buffer when the cover reaches beyond it.
        if (area.isEmpty()) return;
        QImage image(area.size(), QImage::Format_RGB32);
        for (int y = 0; y < area.height(); ++y) {
            const uint32_t* from = back_.Data() + static_cast<size_t>(area.y() + y) * back_.Width() + area.x();
            auto* to = reinterpret_cast<uint32_t*>(image.scanLine(y));
            for (int x = 0; x < area.width(); ++x) to[x] = from[x] | 0xFF000000u;
        }
        QPainter painter(this);
        // Painting uses the cover's own coordinates, so the image is moved by whatever was cut off
        // at the left and top. With nothing cut off the offset is zero.
        painter.drawImage(area.topLeft() - geometry().topLeft(), image);
    }

private:
    const PixelBuffer32& back_;
};

} // namespace

// Makes the list or the button vanish for 100 ms as a visible blink. The single cover is created
// on first use, reused for either control and hidden again by OnTimer.
void CWndInfo::RepaintControl(bool list) {
    if (list ? !list_ : !button_.Widget()) return;
    QWidget* panel = Widget();
    if (!panel) return;
    QWidget* cover = FocusCue();
    if (!cover) cover = new CueCover(panel, back_);
    // The list's area (8, 182) of 148 x 300, the button's (93, 153) of 100 x 20,
    // as far as they lie on the panel.
    const double s = scale_;
    const QRect area = list ? QRect(PanelTrunc(8 * s), PanelTrunc(182 * s), PanelTrunc(148 * s), PanelTrunc(300 * s))
                            : QRect(PanelTrunc(93 * s), PanelTrunc(153 * s), PanelTrunc(100 * s), PanelTrunc(20 * s));
    // Clipped to the panel: with a panel 400 high at scale 1, the list's area from 182 to 482 ends
    // at 400.
    cover->setGeometry(area & panel->rect());
    cover->raise();
    cover->show();
    cover->update();
    cueList_ = list;
    SetTimer(kCueTimer, kCueMs);
}

// Looks among the panel's direct children and gives null until RepaintControl has made the cover.
QWidget* CWndInfo::FocusCue() const {
    QWidget* panel = Widget();
    return panel ? panel->findChild<QWidget*>(QLatin1String(kCueName), Qt::FindDirectChildrenOnly) : nullptr;
}

void CWndInfo::OnTimer(unsigned id) {
    if (id != kCueTimer) return;
    // Stopping the timer at its first tick makes the cue a single blink.
    KillTimer(kCueTimer);
    if (QWidget* cover = FocusCue()) cover->hide();
    Invalidate();
}

// ---- the list ----

void CWndInfo::SetColumns() {
    QTreeWidget* tree = list_->Tree();
    std::u16string headings[3];
    if (listMode_ == candlist::kCandidates) {
        int32_t t1, t2;
        candlist::ColumnTypes(*listSettings_, t1, t2);
        headings[0] = candlist::CandidateHeading(0);
        headings[1] = candlist::CandidateHeading(t1);
        headings[2] = candlist::CandidateHeading(t2);
    } else {
        for (int i = 0; i < 3; ++i) headings[i] = candlist::HistoryHeading(i);
    }
    const int widths[3] = {S(40), S(43), S(45)};
    // Columns are created only when there aren't three yet. Otherwise just the headings and widths
    // change and the rows stay, which lets FillList reuse them.
    if (list_->GetColumnCount() != 3) {
        tree->clear();
        tree->setColumnCount(0);
        for (int i = 0; i < 3; ++i) list_->InsertColumn(i, headings[i], widths[i]);
    } else {
        tree->setHeaderLabels({ui::ToQ(headings[0]), ui::ToQ(headings[1]), ui::ToQ(headings[2])});
        for (int i = 0; i < 3; ++i) list_->SetColumnWidth(i, widths[i]);
    }
    for (int i = 0; i < 3; ++i) tree->headerItem()->setTextAlignment(i, Qt::AlignRight | Qt::AlignVCenter);
}

// The wish and the mode on show are kept apart, because ShownMode also looks at the current slot.
// Remembering the wish lets ShowMove and SetCandidates ask again whenever the slot changes.
void CWndInfo::SetListMode(int32_t requested) {
    requestedMode_ = requested;
    const int32_t mode = candlist::ShownMode(requested, slots_[current_].analysis);
    // An unchanged mode returns without filling, so a caller that has changed the data must call
    // FillList itself.
    if (mode == listMode_ || !list_) return;
    listMode_ = mode;
    SetColumns();
    FillList();
}

void CWndInfo::FillList() {
    if (!listEnabled_ || !list_) return;
    // Clearing, selecting and sorting rows would otherwise be reported by OnListChanged as the
    // user's choice.
    filling_ = true;
    InfoSlot& slot = slots_[current_];
    const MoveAnalysis& a = slot.analysis;
    int32_t t1, t2;
    candlist::ColumnTypes(*listSettings_, t1, t2);
    QTreeWidget* tree = list_->Tree();
    if (listMode_ == candlist::kCandidates) {
        const int32_t count = std::min<int32_t>(a.candidateCount, kMaxCandidates);
        // Rows are thrown away only when their number changes; otherwise their contents are
        // overwritten in place.
        if (list_->GetItemCount() != count) {
            list_->DeleteAllItems();
            for (int32_t i = 0; i < count; ++i) list_->InsertItem(i, u"");
        }
        // Rows filled in place keep their sorted order: address each by position.
        for (int32_t i = 0; i < count; ++i) {
            list_->SetItemText(i, 0, candlist::SquareText(a.squares[i]));
            list_->SetItemImage(i, candlist::CandidateImage(a, i, colourByValue_));
            // The item data carries the candidate's index through the sort. From then on row
            // numbers and candidate numbers differ, and the other methods translate through this
            // value.
            list_->SetItemData(i, i);
            list_->SetItemText(i, 1, FormatStatistic(t1, i));
            list_->SetItemText(i, 2, FormatStatistic(t2, i));
            list_->SetItemSelected(i, false);
        }
        list_->SetItemFocused(-1);
        selectedRow_ = 255;
        // Each fill goes back to sorting by column 1 in the first direction, so a sort the user
        // chose lasts until the next fill.
        sortColumn_ = 1;
        sortDescending_ = true;
        SortList();
    } else {
        list_->DeleteAllItems();
        // The last move is left out, since what was played in it is recorded only when BeginMove
        // leaves it. With moveCount_ at 5 there are rows for slots 0 to 3, labelled 1 to 4.
        for (int32_t j = 0; j + 1 < moveCount_; ++j) {
            const MoveAnalysis& h = slots_[j].analysis;
            list_->InsertItem(j, PanelNumber(j + 1), candlist::SideImage(h.side));
            list_->SetItemData(j, j);
            list_->SetItemText(j, 1, candlist::PlayedSquareText(h));
            list_->SetItemText(j, 2, candlist::HistoryScoreText(h));
        }
        selectedRow_ = 255;
    }
    for (int32_t row = 0; row < tree->topLevelItemCount(); ++row)
        for (int c = 0; c < 3; ++c) tree->topLevelItem(row)->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
    filling_ = false;
}

void CWndInfo::SortList() {
    list_->SortItems([this](intptr_t a, intptr_t b) { return CompareRows(a, b); });
}

// Both arguments are item data and not row numbers: candidate indexes in one mode, slot indexes in
// the other.
int32_t CWndInfo::CompareRows(intptr_t a, intptr_t b) {
    double ka, kb;
    if (listMode_ == candlist::kCandidates) {
        int32_t t1, t2;
        candlist::ColumnTypes(*listSettings_, t1, t2);
        InfoSlot& slot = slots_[current_];
        ka = candlist::CandidateKey(slot, sortColumn_, t1, t2, static_cast<int32_t>(a), stats_);
        kb = candlist::CandidateKey(slot, sortColumn_, t1, t2, static_cast<int32_t>(b), stats_);
    } else {
        ka = candlist::HistoryKey(slots_, sortColumn_, static_cast<int32_t>(a));
        kb = candlist::HistoryKey(slots_, sortColumn_, static_cast<int32_t>(b));
    }
    return candlist::CompareKeys(ka, kb, sortDescending_);
}

void CWndInfo::ColumnClick(int32_t column, bool rightHeld, bool shift) {
    // A click on heading 1 or 2 with the right button held steps that column to another statistic,
    // with Shift passed on to StepType. Other clicks sort.
    if (listMode_ == candlist::kCandidates && rightHeld && (column == 1 || column == 2)) {
        int32_t t[3] = {0, 0, 0};
        candlist::ColumnTypes(*listSettings_, t[1], t[2]);
        *listSettings_ = candlist::WithColumnType(*listSettings_, column, candlist::StepType(t[column], shift));
        // The mode itself stays the same, so it is invalidated to make SetListMode write new
        // headings and refill the rows.
        listMode_ = -1;
        SetListMode(candlist::kCandidates);
        Tell([](IPanelEvents& e) { e.OnPanelColumnType(); });
        return;
    }
    sortColumn_ = column;
    // The direction flips at each click, even on another column. After a fill, which leaves column
    // 1 and true, a first click on column 2 sorts that column with false.
    sortDescending_ = !sortDescending_;
    filling_ = true;
    SortList();
    filling_ = false;
}

// Marks the candidate on the given square. With the list on, selectedRow_ becomes a row; with it
// off, a candidate index, which BeginMove reads. A square that matches nothing leaves 255.
void CWndInfo::HighlightCandidate(int32_t square) {
    selectedRow_ = 255;
    const MoveAnalysis& a = slots_[current_].analysis;
    if (listEnabled_ && list_) {
        filling_ = true;
        const int32_t rows = list_->GetItemCount();
        // Only the matching row keeps the selected and focused states.
        list_->SetItemFocused(-1);
        for (int32_t row = 0; row < rows; ++row) {
            const intptr_t i = list_->GetItemData(row);
            const bool match = i >= 0 && i < a.candidateCount && a.squares[i] == square;
            list_->SetItemSelected(row, match);
            if (match) {
                list_->SetItemFocused(row);
                list_->EnsureVisible(row);
                selectedRow_ = row;
            }
        }
        filling_ = false;
        return;
    }
    for (int32_t i = 0; i < a.candidateCount; ++i)
        if (a.squares[i] == square) {
            selectedRow_ = i;
            return;
        }
}

int32_t CWndInfo::FirstSelectedRow() const { return list_ ? list_->GetNextSelected(-1) : -1; }

// Returns the item data, so in history mode the number is a slot index and not a candidate.
int32_t CWndInfo::GetSelectedCandidate() const {
    const int32_t row = FirstSelectedRow();
    return row < 0 ? -1 : static_cast<int32_t>(list_->GetItemData(row));
}

int32_t CWndInfo::RowOfCandidate(int32_t candidate) const {
    if (!list_) return 0;
    for (int32_t row = 0; row < list_->GetItemCount(); ++row)
        if (list_->GetItemData(row) == candidate) return row;
    // Row 0 is the answer when no row carries the candidate, so callers get no sign that it was
    // missing.
    return 0;
}

// FillList does nothing while the list is off, so its rows may be out of date. Switching on fills
// it from the current slot.
void CWndInfo::SetListEnabled(bool on) {
    listEnabled_ = on;
    if (on) FillList();
}

// The flag does the blocking: MouseGuard, PreTranslateKey and the list's handlers test it. The
// cursor only shows the state to the user.
void CWndInfo::SetListInput(bool on) {
    listInput_ = on;
    if (!list_) return;
    if (on)
        list_->Tree()->viewport()->unsetCursor();
    else
        list_->Tree()->viewport()->setCursor(Qt::WaitCursor);
}

// With render false the bitmaps are just kept, and they appear the next time PlaceList builds the
// images.
void CWndInfo::SetDiscBitmaps(const CBitmap& black, const CBitmap& white, bool render) {
    discs_[0] = black;
    discs_[1] = white;
    if (render) RenderPanel();
}

void CWndInfo::SetValueColouring(bool on) {
    SetListMode(candlist::kCandidates);
    colourByValue_ = on;
    // SetListMode may already have filled the rows, but with the old colouring, so they are filled
    // again after the flag changes.
    FillList();
}

std::u16string CWndInfo::FormatStatistic(int32_t type, int32_t candidate) {
    return candlist::StatisticText(slots_[current_], type, candidate, stats_);
}

double CWndInfo::GetStatistic(int32_t type, int32_t candidate) {
    return candlist::Statistic(slots_[current_], type, candidate, stats_);
}

// ---- notifications ----

void CWndInfo::Tell(const std::function<void(IPanelEvents&)>& call) {
    if (events_) call(*events_);
}

// Nothing is posted without a listener. The pointer is tested again when the posted call runs,
// because it may have been cleared in between.
void CWndInfo::TellLater(std::function<void(IPanelEvents&)> call) {
    if (!events_) return;
    posts_.Post([this, call = std::move(call)] {
        if (events_) call(*events_);
    });
}

void CWndInfo::BuildSelection(bool withValues) {
    selection_ = PanelSelection{};
    const MoveAnalysis& a = slots_[current_].analysis;
    for (int32_t row = list_->GetNextSelected(-1); row >= 0; row = list_->GetNextSelected(row)) {
        const intptr_t i = list_->GetItemData(row);
        // Rows whose data doesn't fit the current slot are skipped, and the selection stops
        // growing at kMaxCandidates, the limit of its arrays.
        if (i < 0 || i >= a.candidateCount || selection_.count >= kMaxCandidates) continue;
        selection_.squares[selection_.count] = a.squares[i];
        selection_.values[selection_.count] = withValues ? a.values[i] : 0;
        ++selection_.count;
    }
}

void CWndInfo::SendSelection(PanelAction action, bool withValues) {
    BuildSelection(withValues);
    if (selection_.count == 0) return;
    // Tell calls the listener directly, so selection_ still holds what was just built. An empty
    // selection sends nothing.
    Tell([this, action](IPanelEvents& e) { e.OnPanelAction(action, selection_); });
}

void CWndInfo::OnReport() {
    // The caption is set before the call, so the listener can already read it.
    commandCaption_ = u"評価レポート";
    Tell([](IPanelEvents& e) { e.OnPanelAction(kPanelReport, {}); });
}

void CWndInfo::OnHistoryReport() {
    commandCaption_ = u"評価レポート";
    Tell([](IPanelEvents& e) { e.OnPanelAction(kPanelHistoryReport, {}); });
}

void CWndInfo::OnHistoryGo() {
    const int32_t row = FirstSelectedRow();
    // The history row's data is the zero-based slot index: the row labelled 4 goes to move 3.
    if (row >= 0)
        Tell([move = static_cast<int>(list_->GetItemData(row))](IPanelEvents& e) { e.OnPanelGoToMove(move); });
}

void CWndInfo::OnShowCommand() {
    // Showing and hiding the panel is the frame's (its F1 command).
    if (view_) ui::SendCommand(view_, ID_PANEL_SHOW);
}

void CWndInfo::OpenPopup(int32_t index, int x, int y) {
    // The check mark is brought up to date on opening, since docking also changes by double click
    // or by a direct call of SetFloating.
    if (index == 0) popups_[0].CheckMenuItem(ID_PANEL_FLOAT, docked_ != 1 ? 1 : 0);
    popups_[index].TrackPopupMenu(x, y, this);
}

void CWndInfo::OpenListMenu(bool keyboard, int x, int y) {
    if (!menuEnabled_) return;
    // A menu opened by key has no mouse position, so it appears at a fixed offset from the panel's
    // corner.
    if (keyboard) {
        const QPoint origin = Widget()->mapToGlobal(QPoint(0, 0));
        x = origin.x() + 50;
        y = origin.y() + 240;
    }
    const int32_t popup = FirstSelectedRow() < 0 ? 0 : listMode_ == candlist::kHistory ? 2 : 1;
    OpenPopup(popup, x, y);
}

// Returning true consumes the key. It handles Return in the move number and the keys of the list,
// and leaves other controls alone.
bool CWndInfo::PreTranslateKey(const ui::KeyMessage& key) {
    if (!layoutReady_) return false;
    if (edit_ && key.hwnd == edit_->GetSafeHwnd() && key.msg == ui::WM_KEYDOWN && key.vk == ui::VK_RETURN) {
        const std::u16string text = edit_->GetWindowText();
        std::string ascii(text.begin(), text.end());
        char* end = nullptr;
        const long n = std::strtol(ascii.c_str(), &end, 10);
        // A text without a leading number moves nothing, but the Return key is still consumed.
        if (end != ascii.c_str()) {
            // The typed number counts from 1 and is pulled into the game: with ten moves, 25
            // becomes 24 and then 9, and 0 becomes -1 and then 0. The inner clamp makes the cast
            // from long to int32_t lossless.
            const int32_t target = std::clamp<int32_t>(static_cast<int32_t>(std::clamp<long>(n, -100000, 100000)) - 1,
                                                       0, std::max(0, moveCount_ - 1));
            Tell([target](IPanelEvents& e) { e.OnPanelGoToMove(static_cast<int>(target)); });
        }
        return true;
    }
    if (!list_ || key.hwnd != list_->GetSafeHwnd()) return false;
    if (!listInput_) return true;
    // The menu key acts on release. Releases return here, so the keys below act once per press and
    // not again when let go.
    if (key.msg == ui::WM_KEYUP) {
        if (key.vk == ui::VK_APPS) OpenListMenu(true, 0, 0);
        return false;
    }
    if (key.vk == ui::VK_ESCAPE) {
        const int32_t row = FirstSelectedRow();
        if (row >= 0) {
            filling_ = true;
            // The row gives up its focus state with its selection, so that no row
            // stays marked as the one the keys act on.
            list_->SetItemSelected(row, false);
            if (list_->GetFocusedItem() == row) list_->SetItemFocused(-1);
            filling_ = false;
            selectedRow_ = 255;
            Tell([](IPanelEvents& e) { e.OnPanelSelect(-1); });
        }
        return true;
    }
    if (listMode_ == candlist::kCandidates) {
        const int32_t candidate = GetSelectedCandidate();
        const MoveAnalysis& a = slots_[current_].analysis;
        if (candidate >= 0 && candidate < a.candidateCount) {
            // The square is copied out first, so a listener that refills the slot during the call
            // can't change it.
            const ui::LPARAM square = a.squares[candidate];
            switch (key.vk) {
            case ui::VK_RETURN:
            case ui::VK_SPACE: Tell([square](IPanelEvents& e) { e.OnPanelPlay(square); }); return true;
            case ui::VK_LEFT: Tell([square](IPanelEvents& e) { e.OnPanelSelect(square); }); return true;
            case ui::VK_RIGHT: Tell([square](IPanelEvents& e) { e.OnPanelPreview(square); }); return true;
            default: break;
            }
        }
    }
    return false;
}

void CWndInfo::OnListChanged(ui::NmHdr& nm) {
    // Changes made by the panel itself, history rows and times of blocked input are not reported
    // as a choice.
    if (filling_ || listMode_ != candlist::kCandidates || !listInput_) return;
    const MoveAnalysis& a = slots_[current_].analysis;
    if (nm.item < 0) {
        Tell([](IPanelEvents& e) { e.OnPanelSelect(-1); });
        return;
    }
    // Rows taken out of the selection while others stay selected tell nothing.
    if (!list_->LastChangeSelected()) return;
    const intptr_t i = list_->GetItemData(nm.item);
    if (i >= 0 && i < a.candidateCount) Tell([square = a.squares[i]](IPanelEvents& e) { e.OnPanelSelect(square); });
}

void CWndInfo::OnListDblClk(ui::NmHdr& nm) {
    if (nm.item < 0 || !listInput_) return;
    const intptr_t data = list_->GetItemData(nm.item);
    if (listMode_ == candlist::kHistory) {
        Tell([move = static_cast<int>(data)](IPanelEvents& e) { e.OnPanelGoToMove(move); });
        return;
    }
    const MoveAnalysis& a = slots_[current_].analysis;
    if (data >= 0 && data < a.candidateCount)
        Tell([square = a.squares[data]](IPanelEvents& e) { e.OnPanelPlay(square); });
}

void CWndInfo::OnListRClick(ui::NmHdr&) {
    if (!listInput_) return;
    const QPoint p = QCursor::pos();
    OpenListMenu(false, p.x(), p.y());
}

// Qt is asked for the held button and the Shift key here, so the answer is their state at the time
// of the notification.
void CWndInfo::OnListColumn(ui::NmHdr& nm) {
    ColumnClick(nm.column, (QGuiApplication::mouseButtons() & Qt::RightButton) != 0,
                (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) != 0);
}

void CWndInfo::OnSpin(ui::NmHdr& nm) {
    // The step counts from the number the edit holds, typed or shown; without a
    // number there, from the shown move.
    int32_t shown = current_ + 1;
    if (edit_) {
        const std::u16string text = edit_->GetWindowText();
        std::string ascii(text.begin(), text.end());
        char* end = nullptr;
        const long n = std::strtol(ascii.c_str(), &end, 10);
        if (end != ascii.c_str()) shown = static_cast<int32_t>(std::clamp<long>(n, -100000, 100000));
    }
    // The shown number counts from 1 and the target from 0: with 7 shown, a step of +1 gives
    // target 7, the eighth move. Steps outside the game are ignored, not clamped as typed numbers
    // are.
    const int32_t target = shown + nm.delta - 1;
    if (target >= 0 && target < moveCount_) {
        Invalidate();
        Tell([target](IPanelEvents& e) { e.OnPanelGoToMove(static_cast<int>(target)); });
    }
    nm.result = 1; // the edit shows what ShowMove sets
}

ui::LRESULT CWndInfo::OnButton(ui::WPARAM, ui::LPARAM state) {
    if (state == CWndColorButton::kOn)
        Tell([](IPanelEvents& e) { e.OnPanelStart(true); });
    else if (state == CWndColorButton::kOff)
        Tell([](IPanelEvents& e) { e.OnPanelStart(false); });
    return 0;
}

ui::LRESULT CWndInfo::OnPlayerBox(ui::WPARAM wp, ui::LPARAM what) {
    // The meaning of wp depends on what: at 0 it is the address of the box whose selection
    // changed, otherwise it packs the mouse position and what is the mouse message.
    if (what == 0) {
        const bool white = wp == reinterpret_cast<ui::WPARAM>(&whiteBox_);
        (white ? whiteSelection_ : blackSelection_) = (white ? whiteBox_ : blackBox_).GetSelection();
        Tell([box = white ? 1 : 0](IPanelEvents& e) { e.OnPanelPlayerChosen(box); });
        return 0;
    }
    const int x = ui::LoWord(wp), y = ui::HiWord(wp);
    switch (what) {
    case ui::WM_MOUSEMOVE:
        if (docked_ != 1 && dragMode_ == 1 && host_) {
            ui::Rect r = host_->FloatingRect(this);
            // The window moves by the distance from the last point, which is then replaced, so
            // each message carries only its own step.
            r = {r.left + x - dragX_, r.top + y - dragY_, r.right + x - dragX_, r.bottom + y - dragY_};
            host_->FloatPanel(this, r);
            dragX_ = x;
            dragY_ = y;
        }
        break;
    case ui::WM_LBUTTONDOWN:
        if (docked_ != 1) {
            dragMode_ = 1;
            dragX_ = x;
            dragY_ = y;
        }
        break;
    case ui::WM_LBUTTONUP: dragMode_ = 0; break;
    case ui::WM_LBUTTONDBLCLK: SetFloating(docked_ != 1); break;
    case ui::WM_RBUTTONUP: OpenPopup(0, x, y); break;
    default: break;
    }
    return 0;
}

ui::LRESULT CWndInfo::OnRButtonUp(ui::WPARAM, ui::LPARAM lp) {
    const QPoint p =
        Widget()->mapToGlobal(QPoint(ui::LoWord(static_cast<uintptr_t>(lp)), ui::HiWord(static_cast<uintptr_t>(lp))));
    OpenPopup(0, p.x(), p.y());
    return 0;
}

ui::LRESULT CWndInfo::OnLButtonDown(ui::WPARAM, ui::LPARAM lp) {
    if (docked_ == 1) return 0;
    const int y = ui::HiWord(static_cast<uintptr_t>(lp));
    const int height = GetClientRect().Height();
    // 3 sizes at the top edge, 2 at the bottom and 1 moves the window. In a client area 600 high,
    // y from 0 to 3 is the top edge and from 595 on the bottom.
    dragMode_ = y < 4 ? 3 : y >= height - 5 ? 2 : 1;
    UpdateSizeCursor(y);
    // The drag is kept in screen coordinates, because the window moves under the mouse and its own
    // coordinates would shift with it.
    const QPoint p = Widget()->mapToGlobal(QPoint(ui::LoWord(static_cast<uintptr_t>(lp)), y));
    dragX_ = p.x();
    dragY_ = p.y();
    SetCapture();
    return 0;
}

void CWndInfo::UpdateSizeCursor(int y) {
    const int height = GetClientRect().Height();
    // A sizing drag keeps its cursor wherever the mouse goes, a moving drag shows none, and
    // without a drag the position decides.
    const bool sizing = docked_ != 1 && (dragMode_ >= 2 || (dragMode_ == 0 && (y < 4 || y >= height - 5)));
    if (sizing)
        Widget()->setCursor(Qt::SizeVerCursor);
    else
        Widget()->unsetCursor();
}

ui::LRESULT CWndInfo::OnMouseMove(ui::WPARAM, ui::LPARAM lp) {
    UpdateSizeCursor(ui::HiWord(static_cast<uintptr_t>(lp)));
    if (docked_ == 1 || dragMode_ == 0 || !host_) return 0;
    const QPoint p =
        Widget()->mapToGlobal(QPoint(ui::LoWord(static_cast<uintptr_t>(lp)), ui::HiWord(static_cast<uintptr_t>(lp))));
    const int dx = p.x() - dragX_, dy = p.y() - dragY_;
    ui::Rect r = host_->FloatingRect(this);
    if (dragMode_ == 1) {
        r = {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
    } else {
        ui::Rect n = r;
        (dragMode_ == 2 ? n.bottom : n.top) += dy;
        // Sizing stops shrinking at the least height but may always grow.
        if (n.Height() >= kLeastFloatingHeight || n.Height() > r.Height()) r = n;
    }
    host_->FloatPanel(this, r);
    // The last point moves on even after a refused step, so the next step is measured from where
    // the mouse is now.
    dragX_ = p.x();
    dragY_ = p.y();
    return 0;
}

ui::LRESULT CWndInfo::OnLButtonUp(ui::WPARAM, ui::LPARAM lp) {
    if (dragMode_ == 0) return 0;
    // Cleared before the cursor is updated, so that the cursor is judged by position alone.
    dragMode_ = 0;
    if (GetCapture() == this) ReleaseCapture();
    UpdateSizeCursor(ui::HiWord(static_cast<uintptr_t>(lp)));
    return 0;
}

ui::LRESULT CWndInfo::OnLButtonDblClk(ui::WPARAM, ui::LPARAM) {
    SetFloating(docked_ != 1);
    return 0;
}

ui::LRESULT CWndInfo::OnGetMinMax(ui::WPARAM, ui::LPARAM lp) {
    if (docked_ == 1) return 0;
    auto* info = reinterpret_cast<ui::MinMaxInfo*>(lp);
    // Equal limits fix the floating width and leave the height free. A docked panel leaves the
    // limits as they came.
    info->minTrackSize.x = info->maxTrackSize.x = PanelTrunc(kPanelWidth * scale_);
    return 0;
}

ui::LRESULT CWndInfo::OnPaint(ui::WPARAM, ui::LPARAM lp) {
    auto* pc = reinterpret_cast<ui::PaintContext*>(lp);
    QImage& image = *pc->buffer;
    // Only the part that both images share is copied, so a background still in an older size is
    // never read past its end.
    const int32_t w = std::min(image.width(), back_.Width()), h = std::min(image.height(), back_.Height());
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(back_.Data() + static_cast<size_t>(y) * back_.Width(), w,
                    reinterpret_cast<uint32_t*>(image.scanLine(y)));
    return 0;
}

ui::LRESULT CWndInfo::OnSize(ui::WPARAM, ui::LPARAM) {
    // Create draws and places everything itself, so size messages during it are skipped.
    if (!layoutReady_) return 0;
    RenderBackground();
    PlaceList();
    Invalidate();
    // These controls draw over the shared background, which has just been drawn anew, so they need
    // repainting as well.
    blackBox_.Invalidate();
    whiteBox_.Invalidate();
    button_.Invalidate();
    return 0;
}

QImage CWndInfo::Grab() { return Widget()->grab().toImage(); }

const ui::MessageMap* CWndInfo::GetMessageMap() const {
    // Built once on first use and shared by every panel, which works because it holds member
    // pointers and no object. It starts from the base class's map.
    static const ui::MessageMap map = ui::MapOf<CWndInfo>(CCustomWnd::GetMessageMap())
                                          .Message(ui::WM_PAINT, &CWndInfo::OnPaint)
                                          .Message(ui::WM_SIZE, &CWndInfo::OnSize)
                                          .Message(panel::WM_PANEL_BUTTON, &CWndInfo::OnButton)
                                          .Message(panel::WM_PANEL_PLAYERBOX, &CWndInfo::OnPlayerBox)
                                          .Message(ui::WM_RBUTTONUP, &CWndInfo::OnRButtonUp)
                                          .Message(ui::WM_LBUTTONDOWN, &CWndInfo::OnLButtonDown)
                                          .Message(ui::WM_MOUSEMOVE, &CWndInfo::OnMouseMove)
                                          .Message(ui::WM_LBUTTONUP, &CWndInfo::OnLButtonUp)
                                          .Message(ui::WM_LBUTTONDBLCLK, &CWndInfo::OnLButtonDblClk)
                                          .Message(ui::WM_GETMINMAXINFO, &CWndInfo::OnGetMinMax)
                                          .Notify(kListId, ui::LVN_ITEMCHANGED, &CWndInfo::OnListChanged)
                                          .Notify(kListId, ui::NM_DBLCLK, &CWndInfo::OnListDblClk)
                                          .Notify(kListId, ui::NM_RCLICK, &CWndInfo::OnListRClick)
                                          .Notify(kListId, ui::LVN_COLUMNCLICK, &CWndInfo::OnListColumn)
                                          .Notify(kSpinId, ui::UDN_DELTAPOS, &CWndInfo::OnSpin)
                                          .Command(ID_PANEL_SHOW, &CWndInfo::OnShowCommand)
                                          .Command(ID_PANEL_FLOAT, &CWndInfo::OnFloatCommand)
                                          .Command(ID_PANEL_FIRST, &CWndInfo::OnFirst)
                                          .Command(ID_PANEL_LAST, &CWndInfo::OnLast)
                                          .Command(ID_PANEL_LOOKAHEAD, &CWndInfo::OnLookAhead)
                                          .Command(ID_PANEL_WINLOSS, &CWndInfo::OnWinLoss)
                                          .Command(ID_PANEL_EXACT, &CWndInfo::OnExact)
                                          .Command(ID_PANEL_REPORT, &CWndInfo::OnReport)
                                          .Command(ID_PANEL_BOOKVIEW, &CWndInfo::OnBookView)
                                          .Command(ID_PANEL_ADD_DATABASE, &CWndInfo::OnAddDatabase)
                                          .Command(ID_PANEL_ADD_BOOK, &CWndInfo::OnAddBook)
                                          .Command(ID_PANEL_HISTORY_REPORT, &CWndInfo::OnHistoryReport)
                                          .Command(ID_PANEL_HISTORY_BOOKVIEW, &CWndInfo::OnHistoryBookView)
                                          .Command(ID_PANEL_HISTORY_GO, &CWndInfo::OnHistoryGo);
    return &map;
}
