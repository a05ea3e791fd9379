#include "platform/ui/Frame.h"

#include <QAction>
#include <QActionEvent>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QRegion>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QWindowStateChangeEvent>
#include <QtWidgets/qdrawutil.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include "platform/ui/DarkMode.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ThreadContract.h"

namespace ui {

namespace {

// The close box asks the frame through its message map (WM_CLOSE); the frame's
// handler decides whether and how to close. Only DestroyWindow really closes.
class FrameWidget final : public QMainWindow {
public:
    explicit FrameWidget(CFrameWnd* owner) : owner_(owner) {}
    void CloseForReal() {
        closing_ = true;
        close();
        closing_ = false;
    }
    void Detach() { owner_ = nullptr; }
    // No menu of the toolkit's own on a right click on the menu bar or a bar: the
    // bars are shown and hidden by the program's commands only, which keep the
    // frame fitted to them and the panel's window in its place.
    QMenu* createPopupMenu() override { return nullptr; }

protected:
    void closeEvent(QCloseEvent* e) override {
        if (closing_ || !owner_) {
            QMainWindow::closeEvent(e);
            return;
        }
        e->ignore();
        owner_->WindowProc(WM_CLOSE, 0, 0);
    }
    void changeEvent(QEvent* e) override {
        QMainWindow::changeEvent(e);
        if (e->type() == QEvent::WindowStateChange && !isMinimized() &&
            (static_cast<QWindowStateChangeEvent*>(e)->oldState() & Qt::WindowMinimized))
            restored_ = true;
    }
    bool event(QEvent* e) override {
        const bool handled = QMainWindow::event(e);
        // The toolkit's first layout of a window brought back from the task bar
        // shares the slack of a row of bars out before, between and after them: a
        // gap at the row's start and the bars apart, until the next layout. The
        // layout is done once more at once, which packs them from the row's start
        // again before anything is painted.
        if (e->type() == QEvent::LayoutRequest && std::exchange(restored_, false))
            if (QLayout* l = layout()) {
                l->invalidate();
                l->activate();
            }
        return handled;
    }

private:
    CFrameWnd* owner_;
    bool closing_ = false;
    bool restored_ = false; // un-minimised, its first layout not yet corrected
};

} // namespace

bool CView::OnCmdMsg(int id, int code) {
    if (CWnd::OnCmdMsg(id, code)) return true;
    return document_ && document_->OnCmdMsg(id, code);
}

bool CView::OnUpdateCmdUI(CCmdUI& cmdUI) {
    if (CWnd::OnUpdateCmdUI(cmdUI)) return true;
    return document_ && document_->OnUpdateCmdUI(cmdUI);
}

bool CView::HasCommandHandler(int id) const {
    return CWnd::HasCommandHandler(id) || (document_ && document_->HasCommandHandler(id));
}

bool CFrameWnd::HasCommandHandler(int id) const {
    return (view_ && view_->HasCommandHandler(id)) || CWnd::HasCommandHandler(id);
}

CFrameWnd::CFrameWnd() = default;
CFrameWnd::~CFrameWnd() {
    if (auto* w = dynamic_cast<FrameWidget*>(window_)) w->Detach();
}

void CFrameWnd::DestroyWindow() {
    detail::CheckUiThread("frame");
    // The close boxes given to their windows refuse every close; once the frame
    // goes, the tool windows close as any window does, or they would cancel the
    // application's quit (which closes every window first) and keep it running.
    for (auto& entry : bars_) delete entry.second.closeBox.data();
    CWnd::DestroyWindow();
    if (auto* w = dynamic_cast<FrameWidget*>(window_)) w->CloseForReal();
}

void CFrameWnd::Create(std::u16string_view caption) {
    detail::CheckUiThread("frame");
    window_ = new FrameWidget(this);
    AttachWidget(window_, true);
    window_->setWindowTitle(ToQ(caption));
    SetDarkTitleBar(this);
    SetTimer(kIdleUpdateTimer, 250);
}

void CFrameWnd::SetActiveView(CView* view) {
    detail::CheckUiThread("frame");
    view_ = view;
    if (view && view->Widget() && window_) window_->setCentralWidget(view->Widget());
}

QAction* CFrameWnd::ActionFor(int id, std::u16string_view text) {
    detail::CheckUiThread("frame");
    auto* a = new QAction(MnemonicText(text), window_);
    a->setData(id);
    QObject::connect(a, &QAction::triggered, [this, id, chosen = QPointer<QAction>(a)] { RunChosen(id, chosen); });
    actions_.emplace(id, a);
    return a;
}

void CFrameWnd::RunChosen(int id, const QPointer<QAction>& chosen) {
    // The toolkit has already toggled a checkable item's mark. The mark is the
    // update handler's: it shows the state as it is while the command runs (so a
    // dialog the command opens, and one cancelled, leaves it as it was), and the
    // state the command leaves once it returns. The action goes with the frame's
    // window, so while it is there the frame is too.
    UpdateCommand(id, true);
    SendCommand(this, id);
    if (chosen) UpdateCommand(id, true);
}

void CFrameWnd::BuildMenu(CMenu* menu, QMenu* into) {
    for (const CMenu::Item& i : menu->Items()) {
        if (i.popup)
            BuildMenu(i.popup, into->addMenu(MnemonicText(i.text)));
        else if (i.id == 0)
            into->addSeparator();
        else
            into->addAction(ActionFor(i.id, i.text));
    }
    QObject::connect(into, &QMenu::aboutToShow, [this] { UpdateCommandUI(); });
}

void CFrameWnd::SetMenuBar(CMenu* bar) {
    detail::CheckUiThread("frame");
    for (const CMenu::Item& i : bar->Items())
        if (i.popup) BuildMenu(i.popup, window_->menuBar()->addMenu(MnemonicText(i.text)));
}

void CFrameWnd::AddToolButton(int id, std::u16string_view text) {
    detail::CheckUiThread("frame");
    if (!toolBar_) toolBar_ = window_->addToolBar(QStringLiteral("main"));
    toolBar_->addAction(ActionFor(id, text));
}

void CFrameWnd::SetAcceleratorTable(int tableId, const std::vector<std::pair<int, std::u16string>>& keys) {
    detail::CheckUiThread("frame");
    for (QAction* a : accelTables_[tableId]) RemoveAction(a);
    std::vector<QAction*>& table = accelTables_[tableId];
    table.clear();
    for (const auto& [id, k] : keys) {
        QAction* a = ActionFor(id, u"");
        a->setShortcut(QKeySequence(ToQ(k)));
        a->setShortcutContext(Qt::WindowShortcut);
        window_->addAction(a);
        table.push_back(a);
    }
}

void CFrameWnd::RemoveAction(QAction* a) {
    for (auto it = actions_.begin(); it != actions_.end(); ++it) {
        if (it->second == a) {
            actions_.erase(it);
            break;
        }
    }
    window_->removeAction(a);
    delete a;
}

void CFrameWnd::ShowMenuBar(bool show) {
    detail::CheckUiThread("frame");
    menuShown_ = show;
    window_->menuBar()->setVisible(show);
}

bool CFrameWnd::IsMenuBarShown() const { return menuShown_; }

void CFrameWnd::MenuBarTakesKeys() {
    detail::CheckUiThread("frame");
    QMenuBar* bar = window_->menuBar();
    if (!menuShown_ || !bar->isVisible() || bar->activeAction()) return;
    // The toolkit has no call for its keyboard mode; its bar enters it by a lone
    // Alt it watches on its window: the press (with its shortcut override) arms
    // it, the release enters it.
    QKeyEvent shortcut(QEvent::ShortcutOverride, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(window_, &shortcut);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::sendEvent(window_, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Alt, Qt::NoModifier);
    QCoreApplication::sendEvent(window_, &release);
}

CStatusBar& CFrameWnd::StatusBar() {
    detail::CheckUiThread("frame");
    if (!status_) {
        status_ = std::make_unique<CStatusBar>();
        status_->Attach(window_->statusBar());
    }
    return *status_;
}

// ---- control bars

namespace {

Qt::DockWidgetArea AreaOf(int place) {
    switch (place) {
    case CFrameWnd::kLeft: return Qt::LeftDockWidgetArea;
    case CFrameWnd::kBottom: return Qt::BottomDockWidgetArea;
    case CFrameWnd::kRight: return Qt::RightDockWidgetArea;
    default: return Qt::TopDockWidgetArea;
    }
}

int PlaceOf(Qt::DockWidgetArea area) {
    switch (area) {
    case Qt::LeftDockWidgetArea: return CFrameWnd::kLeft;
    case Qt::BottomDockWidgetArea: return CFrameWnd::kBottom;
    case Qt::RightDockWidgetArea: return CFrameWnd::kRight;
    default: return CFrameWnd::kTop;
    }
}

QDockWidget* NewDock(QMainWindow* window, std::u16string_view title, int barId) {
    auto* dock = new QDockWidget(ToQ(title), window);
    dock->setObjectName(QStringLiteral("bar%1").arg(barId));
    dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                      QDockWidget::DockWidgetClosable);
    return dock;
}

// A docked bar's gripper lies before its buttons along its row: at the left of a
// bar across the top or the bottom, above a bar upright at a side.
void PlaceGripper(QDockWidget* dock, Qt::DockWidgetArea area) {
    const bool across = area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea;
    QDockWidget::DockWidgetFeatures features = dock->features();
    features.setFlag(QDockWidget::DockWidgetVerticalTitleBar, !dock->isFloating() && across);
    dock->setFeatures(features);
}

// A tool bar is never narrower than its buttons: the dock layout keeps a bar's
// old size when buttons are added, and the new ones would wait behind the
// overflow arrow until the next start. A docked bar keeps at least the length its
// buttons need along its row; a floating one takes its buttons' size.
//
// Docked, a bar also asks for no more than its buttons' length along its row. The
// dock layout shares a row's slack among the docks of the row that may grow and,
// when none may, gives it all to the row's last one: so the bars lie one beside the
// other from the row's start, and the slack lies after the last of them. The last
// one's dock keeps its own length too, and the slack stays empty. Floating, the
// bar fills its window again (its buttons wrap to the window's width).
void FitBarLength(QDockWidget* dock, QToolBar* bar, bool docked) {
    const QSizePolicy::Policy along = docked ? QSizePolicy::Maximum : QSizePolicy::Preferred;
    bar->setSizePolicy(bar->orientation() == Qt::Vertical ? QSizePolicy(QSizePolicy::Fixed, along)
                                                          : QSizePolicy(along, QSizePolicy::Fixed));
    if (!docked) {
        dock->setMinimumSize(0, 0);
        dock->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    }
}

// A floating bar's window takes the size its bar asks for: on one line its
// line, in rows the rows at its width. (adjustSize would make a window whose
// layout may grow at least 200 by 100 pixels, and the bar would lie in an empty
// window.)
void FitFloatingDock(QDockWidget* dock) { dock->resize(dock->sizeHint().expandedTo(dock->minimumSizeHint())); }

void FitDockToBar(QDockWidget* dock, QToolBar* bar, Qt::DockWidgetArea area) {
    if (QLayout* layout = bar->layout()) layout->activate();
    if (dock->isFloating()) {
        FitBarLength(dock, bar, false);
        FitFloatingDock(dock);
        return;
    }
    FitBarLength(dock, bar, true);
    const QSize wanted = bar->sizeHint();
    const QSize grip = dock->titleBarWidget() ? dock->titleBarWidget()->sizeHint() : QSize(0, 0);
    const bool upright = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
    if (upright) {
        dock->setMinimumSize(0, wanted.height() + grip.height());
        dock->setMaximumSize(QWIDGETSIZE_MAX, wanted.height() + grip.height());
    } else {
        dock->setMinimumSize(wanted.width() + grip.width(), 0);
        dock->setMaximumSize(wanted.width() + grip.width(), QWIDGETSIZE_MAX);
    }
}

// Turns the close box of a tool window into a call of the window's own choice.
class CloseBoxFilter final : public QObject {
public:
    CloseBoxFilter(QObject* parent, std::function<void()> onClose) : QObject(parent), onClose_(std::move(onClose)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Close) return false;
        e->ignore();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (onClose_) onClose_();
            },
            Qt::QueuedConnection);
        return true;
    }

