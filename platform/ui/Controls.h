#pragma once
// The common controls of dialogs, each a CWnd over one Qt widget. Notifications
// reach the owning window as commands (id, code) or NmHdr notifications, with the
// same codes the handler tables use. Programmatic changes raise the same
// notifications the system's controls would (an edit's text change does, a check
// box set by code does not).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QPointer>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

class QWidget;
class QIcon;
class QKeyEvent;
class QTreeWidgetItem;
class QAbstractItemView;

namespace ui {

class CControl : public CWnd {
public:
    CControl(int id, Ctl kind, CWnd* owner) : id_(id), kind_(kind) { SetParentWnd(owner); }
    ~CControl() override;
    int GetDlgCtrlID() const { return id_; }
    Ctl Kind() const { return kind_; }
    void SetWindowText(std::u16string_view text) override;
    std::u16string GetWindowText() const override;

    void Attach(QWidget* widget) { AttachWidget(widget, false); }
    // Reports a control event to the owner.
    void Command(int code);
    void Notify(NmHdr& nm);

private:
    int id_;
    Ctl kind_;
};

class CButton : public CControl {
public:
    using CControl::CControl;
    int GetCheck() const;
    void SetCheck(int state);
    // A user click: toggles check boxes and radio buttons and notifies BN_CLICKED.
    void Click();
};

class CEdit : public CControl {
public:
    using CControl::CControl;
    void SetLimitText(int maxChars);
    void SetReadOnly(bool readOnly = true);
    void SetSel(int start, int end);
    // Scrolls a multi-line edit by that many lines (negative: up), stopping at
    // its first and last lines; a single-line edit stays as it is.
    void LineScroll(int lines);
    // Puts text at the caret in place of the selection, as typing does.
    void ReplaceSel(std::u16string_view text);
};

class CComboBox : public CControl {
public:
    using CControl::CControl;
    ~CComboBox() override;
    int AddString(std::u16string_view text);
    int AddString(std::u16string_view text, const QIcon& icon);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int index);
    std::u16string GetLBText(int index) const;
    void SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const;
    // Images for the items (the extended combo box): index into the list, -1 none.
    void SetImageList(std::vector<QIcon> icons, int size);
    int InsertItem(int index, std::u16string_view text, int image);
    int GetItemImage(int index) const;
    // A user choice: selects and notifies CBN_SELCHANGE.
    void Choose(int index);
    // The window that held the keyboard focus after the box last received it
    // (null until then, and once that window is gone).
    QWidget* FocusWindow() const;
    void NoteFocus(QWidget* window);
    // Starts noting the focus window of the box's widget. The watcher goes with
    // this object: the widget may outlive it until its window is deleted.
    void WatchFocus(QWidget* box);

private:
    std::vector<QIcon>* icons_ = nullptr;
    QPointer<QWidget> focusWindow_;
    QPointer<QObject> focusWatch_;
};

class CListBox : public CControl {
public:
    using CControl::CControl;
    int AddString(std::u16string_view text);
    void ResetContent();
    int GetCount() const;
    int GetCurSel() const;
    // Selects without notifying the owner, as a selection made by the program.
    void SetCurSel(int index);
    std::u16string GetText(int index) const;
    // A user choice: selects and notifies LBN_SELCHANGE.
    void Choose(int index);
};

class CSpinButtonCtrl : public CControl {
public:
    CSpinButtonCtrl(int id, CWnd* owner, CWnd* buddy) : CControl(id, Ctl::Spin, owner), buddy_(buddy) {}
    void SetRange32(int low, int high);
    void GetRange32(int& low, int& high) const {
        low = low_;
        high = high_;
    }
    int GetPos32() const;
    void SetPos32(int pos);
    // One step of the arrows (+1 up, -1 down), as a user click.
    void Step(int delta);
    CWnd* GetBuddy() const { return buddy_; }

private:
    CWnd* buddy_;
    int low_ = 0, high_ = 100;
};

// A trackbar: the owner gets WM_HSCROLL (vertical: WM_VSCROLL) with the scroll
// code in the low word of wParam and, for TB_THUMBTRACK and TB_THUMBPOSITION, the
// position in the high word; lParam is the trackbar's handle.
constexpr unsigned WM_HSCROLL = 0x0114;
constexpr unsigned WM_VSCROLL = 0x0115;
constexpr int TB_LINEUP = 0, TB_LINEDOWN = 1, TB_PAGEUP = 2, TB_PAGEDOWN = 3, TB_THUMBPOSITION = 4, TB_THUMBTRACK = 5,
              TB_TOP = 6, TB_BOTTOM = 7, TB_ENDTRACK = 8;

