/*
 * Builds Qt widgets from control definitions and makes them report like the system's dialog
 * controls. CreateControl picks a widget and a control object by kind, attaches one to the other
 * and connects the signals; from then on a user's action runs from the Qt signal or event through
 * Command, Notify or Scroll to the owner window. The program's own changes go the other way,
 * through the control's methods, and several of these block signals so that the owner is not told
 * of what it did itself. Widget classes that keep a bare pointer to their control are detached in
 * the control's destructor, because the widget may live longer.
 */
#include "platform/ui/Controls.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPointingDevice>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSlider>
#include <QStyleHints>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/ui/ListCtrl.h"
#include "platform/ui/QtText.h"
#include "platform/ui/ReportList.h"

namespace ui {

namespace {

// Group titles: the widget style sizes the title with its own idea of the title
// font, which makes CJK brackets narrower than they are drawn, so "「あなた」" lost
// its closing bracket. The title's place is at least as wide as the text drawn.
class GroupTitleStyle final : public QProxyStyle {
public:
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget) const override {
        QRect r = QProxyStyle::subControlRect(cc, opt, sc, widget);
        // Other parts of the box, and calls without a widget to take the font from, keep the base
        // style's rectangle.
        if (cc != CC_GroupBox || sc != SC_GroupBoxLabel || !widget) return r;
        const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(opt);
        if (!box || box->text.isEmpty()) return r;
        QString shown = box->text;
        // The ampersand marks the mnemonic and takes no room on screen: "&Size" is measured as
        // "Size" and one blank.
        shown.remove(QLatin1Char('&'));
        const QFontMetrics fm(widget->font());
        const int wanted = fm.horizontalAdvance(shown + QLatin1Char(' '));
        // Widens but does not narrow; setWidth keeps the left edge, so the title grows to the
        // right.
        if (r.width() < wanted) r.setWidth(wanted);
        return r;
    }
};

// QWidget::setStyle does not take ownership, so the shared style needs an owner of its own, the
// application object. The QPointer turns null when that object deletes it, and a later call then
// makes a new one instead of returning a dead pointer.
QStyle* GroupStyle() {
    // One for the program, deleted with the application object.
    static QPointer<QStyle> style;
    if (!style) {
        style = new GroupTitleStyle;
        style->setParent(qApp);
    }
    return style;
}

// The up-down arrows beside an edit.
class SpinWidget final : public QWidget {
public:
    SpinWidget(QWidget* parent, CSpinButtonCtrl* ctl) : QWidget(parent), ctl_(ctl) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        auto* up = new QToolButton(this);
        auto* down = new QToolButton(this);
        up->setArrowType(Qt::UpArrow);
        down->setArrowType(Qt::DownArrow);
        // A button held down raises clicked again and again, and each one is a further Step.
        up->setAutoRepeat(true);
        down->setAutoRepeat(true);
        for (QToolButton* b : {up, down}) {
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
            // Clicking an arrow must not take the focus: the edit beside it would report
            // EN_KILLFOCUS in the middle of stepping.
            b->setFocusPolicy(Qt::NoFocus);
            layout->addWidget(b);
        }
        // The buttons are children of this widget and go with it, so the captured this stays valid
        // for as long as they can be clicked.
        QObject::connect(up, &QToolButton::clicked, [this] { Step(1); });
        QObject::connect(down, &QToolButton::clicked, [this] { Step(-1); });
    }
    void Step(int delta) {
        if (ctl_) ctl_->Step(delta);
    }
    void Detach() { ctl_ = nullptr; }

private:
    CSpinButtonCtrl* ctl_;
};

// Edits report focus loss as EN_KILLFOCUS and focus gain as EN_SETFOCUS; the
// arrow keys in an edit with up-down arrows step them. An edit that loses the
// focus keeps its selection out of sight, as the system's edits do: text put in
// over the selection while another control has the focus (a button that inserts
// into the edit) replaces what was selected.
class EditWidget final : public QLineEdit {
public:
    EditWidget(QWidget* parent, CControl* ctl) : QLineEdit(parent), ctl_(ctl) {
        // Any other change of the text, the caret or the selection while the edit
        // is without the focus ends the kept selection.
        const auto drop = [this] {
            // While the edit has the focus its own selection counts, and there is nothing kept to
            // drop.
            if (!hasFocus()) kept_ = {};
        };
        connect(this, &QLineEdit::textChanged, this, drop);
        connect(this, &QLineEdit::cursorPositionChanged, this, drop);
        connect(this, &QLineEdit::selectionChanged, this, drop);
    }
    // The control object goes before its widget (which may still see focus events
    // while a closed dialog waits for deletion).
    void Detach() { ctl_ = nullptr; }
    void SetSpin(SpinWidget* spin) { spin_ = spin; }
    // Selects again what was selected when the edit lost the focus.
    void RestoreKeptSelection() {
        // Copied and cleared first, because setSelection raises the signals connected to drop,
        // which would wipe kept_ while it is still being read.
        const Kept k = kept_;
        kept_ = {};
        // The offsets fit just the text they were taken from, so a different text, or a selection
        // made since, ends the restore.
        if (k.length <= 0 || hasSelectedText() || text() != k.text) return;
        // A negative length puts the caret at the left end. With start 2, length 3 and the caret
        // at the start, setSelection(5, -3) selects characters 2 to 4 and leaves the caret at 2.
        if (k.caretAtStart)
            setSelection(k.start + k.length, -k.length);
        else
            setSelection(k.start, k.length);
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        // With Ctrl or Alt, in a read-only edit, or once the arrows are gone (spin_ is then null),
        // the key goes on to QLineEdit. Shift does not prevent a step.
        if (spin_ && !isReadOnly() && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) &&
            !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            spin_->Step(e->key() == Qt::Key_Up ? 1 : -1);
            return;
        }
        QLineEdit::keyPressEvent(e);
    }
    void focusInEvent(QFocusEvent* e) override {
        // Back by Tab, mnemonic or click the edit selects as it always does; back
        // from the program (or from another window) it shows its selection again.
        if (e->reason() == Qt::OtherFocusReason) RestoreKeptSelection();
        // Cleared whatever the reason for the focus, since from here on the edit's visible
        // selection is the one that counts.
        kept_ = {};
        QLineEdit::focusInEvent(e);
        if (ctl_) ctl_->Command(EN_SETFOCUS);
    }
    void focusOutEvent(QFocusEvent* e) override {
        Kept k;
        if (hasSelectedText()) {
            k.start = selectionStart();
            k.length = int(selectedText().size());
            k.caretAtStart = cursorPosition() == k.start;
            k.text = text();
        }
        // The base drops the selection when another control takes the focus.
        QLineEdit::focusOutEvent(e);
        // Stored after the base class has run, because its deselecting raises the signals that
        // clear kept_. If the base class left the selection in place, as it may when the whole
        // window loses the focus, there is nothing to bring back.
        kept_ = hasSelectedText() ? Kept{} : k;
        if (ctl_) ctl_->Command(EN_KILLFOCUS);
    }

private:
    struct Kept {
        int start = 0;
        int length = 0; // 0: nothing kept
        bool caretAtStart = false;
        QString text; // the text the selection belongs to
    };
    CControl* ctl_;
    QPointer<SpinWidget> spin_;
    Kept kept_;
};