private:
    std::function<void()> onClose_;
};

// Keeps a floating tool window from being shrunk by its border below a least size
// of its frame: its minimum is that size, or its own size when it is smaller, so
// that it is never made to grow. Docked, its layout gives its minimum again.
class ToolWindowLeast final : public QObject {
public:
    ToolWindowLeast(QDockWidget* dock, QSize least) : QObject(dock), dock_(dock), least_(least) {
        dock->installEventFilter(this);
        QObject::connect(dock, &QDockWidget::topLevelChanged, this, [this] { Apply(); });
        Apply();
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show) Apply();
        return false;
    }

private:
    void Apply() {
        if (!dock_->isFloating()) {
            if (floating_) dock_->setMinimumSize(0, 0); // none of its own: the layout's
            floating_ = false;
            return;
        }
        floating_ = true;
        const QSize frame = dock_->frameGeometry().size() - dock_->size();
        dock_->setMinimumSize((least_ - frame).boundedTo(dock_->size()).expandedTo(QSize(0, 0)));
    }

    QDockWidget* dock_;
    QSize least_;
    bool floating_ = false;
};

} // namespace

// The tool-bar drag below holds one, so the class cannot be file-local.
namespace bardrag {

// The frame of the rectangle shown while a tool bar is tracked: a thin line just
// inside the rectangle where the bar would dock, a thick frame where it would float.
static QRegion TrackingFrame(const QRect& r, bool floating) {
    const QRect outer = floating ? r : r.adjusted(1, 1, -1, -1);
    const int t = floating ? 3 : 1;
    return QRegion(outer).subtracted(QRegion(outer.adjusted(t, t, -t, -t)));
}

// Paints a tracking frame: white where the bar would dock, a white and black
// halftone where it would float, its pattern starting at the frame's top-left.
static void PaintTrackingFrame(QPainter& p, const QRegion& frame, bool floating) {
    const QRect box = frame.boundingRect();
    p.save();
    p.setClipRegion(frame);
    p.fillRect(box, Qt::white);
    if (floating) {
        p.setBrushOrigin(box.topLeft());
        p.fillRect(box, QBrush(Qt::black, Qt::Dense4Pattern));
    }
    p.restore();
}

// The tracking rectangle as a window of its own over the desktop, where there is
// no frozen desktop to draw it on. Only the frame itself belongs to the window,
// so what lies under it stays visible and no compositing is needed.
class DragOverlay final : public QWidget {
public:
    DragOverlay()
        : QWidget(nullptr,
                  Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
        setObjectName(QStringLiteral("barDragOverlay"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    void Show(const QRect& global, bool floating) {
        floating_ = floating;
        const QRegion frame = TrackingFrame(global, floating);
        const QRect box = frame.boundingRect();
        setGeometry(box);
        setMask(frame.translated(-box.topLeft()));
        show();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        PaintTrackingFrame(p, QRegion(rect()), floating_);
    }

private:
    bool floating_ = false;
};

// Shows the tracking rectangle from the first time the bar moves to the end of
// the tracking: drawn on the frozen desktop the frame opens for it, over the
// picture of the desktop taken when it opened, or in a window of its own where
// none opens.
class TrackingRectangle {
public:
    TrackingRectangle(const FrozenDesktopOpener& open, CWnd* owner) {
        if (!open) return;
        // The picture is taken of the screen as it is after the paints pending now.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QGuiApplication::sync();
        desktop_ = open(owner);
        if (desktop_) still_ = desktop_->Picture();
    }
    ~TrackingRectangle() {
        if (desktop_) desktop_->Close();
        delete overlay_.data();
    }
    TrackingRectangle(const TrackingRectangle&) = delete;
    TrackingRectangle& operator=(const TrackingRectangle&) = delete;

    void Show(const QRect& global, bool floating) {
        if (!desktop_) {
            if (!overlay_) overlay_ = new DragOverlay;
            overlay_->Show(global, floating);
            return;
        }
        const QRegion frame = TrackingFrame(global, floating).translated(-desktop_->ScreenOrigin());
        const QRect box = frame.boundingRect();
        QPainter p(&desktop_->Picture());
        // The desktop as it was under the frame drawn last.
        if (!drawn_.isNull()) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(drawn_.topLeft(), still_, drawn_);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        PaintTrackingFrame(p, frame, floating);
        p.end();
        if (!drawn_.isNull()) desktop_->Invalidate(drawn_);
        desktop_->Invalidate(box);
        drawn_ = box;
    }

private:
    std::unique_ptr<IFrozenDesktop> desktop_;
    QImage still_; // the picture as the desktop opened
    QRect drawn_;  // the frame drawn last, in the picture
    QPointer<DragOverlay> overlay_;
};

// A tool bar whose buttons can wrap into rows, as a floating bar sized by its
// border does. The bar's own layout keeps one line; in rows a panel of buttons for
// the same actions lies over it, so commands, enabling and checks stay the bar's.
class RowToolBar final : public QToolBar {
public:
    RowToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

    // 0: one line, as the bar lays itself out; otherwise rows no wider than width.
    void SetRowWidth(int width) {
        if (width == rowWidth_) return;
        rowWidth_ = width;
        Place();
        updateGeometry();
    }
    int RowWidth() const { return rowWidth_; }
    // The width of the bar on one line.
    int LineWidth() const { return QToolBar::sizeHint().width(); }
    // The size the buttons take in rows no wider than width (one line for 0).
    QSize RowsSize(int width) const {
        QSize total;
        Flow(width, &total);
        return total;
    }
    // The size of the bar on one line across, or in one column down.
    QSize LineSize(Qt::Orientation o) const { return o == Qt::Horizontal ? RowsSize(0) : RowsSize(1); }
    // The bar's own size on one line in an orientation (its buttons are square, so
    // a line across is a column down turned over).
    QSize OwnLineSize(Qt::Orientation o) const {
        const QSize now = QToolBar::sizeHint();
        return o == orientation() ? now : now.transposed();
    }

    QSize sizeHint() const override {
        return rowWidth_ > 0 && orientation() == Qt::Horizontal ? RowsSize(rowWidth_) : QToolBar::sizeHint();
    }
    bool InRows() const { return rows_ && !rows_->isHidden(); }

protected:
    void actionEvent(QActionEvent* e) override {
        QToolBar::actionEvent(e);
        built_ = false;
        if (rowWidth_ > 0)
            QMetaObject::invokeMethod(
                this, [this] { Place(); }, Qt::QueuedConnection);
    }
    void resizeEvent(QResizeEvent* e) override {
        QToolBar::resizeEvent(e);
        Place();
    }

private:
    QSize ButtonSize() const {
        for (QAction* a : actions())
            if (!a->isSeparator())
                if (QWidget* w = widgetForAction(a)) return w->sizeHint();
        return iconSize() + QSize(6, 6);
    }

    // The place of each action's button in rows no wider than width (an empty
    // rectangle for a separator, which gives way at the end of a row).
    std::vector<QRect> Flow(int width, QSize* total) const {
        const QSize b = ButtonSize();
        const int pad = 2;
        const int gap = style()->pixelMetric(QStyle::PM_ToolBarSeparatorExtent, nullptr, this);
        std::vector<QRect> out;
        int x = pad, y = pad, right = pad;
        bool separator = false;
        for (QAction* a : actions()) {
            if (a->isSeparator()) {
                separator = x > pad;
                out.emplace_back();
                continue;
            }
            int at = x + (separator ? gap : 0);
            if (width > 0 && x > pad && at + b.width() + pad > width) {
                x = pad;
                y += b.height();
                at = x;
            }
            out.emplace_back(QPoint(at, y), b);
            x = at + b.width();
            right = std::max(right, x);
            separator = false;
        }
        if (total) *total = QSize(right + pad, y + b.height() + pad);
        return out;
    }

    void Place() {
        const bool rows = rowWidth_ > 0 && orientation() == Qt::Horizontal;
        if (!rows) {
            if (rows_) rows_->hide();
            return;
        }
        if (!rows_) {
            rows_ = new QWidget(this);
            rows_->setObjectName(QStringLiteral("barRows"));
            rows_->setAutoFillBackground(true);
        }
        if (!built_) {
            for (QToolButton* old : rows_->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly))
                delete old;
            for (QAction* a : actions()) {
                if (a->isSeparator()) continue;
                auto* button = new QToolButton(rows_);
                button->setDefaultAction(a);
                button->setAutoRaise(true);
                button->setIconSize(iconSize());
                button->setFocusPolicy(Qt::NoFocus);
                button->show();
            }
            built_ = true;
        }
        const std::vector<QRect> places = Flow(width(), nullptr);
        const auto buttons = rows_->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
        size_t next = 0;
        for (size_t i = 0; i < places.size(); ++i)
            if (!places[i].isEmpty() && next < size_t(buttons.size()))
                buttons[qsizetype(next++)]->setGeometry(places[i]);
        rows_->setGeometry(rect());
        rows_->show();
        rows_->raise();
    }

    int rowWidth_ = 0;
    bool built_ = false;
    QPointer<QWidget> rows_;
};

// The border of a floating tool bar's window, to size it by: the dock lays its
// caption and its bar inside this.
class BarBorderStyle final : public QProxyStyle {
public:
    static constexpr int kBorder = 4;
    int pixelMetric(PixelMetric m, const QStyleOption* option, const QWidget* widget) const override {
        return m == PM_DockWidgetFrameWidth ? kBorder : QProxyStyle::pixelMetric(m, option, widget);
    }
    static BarBorderStyle* Instance() {
        static QPointer<BarBorderStyle> style;
        if (!style) {
            style = new BarBorderStyle;
            style->setParent(qApp);
        }
        return style;
    }
};

// A tool bar's dock. Floating, it is a frameless tool window owned by the frame:
// a raised border to size it by and a small caption to move it by. Given a width
// narrower than its buttons on one line, the bar wraps into rows and the window
// takes their height.
class BarDock final : public QDockWidget {
public:
    BarDock(const QString& title, QWidget* parent) : QDockWidget(title, parent) {
        setStyle(BarBorderStyle::Instance());
    }
    void SetBar(RowToolBar* bar) { bar_ = bar; }

protected:
    void showEvent(QShowEvent* e) override {
        QDockWidget::showEvent(e);
        if (isFloating() && given_.isValid() && size() != given_) resize(given_);
    }
    void paintEvent(QPaintEvent*) override {
        if (!isFloating()) return;
        QPainter p(this);
        qDrawWinPanel(&p, rect(), palette(), false, &palette().brush(QPalette::Window));
    }
    void resizeEvent(QResizeEvent* e) override {
        QDockWidget::resizeEvent(e);
        // While the window is hidden, the window system may still report the size
        // the window was made with, after the program sized it: the window shows at
        // the program's size (showEvent), so the bar is not fitted to that one.
        if (!e->spontaneous()) {
            given_ = size();
            asked_ = !reasserting_;
        } else if (isHidden()) {
            return;
        } else if (std::exchange(asked_, false) && isFloating() && given_.isValid() && size() != given_) {
            // Shown, it may still hear first of the size it was shown at, and then
            // of the program's: fitted to the first, the bar would ask for a size
            // of its own after the program's and undo it. The program's size
            // stands, asked for once more.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (!isFloating() || !given_.isValid() || size() == given_) return;
                    reasserting_ = true;
                    resize(given_);
                    reasserting_ = false;
                },
                Qt::QueuedConnection);
            return;
        }
        if (!isFloating() || !bar_ || bar_->orientation() != Qt::Horizontal) return;
        const int inner = width() - 2 * BarBorderStyle::kBorder;
        bar_->SetRowWidth(inner < bar_->LineWidth() ? inner : 0);
        const int wanted = height() - bar_->height() + bar_->sizeHint().height();
        if (bar_->height() > 0 && wanted != height())
            QMetaObject::invokeMethod(
                this, [this, wanted] { resize(width(), wanted); }, Qt::QueuedConnection);
    }

private:
    QPointer<RowToolBar> bar_;
    QSize given_;              // the size the program last gave the window
    bool asked_ = false;       // the window system has not answered that size yet
    bool reasserting_ = false; // that size is being asked for once more
};

// The handle of a tool bar's dock. Docked: a gripper, a narrow strip before the
// bar's buttons (at the left of a bar across, above a bar upright) with no name
// and no boxes; floating: a small caption of the window's colour with its close
// box. Mouse presses on it go on to the dock, whose drag moves the bar.
class BarCaption final : public QWidget {
public:
    static constexpr int kGrip = 9; // the gripper's strip across the bar
    BarCaption(QDockWidget* dock, std::function<void()> close) : QWidget(dock), dock_(dock) {
        setObjectName(QStringLiteral("barCaption"));
        close_ = Box(QStyle::SP_TitleBarCloseButton);
        close_->setObjectName(QStringLiteral("barCloseBox"));
        QObject::connect(close_, &QToolButton::clicked, this, [close] { close(); });
        Restyle();
    }
    // Docked, the dock takes the strip's thickness from the side the strip lies
    // on: the width beside a bar across, the height above a bar upright.
    QSize sizeHint() const override { return dock_->isFloating() ? FloatingSize() : QSize(kGrip, kGrip); }
    // The caption's size floating (the window is at least as wide).
    QSize FloatingSize() const {
        const int h = std::max(QFontMetrics(CaptionFont()).height() + 2, 14);
        return QSize(3 * h, h);
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Called when the dock floats or docks.
    void Restyle() {
        close_->setVisible(dock_->isFloating());
        updateGeometry();
        Place();
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { Place(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!dock_->isFloating()) {
            // Two raised lines along the strip.
            const bool across = dock_->features().testFlag(QDockWidget::DockWidgetVerticalTitleBar);
            for (int i = 0; i < 2; ++i) {
                const int at = 2 + 3 * i;
                if (across)
                    qDrawShadeLine(&p, at, 3, at, height() - 4, palette(), false, 1, 0);
                else
                    qDrawShadeLine(&p, 3, at, width() - 4, at, palette(), false, 1, 0);
            }
            return;
        }
        const QRect text = rect().adjusted(4, 0, -(height() + 2), 0);
        const QPalette::ColorGroup group = dock_->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
        p.fillRect(rect(), palette().color(group, QPalette::Highlight));
        p.setPen(palette().color(group, QPalette::HighlightedText));
        p.setFont(CaptionFont());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(dock_->windowTitle(), Qt::ElideRight, text.width()));
    }

private:
    QFont CaptionFont() const {
        QFont f = font();
        if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * 0.85);
        return f;
    }
    QToolButton* Box(QStyle::StandardPixmap icon) {
        auto* box = new QToolButton(this);
        box->setIcon(style()->standardIcon(icon, nullptr, this));
        box->setAutoRaise(true);
        box->setFocusPolicy(Qt::NoFocus);
        return box;
    }
    void Place() {
        if (close_->isHidden()) return;
        const int s = height() - 2;
        close_->setGeometry(width() - 1 - s, 1, s, s);
        close_->setIconSize(QSize(s - 4, s - 4));
    }

