#pragma once
// Property sheets: a modal dialog of pages on tabs with OK, Cancel and Apply. A
// page's window is made when it is first shown (OnInitDialog then); leaving a page
// asks it (OnKillActive, which validates), entering one tells it (OnSetActive).
// Apply and OK run OnApply of every page made so far; Apply is enabled while a
// page has reported a change with SetModified. A page hears of every change of its
// size as WM_SIZE (its client width and height), from its making on. A tab chosen
// by the user shows its page only once the page being left has agreed to go.
#include <QPointer>

#include <string>
#include <vector>

#include "platform/ui/Dialog.h"

class QTabBar;
class QTabWidget;
class QPushButton;
class QStackedWidget;

namespace ui {

class CPropertySheet;

constexpr int ID_APPLY_NOW = 0x3021;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(const DialogTemplate* dialogTemplate) : CDialog(dialogTemplate) {}

    virtual BOOL OnSetActive();  // default: from the second activation on, UpdateData(false)
    virtual BOOL OnKillActive(); // default: UpdateData(true)
    virtual BOOL OnApply();      // default: OnOK(); TRUE
    void OnOK() override {}      // pages end nothing; the sheet does
    void OnCancel() override {}
    virtual void OnReset() {}
    void SetModified(bool changed = true);
    bool IsCreated() const { return created_; }
    CPropertySheet* GetSheet() const { return sheet_; }

private:
    friend class CPropertySheet;
    void Materialize(QWidget* host);
    void Dematerialize();
    void SendSize();
    bool created_ = false;
    bool firstSetActive_ = true;
    CPropertySheet* sheet_ = nullptr;
    QPointer<QObject> sizeWatch_; // a child of the area, gone with it
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(std::u16string caption, CWnd* parent = nullptr, int startPage = 0);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    int GetPageCount() const { return int(pages_.size()); }
    CPropertyPage* GetPage(int index) const { return pages_[size_t(index)]; }
    int GetActiveIndex() const { return active_; }
    CPropertyPage* GetActivePage() const { return active_ >= 0 ? pages_[size_t(active_)] : nullptr; }
    void SetStartPage(int index) { start_ = index; }
    // A sheet without the Apply button (call before DoModal).
    void HideApplyButton() { applyShown_ = false; }
    // A sheet the user can make larger than its largest page (call before DoModal);
    // the pages grow with it, never shorter than their shape at the sheet's width.
    void SetResizable(bool resizable) { resizable_ = resizable; }
    bool IsResizable() const { return resizable_; }
    // Tabs that need more width together than the largest page go into rows no
    // wider than the page; the row of the page in front lies next to the page and
    // the others above it (call before DoModal).
    void SetTabRows(bool rows) { tabRows_ = rows; }

    intptr_t DoModal();
    // Switches pages as a tab click does; false when the current page refused.
    bool SetActivePage(int index);
    // The sheet's buttons, as user clicks.
    void PressButton(int id); // IDOK, IDCANCEL, ID_APPLY_NOW
    bool IsApplyEnabled() const;
    void EndDialog(intptr_t result);

    void PageChanged(CPropertyPage* page, bool changed);

private:
    bool Apply();
    void CreatePage(int index);
    void OnTabChanged(int index);
    void SwitchTo(int index); // a page chosen by the user
    void MakeTabRows(QWidget* sheet, int pageWidth);
    void ArrangeTabRows();
    void OnRowClicked(size_t row, int tab);

    std::u16string caption_;
    std::vector<CPropertyPage*> pages_;
    std::vector<bool> changed_;
    int active_ = -1;
    int start_;
    bool running_ = false;
    bool ended_ = false;
    intptr_t result_ = IDCANCEL;
    QTabWidget* tabs_ = nullptr;
    QStackedWidget* area_ = nullptr; // the tab widget's page area, switched by SetActivePage
    QPushButton* applyButton_ = nullptr;
    bool switching_ = false;
    bool applyShown_ = true;
    bool resizable_ = false;
    bool tabRows_ = false;
    std::vector<std::vector<int>> rows_; // the pages of each row of tabs (none: one row)
    std::vector<QTabBar*> rowBars_;      // each row's own bar, shown above the page when not in front
};

} // namespace ui