// A trackbar moves by the system's keys: right and down, page down and end go
// towards the maximum; each key reports its scroll code, its release TB_ENDTRACK.
class TrackbarWidget final : public QSlider {
public:
    TrackbarWidget(Qt::Orientation o, QWidget* parent, CSliderCtrl* ctl) : QSlider(o, parent), ctl_(ctl) {
        if (o == Qt::Vertical) setInvertedAppearance(true); // the minimum at the top
    }
    void Detach() { ctl_ = nullptr; }

protected:
    // The new position is worked out here and QSlider does not see these keys. That gives the same
    // direction in both orientations and keeps actionTriggered from reporting the key a second
    // time.
    void keyPressEvent(QKeyEvent* e) override {
        int code = -1, to = value();
        switch (e->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            code = TB_LINEUP;
            to -= singleStep();
            break;
        case Qt::Key_Right:
        case Qt::Key_Down:
            code = TB_LINEDOWN;
            to += singleStep();
            break;
        case Qt::Key_PageUp:
            code = TB_PAGEUP;
            to -= pageStep();
            break;
        case Qt::Key_PageDown:
            code = TB_PAGEDOWN;
            to += pageStep();
            break;
        case Qt::Key_Home:
            code = TB_TOP;
            to = minimum();
            break;
        case Qt::Key_End:
            code = TB_BOTTOM;
            to = maximum();
            break;
        default: QSlider::keyPressEvent(e); return;
        }
        // A step past an end stops there: at 90 in a range of 0 to 100, a page of 20 leads to 110,
        // which becomes 100. The value is set before Scroll, so an owner that asks for the
        // position during the message gets the new one.
        setValue(std::clamp(to, minimum(), maximum()));
        if (ctl_) ctl_->Scroll(code);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        // A key held down can produce release events marked as auto-repeat; skipping them leaves
        // one TB_ENDTRACK for the real release.
        if (ctl_ && !e->isAutoRepeat() &&
            (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Up ||
             e->key() == Qt::Key_Down || e->key() == Qt::Key_PageUp || e->key() == Qt::Key_PageDown ||
             e->key() == Qt::Key_Home || e->key() == Qt::Key_End))
            ctl_->Scroll(TB_ENDTRACK);
        QSlider::keyReleaseEvent(e);
    }

private:
    CSliderCtrl* ctl_;
};

// Single-line and multi-line edits are unrelated Qt classes, so both are tried; a null pointer or
// another widget gives an empty text.
QString EditText(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* p = qobject_cast<QPlainTextEdit*>(w)) return p->toPlainText();
    return {};
}

// A slot that passes a Qt signal on to the control as the notification code.
auto NotifySlot(CControl* ctl, int code) {
    // The slot takes no arguments, so it fits signals that carry some, as Qt drops the surplus. It
    // holds ctl as a bare pointer, so the control must exist whenever the signal is raised. The
    // owner's answer in nm.result is not looked at.
    return [ctl, code] {
        NmHdr nm;
        nm.code = code;
        ctl->Notify(nm);
    };
}

// Keeps, for a combo box, the window that holds the keyboard focus once the box
// has received it.
class ComboFocusMemory final : public QObject {
public:
    ComboFocusMemory(CComboBox* box, QObject* parent) : QObject(parent), box_(box) {}
    // Watches without taking part: false lets the box handle the event as usual. The focus window
    // is noted at the moment of arrival, before later focus changes can hide it.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::FocusIn) box_->NoteFocus(QApplication::focusWidget());
        return false;
    }

private:
    CComboBox* box_;
};

} // namespace

// The widget classes here declare no Q_OBJECT, so qobject_cast cannot tell them from their Qt
// bases and dynamic_cast is needed. A control without a widget gives null in all three casts and
// nothing is done.
CControl::~CControl() {
    if (auto* e = dynamic_cast<EditWidget*>(Widget()))
        e->Detach();
    else if (auto* s = dynamic_cast<SpinWidget*>(Widget()))
        s->Detach();
    else if (auto* t = dynamic_cast<TrackbarWidget*>(Widget()))
        t->Detach();
}

// The widget's class decides what its text is; a class not listed gets a window title. A drop list
// that cannot be edited also ends up there, so setting its text does not select an item, while
// GetWindowText returns its current item.
void CControl::SetWindowText(std::u16string_view text) {
    QWidget* w = Widget();
    if (!w) return;
    QString q = ToQ(text);
    if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(q);
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(q);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(q);
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(q);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
        p->setPlainText(q);
    else if (auto* c = qobject_cast<QComboBox*>(w); c && c->isEditable())
        c->setEditText(q);
    else
        w->setWindowTitle(q);
}

std::u16string CControl::GetWindowText() const {
    QWidget* w = Widget();
    if (!w) return {};
    if (auto* l = qobject_cast<QLabel*>(w)) return FromQ(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return FromQ(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) return FromQ(g->title());
    if (auto* c = qobject_cast<QComboBox*>(w)) return FromQ(c->currentText());
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) return FromQ(EditText(w));
    return FromQ(w->windowTitle());
}

// The parent is looked up at each call; a control without one drops the notification silently.
void CControl::Command(int code) {
    if (CWnd* owner = GetParent()) owner->OnCommand(id_, code);
}

// nm is passed by reference because the answer comes back in it: Step and EndLabelEdit read
// nm.result after this returns.
void CControl::Notify(NmHdr& nm) {
    nm.idFrom = id_;
    if (CWnd* owner = GetParent()) owner->OnNotify(nm);
}

// ---- buttons

int CButton::GetCheck() const {
    auto* b = qobject_cast<QAbstractButton*>(Widget());
    return b && b->isChecked() ? 1 : 0;
}

void CButton::SetCheck(int state) {
    if (auto* b = qobject_cast<QAbstractButton*>(Widget())) {
        if (auto* r = qobject_cast<QRadioButton*>(b); r && state == 0) {
            // A radio button cannot be cleared by Qt's auto-exclusive group alone.
            r->setAutoExclusive(false);
            // With the exclusive rule off, the last checked button of a group can be cleared,
            // leaving none checked. The rule is put back afterwards, so the next click clears the
            // siblings again.
            r->setChecked(false);
            r->setAutoExclusive(true);
            return;
        }
        // setChecked does not raise clicked, the signal connected to BN_CLICKED, so the owner is
        // not told of a state set here. Click goes through the button's click and does tell it.
        b->setChecked(state != 0);
    }
}

void CButton::Click() {
    if (auto* b = qobject_cast<QAbstractButton*>(Widget()); b && b->isEnabled()) b->click();
}

// ---- edit