    QDockWidget* dock_;
    QToolButton* close_;
};

// The floating window around buttons of a size: the buttons inside the window's
// border and below its caption, the window at least as wide as the caption.
static QSize FloatingWindowAround(QDockWidget* dock, QSize buttons) {
    auto* caption = dynamic_cast<BarCaption*>(dock->titleBarWidget());
    const QSize title = caption ? caption->FloatingSize() : QSize();
    const int b = BarBorderStyle::kBorder;
    return QSize(std::max(buttons.width(), title.width()) + 2 * b, buttons.height() + title.height() + 2 * b);
}

// The window a docked bar floats in when it has not floated before: with its
// buttons on one line, or at the width it is to float at first (width > 0), its
// buttons in rows when that is narrower than their line.
static QSize FirstFloatingSize(QDockWidget* dock, RowToolBar* bar, int width) {
    const QSize line = FloatingWindowAround(dock, bar->OwnLineSize(Qt::Horizontal));
    if (width <= 0) return line;
    const int b = BarBorderStyle::kBorder;
    const int wide = std::max(width, FloatingWindowAround(dock, QSize()).width());
    const int inner = wide - 2 * b;
    return QSize(wide,
                 inner < bar->LineWidth() ? FloatingWindowAround(dock, bar->RowsSize(inner)).height() : line.height());
}

// Watches, while a bar is tracked, that the bar still holds the mouse: another
// window taking it (a grab of its own, a pop-up opening) or the program losing the
// user's attention ends the tracking, as losing the capture does.
class BarCaptureWatch final : public QObject {
public:
    BarCaptureWatch(QWidget* holder, std::function<void()> lost) : QObject(holder), holder_(holder), lost_(lost) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (QWidget::mouseGrabber() != holder_ || QApplication::activePopupWidget() ||
            e->type() == QEvent::ApplicationDeactivate) {
            // Not while the event is on its way: ending deletes windows, this
            // event's receiver among them perhaps.
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(this, lost_, Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* holder_;
    std::function<void()> lost_;
};

} // namespace bardrag

// A tool bar dragged by its gripper (docked) or its caption (floating), or sized
// by its floating window's border. The bar follows the rules of the system's dock
// tracking rather than Qt's own dragging: Ctrl held forces a floating bar, Shift
// held flips the bar's orientation, Esc or the right button cancels, and releasing
// the left button docks the bar at the side its tracking rectangle touches or
// floats it there, or gives the floating bar the size its rectangle shows.
class CFrameWnd::BarDrag final : public QObject {
public:
    BarDrag(CFrameWnd& frame, int barId, QDockWidget* dock) : QObject(dock), frame_(frame), barId_(barId), dock_(dock) {
        dock->installEventFilter(this);
        captureWatch_ = new bardrag::BarCaptureWatch(dock, [this] {
            if (mode_ != kIdle) End(false);
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (mode_ != kIdle) {
                if (m->button() == Qt::RightButton) End(false);
                return true;
            }
            if (m->button() != Qt::LeftButton) return false;
            const QPoint pos = m->position().toPoint();
            if (!dock_->isFloating()) {
                if (!OnGripper(pos)) return false;
                Begin(m->globalPosition().toPoint(), pos, m->modifiers());
                return true;
            }
            // Floating: the border sizes the window, the caption moves it, and
            // nothing else of the dock's own handling starts.
            if (const Qt::Edges edges = BorderAt(pos)) {
                BeginResize(m->globalPosition().toPoint(), edges);
                return true;
            }
            if (OnCaption(pos)) Begin(m->globalPosition().toPoint(), pos, m->modifiers());
            return true;
        }
        case QEvent::MouseMove:
            if (mode_ == kIdle) return false;
            Track(static_cast<QMouseEvent*>(e)->globalPosition().toPoint(), static_cast<QMouseEvent*>(e)->modifiers());
            return true;
        case QEvent::MouseButtonRelease: {
            if (mode_ == kIdle) return false;
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) {
                Track(m->globalPosition().toPoint(), m->modifiers());
                End(true);
            }
            return true;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            if (mode_ == kIdle) return false;
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape) {
                if (e->type() == QEvent::KeyPress) End(false);
                return true;
            }
            Qt::KeyboardModifiers mods = k->modifiers();
            const bool down = e->type() == QEvent::KeyPress;
            if (k->key() == Qt::Key_Control) mods.setFlag(Qt::ControlModifier, down);
            if (k->key() == Qt::Key_Shift) mods.setFlag(Qt::ShiftModifier, down);
            Track(last_, mods);
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            // The second press of a double click began a drag: the double click
            // toggles between docked and floating instead.
            if (mode_ != kIdle) End(false);
            auto* m = static_cast<QMouseEvent*>(e);
            const QPoint pos = m->position().toPoint();
            const bool floating = dock_->isFloating();
            if (m->button() != Qt::LeftButton || !(floating ? OnCaption(pos) : OnGripper(pos))) return floating;
            frame_.ToggleDocking(barId_);
            return true;
        }
        case QEvent::UngrabMouse:
            // The capture went elsewhere: the drag ends where it started.
            if (mode_ != kIdle) End(false);
            return false;
        default: return false;
        }
    }

private:
    enum Mode { kIdle, kDrag, kResize };