class CSliderCtrl : public CControl {
public:
    using CControl::CControl;
    void SetRange(int low, int high);
    int GetPos() const;
    void SetPos(int pos);
    void SetPageSize(int size);
    void SetLineSize(int size);
    void SetTicFreq(int freq);
    // Internal: a scroll code to the owner.
    void Scroll(int code);
};

class CProgressCtrl : public CControl {
public:
    using CControl::CControl;
    void SetRange32(int low, int high);
    void SetPos(int pos);
    int GetPos() const;
};

class CTabCtrl : public CControl {
public:
    using CControl::CControl;
    int InsertItem(int index, std::u16string_view text);
    int GetCurSel() const;
    void SetCurSel(int index);
    int GetItemCount() const;
};

class CTreeCtrl : public CControl {
public:
    using HTREEITEM = void*;
    static inline HTREEITEM const TVI_ROOT = nullptr;
    using CControl::CControl;
    HTREEITEM InsertItem(std::u16string_view text, HTREEITEM parent = TVI_ROOT);
    void DeleteAllItems();
    HTREEITEM GetSelectedItem() const;
    void SelectItem(HTREEITEM item);
    std::u16string GetItemText(HTREEITEM item) const;
    void SetItemData(HTREEITEM item, intptr_t data);
    intptr_t GetItemData(HTREEITEM item) const;
    void Expand(HTREEITEM item);
    int GetCount() const;

    // Images (index into the list) for an item, normal and selected.
    void SetImageList(std::vector<QIcon> icons, int size);
    HTREEITEM InsertItem(std::u16string_view text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT);
    void SetItemText(HTREEITEM item, std::u16string_view text);
    void SetItemImage(HTREEITEM item, int image, int selectedImage);
    int GetItemImage(HTREEITEM item) const;
    void DeleteItem(HTREEITEM item);
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    // Starts editing the label; the owner answers TVN_ENDLABELEDIT (nonzero keeps the text).
    void EditLabel(HTREEITEM item);
    void Wire();
    ~CTreeCtrl() override;

private:
    std::vector<QIcon>* icons_ = nullptr;
    void* editing_ = nullptr;
};

// A button that shows a colour (the dialogs' colour choices).
class CColorSwatch : public CButton {
public:
    using CButton::CButton;
    void SetColor(uint32_t rgb); // 0x00BBGGRR, as the programs store colours
    uint32_t GetColor() const { return rgb_; }

private:
    uint32_t rgb_ = 0;
};

class CStaticIcon : public CControl {
public:
    using CControl::CControl;
    void SetIcon(const QIcon& icon);
    // The icon drawn over the whole control, enlarged when it has no picture that
    // large (a header icon that grows with its page).
    void SetIconFilling(const QIcon& icon);
};

// A letter typed without Alt in a dialog whose focus is not in a text field acts as
// the mnemonic it names, as in the system's dialogs: a button is clicked, a
// label's control gets the focus. True when one acted.
bool ActivateBareMnemonic(QWidget* window, QKeyEvent* e);

namespace detail {
// The end of a label edit in a list or tree: notifies nm with the new text; a
// refusal (result 0) puts back the text kept under oldTextRole.
void EndLabelEdit(CControl& ctl, QTreeWidgetItem* item, NmHdr& nm, int oldTextRole);
// A left click anywhere in a list's rows' area, on a row or beside the rows,
// whether or not it changes the selection, as the list's NM_CLICK: clicked gets
// the row under the pointer (-1 beside the rows) once the button is released, so
// after the selection the click made. The keys that move the selection give none.
// The watch is a child of the view's viewport, gone with it.
QObject* WatchLeftClicks(QAbstractItemView* view, std::function<void(int row)> clicked);
} // namespace detail

// Creates the control of def as a child of parent; positions are in pixels.
// buddy is the control named by def.buddy (Spin only).
std::unique_ptr<CControl> CreateControl(const ControlDef& def, QWidget* parent, CWnd* owner, CWnd* buddy);

} // namespace ui
