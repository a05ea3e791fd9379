#pragma once
// CDialog: a modal or modeless dialog built from a DialogTemplate, with control
// access by id and dialog data exchange. A modal dialog's loop keeps delivering
// posted messages and timers to every window.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

class QDialog;
class QWidget;

namespace ui {

class CDataExchange;

class CDialog : public CWnd {
public:
    explicit CDialog(const DialogTemplate* dialogTemplate, CWnd* parent = nullptr);
    ~CDialog() override;

    // Runs the dialog modally; returns the value given to EndDialog.
    virtual intptr_t DoModal();
    // Creates the dialog modeless and shows it (or leaves it hidden, for a window
    // that is to be placed before it is first seen).
    bool Create(CWnd* parent = nullptr, bool show = true);
    void DestroyWindow() override;

    virtual BOOL OnInitDialog(); // default: UpdateData(false); TRUE
    virtual void OnOK();         // UpdateData(true), then EndDialog(IDOK)
    virtual void OnCancel();     // EndDialog(IDCANCEL)
    virtual void DoDataExchange(CDataExchange* /*pDX*/) {}
    void OnClose() override { OnCancel(); }
    bool OnCommand(int id, int code) override;

    // save true: controls to members with validation (false when a field was
    // refused: the message was shown and the focus is on the field).
    bool UpdateData(bool save = true);
    void EndDialog(intptr_t result);
    bool IsModalRunning() const { return running_; }
    bool HasEnded() const { return ended_; }

    CWnd* GetDlgItem(int id) const;
    template <class T>
    T& Item(int id) const {
        return *static_cast<T*>(GetDlgItem(id));
    }
    void SetDlgItemText(int id, std::u16string_view text);
    std::u16string GetDlgItemText(int id) const;
    void SetDlgItemInt(int id, int value);
    int GetDlgItemInt(int id, bool* ok = nullptr) const;
    void CheckDlgButton(int id, int state);
    int IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int firstId, int lastId, int checkId);
    int GetCheckedRadioButton(int firstId, int lastId) const;
    void EnableItem(int id, bool enable);
    // A user click on a button (scripts and tests): notifies as the real click does.
    void ClickButton(int id);
    void GotoDlgCtrl(int id);
    // Puts a custom-drawn window where the template's Custom control id is (call
    // in OnInitDialog); it takes that control's place, size and tab order.
    bool AttachCustom(int id, class CCustomWnd& wnd);
    // The same for a window that only shows a picture: like a picture control it
    // takes no focus, by Tab or by a click, so the keys stay with the control that
    // has them (Enter and Esc reach the dialog); its clicks still reach it.
    bool AttachPicture(int id, class CCustomWnd& wnd);
    // A resizable dialog: the template size is the smallest, and every size
    // change arrives as WM_SIZE (call before the dialog is made).
    void SetResizable(bool resizable) { resizable_ = resizable; }
    bool IsResizable() const { return resizable_; }

    // The control of the last refused exchange (0: none since the last good one).
    int FailedControl() const { return failedControl_; }
    void SetFailedControl(int id) { failedControl_ = id; }

    // For a dialog object kept from one opening to the next: a modal run that ends
    // with IDCANCEL (Cancel, Escape, the close box) puts back every member the
    // exchange wrote during that run. Without it an OK refused part-way (a field out
    // of range, a check of the dialog's own) would leave the fields read before the
    // refusal, and the refused value itself, for the next opening and for an owner
    // that reads the members regardless. Call before DoModal.
    void RestoreMembersOnCancel(bool on = true) { restoreOnCancel_ = on; }

    const DialogTemplate* Template() const { return template_; }
    // Pixels per dialog unit of this dialog's font.
    int DluX(int x) const;
    int DluY(int y) const;

protected:
    // Builds the controls into host (the dialog's own widget, or a sheet's page area).
    void CreateControls(QWidget* host);
    void DestroyControls();
    QDialog* DialogWidget() const;

private:
    void Build(QWidget* parentWidget);
    bool AttachCustomWindow(int id, class CCustomWnd& wnd, unsigned focusStyle);

    const DialogTemplate* template_;
    std::map<int, std::unique_ptr<CControl>> controls_;
    double baseX_ = 6, baseY_ = 13;
    int failedControl_ = 0;
    bool restoreOnCancel_ = false;
    // What the save exchanges of the current modal run overwrote, oldest first.
    std::vector<std::function<void()>> cancelJournal_;
    bool resizable_ = false;
    bool running_ = false;
    bool ended_ = false;
    intptr_t result_ = IDCANCEL;
};

// Dialog data exchange between member variables and controls.
class CDataExchange {
public:
    CDataExchange(CDialog* dlg, bool save) : m_pDlgWnd(dlg), m_bSaveAndValidate(save) {}
    CDialog* m_pDlgWnd;
    bool m_bSaveAndValidate;
    int m_idLastControl = 0;
    bool m_bFailed = false;
    // Refuses the exchange with text: shows it, puts the focus on the last control.
    void Fail(std::u16string_view text);
    // Notes a member's value before a save exchange overwrites it, so that the
    // dialog can put it back (see CDialog::RestoreMembersOnCancel). Every DDX_ does
    // it; an exchange that writes a member by hand calls it first.
    template <class T>
    void Remember(T& member) {
        if (m_bSaveAndValidate && journal_) journal_->push_back([&member, old = member] { member = old; });
    }
    std::vector<std::function<void()>>* journal_ = nullptr;
};

void DDX_Text(CDataExchange* pDX, int id, int& value);
void DDX_Text(CDataExchange* pDX, int id, unsigned& value);
void DDX_Text(CDataExchange* pDX, int id, std::u16string& value);
void DDX_Check(CDataExchange* pDX, int id, int& value);
// value is the index of the checked button in the radio group that starts at id.
void DDX_Radio(CDataExchange* pDX, int id, int& value);
void DDX_CBIndex(CDataExchange* pDX, int id, int& value);
void DDV_MinMaxInt(CDataExchange* pDX, int value, int minValue, int maxValue);
void DDV_MinMaxUInt(CDataExchange* pDX, unsigned value, unsigned minValue, unsigned maxValue);
void DDV_MaxChars(CDataExchange* pDX, const std::u16string& value, int maxChars);

// The exchange messages (shown with the warning icon; the dialog stays open).
std::u16string RangeMessage(int minValue, int maxValue);
std::u16string RangeMessage(unsigned minValue, unsigned maxValue);

} // namespace ui