    // The gripper: the dock's own strip beside the bar's buttons.
    bool OnGripper(QPoint pos) const {
        QWidget* content = dock_->widget();
        return dock_->rect().contains(pos) && (!content || !content->geometry().contains(pos));
    }
    bool OnCaption(QPoint pos) const {
        QWidget* caption = dock_->titleBarWidget();
        return caption && caption->geometry().contains(pos);
    }
    // The edges of a floating bar's border under a point of the dock.
    Qt::Edges BorderAt(QPoint pos) const {
        const int b = bardrag::BarBorderStyle::kBorder;
        Qt::Edges edges;
        if (pos.x() < b) edges |= Qt::LeftEdge;
        if (pos.x() >= dock_->width() - b) edges |= Qt::RightEdge;
        if (pos.y() < b) edges |= Qt::TopEdge;
        if (pos.y() >= dock_->height() - b) edges |= Qt::BottomEdge;
        return edges;
    }
    bardrag::RowToolBar* Rows() const { return dynamic_cast<bardrag::RowToolBar*>(dock_->widget()); }

    bool Horizontal() const {
        if (dock_->isFloating()) {
            auto* bar = Rows();
            return !bar || bar->orientation() == Qt::Horizontal;
        }
        const Qt::DockWidgetArea area = frame_.window_->dockWidgetArea(dock_);
        return area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea;
    }

    void Grab() {
        dock_->grabMouse();
        dock_->grabKeyboard();
        qApp->installEventFilter(captureWatch_);
    }