void CEdit::SetLimitText(int maxChars) {
    // Zero or a negative number lifts the limit to 32767, which is QLineEdit's own default. A
    // multi-line edit is left as it is.
    if (auto* e = qobject_cast<QLineEdit*>(Widget())) e->setMaxLength(maxChars > 0 ? maxChars : 32767);
}
void CEdit::SetReadOnly(bool readOnly) {
    if (auto* e = qobject_cast<QLineEdit*>(Widget()))
        e->setReadOnly(readOnly);
    else if (auto* p = qobject_cast<QPlainTextEdit*>(Widget()))
        p->setReadOnly(readOnly);
}
void CEdit::SetSel(int start, int end) {
    if (auto* e = qobject_cast<QLineEdit*>(Widget())) {
        // A negative end stands for the end of the text. Qt wants a length instead of an end: in
        // "hello", SetSel(1, -1) becomes start 1 and length 4, and SetSel(1, 3) selects two
        // characters.
        if (end < 0) end = int(e->text().size());
        e->setSelection(start, end - start);
    }
}

void CEdit::LineScroll(int lines) {
    auto* p = qobject_cast<QPlainTextEdit*>(Widget());
    if (!p) return;
    QScrollBar* bar = p->verticalScrollBar();
    const long target = static_cast<long>(bar->value()) + lines;
    bar->setValue(static_cast<int>(std::clamp<long>(target, bar->minimum(), bar->maximum())));
}

void CEdit::ReplaceSel(std::u16string_view text) {
    if (auto* e = qobject_cast<QLineEdit*>(Widget())) {
        // insert replaces what is selected, so a selection lost with the focus has to be back
        // first. An edit that has the focus uses the selection it shows.
        if (auto* kept = dynamic_cast<EditWidget*>(e); kept && !kept->hasFocus()) kept->RestoreKeptSelection();
        e->insert(ToQ(text));
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(Widget())) {
        p->insertPlainText(ToQ(text));
    }
}

// ---- combo box

static QComboBox* Combo(QWidget* w) { return qobject_cast<QComboBox*>(w); }

// The methods of this class use the box without a null check, so a QComboBox must be attached
// before they are called. The new item goes to the end, hence count - 1.
int CComboBox::AddString(std::u16string_view text) {
    QComboBox* c = Combo(Widget());
    c->addItem(ToQ(text));
    return c->count() - 1;
}
int CComboBox::AddString(std::u16string_view text, const QIcon& icon) {
    QComboBox* c = Combo(Widget());
    c->addItem(icon, ToQ(text));
    return c->count() - 1;
}
void CComboBox::ResetContent() { Combo(Widget())->clear(); }
int CComboBox::GetCount() const { return Combo(Widget())->count(); }
int CComboBox::GetCurSel() const { return Combo(Widget())->currentIndex(); }
int CComboBox::SetCurSel(int index) {
    QComboBox* c = Combo(Widget());
    // An index outside the items clears the selection: in a box of 3 items both -1 and 3 return
    // -1. Neither way raises activated, so the owner gets no CBN_SELCHANGE.
    if (index < 0 || index >= c->count()) {
        c->setCurrentIndex(-1);
        return -1;
    }
    c->setCurrentIndex(index);
    return index;
}
std::u16string CComboBox::GetLBText(int index) const { return FromQ(Combo(Widget())->itemText(index)); }
void CComboBox::SetItemData(int index, intptr_t data) { Combo(Widget())->setItemData(index, qlonglong(data)); }
// An item that was given no data reads as 0, because an invalid QVariant converts to 0.
intptr_t CComboBox::GetItemData(int index) const { return intptr_t(Combo(Widget())->itemData(index).toLongLong()); }
CComboBox::~CComboBox() {
    // The watch holds a bare pointer to this object, and the box may outlive it. Deleting the
    // watch also takes it off the box, so a later focus event cannot reach a dead control.
    delete focusWatch_.data();
    delete icons_;
}
QWidget* CComboBox::FocusWindow() const { return focusWindow_; }
void CComboBox::NoteFocus(QWidget* window) { focusWindow_ = window; }
void CComboBox::WatchFocus(QWidget* box) {
    // A repeated call replaces the former watch, which would otherwise go on reporting beside the
    // new one.
    delete focusWatch_.data();
    auto* watch = new ComboFocusMemory(this, box);
    box->installEventFilter(watch);
    focusWatch_ = watch;
}

void CComboBox::SetImageList(std::vector<QIcon> icons, int size) {
    // The list belongs to the control, so the former one is deleted. Items already in the box keep
    // the icon they were inserted with.
    delete icons_;
    icons_ = new std::vector<QIcon>(std::move(icons));
    Combo(Widget())->setIconSize(QSize(size, size));
}

int CComboBox::InsertItem(int index, std::u16string_view text, int image) {
    QComboBox* c = Combo(Widget());
    // The place is pulled into range, so the returned index can differ from the one asked for: 9
    // in a box of 2 items inserts at 2.
    index = std::clamp(index, 0, c->count());
    // No list, or a number outside it, gives an item without a picture rather than a failure; the
    // number itself is stored all the same.
    const QIcon icon = icons_ && image >= 0 && size_t(image) < icons_->size() ? (*icons_)[size_t(image)] : QIcon();
    c->insertItem(index, icon, ToQ(text));
    // The role after UserRole keeps the image number apart from the value of SetItemData, which Qt
    // puts under UserRole by default.
    c->setItemData(index, image, Qt::UserRole + 1);
    return index;
}

int CComboBox::GetItemImage(int index) const {
    const QVariant v = Combo(Widget())->itemData(index, Qt::UserRole + 1);
    // Items added with AddString carry no image number and give -1.
    return v.isValid() ? v.toInt() : -1;
}

// Does what a pick by the user does. setCurrentIndex alone does not raise activated, so it is
// raised by hand and reaches the owner as CBN_SELCHANGE, also when the item was current already. A
// disabled box refuses, as it would refuse the user.
void CComboBox::Choose(int index) {
    QComboBox* c = Combo(Widget());
    if (index < 0 || index >= c->count() || !c->isEnabled()) return;
    c->setCurrentIndex(index);
    emit c->activated(index);
}

// ---- list box

static QListWidget* List(QWidget* w) { return qobject_cast<QListWidget*>(w); }
int CListBox::AddString(std::u16string_view text) {
    List(Widget())->addItem(ToQ(text));
    return List(Widget())->count() - 1;
}
// The owner hears of the user's changes of the selection only (LBN_SELCHANGE): what
// it does to the list itself is not told back to it.
void CListBox::ResetContent() {
    QListWidget* l = List(Widget());
    // The blocker silences the list widget itself; its model still tells the view of the change,
    // so the screen stays up to date.
    QSignalBlocker quiet(l);
    l->clear();
}
int CListBox::GetCount() const { return List(Widget())->count(); }
int CListBox::GetCurSel() const { return List(Widget())->currentRow(); }
void CListBox::SetCurSel(int index) {
    QListWidget* l = List(Widget());
    QSignalBlocker quiet(l);
    l->setCurrentRow(index);
}
// SetCurSel is silent, so the notification is sent here, once for each accepted choice, even when
// the row was already current.
void CListBox::Choose(int index) {
    QListWidget* l = List(Widget());
    if (index < 0 || index >= l->count() || !l->isEnabled()) return;
    SetCurSel(index);
    Command(LBN_SELCHANGE);
}
std::u16string CListBox::GetText(int index) const {
    QListWidgetItem* item = List(Widget())->item(index);
    // A row outside the list has no item and gives an empty text.
    return item ? FromQ(item->text()) : std::u16string();
}

