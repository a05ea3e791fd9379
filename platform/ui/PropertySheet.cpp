#include "platform/ui/PropertySheet.h"

#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMetaObject>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "platform/ui/DarkMode.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ThreadContract.h"
#include "platform/ui/WindowMessages.h"

namespace ui {

namespace {

class SheetWidget final : public QDialog {
public:
    SheetWidget(CPropertySheet* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
    void reject() override { owner_->PressButton(IDCANCEL); }
    void Finish(int r) { QDialog::done(r); }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (!ActivateBareMnemonic(this, e)) QDialog::keyPressEvent(e);
    }

private:
    CPropertySheet* owner_;
};

// Tells a page each new size of the area it is built in.
class PageSizeWatch final : public QObject {
public:
    PageSizeWatch(QObject* parent, std::function<void()> resized) : QObject(parent), resized_(std::move(resized)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) resized_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> resized_;
};

// Shows or hides a tab. Only a change is passed on: the bar takes a call that
// changes nothing as a reason not to lay its tabs out again.
void ShowTab(QTabBar* bar, int index, bool shown) {
    if (bar->isTabVisible(index) != shown) bar->setTabVisible(index, shown);
}

} // namespace

// ---- page

BOOL CPropertyPage::OnSetActive() {
    if (firstSetActive_)
        firstSetActive_ = false;
    else
        UpdateData(false);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() { return UpdateData(true) ? TRUE : FALSE; }

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::SetModified(bool changed) {
    if (sheet_) sheet_->PageChanged(this, changed);
}

void CPropertyPage::Materialize(QWidget* host) {
    AttachWidget(host, false);
    CreateControls(host);
    created_ = true;
    firstSetActive_ = true;
    OnInitDialog();
    // The area may have had its size before the page was made: the page hears of it
    // once now, then of every change.
    SendSize();
    sizeWatch_ = new PageSizeWatch(host, [this] { SendSize(); });
    host->installEventFilter(sizeWatch_);
}

void CPropertyPage::SendSize() {
    if (!created_) return;
    if (QWidget* w = Widget()) WindowProc(WM_SIZE, SIZE_RESTORED, MakeLParam(w->width(), w->height()));
}

void CPropertyPage::Dematerialize() {
    delete sizeWatch_.data();
    CWnd::DestroyWindow(); // timers
    DestroyControls();
    DetachWidget();
    created_ = false;
}

// ---- sheet

CPropertySheet::CPropertySheet(std::u16string caption, CWnd* parent, int startPage)
    : caption_(std::move(caption)), start_(startPage) {
    SetParentWnd(parent);
}

CPropertySheet::~CPropertySheet() {
    for (CPropertyPage* p : pages_)
        if (p->created_) p->Dematerialize();
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    page->sheet_ = this;
    page->SetParentWnd(this);
    pages_.push_back(page);
    changed_.push_back(false);
}

void CPropertySheet::CreatePage(int index) {
    CPropertyPage* page = pages_[size_t(index)];
    if (!page->created_) page->Materialize(tabs_->widget(index));
}

void CPropertySheet::OnTabChanged(int index) {
    if (switching_ || !tabs_) return;
    // The bar goes back to the page in front until that page agrees to be left; the
    // page area has not moved (it follows SetActivePage only), so while the page
    // checks its fields and shows why one is refused, it is the page in sight.
    if (active_ >= 0 && area_) {
        switching_ = true;
        tabs_->setCurrentIndex(active_);
        switching_ = false;
    }
    SwitchTo(index);
}

void CPropertySheet::SwitchTo(int index) {
    if (!SetActivePage(index)) {
        // The page being left refused (a field failed validation): stay on it.
        switching_ = true;
        tabs_->setCurrentIndex(active_);
        switching_ = false;
        ArrangeTabRows();
        // The refusal put the focus on the failing field while its page was hidden;
        // now that the page is back in front, the field gets it.
        // Once more after the key that switched has been handled: the tab widget
        // gives its tab bar the focus when no window is active at that moment.
        CPropertyPage* page = pages_[size_t(active_)];
        if (const int failed = page->FailedControl(); failed != 0) {
            page->GotoDlgCtrl(failed);
            QMetaObject::invokeMethod(
                tabs_,
                [this, page, failed] {
                    if (running_ && GetActivePage() == page) page->GotoDlgCtrl(failed);
                },
                Qt::QueuedConnection);
        }
    }
}

bool CPropertySheet::SetActivePage(int index) {
    detail::CheckUiThread("property sheet");
    if (index < 0 || index >= int(pages_.size())) return false;
    if (index == active_) return true;
    if (active_ >= 0 && !pages_[size_t(active_)]->OnKillActive()) return false;
    active_ = index;
    if (tabs_) {
        // The row of the new page comes next to the page with the tab in front
        // still shown; the other rows then go above it.
        for (const std::vector<int>& row : rows_)
            if (std::find(row.begin(), row.end(), index) != row.end())
                for (int page : row) ShowTab(tabs_->tabBar(), page, true);
        switching_ = true;
        tabs_->setCurrentIndex(index);
        switching_ = false;
        if (area_) area_->setCurrentIndex(index);
        ArrangeTabRows();
        CreatePage(index);
    }
    pages_[size_t(index)]->OnSetActive();
    return true;
}

void CPropertySheet::PageChanged(CPropertyPage* page, bool changed) {
    for (size_t i = 0; i < pages_.size(); ++i)
        if (pages_[i] == page) changed_[i] = changed;
    if (applyButton_) {
        bool any = false;
        for (bool c : changed_) any = any || c;
        applyButton_->setEnabled(any);
    }
}

bool CPropertySheet::IsApplyEnabled() const { return applyButton_ && applyButton_->isEnabled(); }

bool CPropertySheet::Apply() {
    if (active_ >= 0 && !pages_[size_t(active_)]->OnKillActive()) return false;
    for (size_t i = 0; i < pages_.size(); ++i) {
        CPropertyPage* p = pages_[i];
        if (p->created_ && !p->OnApply()) {
            SetActivePage(int(i));
            return false;
        }
    }
    std::fill(changed_.begin(), changed_.end(), false);
    if (applyButton_) applyButton_->setEnabled(false);
    // The page that stays in front is told again, as after the system's apply.
    if (active_ >= 0 && !ended_) pages_[size_t(active_)]->OnSetActive();
    return true;
}

void CPropertySheet::PressButton(int id) {
    detail::CheckUiThread("property sheet");
    switch (id) {
    case IDOK:
        if (Apply()) EndDialog(IDOK);
        break;
    case IDCANCEL:
        for (CPropertyPage* p : pages_)
            if (p->created_) p->OnReset();
        EndDialog(IDCANCEL);
        break;
    case ID_APPLY_NOW:
        if (IsApplyEnabled()) Apply();
        break;
    default: break;
    }
}

void CPropertySheet::EndDialog(intptr_t result) {
    ended_ = true;
    result_ = result;
    if (auto* w = static_cast<SheetWidget*>(Widget()); w && running_) w->Finish(int(result));
}

void CPropertySheet::MakeTabRows(QWidget* sheet, int pageWidth) {
    QTabBar* bar = tabs_->tabBar();
    int total = 0;
    for (int i = 0; i < bar->count(); ++i) total += bar->tabRect(i).width();
    if (total <= pageWidth) return;
    std::vector<int> row;
    int used = 0;
    for (int i = 0; i < bar->count(); ++i) {
        const int w = bar->tabRect(i).width();
        if (!row.empty() && used + w > pageWidth) {
            rows_.push_back(row);
            row.clear();
            used = 0;
        }
        row.push_back(i);
        used += w;
    }
    rows_.push_back(row);
    auto* host = new QWidget(sheet);
    auto* stack = new QVBoxLayout(host);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    for (size_t r = 0; r < rows_.size(); ++r) {
        auto* rowBar = new QTabBar(host);
        rowBar->setDrawBase(false);
        rowBar->setUsesScrollButtons(false);
        rowBar->setElideMode(Qt::ElideNone);
        rowBar->setExpanding(false);
        rowBar->setFocusPolicy(Qt::NoFocus);
        for (int page : rows_[r]) rowBar->addTab(bar->tabText(page));
        // A row away from the page shows no tab selected: its current tab is one
        // more, hidden and disabled.
        const int none = rowBar->addTab(QString());
        rowBar->setTabEnabled(none, false);
        rowBar->setTabVisible(none, false);
        rowBar->setCurrentIndex(none);
        QObject::connect(rowBar, &QTabBar::currentChanged, [this, r](int tab) { OnRowClicked(r, tab); });
        stack->addWidget(rowBar);
        rowBars_.push_back(rowBar);
    }
    static_cast<QVBoxLayout*>(sheet->layout())->insertWidget(0, host);
    ArrangeTabRows();
}

// The tab widget's own bar shows the row of the page in front; the other rows
// stand above it in their order.
void CPropertySheet::ArrangeTabRows() {
    if (rows_.empty() || !tabs_) return;
    const int current = tabs_->currentIndex();
    size_t front = 0;
    for (size_t r = 0; r < rows_.size(); ++r)
        if (std::find(rows_[r].begin(), rows_[r].end(), current) != rows_[r].end()) front = r;
    // The front row is shown first, so the tab in front is never hidden.
    QTabBar* bar = tabs_->tabBar();
    for (int page : rows_[front]) ShowTab(bar, page, true);
    for (size_t r = 0; r < rows_.size(); ++r)
        if (r != front)
            for (int page : rows_[r]) ShowTab(bar, page, false);
    bar->updateGeometry();
    for (size_t r = 0; r < rowBars_.size(); ++r) {
        const QSignalBlocker quiet(rowBars_[r]);
        rowBars_[r]->setCurrentIndex(rowBars_[r]->count() - 1);
        rowBars_[r]->setVisible(r != front);
    }
}

void CPropertySheet::OnRowClicked(size_t row, int tab) {
    if (tab < 0 || size_t(tab) >= rows_[row].size() || !tabs_) return;
    // The row's bar shows no tab chosen again, and the tabs stay as they are while
    // the page in front is asked; the page is switched to as by a click on its tab.
    ArrangeTabRows();
    SwitchTo(rows_[row][size_t(tab)]);
}

intptr_t CPropertySheet::DoModal() {
    detail::CheckUiThread("property sheet");
    CWnd* parent = GetParent() ? GetParent() : GetMainWnd();
    auto* w = new SheetWidget(this, parent && parent->Widget() ? parent->Widget()->window() : nullptr);
    AttachWidget(w, true);
    w->setWindowTitle(ToQ(caption_));
    w->setModal(true);
    auto* layout = new QVBoxLayout(w);
    tabs_ = new QTabWidget(w);
    // Every tab stays in sight and whole: the sheet is as wide as its tabs need.
    tabs_->tabBar()->setUsesScrollButtons(false);
    tabs_->tabBar()->setElideMode(Qt::ElideNone);
    tabs_->tabBar()->setExpanding(false);
    layout->addWidget(tabs_);
    layout->setSizeConstraint(resizable_ ? QLayout::SetMinimumSize : QLayout::SetFixedSize);
    w->setSizeGripEnabled(resizable_);
    int width = 0, height = 0;
    for (CPropertyPage* p : pages_) {
        auto* host = new QWidget;
        tabs_->addTab(host, ToQ(p->Template() ? p->Template()->caption : u""));
    }
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = new QPushButton(QStringLiteral("OK"), w);
    auto* cancel = new QPushButton(QStringLiteral("キャンセル"), w);
    ok->setDefault(true);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    if (applyShown_) {
        applyButton_ = new QPushButton(QStringLiteral("適用(&A)"), w);
        applyButton_->setEnabled(false);
        buttons->addWidget(applyButton_);
        QObject::connect(applyButton_, &QPushButton::clicked, [this] { PressButton(ID_APPLY_NOW); });
    }
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, [this] { PressButton(IDOK); });
    QObject::connect(cancel, &QPushButton::clicked, [this] { PressButton(IDCANCEL); });
    // A tab chosen (click, key, wheel or mnemonic) only asks for the switch: the tab
    // widget's own link from its bar to its page area is cut, and the area shows
    // the new page once the page being left has agreed (SetActivePage).
    area_ = tabs_->findChild<QStackedWidget*>(QString(), Qt::FindDirectChildrenOnly);
    if (area_) QObject::disconnect(tabs_->tabBar(), &QTabBar::currentChanged, tabs_, nullptr);
    QObject::connect(tabs_->tabBar(), &QTabBar::currentChanged, w, [this](int i) { OnTabChanged(i); });

    running_ = true;
    ended_ = false;
    result_ = IDCANCEL;
    active_ = -1;
    std::fill(changed_.begin(), changed_.end(), false);
    if (!pages_.empty()) SetActivePage(start_ >= 0 && start_ < int(pages_.size()) ? start_ : 0);
    // The sheet is as large as its largest page.
    // Pages not made yet are measured with the first page's dialog units.
    if (CPropertyPage* first = GetActivePage()) {
        for (CPropertyPage* p : pages_) {
            if (p->Template()) {
                width = std::max(width, first->DluX(p->Template()->width));
                height = std::max(height, first->DluY(p->Template()->height));
            }
        }
    }
    if (tabRows_ && width > 0) MakeTabRows(w, width);
    if (width > 0) {
        // The page area is the largest page's size exactly (the tab widget's frame
        // around it as its style draws it): a page at that size is laid out as its
        // template has it.
        QStyleOptionTabWidgetFrame frame;
        frame.initFrom(tabs_);
        const QSize chrome = tabs_->style()->sizeFromContents(QStyle::CT_TabWidget, &frame, QSize(0, 0), tabs_);
        tabs_->setMinimumSize(width + chrome.width(), height + tabs_->tabBar()->sizeHint().height() + chrome.height());
    }
    if (resizable_ && width > 0) {
        // The pages grow with the sheet's width: the sheet is kept at least as tall
        // as that makes them, also where the tabs make it wider than the pages.
        const int baseMinimum = tabs_->minimumHeight();
        // Measured once the tabs have laid out their pages at the new size.
        QPointer<QTabWidget> tabs = tabs_;
        const auto keep = [tabs, width, height, baseMinimum] {
            QWidget* area = tabs ? tabs->currentWidget() : nullptr;
            if (!area) return;
            const int chrome = tabs->height() - area->height();
            const int wanted = std::max(baseMinimum, chrome + area->width() * height / width);
            if (tabs->minimumHeight() != wanted) tabs->setMinimumHeight(wanted);
        };
        auto* keepShape =
            new PageSizeWatch(tabs_, [tabs, keep] { QMetaObject::invokeMethod(tabs, keep, Qt::QueuedConnection); });
        tabs_->installEventFilter(keepShape);
    }
    SetDarkTitleBar(this);

    if (!ended_)
        test::RunModalLoop(
            *this, w, ended_, [this] { EndDialog(IDCANCEL); }, [this] { ended_ = true; });
    running_ = false;
    for (CPropertyPage* p : pages_)
        if (p->created_) p->Dematerialize();
    tabs_ = nullptr;
    area_ = nullptr;
    rows_.clear();
    rowBars_.clear();
    applyButton_ = nullptr;
    active_ = -1;
    DetachWidget();
    for (QObject* child : w->findChildren<QObject*>()) child->blockSignals(true);
    w->deleteLater();
    return result_;
}

} // namespace ui