    void Begin(QPoint global, QPoint local, Qt::KeyboardModifiers mods) {
        mode_ = kDrag;
        moved_ = false;
        start_ = global;
        horizontal_ = Horizontal();
        fromFloating_ = dock_->isFloating();
        // A floating bar docks at the size it has on one line, with the gripper a
        // docked bar has; docked, the bar's own size.
        horzSize_ = horizontal_ ? dock_->size() : dock_->size().transposed();
        if (auto* bar = Rows(); bar && fromFloating_) {
            const QSize line = bar->LineSize(Qt::Horizontal);
            horzSize_ = QSize(line.width() + bardrag::BarCaption::kGrip, line.height());
        }
        if (!fromFloating_) {
            dockedPlace_ = PlaceOf(frame_.window_->dockWidgetArea(dock_));
            dockedRect_ = frame_.DockedRect(*frame_.FindBar(barId_));
        }
        floatSize_ = dock_->size();
        floatSizeUpright_ = floatSize_.transposed();
        floatOffset_ = local;
        // A docked bar floats as the window it becomes: at the size it last had
        // floating, or with its buttons on one line (in one column upright) inside
        // the floating window's border and caption.
        if (auto* bar = Rows(); bar && !fromFloating_) {
            const Bar* state = frame_.FindBar(barId_);
            floatSize_ = state && state->floatRect.isValid()
                             ? state->floatRect.size()
                             : bardrag::FirstFloatingSize(dock_, bar, state ? state->firstFloatWidth : 0);
            floatSizeUpright_ = bardrag::FloatingWindowAround(dock_, bar->OwnLineSize(Qt::Vertical));
            floatOffset_ = QPoint(std::clamp(local.x(), 0, floatSize_.width() - 1),
                                  std::clamp(local.y(), 0, floatSize_.height() - 1));
        }
        // Where the mouse holds the bar, in the horizontal rectangle.
        const QPoint held = horizontal_ ? local : QPoint(local.y(), local.x());
        offset_ =
            QPoint(std::clamp(held.x(), 0, horzSize_.width() - 1), std::clamp(held.y(), 0, horzSize_.height() - 1));
        Grab();
        Track(global, mods);
    }

    void BeginResize(QPoint global, Qt::Edges edges) {
        mode_ = kResize;
        moved_ = false;
        start_ = global;
        edges_ = edges;
        startRect_ = QRect(dock_->mapToGlobal(QPoint(0, 0)), dock_->size());
        Grab();
        Track(global, Qt::NoModifier);
    }

    // The docking area of the frame along one side: the strip a bar of this
    // thickness takes there, and the bars docked there already.
    QRect Zone(Qt::DockWidgetArea area) const {
        QMainWindow* w = frame_.window_;
        QRect site = w->rect();
        // (menuBar() and statusBar() would make the bars they look for.)
        if (QWidget* menu = w->menuWidget(); menu && menu->isVisible()) site.setTop(menu->geometry().bottom() + 1);
        auto* status = w->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
        if (status && status->isVisible()) site.setBottom(status->geometry().top() - 1);
        site.moveTopLeft(w->mapToGlobal(site.topLeft()));
        const int t = horzSize_.height();
        QRect zone;
        switch (area) {
        case Qt::TopDockWidgetArea: zone = QRect(site.left(), site.top(), site.width(), t); break;
        case Qt::BottomDockWidgetArea: zone = QRect(site.left(), site.bottom() - t + 1, site.width(), t); break;
        case Qt::LeftDockWidgetArea: zone = QRect(site.left(), site.top(), t, site.height()); break;
        default: zone = QRect(site.right() - t + 1, site.top(), t, site.height()); break;
        }
        for (QDockWidget* other : w->findChildren<QDockWidget*>()) {
            if (other == dock_ || other->isFloating() || other->isHidden() || w->dockWidgetArea(other) != area)
                continue;
            zone |= QRect(other->mapToGlobal(QPoint(0, 0)), other->size());
        }
        return zone;
    }

    // The side a rectangle docks to, 0 when none.
    int DockPlace(const QRect& r, bool horizontal) const {
        const Qt::DockWidgetArea sides[2] = {horizontal ? Qt::TopDockWidgetArea : Qt::LeftDockWidgetArea,
                                             horizontal ? Qt::BottomDockWidgetArea : Qt::RightDockWidgetArea};
        for (Qt::DockWidgetArea a : sides)
            if (r.intersects(Zone(a))) return PlaceOf(a);
        return 0;
    }

    void Track(QPoint global, Qt::KeyboardModifiers mods) {
        last_ = global;
        if ((global - start_).manhattanLength() >= 3) moved_ = true;
        if (mode_ == kResize) {
            TrackResize(global);
            return;
        }
        const bool forceFloat = mods.testFlag(Qt::ControlModifier);
        flip_ = mods.testFlag(Qt::ShiftModifier);
        const QRect horz(global - offset_, horzSize_);
        const QRect vert(global - QPoint(offset_.y(), offset_.x()), horzSize_.transposed());
        // The bar's own orientation first (the other one with Shift held); without
        // Shift the other orientation may dock too.
        const bool horizontalFirst = horizontal_ != flip_;
        place_ = 0;
        if (!forceFloat) {
            place_ = DockPlace(horizontalFirst ? horz : vert, horizontalFirst);
            if (place_ == 0 && !flip_) place_ = DockPlace(horizontalFirst ? vert : horz, !horizontalFirst);
        }
        const bool placeHorizontal = place_ == 0 ? horizontalFirst : place_ == kTop || place_ == kBottom;
        rect_ = placeHorizontal ? horz : vert;
        // Where it would float, the rectangle is the floating window's.
        if (place_ == 0 && fromFloating_)
            rect_ = QRect(global - floatOffset_, flip_ ? floatSize_.transposed() : floatSize_);
        else if (place_ == 0)
            rect_ = QRect(global - floatOffset_, horizontalFirst ? floatSize_ : floatSizeUpright_);
        floatHorizontal_ = horizontalFirst;
        if (!moved_) return;
        ShowRect(place_ == 0);
    }

    // The border moved by the mouse, the rectangle fitted to the bar's buttons in
    // rows: sized by a side, the rows fill the width; by the top or the bottom, the
    // bar takes as many rows as the height holds.
    void TrackResize(QPoint global) {
        const QPoint d = global - start_;
        QRect r = startRect_;
        if (edges_ & Qt::LeftEdge) r.setLeft(std::min(r.left() + d.x(), r.right()));
        if (edges_ & Qt::RightEdge) r.setRight(std::max(r.right() + d.x(), r.left()));
        if (edges_ & Qt::TopEdge) r.setTop(std::min(r.top() + d.y(), r.bottom()));
        if (edges_ & Qt::BottomEdge) r.setBottom(std::max(r.bottom() + d.y(), r.top()));
        QSize size = r.size();
        if (auto* bar = Rows()) {
            const QSize chrome = startRect_.size() - bar->size();
            QSize rows;
            if (edges_ & (Qt::LeftEdge | Qt::RightEdge)) {
                rows = bar->RowsSize(std::max(1, r.width() - chrome.width()));
            } else {
                const int height = r.height() - chrome.height();
                const int line = bar->RowsSize(0).width();
                rows = bar->RowsSize(0);
                for (int w = 1; w <= line; ++w) {
                    const QSize s = bar->RowsSize(w);
                    if (s.height() <= height) {
                        rows = s;
                        break;
                    }
                }
            }
            size = rows + chrome;
        }
        rect_ = QRect(r.topLeft(), size);
        if (edges_ & Qt::LeftEdge) rect_.moveRight(startRect_.right());
        if (edges_ & Qt::TopEdge) rect_.moveBottom(startRect_.bottom());
        if (!moved_) return;
        ShowRect(true);
    }

    void ShowRect(bool floating) {
        if (!shown_) shown_ = std::make_unique<bardrag::TrackingRectangle>(frame_.openFrozenDesktop_, &frame_);
        shown_->Show(rect_, floating);
    }

    void End(bool drop) {
        const Mode mode = mode_;
        mode_ = kIdle;
        qApp->removeEventFilter(captureWatch_);
        // (A release drops whatever grab there is, another window's too.)
        if (QWidget::mouseGrabber() == dock_) dock_->releaseMouse();
        if (QWidget::keyboardGrabber() == dock_) dock_->releaseKeyboard();
        shown_.reset();
        if (!drop || !moved_) return;
        Bar* bar = frame_.FindBar(barId_);
        if (!bar) return;
        auto* rows = Rows();
        if (mode == kResize) {
            // The window takes the rectangle and the bar wraps to its width as the
            // window is sized. Wrapping first would size the window on its own, to
            // the rows' height at the old width: a request the window system may
            // answer after the new size, the window then keeping the old width.
            if (rows) rows->setOrientation(Qt::Horizontal);
            dock_->setGeometry(rect_);
            bar->floatRect = rect_;
            return;
        }
        frame_.MoveBar(barId_, [&] { Drop(*bar, rows); });
    }