// ---- up-down

void CSpinButtonCtrl::SetRange32(int low, int high) {
    // low may be greater than high. The two are stored as given, because Step takes its direction
    // from their order.
    low_ = low;
    high_ = high;
}

// No position is stored: the text of the buddy is the position, so what the user typed counts at
// the next step. Without a buddy, or with a text that is empty, not a whole number or too large
// for an int, the position is low_.
int CSpinButtonCtrl::GetPos32() const {
    if (!buddy_) return low_;
    bool ok = false;
    int v = ToQ(buddy_->GetWindowText()).trimmed().toInt(&ok);
    return ok ? v : low_;
}

void CSpinButtonCtrl::SetPos32(int pos) {
    // clamp needs the smaller bound first, so a range of 10 to 0 is put in order for the test
    // without changing the stored one.
    int lo = std::min(low_, high_), hi = std::max(low_, high_);
    pos = std::clamp(pos, lo, hi);
    if (buddy_) buddy_->SetWindowText(FromQ(QString::number(pos)));
}

void CSpinButtonCtrl::Step(int delta) {
    if (!IsWindowEnabled()) return;
    NmHdr nm;
    nm.code = UDN_DELTAPOS;
    nm.delta = delta;
    // The owner is asked before anything changes; a non-zero result leaves the buddy's text alone,
    // and the owner may have set a text of its own.
    Notify(nm);
    if (nm.result != 0) return; // the owner refused the step
    // A reversed range counts downwards for the up arrow, as the system's control does.
    SetPos32(GetPos32() + (high_ >= low_ ? delta : -delta));
}

// ---- slider, progress, tab

void CSliderCtrl::SetRange(int low, int high) { qobject_cast<QSlider*>(Widget())->setRange(low, high); }
int CSliderCtrl::GetPos() const { return qobject_cast<QSlider*>(Widget())->value(); }
void CSliderCtrl::SetPos(int pos) {
    QSlider* s = qobject_cast<QSlider*>(Widget());
    // Without the blocker, valueChanged would send NM_RELEASEDCAPTURE for a move the program made
    // itself. The slider is redrawn all the same, as that does not depend on its signals.
    QSignalBlocker block(s);
    s->setValue(pos);
}
void CSliderCtrl::SetPageSize(int size) { qobject_cast<QSlider*>(Widget())->setPageStep(size); }
void CSliderCtrl::SetLineSize(int size) { qobject_cast<QSlider*>(Widget())->setSingleStep(size); }
void CSliderCtrl::SetTicFreq(int freq) {
    QSlider* s = qobject_cast<QSlider*>(Widget());
    s->setTickInterval(freq);
    s->setTickPosition(freq > 0 ? QSlider::TicksBelow : QSlider::NoTicks);
}

void CSliderCtrl::Scroll(int code) {
    CWnd* owner = GetParent();
    QSlider* s = qobject_cast<QSlider*>(Widget());
    if (!owner || !s) return;
    // Of the codes sent here, the two thumb codes carry the position; for the others the high word
    // stays zero and the owner has to ask the control.
    const bool withPos = code == TB_THUMBTRACK || code == TB_THUMBPOSITION;
    // The code goes into the low word and the position into the high one: position 40 adds 40 <<
    // 16. Just 16 bits of the position fit. sliderPosition is read instead of value because value
    // is not yet updated while actionTriggered is being raised.
    const WPARAM wp = WPARAM(uint16_t(code)) | (withPos ? WPARAM(uint16_t(s->sliderPosition())) << 16 : 0);
    // The window procedure is called directly, so the owner has dealt with the message by the time
    // Scroll returns.
    owner->WindowProc(s->orientation() == Qt::Vertical ? WM_VSCROLL : WM_HSCROLL, wp, LPARAM(GetSafeHwnd()));
}

void CProgressCtrl::SetRange32(int low, int high) { qobject_cast<QProgressBar*>(Widget())->setRange(low, high); }
void CProgressCtrl::SetPos(int pos) { qobject_cast<QProgressBar*>(Widget())->setValue(pos); }
int CProgressCtrl::GetPos() const { return qobject_cast<QProgressBar*>(Widget())->value(); }
int CTabCtrl::InsertItem(int index, std::u16string_view text) {
    // The first tab put into an empty bar becomes current by itself, which raises currentChanged
    // and so TCN_SELCHANGE.
    return qobject_cast<QTabBar*>(Widget())->insertTab(index, ToQ(text));
}
int CTabCtrl::GetCurSel() const { return qobject_cast<QTabBar*>(Widget())->currentIndex(); }
void CTabCtrl::SetCurSel(int index) {
    QTabBar* t = qobject_cast<QTabBar*>(Widget());
    // currentChanged is raised for the program's changes too; blocked, it does not come back to
    // the owner as TCN_SELCHANGE.
    QSignalBlocker block(t);
    t->setCurrentIndex(index);
}
int CTabCtrl::GetItemCount() const { return qobject_cast<QTabBar*>(Widget())->count(); }

// ---- tree

static QTreeWidget* TreeW(QWidget* w) { return qobject_cast<QTreeWidget*>(w); }
CTreeCtrl::HTREEITEM CTreeCtrl::InsertItem(std::u16string_view text, HTREEITEM parent) {
    // The handle is the item's address. Constructing the item with a parent, or with the tree for
    // a top-level item, appends it there and hands over its ownership, so a handle is good until
    // its item or one above it is deleted.
    auto* item =
        parent ? new QTreeWidgetItem(static_cast<QTreeWidgetItem*>(parent)) : new QTreeWidgetItem(TreeW(Widget()));
    item->setText(0, ToQ(text));
    return item;
}
void CTreeCtrl::DeleteAllItems() { TreeW(Widget())->clear(); }
CTreeCtrl::HTREEITEM CTreeCtrl::GetSelectedItem() const { return TreeW(Widget())->currentItem(); }
// Signals are left on: unlike the list box, the tree sends its owner TVN_SELCHANGED when the
// program moves the selection.
void CTreeCtrl::SelectItem(HTREEITEM item) { TreeW(Widget())->setCurrentItem(static_cast<QTreeWidgetItem*>(item)); }
std::u16string CTreeCtrl::GetItemText(HTREEITEM item) const {
    return item ? FromQ(static_cast<QTreeWidgetItem*>(item)->text(0)) : std::u16string();
}
// item must not be null here, nor in GetItemData and Expand; other methods of the tree accept null
// and do nothing or return an empty result.
void CTreeCtrl::SetItemData(HTREEITEM item, intptr_t data) {
    static_cast<QTreeWidgetItem*>(item)->setData(0, Qt::UserRole, qlonglong(data));
}
intptr_t CTreeCtrl::GetItemData(HTREEITEM item) const {
    return intptr_t(static_cast<QTreeWidgetItem*>(item)->data(0, Qt::UserRole).toLongLong());
}
CTreeCtrl::~CTreeCtrl() { delete icons_; }

namespace {
// Values stored out of sight in column 0, next to the owner's data under UserRole. The two image
// numbers stay with the item so that its icon can be chosen anew when the selection moves.
constexpr int kTreeImageRole = Qt::UserRole + 1;
constexpr int kTreeSelImageRole = Qt::UserRole + 2;
constexpr int kTreeOldTextRole = Qt::UserRole + 3;
QTreeWidgetItem* TI(void* item) { return static_cast<QTreeWidgetItem*>(item); }
} // namespace

