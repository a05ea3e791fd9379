#include "platform/ui/Frame.h"

#include <QAction>
#include <QCloseEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include "platform/ui/DarkMode.h"
#include "platform/ui/QtText.h"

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

protected:
    void closeEvent(QCloseEvent* e) override {
        if (closing_ || !owner_) {
            QMainWindow::closeEvent(e);
            return;
        }
        e->ignore();
        owner_->WindowProc(WM_CLOSE, 0, 0);
    }

private:
    CFrameWnd* owner_;
    bool closing_ = false;
};

} // namespace

bool CView::OnCmdMsg(int id, int code) {
    if (CWnd::OnCmdMsg(id, code))
        return true;
    return document_ && document_->OnCmdMsg(id, code);
}

bool CView::OnUpdateCmdUI(CCmdUI& cmdUI) {
    if (CWnd::OnUpdateCmdUI(cmdUI))
        return true;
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
    if (auto* w = dynamic_cast<FrameWidget*>(window_))
        w->Detach();
}

void CFrameWnd::DestroyWindow() {
    CWnd::DestroyWindow();
    if (auto* w = dynamic_cast<FrameWidget*>(window_))
        w->CloseForReal();
}

void CFrameWnd::Create(std::u16string_view caption) {
    window_ = new FrameWidget(this);
    AttachWidget(window_, true);
    window_->setWindowTitle(ToQ(caption));
    SetDarkTitleBar(this);
    SetTimer(kIdleUpdateTimer, 250);
}

void CFrameWnd::SetActiveView(CView* view) {
    view_ = view;
    if (view && view->Widget() && window_)
        window_->setCentralWidget(view->Widget());
}

QAction* CFrameWnd::ActionFor(int id, std::u16string_view text) {
    auto* a = new QAction(MnemonicText(text), window_);
    a->setData(id);
    QObject::connect(a, &QAction::triggered, [this, id] { SendCommand(this, id); });
    actions_.emplace(id, a);
    return a;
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
    for (const CMenu::Item& i : bar->Items())
        if (i.popup)
            BuildMenu(i.popup, window_->menuBar()->addMenu(MnemonicText(i.text)));
}

void CFrameWnd::AddToolButton(int id, std::u16string_view text) {
    if (!toolBar_)
        toolBar_ = window_->addToolBar(QStringLiteral("main"));
    toolBar_->addAction(ActionFor(id, text));
}

void CFrameWnd::AddAccelerator(int id, std::u16string_view keys) {
    QAction* a = ActionFor(id, u"");
    a->setShortcut(QKeySequence(ToQ(keys)));
    a->setShortcutContext(Qt::WindowShortcut);
    window_->addAction(a);
}

bool CFrameWnd::OnCmdMsg(int id, int code) {
    if (view_ && view_->OnCmdMsg(id, code))
        return true;
    return CWnd::OnCmdMsg(id, code);
}

bool CFrameWnd::OnUpdateCmdUI(CCmdUI& cmdUI) {
    if (view_ && view_->OnUpdateCmdUI(cmdUI))
        return true;
    return CWnd::OnUpdateCmdUI(cmdUI);
}

void CFrameWnd::OnTimer(unsigned id) {
    if (id == kIdleUpdateTimer)
        UpdateCommandUI();
}

void CFrameWnd::UpdateCommandUI() {
    for (auto it = actions_.begin(); it != actions_.end();) {
        const int id = it->first;
        CCmdUI ui;
        ui.id = id;
        const bool handled = OnUpdateCmdUI(ui);
        // Without an update handler an item is enabled exactly when some target on
        // the route handles the command, as the framework does.
        const bool enabled = handled ? ui.enabled : HasCommandHandler(id);
        auto range = actions_.equal_range(id);
        for (auto a = range.first; a != range.second; ++a) {
            a->second->setEnabled(enabled);
            a->second->setCheckable(handled && ui.checked != 0);
            a->second->setChecked(handled && ui.checked != 0);
        }
        it = range.second;
    }
}

bool CFrameWnd::IsCommandEnabled(int id) const {
    auto it = actions_.find(id);
    return it != actions_.end() && it->second->isEnabled();
}

bool CFrameWnd::IsCommandChecked(int id) const {
    auto it = actions_.find(id);
    return it != actions_.end() && it->second->isChecked();
}

void CFrameWnd::Trigger(int id) {
    auto it = actions_.find(id);
    if (it != actions_.end() && it->second->isEnabled())
        it->second->trigger();
}

} // namespace ui