    // Docks the bar where the tracking rectangle shows it, or floats it there.
    void Drop(Bar& bar, bardrag::RowToolBar* rows) {
        if (place_ != 0) {
            frame_.DockBarAt(bar, place_, rect_);
            return;
        }
        // Taken off a side, it docks back there (as a bar floated by its toggle does).
        if (!fromFloating_) {
            bar.mruPlace = dockedPlace_;
            bar.mruRect = dockedRect_;
        }
        frame_.FloatControlBar(barId_, rect_.left(), rect_.top());
        if (auto* tb = qobject_cast<QToolBar*>(dock_->widget()); tb && (!fromFloating_ || flip_)) {
            tb->setOrientation(floatHorizontal_ ? Qt::Horizontal : Qt::Vertical);
            if (rows) rows->SetRowWidth(0);
            // From a side, the window takes the rectangle shown (its rows wrapping
            // to the width it last had floating).
            if (fromFloating_)
                FitFloatingDock(dock_);
            else
                dock_->resize(rect_.size());
        }
        bar.floatRect = dock_->geometry();
    }

    CFrameWnd& frame_;
    int barId_;
    QDockWidget* dock_;
    std::unique_ptr<bardrag::TrackingRectangle> shown_; // from the first move to the end
    QObject* captureWatch_ = nullptr;                   // a child of the dock
    Mode mode_ = kIdle;
    bool moved_ = false, horizontal_ = true, flip_ = false, floatHorizontal_ = true, fromFloating_ = false;
    QPoint start_, last_, offset_, floatOffset_;
    QSize horzSize_, floatSize_, floatSizeUpright_;
    int dockedPlace_ = 0;
    QRect dockedRect_; // where a docked bar was, relative to the frame's window
    QRect rect_, startRect_;
    Qt::Edges edges_;
    int place_ = 0;
};

CFrameWnd::Bar* CFrameWnd::FindBar(int barId) const {
    auto it = bars_.find(barId);
    return it == bars_.end() ? nullptr : const_cast<Bar*>(&it->second);
}

void CFrameWnd::CreateToolBar(int barId, std::u16string_view title, const QImage& strip, int imageSize,
                              const std::vector<ToolButton>& buttons) {
    detail::CheckUiThread("tool bar");
    Bar& bar = bars_[barId];
    auto* barDock = new bardrag::BarDock(ToQ(title), window_);
    bar.dock = barDock;
    bar.dock->setObjectName(QStringLiteral("bar%1").arg(barId));
    bar.dock->setAllowedAreas(Qt::AllDockWidgetAreas);
    bar.dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
                          QDockWidget::DockWidgetClosable);
    auto* rows = new bardrag::RowToolBar(ToQ(title), bar.dock);
    barDock->SetBar(rows);
    bar.toolBar = rows;
    bar.toolBar->setIconSize(QSize(imageSize, imageSize));
    bar.toolBar->setMovable(false);
    bar.dock->setWidget(bar.toolBar);
    auto* caption = new bardrag::BarCaption(bar.dock, [this, barId] { CloseBar(barId); });
    bar.dock->setTitleBarWidget(caption);
    for (int x = 0; imageSize > 0 && x + imageSize <= strip.width(); x += imageSize)
        bar.images.emplace_back(QPixmap::fromImage(strip.copy(x, 0, imageSize, imageSize)));
    // Bars at the sides stand upright, as the system's docked bars do.
    QToolBar* tb = bar.toolBar;
    QDockWidget* dock = bar.dock;
    QObject::connect(bar.dock, &QDockWidget::dockLocationChanged, tb, [tb, dock, caption](Qt::DockWidgetArea area) {
        tb->setOrientation(area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea ? Qt::Vertical
                                                                                             : Qt::Horizontal);
        PlaceGripper(dock, area);
        caption->Restyle();
        FitDockToBar(dock, tb, area);
    });
    QObject::connect(bar.dock, &QDockWidget::topLevelChanged, tb, [this, tb, dock, rows, caption](bool floating) {
        if (floating) tb->setOrientation(Qt::Horizontal);
        if (floating) FitBarLength(dock, tb, false);
        rows->SetRowWidth(0);
        PlaceGripper(dock, window_->dockWidgetArea(dock));
        caption->Restyle();
    });
    PlaceGripper(bar.dock, Qt::TopDockWidgetArea);
    window_->addDockWidget(Qt::TopDockWidgetArea, bar.dock);
    auto* drag = new BarDrag(*this, barId, bar.dock);
    // A floating dock sizes itself by its border through a filter of its own, made
    // when it first floats: the drag's filter goes back in front of it, so that
    // the border and the caption follow the drag's rules only.
    QObject::connect(
        bar.dock, &QDockWidget::topLevelChanged, drag, [dock, drag] { dock->installEventFilter(drag); },
        Qt::QueuedConnection);
    SetToolBarButtons(barId, buttons);
}

void CFrameWnd::SetToolBarButtons(int barId, const std::vector<ToolButton>& buttons) {
    detail::CheckUiThread("frame");
    Bar* bar = FindBar(barId);
    if (!bar || !bar->toolBar) return;
    for (QAction* a : bar->buttons) {
        bar->toolBar->removeAction(a);
        if (a->isSeparator())
            delete a;
        else
            RemoveAction(a);
    }
    bar->buttons.clear();
    for (const ToolButton& b : buttons) {
        if (b.id == 0) {
            bar->buttons.push_back(bar->toolBar->addSeparator());
            continue;
        }
        QAction* a = ActionFor(b.id, b.tip);
        if (b.image >= 0 && size_t(b.image) < bar->images.size()) a->setIcon(bar->images[size_t(b.image)]);
        a->setToolTip(ToQ(b.tip));
        bar->toolBar->addAction(a);
        bar->buttons.push_back(a);
    }
    FitBarToButtons(*bar);
}

void CFrameWnd::FitBarToButtons(Bar& bar) {
    if (bar.dock && bar.toolBar) FitDockToBar(bar.dock, bar.toolBar, window_->dockWidgetArea(bar.dock));
}

void CFrameWnd::SetToolWindowLeast(int barId, int width, int height) {
    detail::CheckUiThread("tool window");
    Bar* bar = FindBar(barId);
    if (!bar || !bar->dock) return;
    delete bar->least.data();
    bar->least = new ToolWindowLeast(bar->dock, QSize(width, height));
}

void CFrameWnd::AddToolWindow(int barId, std::u16string_view title, CWnd* content, int place) {
    detail::CheckUiThread("tool window");
    Bar& bar = bars_[barId];
    bar.dock = NewDock(window_, title, barId);
    bar.content = content->Widget();
    bar.dock->setWidget(content->Widget());
    content->Widget()->show();
    if (place == kView) {
        // Its tool window is only for floating: it never docks in the frame's
        // areas, it goes back into the view. It floats without a caption (an empty
        // title bar makes the tool window frameless): the window in it moves it by
        // a drag anywhere inside and sizes it at its own borders, and docks it back
        // in its own way.
        bar.dock->setAllowedAreas(Qt::NoDockWidgetArea);
        bar.dock->setFeatures(QDockWidget::DockWidgetClosable);
        auto* noCaption = new QWidget(bar.dock);
        auto* nothing = new QHBoxLayout(noCaption); // asks for a size of 0 by 0
        nothing->setContentsMargins(0, 0, 0, 0);
        bar.dock->setTitleBarWidget(noCaption);
        window_->addDockWidget(Qt::RightDockWidgetArea, bar.dock);
        bar.dock->setFloating(true);
        MoveIntoView(bar);
        return;
    }
    window_->addDockWidget(AreaOf(place), bar.dock);
    if (place == kFloating) bar.dock->setFloating(true);
}

void CFrameWnd::SetToolWindowClose(int barId, std::function<void()> onClose) {
    detail::CheckUiThread("tool window");
    Bar* bar = FindBar(barId);
    if (!bar || !bar->dock) return;
    delete bar->closeBox.data();
    bar->closeBox = new CloseBoxFilter(bar->dock, std::move(onClose));
    bar->dock->installEventFilter(bar->closeBox);
}

void CFrameWnd::MoveIntoView(Bar& bar) {
    QWidget* viewWidget = view_ ? view_->Widget() : nullptr;
    if (!viewWidget || bar.inView) return;
    const bool visible = !bar.dock->isHidden();
    bar.dock->hide();
    bar.content->setParent(viewWidget);
    bar.inView = true;
    bar.content->setVisible(visible);
}

void CFrameWnd::MoveOutOfView(Bar& bar) {
    if (!bar.inView) return;
    const bool visible = !bar.content->isHidden();
    bar.inView = false;
    bar.dock->setWidget(bar.content);
    bar.content->show();
    bar.dock->setVisible(visible);
}