void CTreeCtrl::SetImageList(std::vector<QIcon> icons, int size) {
    // Items keep showing their old icons until SetItemImage next runs for them, as it does when
    // the selection enters or leaves one.
    delete icons_;
    icons_ = new std::vector<QIcon>(std::move(icons));
    TreeW(Widget())->setIconSize(QSize(size, size));
}

CTreeCtrl::HTREEITEM CTreeCtrl::InsertItem(std::u16string_view text, int image, int selectedImage, HTREEITEM parent) {
    HTREEITEM item = InsertItem(text, parent);
    SetItemImage(item, image, selectedImage);
    return item;
}

void CTreeCtrl::SetItemText(HTREEITEM item, std::u16string_view text) {
    if (item) TI(item)->setText(0, ToQ(text));
}

void CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
    if (!item) return;
    TI(item)->setData(0, kTreeImageRole, image);
    TI(item)->setData(0, kTreeSelImageRole, selectedImage);
    // With images 2 and 3, the current item shows 3 and any other shows 2. While
    // currentItemChanged is being raised the tree already names the new item, so the one just left
    // gets its normal image back.
    const bool selected = TreeW(Widget())->currentItem() == TI(item);
    const int shown = selected ? selectedImage : image;
    TI(item)->setIcon(0, icons_ && shown >= 0 && size_t(shown) < icons_->size() ? (*icons_)[size_t(shown)] : QIcon());
}

// An item inserted without images reads as 0, the first image; null gives -1.
int CTreeCtrl::GetItemImage(HTREEITEM item) const { return item ? TI(item)->data(0, kTreeImageRole).toInt() : -1; }

// The item's destructor takes it out of the tree and deletes everything below it, so handles of
// its descendants are dead as well.
void CTreeCtrl::DeleteItem(HTREEITEM item) { delete TI(item); }
CTreeCtrl::HTREEITEM CTreeCtrl::GetParentItem(HTREEITEM item) const { return item ? TI(item)->parent() : nullptr; }

CTreeCtrl::HTREEITEM CTreeCtrl::GetChildItem(HTREEITEM item) const {
    // Null stands for the root: the answer is then the first top-level item, or null in an empty
    // tree. A walk over the tree starts here and goes on with GetNextSiblingItem.
    if (!item) return TreeW(Widget())->topLevelItemCount() > 0 ? TreeW(Widget())->topLevelItem(0) : nullptr;
    return TI(item)->childCount() > 0 ? TI(item)->child(0) : nullptr;
}

CTreeCtrl::HTREEITEM CTreeCtrl::GetNextSiblingItem(HTREEITEM item) const {
    if (!item) return nullptr;
    QTreeWidgetItem* it = TI(item);
    QTreeWidgetItem* parent = it->parent();
    QTreeWidget* t = TreeW(Widget());
    // A top-level item has no parent item, so its place and the number of its siblings come from
    // the tree instead.
    const int index = parent ? parent->indexOfChild(it) : t->indexOfTopLevelItem(it);
    const int count = parent ? parent->childCount() : t->topLevelItemCount();
    if (index + 1 >= count) return nullptr;
    return parent ? parent->child(index + 1) : t->topLevelItem(index + 1);
}

void CTreeCtrl::EditLabel(HTREEITEM item) {
    if (!item) return;
    // (setting flags and data raises the change signal too: the edit begins after)
    TI(item)->setFlags(TI(item)->flags() | Qt::ItemIsEditable);
    // The present label is stored in the item, so that EndLabelEdit can put it back if the owner
    // refuses the new one.
    TI(item)->setData(0, kTreeOldTextRole, TI(item)->text(0));
    editing_ = item;
    TreeW(Widget())->editItem(TI(item), 0);
}

// Needs the widget, so it comes after Attach, and it is called once: a second call would connect
// everything again and send each notification twice.
void CTreeCtrl::Wire() {
    QTreeWidget* t = TreeW(Widget());
    QObject::connect(t, &QTreeWidget::currentItemChanged, t, [this](QTreeWidgetItem* now, QTreeWidgetItem* before) {
        // The focus arriving by a key or after a closed menu makes the first item
        // current without highlighting it; the item the owner is told of is the
        // one the tree shows selected.
        if (now && !now->isSelected()) now->setSelected(true);
        // The selected image follows the selection.
        for (QTreeWidgetItem* it : {before, now})
            if (it) SetItemImage(it, it->data(0, kTreeImageRole).toInt(), it->data(0, kTreeSelImageRole).toInt());
        // Sent last, when highlight and icons are up to date. treeItem is null when the tree has
        // lost its current item.
        NmHdr nm;
        nm.code = TVN_SELCHANGED;
        nm.treeItem = now;
        Notify(nm);
    });
    // A click beside the items (or a Ctrl+click on the selected one) empties the
    // highlight but leaves Qt's current item where it was; the current item goes
    // too, so the owner hears of a selection with no item and GetSelectedItem
    // agrees with what the tree shows.
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, t, [t] {
        // Clearing the current item raises currentItemChanged, and the handler above then tells
        // the owner. If this slot runs once more there is no current item left, so it stops.
        if (t->currentItem() && t->selectedItems().isEmpty()) t->setCurrentItem(nullptr);
    });
    // Opening and closing share one code and the header does not say which it was; the owner has
    // to look at the item.
    auto expanded = [this](QTreeWidgetItem* it) {
        NmHdr nm;
        nm.code = TVN_ITEMEXPANDED;
        nm.treeItem = it;
        Notify(nm);
    };
    QObject::connect(t, &QTreeWidget::itemExpanded, t, expanded);
    QObject::connect(t, &QTreeWidget::itemCollapsed, t, expanded);
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, t, [this](QTreeWidgetItem* it) {
        NmHdr nm;
        nm.code = NM_DBLCLK;
        nm.treeItem = it;
        Notify(nm);
    });
    QObject::connect(t, &QTreeWidget::itemChanged, t, [this](QTreeWidgetItem* it, int column) {
        // itemChanged is raised for icons, stored data and texts set by the program as well. Just
        // a change in column 0 of the item under edit counts as the end of an edit.
        if (column != 0 || it != editing_) return;
        // Cleared before the owner is told, so that what the owner changes in the item meanwhile
        // is not taken for another finished edit.
        editing_ = nullptr;
        NmHdr nm;
        nm.code = TVN_ENDLABELEDIT;
        nm.treeItem = it;
        detail::EndLabelEdit(*this, it, nm, kTreeOldTextRole);
    });
}

void CTreeCtrl::Expand(HTREEITEM item) { static_cast<QTreeWidgetItem*>(item)->setExpanded(true); }
int CTreeCtrl::GetCount() const {
    int n = 0;
    // Visits the items of every level, in closed branches too, so the cost grows with the size of
    // the tree.
    for (QTreeWidgetItemIterator it(TreeW(Widget())); *it; ++it) ++n;
    return n;
}

