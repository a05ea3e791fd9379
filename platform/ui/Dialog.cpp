/*
 * Builds dialogs from templates, runs them modally or modeless, and exchanges data between their
 * controls and variables. DoModal and Create both go through Build, which makes the Qt dialog and
 * its controls, and then call OnInitDialog. OK and Cancel arrive through OnCommand or the widget
 * and end in EndDialog. UpdateData runs DoDataExchange, where the DDX functions copy values, the
 * DDV functions check them, and the first failure stops the rest. Values changed during a modal
 * run can be journaled and restored on cancel.
 */
#include "platform/ui/Dialog.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>

#include <cstdio>

#include "platform/ui/CustomWnd.h"
#include "platform/ui/DarkMode.h"
#include "platform/ui/DialogLayout.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/PropertySheet.h"
#include "platform/ui/QtText.h"
#include "platform/ui/UiApplication.h"

namespace ui {

namespace {

// The Qt side of a CDialog: it passes Esc, the close box, Enter and resizing to the owner's
// handlers, which decide what happens.
class DialogWidget final : public QDialog {
public:
    DialogWidget(CDialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
    // Esc cancels through the dialog's own handler.
    void reject() override { owner_->OnCancel(); }
    // Calls QDialog's own done, so closing does not come back through reject and OnCancel.
    void Finish(int result) { QDialog::done(result); }

protected:
    // The close box goes to the dialog's close handler, which cancels as Esc does
    // unless the dialog tells its closing apart (a modeless window that only hides).
    void closeEvent(QCloseEvent* e) override {
        if (!isVisible()) {
            QDialog::closeEvent(e);
            return;
        }
        // Taken as the framework takes a rejected close: accepted once the window is gone.
        const QPointer<QDialog> self(this);
        // The handler may delete this widget, so self is tested before any member is used again.
        owner_->OnClose();
        if (self && isVisible())
            e->ignore();
        else
            e->accept();
    }
    void resizeEvent(QResizeEvent* e) override {
        QDialog::resizeEvent(e);
        owner_->WindowProc(WM_SIZE, SIZE_RESTORED, MakeLParam(width(), height()));
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (ActivateBareMnemonic(this, e)) return;
        // Enter is a dialog's OK. The toolkit gives it only to a default button, so
        // a window with no button at all takes it here (a page leaves it to its sheet).
        const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
        // Enter on the keypad carries KeypadModifier, so that flag is masked out; with Ctrl, Alt
        // or Shift the key is not taken as OK.
        if (enter && (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier && isWindow() &&
            findChildren<QPushButton*>().isEmpty()) {
            owner_->OnOK();
            return;
        }
        QDialog::keyPressEvent(e);
    }

private:
    CDialog* owner_;
};

} // namespace

// Only records the template and the parent; the widget is made by DoModal or Create.
CDialog::CDialog(const DialogTemplate* dialogTemplate, CWnd* parent) : template_(dialogTemplate) {
    SetParentWnd(parent);
}

// Controls are destroyed here, while the dialog's other members still exist.
CDialog::~CDialog() { DestroyControls(); }

QDialog* CDialog::DialogWidget() const { return qobject_cast<QDialog*>(Widget()); }

// A horizontal unit is a quarter of the base width, a vertical one an eighth of the base height;
// the added half rounds to the nearest pixel. With a base width of 6, 8 units are 12 pixels.
// CreateControls sets the bases, so call these after it.
int CDialog::DluX(int x) const { return int(x * baseX_ / 4 + 0.5); }
int CDialog::DluY(int y) const { return int(y * baseY_ / 8 + 0.5); }

// Makes the controls in template order. That order matters: a spin control finds its buddy only if
// the buddy came earlier, and radio groups and label buddies go by neighbours. Without a template
// only the font is set.
void CDialog::CreateControls(QWidget* host) {
    if (!template_) {
        host->setFont(QFont(DialogFontFamily(), 9));
        return;
    }
    host->setFont(DialogFont(*template_));
    const DialogUnits units = UnitsOf(*template_);
    baseX_ = units.baseX;
    baseY_ = units.baseY;
    QButtonGroup* radioGroup = nullptr;
    std::vector<QWidget*> ordered;
    for (const ControlDef& def : template_->controls) {
        CWnd* buddy = def.kind == Ctl::Spin ? GetDlgItem(def.buddy) : nullptr;
        std::unique_ptr<CControl> ctl = CreateControl(def, host, this, buddy);
        QWidget* w = ctl->Widget();
        ordered.push_back(w);
        w->setGeometry(ControlRect(def, units, host->font()));
        if (def.kind == Ctl::Radio) {
            // Radio buttons are exclusive within their group, as the dialog's group
            // marks divide them, not across the whole dialog.
            if (!radioGroup || (def.style & kGroupStart)) {
                // The group belongs to the buttons' parent and is freed with it.
                radioGroup = new QButtonGroup(w->parent());
                radioGroup->setExclusive(true);
            }
            radioGroup->addButton(qobject_cast<QAbstractButton*>(w));
        } else if (def.kind != Ctl::Static && def.kind != Ctl::Group) {
            // Any control other than a label or frame ends the run, so in radio, radio, edit,
            // radio the last button starts a new group.
            radioGroup = nullptr;
        }
        // Controls without a number share id -1, so each gets a key of its own from the count so
        // far: -1003 when three are stored. GetDlgItem(-1) therefore finds none of them.
        if (def.id != -1)
            controls_[def.id] = std::move(ctl);
        else
            controls_[-1000 - int(controls_.size())] = std::move(ctl);
    }
    // Group frames go to the bottom of the stacking order, so they do not cover the controls
    // inside them.
    for (auto& [id, c] : controls_)
        if (c->Kind() == Ctl::Group) c->Widget()->lower();
    // A label's mnemonic moves the focus to the control that follows it, as in the
    // system's dialogs; Qt shows the mnemonic (even of plain text) only on a label
    // with a buddy. Every label gets its buddy, as its text may be set later.
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
        if (auto* label = qobject_cast<QLabel*>(ordered[i])) label->setBuddy(ordered[i + 1]);
}

void CDialog::DestroyControls() { controls_.clear(); }

void CDialog::Build(QWidget* parentWidget) {
    // The word class is needed because the member function DialogWidget hides the type of that
    // name.
    auto* w = new class DialogWidget(this, parentWidget);
    AttachWidget(w, true);
    // Must precede the sizing below, as it sets the bases that DluX and DluY use.
    CreateControls(w);
    if (template_) {
        w->setWindowTitle(ToQ(template_->caption));
        // For a resizable dialog the template's size is the starting size and the minimum;
        // otherwise it is fixed.
        if (resizable_) {
            w->setMinimumSize(DluX(template_->width), DluY(template_->height));
            w->resize(DluX(template_->width), DluY(template_->height));
            w->setSizeGripEnabled(true);
        } else {
            w->setFixedSize(DluX(template_->width), DluY(template_->height));
        }
    }
    SetDarkTitleBar(this);
}

// Builds a fresh window, runs it until EndDialog and takes it down again, so the same object can
// be run more than once. Without a parent of its own it uses the main window.
intptr_t CDialog::DoModal() {
    CWnd* parent = GetParent() ? GetParent() : GetMainWnd();
    Build(parent && parent->Widget() ? parent->Widget()->window() : nullptr);
    QDialog* w = DialogWidget();
    w->setModal(true);
    // Set before OnInitDialog, since EndDialog and UpdateData behave differently in a modal run.
    // The result starts as IDCANCEL, which stands unless EndDialog gives another.
    running_ = true;
    ended_ = false;
    result_ = IDCANCEL;
    cancelJournal_.clear();
    // A false return means the handler placed the focus itself. If it already ended the dialog,
    // the loop below is skipped too.
    if (OnInitDialog() && !ended_) {
        // Focus on the first control that takes it, as the dialog manager does.
        for (QWidget* c = w->nextInFocusChain(); c && c != w; c = c->nextInFocusChain()) {
            if (c->isEnabled() && c->focusPolicy() & Qt::TabFocus) {
                c->setFocus(Qt::TabFocusReason);
                break;
            }
        }
    }
    if (!ended_) {
        const auto cancel = [this] { EndDialog(IDCANCEL); };
        test::RunModalLoop(*this, w, ended_, cancel, cancel);
    }
    running_ = false;
    intptr_t result = result_;
    // Undo steps run newest first, so a variable changed from 5 to 7 to 9 goes back to 7 and then
    // to 5.
    if (restoreOnCancel_ && result == IDCANCEL)
        for (auto undo = cancelJournal_.rbegin(); undo != cancelJournal_.rend(); ++undo) (*undo)();
    cancelJournal_.clear();
    DestroyControls();
    CWnd::DestroyWindow();
    // The window goes with the modal loop; the object and its members stay.
    QDialog* old = DialogWidget();
    DetachWidget();
    if (old) {
        // The controls' objects are gone by now, so signals sent while the widgets are torn down
        // must reach nobody. deleteLater waits for the event loop, in case one of the widget's own
        // events is still being handled.
        for (QObject* child : old->findChildren<QObject*>()) child->blockSignals(true);
        old->deleteLater();
    }
    return result;
}

// The modeless form: running_ stays false, so EndDialog merely hides the window and nothing is
// journaled. The return value of OnInitDialog is ignored, and a dialog ended there is not shown.
bool CDialog::Create(CWnd* parent, bool show) {
    if (parent) SetParentWnd(parent);
    CWnd* p = GetParent();
    Build(p && p->Widget() ? p->Widget()->window() : nullptr);
    ended_ = false;
    OnInitDialog();
    if (show && !ended_) Widget()->show();
    return true;
}

void CDialog::DestroyWindow() {
    CWnd::DestroyWindow();
    DestroyControls();
    if (QWidget* w = Widget()) {
        DetachWidget();
        for (QObject* child : w->findChildren<QObject*>()) child->blockSignals(true);
        w->deleteLater();
    }
}

// Fills the controls from the variables, so an override has to call it or do that itself. TRUE
// lets DoModal choose the first focus.
BOOL CDialog::OnInitDialog() {
    UpdateData(false);
    return TRUE;
}

// If a check fails the dialog stays open; Fail has already shown the message and moved the focus.
void CDialog::OnOK() {
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// The base class looks first, so a handler found there for IDOK or IDCANCEL takes the place of
// OnOK or OnCancel.
bool CDialog::OnCommand(int id, int code) {
    if (CWnd::OnCommand(id, code)) return true;
    if (code == BN_CLICKED && id == IDOK) {
        OnOK();
        return true;
    }
    if (code == BN_CLICKED && id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

// True copies controls to variables, false the other way. The journal is attached only in a modal
// run with restoring switched on.
bool CDialog::UpdateData(bool save) {
    CDataExchange dx(this, save);
    if (restoreOnCancel_ && running_) dx.journal_ = &cancelJournal_;
    failedControl_ = 0;
    DoDataExchange(&dx);
    return !dx.m_bFailed;
}

// The full result is kept in result_, which DoModal returns; Qt gets it cut to an int. A modeless
// dialog keeps its widget until DestroyWindow.
void CDialog::EndDialog(intptr_t result) {
    ended_ = true;
    result_ = result;
    if (QDialog* w = DialogWidget()) {
        if (running_)
            static_cast<class DialogWidget*>(w)->Finish(int(result));
        else
            w->hide();
    }
}

// Null for an unknown id. The item functions below test for that, so a missing control is ignored
// on writing and reads as empty, 0 or unchecked.
CWnd* CDialog::GetDlgItem(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : it->second.get();
}

void CDialog::SetDlgItemText(int id, std::u16string_view text) {
    if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

std::u16string CDialog::GetDlgItemText(int id) const {
    CWnd* c = GetDlgItem(id);
    return c ? c->GetWindowText() : std::u16string();
}

void CDialog::SetDlgItemInt(int id, int value) { SetDlgItemText(id, FromQ(QString::number(value))); }

// Text that is not an integer gives 0, so pass ok to tell it from a typed 0: " 12 " reads as 12,
// "12a" as 0 with ok false.
int CDialog::GetDlgItemInt(int id, bool* ok) const {
    bool good = false;
    int v = ToQ(GetDlgItemText(id)).trimmed().toInt(&good);
    if (ok) *ok = good;
    return good ? v : 0;
}

void CDialog::CheckDlgButton(int id, int state) {
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->SetCheck(state);
}

int CDialog::IsDlgButtonChecked(int id) const {
    auto* b = dynamic_cast<CButton*>(GetDlgItem(id));
    return b ? b->GetCheck() : 0;
}

// Treats the ids as a run of consecutive numbers, unlike DDX_Radio, which follows the template's
// order.
void CDialog::CheckRadioButton(int firstId, int lastId, int checkId) {
    for (int id = firstId; id <= lastId; ++id) CheckDlgButton(id, id == checkId ? 1 : 0);
}

int CDialog::GetCheckedRadioButton(int firstId, int lastId) const {
    for (int id = firstId; id <= lastId; ++id)
        if (IsDlgButtonChecked(id)) return id;
    return 0;
}

void CDialog::EnableItem(int id, bool enable) {
    if (CWnd* c = GetDlgItem(id)) c->EnableWindow(enable);
}

void CDialog::ClickButton(int id) {
    if (auto* b = dynamic_cast<CButton*>(GetDlgItem(id))) b->Click();
}

void CDialog::GotoDlgCtrl(int id) {
    if (CWnd* c = GetDlgItem(id)) {
        c->SetFocus();
        // Selects the whole text, so typing replaces it.
        if (auto* e = dynamic_cast<CEdit*>(c)) e->SetSel(0, -1);
    }
}

bool CDialog::AttachCustom(int id, CCustomWnd& wnd) { return AttachCustomWindow(id, wnd, WS_TABSTOP); }

bool CDialog::AttachPicture(int id, CCustomWnd& wnd) { return AttachCustomWindow(id, wnd, WS_NOFOCUS); }

// Puts wnd in the place of a template control, which is hidden but stays in controls_:
// GetDlgItem(id) still returns the placeholder. The caller keeps ownership of wnd.
bool CDialog::AttachCustomWindow(int id, CCustomWnd& wnd, unsigned focusStyle) {
    CWnd* place = GetDlgItem(id);
    if (!place || !place->Widget()) return false;
    QWidget* holder = place->Widget();
    const QRect g = holder->geometry();
    if (!wnd.Create(this, {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}, WS_CHILD | focusStyle))
        return false;
    QWidget* w = wnd.Widget();
    // The placeholder may sit inside another widget. Its geometry is relative to that parent, so
    // it is applied again after the move.
    if (w->parentWidget() != holder->parentWidget()) w->setParent(holder->parentWidget());
    w->setGeometry(g);
    // Lines wnd up right after the placeholder, whose turn in the Tab order it takes once that is
    // hidden.
    if (focusStyle & WS_TABSTOP) QWidget::setTabOrder(holder, w);
    // isHidden tells the placeholder's own state; isVisible would be false for everything until
    // the dialog is shown.
    w->setVisible(!holder->isHidden());
    holder->hide();
    return true;
}

// ---- data exchange

std::u16string RangeMessage(int minValue, int maxValue) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%d", minValue);
    std::u16string a = FromQ(QString::fromLatin1(buf));
    std::snprintf(buf, sizeof buf, "%d", maxValue);
    std::u16string b = FromQ(QString::fromLatin1(buf));
    return a + u" から " + b + u" までの整数を入力してください。";
}

// A separate overload because limits above 2147483647 do not fit the int version.
std::u16string RangeMessage(unsigned minValue, unsigned maxValue) {
    return FromQ(QString::number(minValue)) + u" から " + FromQ(QString::number(maxValue)) +
           u" までの整数を入力してください。";
}

// Reports just the first failure. The flag is set before the box opens, and the focus moves to the
// control once the box has closed.
void CDataExchange::Fail(std::u16string_view text) {
    if (m_bFailed) return;
    m_bFailed = true;
    m_pDlgWnd->SetFailedControl(m_idLastControl);
    CMyMessageBox box;
    box.Show(u"", m_pDlgWnd, MsgIcon::Warning, text, MB_OK);
    m_pDlgWnd->GotoDlgCtrl(m_idLastControl);
}

// Shared start of the DDX functions. After a failure it leaves m_idLastControl alone, so that
// still names the control at fault.
static bool Skip(CDataExchange* pDX, int id) {
    if (pDX->m_bFailed) return true;
    pDX->m_idLastControl = id;
    return false;
}

void DDX_Text(CDataExchange* pDX, int id, int& value) {
    if (Skip(pDX, id)) return;
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemInt(id, value);
        return;
    }
    bool ok = false;
    int v = ToQ(pDX->m_pDlgWnd->GetDlgItemText(id)).trimmed().toInt(&ok);
    if (!ok) {
        pDX->Fail(u"整数を入力してください。");
        return;
    }
    // Reached only with a valid number, so bad input leaves both the variable and the journal
    // alone.
    pDX->Remember(value);
    value = v;
}

void DDX_Text(CDataExchange* pDX, int id, unsigned& value) {
    if (Skip(pDX, id)) return;
    if (!pDX->m_bSaveAndValidate) {
        pDX->m_pDlgWnd->SetDlgItemText(id, FromQ(QString::number(value)));
        return;
    }
    bool ok = false;
    // toUInt refuses a minus sign, so "-1" fails here instead of wrapping to a large number.
    unsigned v = ToQ(pDX->m_pDlgWnd->GetDlgItemText(id)).trimmed().toUInt(&ok);
    if (!ok) {
        pDX->Fail(u"正の整数を入力してください。");
        return;
    }
    pDX->Remember(value);
    value = v;
}

// Any text is accepted; a length limit comes from DDV_MaxChars called right after.
void DDX_Text(CDataExchange* pDX, int id, std::u16string& value) {
    if (Skip(pDX, id)) return;
    pDX->Remember(value);
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->GetDlgItemText(id);
    else
        pDX->m_pDlgWnd->SetDlgItemText(id, value);
}

void DDX_Check(CDataExchange* pDX, int id, int& value) {
    if (Skip(pDX, id)) return;
    pDX->Remember(value);
    if (pDX->m_bSaveAndValidate)
        value = pDX->m_pDlgWnd->IsDlgButtonChecked(id);
    else
        pDX->m_pDlgWnd->CheckDlgButton(id, value);
}

// value is the position in the group, not an id: with buttons 101, 102 and 103 and the second
// checked it becomes 1, and with none checked -1. The dialog must have a template, as the group is
// read from it.
void DDX_Radio(CDataExchange* pDX, int id, int& value) {
    if (Skip(pDX, id)) return;
    // The group runs from id through the following radio buttons of the template.
    const DialogTemplate* t = pDX->m_pDlgWnd->Template();
    std::vector<int> ids;
    bool in = false;
    for (const ControlDef& d : t->controls) {
        // Collecting starts at the button called id and stops at the next group mark or the first
        // control that is not a radio button.
        if (d.id == id && d.kind == Ctl::Radio) {
            in = true;
        } else if (in && (d.kind != Ctl::Radio || (d.style & kGroupStart))) {
            break;
        }
        if (in) ids.push_back(d.id);
    }
    if (pDX->m_bSaveAndValidate) {
        pDX->Remember(value);
        value = -1;
        for (size_t i = 0; i < ids.size(); ++i)
            if (pDX->m_pDlgWnd->IsDlgButtonChecked(ids[i])) value = int(i);
    } else {
        for (size_t i = 0; i < ids.size(); ++i) pDX->m_pDlgWnd->CheckDlgButton(ids[i], int(i) == value ? 1 : 0);
    }
}

void DDX_CBIndex(CDataExchange* pDX, int id, int& value) {
    if (Skip(pDX, id)) return;
    auto* c = dynamic_cast<CComboBox*>(pDX->m_pDlgWnd->GetDlgItem(id));
    // If id is not a combo box, value stays as it was.
    if (!c) return;
    pDX->Remember(value);
    if (pDX->m_bSaveAndValidate)
        value = c->GetCurSel();
    else
        c->SetCurSel(value);
}

// Both limits are allowed: with 0 to 64, 64 passes and 65 fails. Call it right after the DDX call,
// whose control gets the focus on failure.
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue) {
    if (pDX->m_bFailed || !pDX->m_bSaveAndValidate) return;
    if (value < minValue || value > maxValue) pDX->Fail(RangeMessage(minValue, maxValue));
}

void DDV_MinMaxUInt(CDataExchange* pDX, unsigned value, unsigned minValue, unsigned maxValue) {
    if (pDX->m_bFailed || !pDX->m_bSaveAndValidate) return;
    if (value < minValue || value > maxValue) pDX->Fail(RangeMessage(minValue, maxValue));
}

// Works in both directions: on loading it limits what can be typed, on saving it checks the
// length. Length counts UTF-16 units, so a character outside the basic plane counts as two.
void DDV_MaxChars(CDataExchange* pDX, const std::u16string& value, int maxChars) {
    if (pDX->m_bFailed) return;
    if (!pDX->m_bSaveAndValidate) {
        if (auto* e = dynamic_cast<CEdit*>(pDX->m_pDlgWnd->GetDlgItem(pDX->m_idLastControl))) e->SetLimitText(maxChars);
        return;
    }
    if (int(value.size()) > maxChars) pDX->Fail(FromQ(QString::number(maxChars)) + u" 文字以内で入力してください。");
}

namespace test {
void PushModalResult(int result) {
    // The result is captured by value, as the function runs after this call has returned. It ends
    // a dialog or a property sheet and leaves other windows alone.
    PushModal([result](CWnd& w) {
        if (auto* d = dynamic_cast<CDialog*>(&w))
            d->EndDialog(result);
        else if (auto* s = dynamic_cast<CPropertySheet*>(&w))
            s->EndDialog(result);
    });
}
} // namespace test

} // namespace ui