void CFrameWnd::DockControlBar(int barId, int place) {
    detail::CheckUiThread("frame");
    Bar* bar = FindBar(barId);
    if (!bar) return;
    bar->restoredPlace = 0;
    if (place == kView) {
        MoveIntoView(*bar);
        return;
    }
    MoveOutOfView(*bar);
    if (bar->dock->isFloating()) bar->floatRect = bar->dock->geometry();
    bar->dock->setFloating(false);
    window_->removeDockWidget(bar->dock);
    window_->addDockWidget(AreaOf(place), bar->dock);
    bar->dock->show();
}

void CFrameWnd::FloatControlBar(int barId, int x, int y) {
    detail::CheckUiThread("frame");
    Bar* bar = FindBar(barId);
    if (!bar) return;
    bar->restoredPlace = 0;
    MoveOutOfView(*bar);
    const bool first = !bar->floatRect.isValid();
    // Making a dock float hides its window and shows it again. A window that
    // already floats is only moved: hidden, it would lose the pointer grab of a
    // drag that moves or sizes it, and the drag would never see its release.
    if (!bar->dock->isFloating()) bar->dock->setFloating(true);
    bar->dock->move(x, y);
    if (auto* rows = dynamic_cast<bardrag::RowToolBar*>(bar->dock->widget()); first && rows) {
        // A tool bar takes the window a drag off its side gives it, in one
        // request: on one line, or at the width it is to float at first.
        rows->setOrientation(Qt::Horizontal);
        rows->SetRowWidth(0);
        bar->dock->resize(bardrag::FirstFloatingSize(bar->dock, rows, bar->firstFloatWidth));
    } else if (first && bar->firstFloatWidth > 0) {
        bar->dock->resize(std::max(bar->firstFloatWidth, bar->dock->minimumSizeHint().width()), bar->dock->height());
    }
    bar->floatRect = QRect(QPoint(x, y), bar->dock->size());
}

void CFrameWnd::SetFirstFloatWidth(int barId, int width) {
    if (Bar* bar = FindBar(barId)) bar->firstFloatWidth = width;
}

int CFrameWnd::LastFloatWidth(int barId) const {
    Bar* bar = FindBar(barId);
    if (!bar) return 0;
    if (!bar->inView && bar->dock->isFloating()) return bar->dock->frameGeometry().width();
    return bar->floatRect.isValid() ? bar->floatRect.width() : bar->firstFloatWidth;
}

QRect CFrameWnd::DockedRect(const Bar& bar) const {
    return QRect(bar.dock->mapTo(window_, QPoint(0, 0)), bar.dock->size());
}

void CFrameWnd::DockBarAt(Bar& bar, int place, const QRect& where) {
    QDockWidget* dock = bar.dock;
    const Qt::DockWidgetArea area = AreaOf(place);
    // Along a row: x at the top and the bottom, y at the sides; rows follow each
    // other across it.
    const bool across = place == kTop || place == kBottom;
    const Qt::Orientation alongRow = across ? Qt::Horizontal : Qt::Vertical;
    const Qt::Orientation acrossRows = across ? Qt::Vertical : Qt::Horizontal;
    auto lo = [across](const QRect& r) { return across ? r.left() : r.top(); };
    auto mid = [across](const QRect& r) { return across ? r.center().x() : r.center().y(); };
    auto rowLo = [across](const QRect& r) { return across ? r.top() : r.left(); };
    auto rowHi = [across](const QRect& r) { return across ? r.bottom() : r.right(); };
    auto rowMid = [across](const QRect& r) { return across ? r.center().y() : r.center().x(); };

    if (dock->isFloating()) bar.floatRect = dock->geometry();
    bar.restoredPlace = 0;
    MoveOutOfView(bar);
    // The bars on that side now, in the order of their rows and along them.
    struct Other {
        QDockWidget* dock;
        QRect rect;
    };
    std::vector<Other> others;
    for (QDockWidget* d : window_->findChildren<QDockWidget*>()) {
        if (d == dock || d->isFloating() || d->isHidden() || window_->dockWidgetArea(d) != area) continue;
        others.push_back({d, QRect(d->mapToGlobal(QPoint(0, 0)), d->size())});
    }
    std::sort(others.begin(), others.end(), [&](const Other& a, const Other& b) {
        return rowLo(a.rect) != rowLo(b.rect) ? rowLo(a.rect) < rowLo(b.rect) : lo(a.rect) < lo(b.rect);
    });
    dock->setFloating(false);
    window_->removeDockWidget(dock);
    // Puts dock just before the bar next (the layout only puts a bar after another).
    auto before = [this, dock](QDockWidget* next, Qt::Orientation o) {
        window_->splitDockWidget(next, dock, o);
        window_->removeDockWidget(next);
        window_->splitDockWidget(dock, next, o);
        next->show();
    };
    const int c = rowMid(where);
    std::vector<Other> row;
    for (const Other& o : others)
        if (rowLo(o.rect) <= c && c <= rowHi(o.rect)) row.push_back(o);
    if (others.empty()) {
        window_->addDockWidget(area, dock);
    } else if (!row.empty()) {
        // Within the row, before the first bar whose middle lies past the
        // rectangle's start.
        auto next = std::find_if(row.begin(), row.end(), [&](const Other& o) { return lo(where) < mid(o.rect); });
        if (next == row.end())
            window_->splitDockWidget(row.back().dock, dock, alongRow);
        else if (next == row.begin())
            before(next->dock, alongRow);
        else
            window_->splitDockWidget(std::prev(next)->dock, dock, alongRow);
    } else if (c < rowLo(others.front().rect)) {
        before(others.front().dock, acrossRows); // a row of its own before the first
    } else {
        window_->splitDockWidget(others.back().dock, dock, acrossRows); // after the last
    }
    dock->show();
    bar.mruPlace = place;
    bar.mruRect = where.translated(-window_->mapToGlobal(QPoint(0, 0)));
}

void CFrameWnd::ToggleDocking(int barId) {
    detail::CheckUiThread("frame");
    Bar* bar = FindBar(barId);
    if (!bar || bar->inView) return;
    MoveBar(barId, [this, barId, bar] {
        if (bar->dock->isFloating()) {
            if (bar->mruPlace == 0) {
                DockControlBar(barId, kTop);
                return;
            }
            DockBarAt(*bar, bar->mruPlace, bar->mruRect.translated(window_->mapToGlobal(QPoint(0, 0))));
            return;
        }
        // Docking back returns it to where it is now.
        bar->mruPlace = PlaceOf(window_->dockWidgetArea(bar->dock));
        bar->mruRect = DockedRect(*bar);
        const QRect last = bar->floatRect;
        const QPoint at = last.isValid() ? last.topLeft() : bar->dock->mapToGlobal(QPoint(0, 0));
        FloatControlBar(barId, at.x(), at.y());
        if (last.isValid()) {
            bar->dock->resize(last.size());
            bar->floatRect = last;
        }
    });
}

void CFrameWnd::CloseBar(int barId) {
    MoveBar(barId, [this, barId] { ShowControlBar(barId, false); });
}

void CFrameWnd::ShowControlBar(int barId, bool show) {
    detail::CheckUiThread("frame");
    Bar* bar = FindBar(barId);
    if (!bar) return;
    if (bar->inView) {
        bar->content->setVisible(show);
        return;
    }
    // A floating bar the window system minimised with the frame and that was
    // hidden meanwhile still carries that state: shown with it, it would be
    // mapped minimised, and the window system minimises its owner, the frame,
    // with it. Shown, it is a normal window again.
    if (show && bar->dock->isFloating() && bar->dock->isMinimized())
        bar->dock->setWindowState(bar->dock->windowState() & ~Qt::WindowMinimized);
    bar->dock->setVisible(show);
    // A dock hidden keeps the length the layout last gave it and takes it back when
    // shown: the row's slack, when it was the row's last. A tool bar takes its
    // buttons' length again, so that the slack goes back after the row's last bar.
    if (show && bar->toolBar && !bar->dock->isFloating()) {
        const Qt::DockWidgetArea area = window_->dockWidgetArea(bar->dock);
        const bool upright = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
        const QSize own = bar->dock->minimumSize();
        window_->resizeDocks({bar->dock}, {upright ? own.height() : own.width()},
                             upright ? Qt::Vertical : Qt::Horizontal);
    }
}

bool CFrameWnd::IsControlBarVisible(int barId) const {
    Bar* bar = FindBar(barId);
    if (!bar) return false;
    return bar->inView ? !bar->content->isHidden() : !bar->dock->isHidden();
}