void CColorSwatch::SetColor(uint32_t rgb) {
    rgb_ = rgb;
    // Red is in the lowest byte and blue in the third: 0x0000FF is pure red and 0xFF0000 pure
    // blue.
    const QColor colour(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
    if (auto* patch = qobject_cast<QLabel*>(Widget())) {
        QPalette p = patch->palette();
        p.setColor(QPalette::Window, colour);
        patch->setPalette(p);
        // A label normally lets its parent show through, so the new palette colour would stay
        // unseen without this.
        patch->setAutoFillBackground(true);
        return;
    }
    auto* b = qobject_cast<QAbstractButton*>(Widget());
    if (!b) return;
    // Leaves 6 pixels free at the sides and 5 above and below: a button of 60 by 24 gets a patch
    // of 48 by 14. The lower bounds keep the picture from being empty on a very small button. The
    // patch does not follow a later resize by itself.
    const QSize size(std::max(8, b->width() - 12), std::max(6, b->height() - 10));
    QPixmap swatch(size);
    swatch.fill(QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)));
    b->setIconSize(size);
    b->setIcon(QIcon(swatch));
}

void CStaticIcon::SetIcon(const QIcon& icon) {
    if (auto* l = qobject_cast<QLabel*>(Widget())) l->setPixmap(icon.pixmap(l->size()));
}

// Enlarges a small icon to the label and keeps its proportions: a picture of 32 by 32 in a label
// of 64 by 48 becomes 48 by 48. The label must have its size already, since an empty one gets
// nothing.
void CStaticIcon::SetIconFilling(const QIcon& icon) {
    auto* l = qobject_cast<QLabel*>(Widget());
    if (!l || l->width() <= 0 || l->height() <= 0) return;
    QPixmap picture = icon.pixmap(l->size());
    // An icon hands out no picture larger than its largest one.
    if (!picture.isNull() && picture.size() != l->size())
        picture = picture.scaled(l->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    l->setPixmap(picture);
}

namespace detail {

namespace {

// Mouse events of an item view arrive at its viewport, so the filter sits there and is owned by
// it. The view owns the viewport in turn, which keeps view_ valid for as long as events come.
class ClickWatch final : public QObject {
public:
    ClickWatch(QAbstractItemView* view, std::function<void(int)> clicked)
        : QObject(view->viewport()), view_(view), clicked_(std::move(clicked)) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::MouseButtonRelease) return false;
        const auto* mouse = static_cast<QMouseEvent*>(e);
        if (mouse->button() != Qt::LeftButton) return false;
        const QModelIndex index = view_->indexAt(mouse->position().toPoint());
        // A release beside the rows is reported as -1. The result false then lets the view handle
        // the click as usual.
        clicked_(index.isValid() ? index.row() : -1);
        return false;
    }

private:
    QAbstractItemView* view_;
    std::function<void(int)> clicked_;
};

} // namespace

// The returned filter goes with the viewport; a caller whose callback becomes invalid sooner can
// delete it before that.
QObject* WatchLeftClicks(QAbstractItemView* view, std::function<void(int row)> clicked) {
    auto* watch = new ClickWatch(view, std::move(clicked));
    view->viewport()->installEventFilter(watch);
    return watch;
}

void EndLabelEdit(CControl& ctl, QTreeWidgetItem* item, NmHdr& nm, int oldTextRole) {
    // Held in a local because nm.text just points at it, so the pointer is good while the owner
    // handles the notification and not afterwards.
    const std::u16string text = FromQ(item->text(0));
    nm.text = text.c_str();
    ctl.Notify(nm);
    // Zero is the refusal here, the opposite of Step, where any other value refuses.
    if (nm.result == 0) {
        // Refused: the label goes back to what it was.
        QSignalBlocker block(item->treeWidget());
        // Signals are blocked so that putting the old text back does not raise itemChanged.
        item->setText(0, item->data(0, oldTextRole).toString());
    }
}
} // namespace detail

// ---- mnemonics

namespace {

// Gives the letter after the first single ampersand in upper case: "&Open" gives O, and "Save &&
// E&xit" skips the pair and gives X. An ampersand at the very end marks nothing, and a text
// without a mnemonic gives the null character, which no typed letter or digit equals.
QChar MnemonicOf(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&')) continue;
        if (text[i + 1] != QLatin1Char('&')) return text[i + 1].toUpper();
        ++i; // "&&" is a literal ampersand
    }
    return {};
}

bool TakesText(QWidget* w) {
    if (!w) return false;
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) return true;
    auto* c = qobject_cast<QComboBox*>(w);
    return c && c->isEditable();
}

} // namespace

// Lets a letter or digit work as a mnemonic without Alt and returns true when it was used. Buttons
// are tried before labels, and the first match wins.
bool ActivateBareMnemonic(QWidget* window, QKeyEvent* e) {
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString typed = e->text();
    // Keys without a text, such as the function keys, and those that give several characters are
    // left to the caller.
    if (typed.size() != 1 || !typed[0].isLetterOrNumber()) return false;
    // Where the user can type, the key belongs to the text.
    if (TakesText(window->focusWidget())) return false;
    const QChar key = typed[0].toUpper();
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        // findChildren also reaches into windows owned by this one, so a button has to be in this
        // very window, visible and enabled.
        if (b->window() != window || !b->isVisible() || !b->isEnabled() || MnemonicOf(b->text()) != key) continue;
        b->setFocus(Qt::ShortcutFocusReason);
        // The click may run a handler that closes the window, so neither the button nor the rest
        // of the list is touched after it.
        b->click();
        return true;
    }
    for (QLabel* l : window->findChildren<QLabel*>()) {
        // A label takes no input itself and passes its mnemonic on to its buddy; one without a
        // buddy is skipped.
        if (l->window() != window || !l->isVisible() || !l->buddy() || MnemonicOf(l->text()) != key) continue;
        l->buddy()->setFocus(Qt::ShortcutFocusReason);
        return true;
    }
    return false;
}

// ---- factory

namespace {

// A finger held still on the control and then lifted is a right click there: the
// control gets the context-menu request the right mouse button gives it. The
// touch reaches the control as the left-button events made of it, which tell
// the touch screen they came from.
class PressAndHold final : public QObject {
public:
    explicit PressAndHold(QWidget* target) : QObject(target), target_(target) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        const QEvent::Type type = e->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        auto* m = static_cast<QMouseEvent*>(e);
        const QPointingDevice* device = m->pointingDevice();
        const bool touch = device && device->type() == QInputDevice::DeviceType::TouchScreen;
        // An event from a mouse or another device ends a hold in progress, so a mouse button held
        // down does not count as one.
        if (!touch) {
            holding_ = false;
            return false;
        }
        const QPointF at = m->globalPosition();
        switch (type) {
        case QEvent::MouseButtonPress:
            holding_ = m->button() == Qt::LeftButton;
            start_ = at;
            since_ = m->timestamp();
            break;
        case QEvent::MouseMove:
            // Straying ends the hold for good: a finger that comes back to where it started is not
            // waiting any more.
            if (Moved(at)) holding_ = false;
            break;
        default: {
            const quint64 hold = static_cast<quint64>(QGuiApplication::styleHints()->mousePressAndHoldInterval());
            // The times are compared before they are subtracted, because they are unsigned and a
            // release stamped earlier would give a huge difference. With an interval of 800, a
            // press at 1000 and a release at 1850 make 850, which is a hold.
            const bool held = holding_ && m->button() == Qt::LeftButton && !Moved(at) && m->timestamp() >= since_ &&
                              m->timestamp() - since_ >= hold;
            holding_ = false;
            if (!held) break;
            // After the release has gone to the control, as a right click's request follows its release.
            const QPoint global = start_.toPoint();
            QMetaObject::invokeMethod(
                target_,
                [to = QPointer<QWidget>(target_), global] {
                    // The release itself may have led to the widget's deletion before this queued
                    // call runs.
                    if (!to) return;
                    QContextMenuEvent menu(QContextMenuEvent::Mouse, to->mapFromGlobal(global), global);
                    QApplication::sendEvent(to, &menu);
                },
                Qt::QueuedConnection);
            break;
        }
        }
        return false;
    }

private:
    bool Moved(QPointF at) const {
        // Measured from the press, not from the last move, as the sum of both directions: 6 across
        // and 5 down make 11, which is a move if the drag distance is 10.
        return (at - start_).manhattanLength() > QGuiApplication::styleHints()->startDragDistance();
    }

    QWidget* target_;
    bool holding_ = false;
    QPointF start_;
    quint64 since_ = 0;
};

// Edits, lists and trees keep press-and-hold: it is watched on the widget that
// takes the right click (a scroll area's viewport).
void KeepPressAndHold(QWidget* w) {
    auto* area = qobject_cast<QAbstractScrollArea*>(w);
    QWidget* target = area ? area->viewport() : w;
    target->installEventFilter(new PressAndHold(target));
}

} // namespace