bool CFrameWnd::IsControlBarFloating(int barId) const {
    Bar* bar = FindBar(barId);
    return bar && !bar->inView && bar->dock->isFloating();
}

CFrameWnd::BarState CFrameWnd::GetBarState(int barId) const {
    BarState state;
    Bar* bar = FindBar(barId);
    if (!bar) return state;
    if (bar->inView) {
        const QRect g = bar->content->geometry();
        state.place = kView;
        state.visible = !bar->content->isHidden();
        state.rect = {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
        return state;
    }
    state.visible = !bar->dock->isHidden();
    const QRect b = bar->dock->frameGeometry();
    if (bar->dock->isFloating()) {
        state.place = kFloating;
        state.rect = {b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
        return state;
    }
    state.place = PlaceOf(window_->dockWidgetArea(bar->dock));
    const QRect f = window_->frameGeometry();
    const QPoint at = bar->dock->mapTo(window_, QPoint(0, 0)) + window_->geometry().topLeft() - f.topLeft();
    state.rect = {at.x(), at.y(), at.x() + b.width() - f.width(), at.y() + b.height() - f.height()};
    return state;
}

void CFrameWnd::SetBarState(int barId, const BarState& state) {
    detail::CheckUiThread("frame");
    Bar* bar = FindBar(barId);
    if (!bar) return;
    if (state.place == kFloating) {
        FloatControlBar(barId, state.rect.left, state.rect.top);
        // The rectangle is the window's frame, as GetBarState gives it: the dock's
        // own size is what lies inside, or the window grows by its frame each time.
        const QSize frame = bar->dock->frameGeometry().size() - bar->dock->geometry().size();
        if (state.rect.Width() > 0 && state.rect.Height() > 0)
            bar->dock->resize(state.rect.Width() - frame.width(), state.rect.Height() - frame.height());
    } else if (state.place == kView) {
        DockControlBar(barId, state.place);
    } else {
        bar->restoredPlace = state.place;
        bar->restoredAt = QPoint(state.rect.left, state.rect.top);
        ArrangeRestoredBars(state.place);
    }
    ShowControlBar(barId, state.visible);
}

void CFrameWnd::ArrangeRestoredBars(int place) {
    // The saved corners are all relative to the same corner of the frame's window,
    // whether or not the window manager has framed it yet: only the corners are
    // compared, never a corner with an edge taken from the frame's size.
    const bool across = place == kTop || place == kBottom;
    const Qt::Orientation alongRow = across ? Qt::Horizontal : Qt::Vertical;
    const Qt::Orientation acrossRows = across ? Qt::Vertical : Qt::Horizontal;
    struct Restored {
        Bar* bar;
        int rowAt;     // where its row begins across the side
        int along;     // where it begins along its row
        int thickness; // across its row
        bool visible;
    };
    std::vector<Restored> restored;
    for (auto& entry : bars_) {
        Bar& b = entry.second;
        if (b.restoredPlace != place || !b.dock) continue;
        const QPoint at = b.restoredAt;
        const QSize hint = b.dock->sizeHint();
        restored.push_back({&b, across ? at.y() : at.x(), across ? at.x() : at.y(),
                            std::max(1, std::min(hint.width(), hint.height())), !b.dock->isHidden()});
    }
    std::sort(restored.begin(), restored.end(), [](const Restored& a, const Restored& b) {
        return a.rowAt != b.rowAt ? a.rowAt < b.rowAt : a.along < b.along;
    });
    // A bar whose corner lies within half a bar of the first of a row is in that
    // row; the rows and the bars along each follow their saved order.
    std::vector<std::vector<Restored>> rows;
    for (const Restored& r : restored) {
        if (!rows.empty()) {
            const Restored& first = rows.back().front();
            if (2 * (r.rowAt - first.rowAt) < std::min(first.thickness, r.thickness)) {
                rows.back().push_back(r);
                continue;
            }
        }
        rows.push_back({r});
    }
    for (std::vector<Restored>& row : rows) {
        std::sort(row.begin(), row.end(), [](const Restored& a, const Restored& b) { return a.along < b.along; });
        for (const Restored& r : row) {
            QDockWidget* dock = r.bar->dock;
            MoveOutOfView(*r.bar);
            if (dock->isFloating()) r.bar->floatRect = dock->geometry();
            dock->setFloating(false);
            window_->removeDockWidget(dock);
        }
    }
    // The first bars of the rows one after the other across the side, then each
    // row's other bars after its first along the row.
    for (size_t i = 0; i < rows.size(); ++i) {
        QDockWidget* first = rows[i].front().bar->dock;
        if (i == 0)
            window_->addDockWidget(AreaOf(place), first);
        else
            window_->splitDockWidget(rows[i - 1].front().bar->dock, first, acrossRows);
    }
    for (const std::vector<Restored>& row : rows)
        for (size_t j = 1; j < row.size(); ++j)
            window_->splitDockWidget(row[j - 1].bar->dock, row[j].bar->dock, alongRow);
    for (const std::vector<Restored>& row : rows)
        for (const Restored& r : row) r.bar->dock->setVisible(r.visible);
}

QToolBar* CFrameWnd::ToolBarOf(int barId) const {
    Bar* bar = FindBar(barId);
    return bar ? bar->toolBar : nullptr;
}

void CFrameWnd::SetFullScreen(bool on, bool maximised) {
    detail::CheckUiThread("frame");
    if (on)
        window_->showFullScreen();
    else if (maximised)
        window_->showMaximized();
    else
        window_->showNormal();
}

bool CFrameWnd::IsFullScreen() const { return window_ && window_->isFullScreen(); }

void CFrameWnd::AddAccelerator(int id, std::u16string_view keys) {
    detail::CheckUiThread("frame");
    QAction* a = ActionFor(id, u"");
    a->setShortcut(QKeySequence(ToQ(keys)));
    a->setShortcutContext(Qt::WindowShortcut);
    window_->addAction(a);
}

bool CFrameWnd::OnCmdMsg(int id, int code) {
    if (view_ && view_->OnCmdMsg(id, code)) return true;
    return CWnd::OnCmdMsg(id, code);
}

bool CFrameWnd::OnUpdateCmdUI(CCmdUI& cmdUI) {
    if (view_ && view_->OnUpdateCmdUI(cmdUI)) return true;
    return CWnd::OnUpdateCmdUI(cmdUI);
}

void CFrameWnd::OnTimer(unsigned id) {
    if (id == kIdleUpdateTimer) UpdateCommandUI();
}

void CFrameWnd::UpdateCommandUI() {
    detail::CheckUiThread("frame");
    for (auto it = actions_.begin(); it != actions_.end(); it = actions_.upper_bound(it->first))
        UpdateCommand(it->first);
}

void CFrameWnd::UpdateCommand(int id, bool marksOnly) {
    CCmdUI ui;
    ui.id = id;
    // A handler that sets no mark leaves the one it set last (a toggle grayed
    // while a long job runs keeps its mark); the toolkit's own turn of a chosen
    // checkable item is not a mark and is put back here.
    auto mark = marks_.find(id);
    ui.checked = mark != marks_.end() ? mark->second : 0;
    const bool handled = OnUpdateCmdUI(ui);
    marks_[id] = ui.checked;
    // Without an update handler an item is enabled exactly when some target on
    // the route handles the command, as the framework does.
    const bool enabled = handled ? ui.enabled : HasCommandHandler(id);
    auto range = actions_.equal_range(id);
    for (auto a = range.first; a != range.second; ++a) {
        QAction* action = a->second;
        if (!marksOnly) action->setEnabled(enabled);
        if (handled && ui.radio && !action->actionGroup()) {
            // A group of its own gives the item the look of a choice.
            auto* group = new QActionGroup(action);
            group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            group->addAction(action);
        }
        action->setCheckable(ui.checked != 0 || action->actionGroup() != nullptr);
        action->setChecked(ui.checked != 0);
    }
}

bool CFrameWnd::IsCommandEnabled(int id) const {
    auto it = actions_.find(id);
    return it != actions_.end() && it->second->isEnabled();
}

bool CFrameWnd::IsCommandRadio(int id) const {
    auto it = actions_.find(id);
    return it != actions_.end() && it->second->actionGroup() != nullptr;
}

bool CFrameWnd::IsCommandChecked(int id) const {
    auto it = actions_.find(id);
    return it != actions_.end() && it->second->isChecked();
}

void CFrameWnd::Trigger(int id) {
    detail::CheckUiThread("frame");
    auto it = actions_.find(id);
    if (it != actions_.end() && it->second->isEnabled()) it->second->trigger();
}

} // namespace ui