// Each case has to set both w and ctl, as the steps after the switch use them. The widget belongs
// to its Qt parent and the control to the caller. Slots capture the control's raw pointer, which
// stays right when the unique_ptr is moved, since the object itself does not move.
std::unique_ptr<CControl> CreateControl(const ControlDef& def, QWidget* parent, CWnd* owner, CWnd* buddy) {
    std::unique_ptr<CControl> ctl;
    QWidget* w = nullptr;
    const QString text = MnemonicText(def.text);
    switch (def.kind) {
    case Ctl::Static: {
        auto* l = new QLabel(text, parent);
        // Left to itself a label guesses the format, and a text that looks like markup would be
        // drawn as such.
        l->setTextFormat(Qt::PlainText);
        l->setAlignment((def.style & kCenter       ? Qt::AlignHCenter
                         : def.style & kRightAlign ? Qt::AlignRight
                                                   : Qt::AlignLeft) |
                        Qt::AlignTop);
        if (def.style & kSunken) l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A text wider than its box goes on at the next line, broken between words
        // or, in Japanese, between characters; what the box's height leaves out is cut.
        l->setWordWrap(!(def.style & kNoWrap));
        w = l;
        ctl = std::make_unique<CControl>(def.id, def.kind, owner);
        break;
    }
    case Ctl::Group:
        w = new QGroupBox(text, parent);
        w->setStyle(GroupStyle());
        w->lower(); // behind the controls it frames
        ctl = std::make_unique<CControl>(def.id, def.kind, owner);
        break;
    case Ctl::Button:
    case Ctl::DefButton: {
        auto* b = new QPushButton(text, parent);
        b->setDefault(def.kind == Ctl::DefButton);
        // In a dialog this lets Enter press the button that has the focus instead of the default
        // one.
        b->setAutoDefault(true);
        w = b;
        auto button = std::make_unique<CButton>(def.id, def.kind, owner);
        CButton* raw = button.get();
        QObject::connect(b, &QPushButton::clicked, [raw] { raw->Command(BN_CLICKED); });
        ctl = std::move(button);
        break;
    }
    case Ctl::Check:
    case Ctl::Radio: {
        QAbstractButton* b = def.kind == Ctl::Check ? static_cast<QAbstractButton*>(new QCheckBox(text, parent))
                                                    : static_cast<QAbstractButton*>(new QRadioButton(text, parent));
        w = b;
        auto button = std::make_unique<CButton>(def.id, def.kind, owner);
        CButton* raw = button.get();
        QObject::connect(b, &QAbstractButton::clicked, [raw] { raw->Command(BN_CLICKED); });
        ctl = std::move(button);
        break;
    }
    case Ctl::Edit: {
        auto edit = std::make_unique<CEdit>(def.id, def.kind, owner);
        CEdit* raw = edit.get();
        if (def.style & kMultiline) {
            auto* p = new QPlainTextEdit(parent);
            p->setReadOnly(def.style & kReadOnly);
            // textChanged does not tell typing from setting, so the owner gets EN_CHANGE for a
            // text it puts in itself as well.
            QObject::connect(p, &QPlainTextEdit::textChanged, [raw] { raw->Command(EN_CHANGE); });
            w = p;
        } else {
            // The edit reports its focus changes to the control, which is why the control is made
            // before the widget.
            auto* e = new EditWidget(parent, raw);
            if (def.style & kPassword) e->setEchoMode(QLineEdit::Password);
            if (def.style & kRightAlign) e->setAlignment(Qt::AlignRight);
            if (def.style & kCenter) e->setAlignment(Qt::AlignHCenter);
            if (def.style & kNumber) {
                // Digits only, typed or pasted, as the system's number style.
                e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
            }
            e->setReadOnly(def.style & kReadOnly);
            QObject::connect(e, &QLineEdit::textChanged, [raw] { raw->Command(EN_CHANGE); });
            w = e;
        }
        ctl = std::move(edit);
        break;
    }
    case Ctl::DropList:
    case Ctl::ComboEdit: {
        auto* c = new QComboBox(parent);
        c->setEditable(def.kind == Ctl::ComboEdit);
        auto combo = std::make_unique<CComboBox>(def.id, def.kind, owner);
        CComboBox* raw = combo.get();
        // activated is raised when the user picks an item, the current one included, and not when
        // the program sets the index.
        QObject::connect(c, &QComboBox::activated, [raw] { raw->Command(CBN_SELCHANGE); });
        raw->WatchFocus(c);
        w = c;
        ctl = std::move(combo);
        break;
    }
    case Ctl::ListBox: {
        auto* l = new QListWidget(parent);
        auto list = std::make_unique<CListBox>(def.id, def.kind, owner);
        CListBox* raw = list.get();
        // This signal comes for the program's changes too, which is why SetCurSel and ResetContent
        // block it.
        QObject::connect(l, &QListWidget::currentRowChanged, [raw] { raw->Command(LBN_SELCHANGE); });
        w = l;
        ctl = std::move(list);
        break;
    }
    case Ctl::ListView: {
        // With kOwnerData the view is a plain QTreeView, which holds no items of its own;
        // otherwise a QTreeWidget stores them. Both hide the root decoration, so that the rows
        // look like a flat list.
        if (def.style & kOwnerData) {
            auto* v = new QTreeView(parent);
            v->setRootIsDecorated(false);
            v->setUniformRowHeights(true); // rows are measured once, not one by one
            v->setAllColumnsShowFocus(true);
            v->setSelectionBehavior(QAbstractItemView::SelectRows);
            v->setSelectionMode(def.style & kSingleSel ? QAbstractItemView::SingleSelection
                                                       : QAbstractItemView::ExtendedSelection);
            v->setEditTriggers(QAbstractItemView::NoEditTriggers);
            v->header()->setSectionsClickable(true);
            v->header()->setStretchLastSection(false);
            v->setContextMenuPolicy(Qt::CustomContextMenu);
            w = v;
            auto list = std::make_unique<CReportList>(def.id, owner);
            list->Attach(w);
            list->Wire();
            ctl = std::move(list);
            break;
        }
        auto* t = new QTreeWidget(parent);
        t->setRootIsDecorated(false);
        t->setUniformRowHeights(true);
        t->setAllColumnsShowFocus(true);
        t->setSelectionBehavior(QAbstractItemView::SelectRows);
        t->setSelectionMode(def.style & kSingleSel ? QAbstractItemView::SingleSelection
                                                   : QAbstractItemView::ExtendedSelection);
        // A new QTreeWidget starts with one column; at zero, the list has just the columns that
        // are added to it.
        t->setColumnCount(0);
        t->header()->setSectionsClickable(true);
        t->header()->setStretchLastSection(false);
        t->setContextMenuPolicy(Qt::CustomContextMenu);
        if (def.style & kEditLabels)
            t->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked |
                               QAbstractItemView::DoubleClicked);
        else
            t->setEditTriggers(QAbstractItemView::NoEditTriggers);
        w = t;
        auto list = std::make_unique<CListCtrl>(def.id, def.kind, owner);
        list->Attach(w);
        list->Wire();
        ctl = std::move(list);
        break;
    }
    case Ctl::Tree: {
        auto* t = new QTreeWidget(parent);
        t->setHeaderHidden(true);
        auto tree = std::make_unique<CTreeCtrl>(def.id, def.kind, owner);
        // Attached here and not after the switch, because Wire connects to the widget.
        tree->Attach(t);
        tree->Wire();
        w = t;
        ctl = std::move(tree);
        break;
    }
    case Ctl::Spin: {
        auto spin = std::make_unique<CSpinButtonCtrl>(def.id, owner, buddy);
        auto* sw = new SpinWidget(parent, spin.get());
        // A single-line edit as buddy learns of the arrows, so its up and down keys step them; the
        // buddy must therefore exist before the spin control. With another kind of buddy just the
        // arrow buttons work.
        if (auto* edit = buddy ? dynamic_cast<EditWidget*>(buddy->Widget()) : nullptr) edit->SetSpin(sw);
        w = sw;
        ctl = std::move(spin);
        break;
    }
    case Ctl::Slider: {
        auto slider = std::make_unique<CSliderCtrl>(def.id, def.kind, owner);
        CSliderCtrl* raw = slider.get();
        auto* s = new TrackbarWidget(def.style & kVertical ? Qt::Vertical : Qt::Horizontal, parent, raw);
        // Comes with every change of the value, by key, by click or by drag, and not just when the
        // mouse is let go.
        QObject::connect(s, &QSlider::valueChanged, NotifySlot(raw, NM_RELEASEDCAPTURE));
        QObject::connect(s, &QSlider::actionTriggered, s, [raw, s](int action) {
            // The action runs after this signal; the position it leads to is reported.
            switch (action) {
            case QAbstractSlider::SliderSingleStepAdd: raw->Scroll(TB_LINEDOWN); break;
            case QAbstractSlider::SliderSingleStepSub: raw->Scroll(TB_LINEUP); break;
            case QAbstractSlider::SliderPageStepAdd: raw->Scroll(TB_PAGEDOWN); break;
            case QAbstractSlider::SliderPageStepSub: raw->Scroll(TB_PAGEUP); break;
            case QAbstractSlider::SliderToMinimum: raw->Scroll(TB_TOP); break;
            case QAbstractSlider::SliderToMaximum: raw->Scroll(TB_BOTTOM); break;
            case QAbstractSlider::SliderMove: raw->Scroll(TB_THUMBTRACK); break;
            default: break;
            }
            (void)s;
        });
        QObject::connect(s, &QSlider::sliderReleased, s, [raw] {
            // The final position goes first and the end of tracking last, so the owner knows where
            // the thumb stopped when it hears that the move is over.
            raw->Scroll(TB_THUMBPOSITION);
            raw->Scroll(TB_ENDTRACK);
        });
        w = s;
        ctl = std::move(slider);
        break;
    }
    case Ctl::Progress: {
        auto* p = new QProgressBar(parent);
        p->setTextVisible(false);
        w = p;
        ctl = std::make_unique<CProgressCtrl>(def.id, def.kind, owner);
        break;
    }
    case Ctl::HLine: {
        auto* f = new QFrame(parent);
        f->setFrameShape(QFrame::HLine);
        f->setFrameShadow(QFrame::Sunken);
        w = f;
        ctl = std::make_unique<CControl>(def.id, def.kind, owner);
        break;
    }
    case Ctl::Icon: {
        auto* l = new QLabel(parent);
        l->setAlignment(Qt::AlignCenter);
        w = l;
        ctl = std::make_unique<CStaticIcon>(def.id, def.kind, owner);
        break;
    }
    case Ctl::ColorSwatch: {
        auto* b = new QPushButton(parent);
        w = b;
        auto swatch = std::make_unique<CColorSwatch>(def.id, def.kind, owner);
        CColorSwatch* raw = swatch.get();
        QObject::connect(b, &QPushButton::clicked, [raw] { raw->Command(BN_CLICKED); });
        ctl = std::move(swatch);
        break;
    }
    // Shows a colour like the swatch and shares its class, but is a label and reports no clicks;
    // SetColor tells the two apart by their widget.
    case Ctl::ColorPatch: {
        auto* l = new QLabel(parent);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        w = l;
        ctl = std::make_unique<CColorSwatch>(def.id, def.kind, owner);
        break;
    }
    case Ctl::Custom:
        // A place holder: the dialog puts its custom-drawn window here.
        w = new QWidget(parent);
        ctl = std::make_unique<CControl>(def.id, def.kind, owner);
        break;
    case Ctl::Tab: {
        auto* t = new QTabBar(parent);
        auto tab = std::make_unique<CTabCtrl>(def.id, def.kind, owner);
        QObject::connect(t, &QTabBar::currentChanged, NotifySlot(tab.get(), TCN_SELCHANGE));
        w = t;
        ctl = std::move(tab);
        break;
    }
    }
    // List views and trees have their widget by now, from before Wire; the other kinds get it
    // here.
    if (!ctl->Widget()) ctl->Attach(w);
    if (def.kind == Ctl::Edit || def.kind == Ctl::ListView || def.kind == Ctl::Tree) KeepPressAndHold(w);
    // The id serves as the object's name, so Qt's own search by name can find the widget.
    w->setObjectName(QString::number(def.id));
    // Controls made into a page that is already on screen must be shown explicitly.
    if (def.style & kHidden)
        w->hide();
    else
        w->show();
    if (def.style & kDisabled) w->setEnabled(false);
    return ctl;
}

} // namespace ui
