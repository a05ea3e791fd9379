#pragma once
// What the passive-connection and web pages share: one of two access lists shown
// in a list view, edited at once in the settings object through the entry dialog.
#include <vector>

#include "ZKWorker/ZKWorkerConf/DlgAddAccept.h"
#include "ZKWorker/ZKWorkerConf/SettingsPage.h"
#include "platform/ui/WindowMessages.h"

class CAccessPage : public CSettingsPage {
public:
    enum : int {
        IDC_USELIST = 1059,
        IDC_LIST = 1071,
        IDC_ADD = 1061,
        IDC_CHANGE = 1074,
        IDC_DELETE = 1062,
        IDC_ALLOW = 1078,
        IDC_DENY = 1079,
    };
    struct Texts {
        unsigned columns, addAllow, addDeny, addPrompt, changeAllow, changeDeny, changePrompt;
    };
    CAccessPage(const ui::DialogTemplate* dialogTemplate, CZKWorkerConfApp& app, int allowList, int denyList,
                std::vector<int> types, Texts texts);

    // Copies the settings into the page's fields, fills the access list and starts
    // unmodified; each page loads its own fields in LoadFields.
    ui::BOOL OnInitDialog() override;
    // The page's own controls followed by the access-list block the pages share.
    static std::vector<ui::ControlDef> WithAccessListControls(std::vector<ui::ControlDef> own);

    void FillAccessList();
    void AddAccessRule(int type, const std::u16string& parameter);
    void ChangeAccessRule(int index, int type, const std::u16string& parameter);
    void DeleteAccessRule(int index);
    int CompareAccessRules(intptr_t index1, intptr_t index2) const;
    int ShownList() const { return shown_ == 0 ? allowList_ : denyList_; }
    CDlgAddAccept& EntryDialog() { return entry_; }

protected:
    virtual void LoadFields() = 0;
    virtual void UpdateControls();
    void OnCheckClick();
    void OnRadio();
    void OnAdd();
    void OnChange();
    void OnDelete();
    void OnListChanged(ui::NmHdr& nm);
    void OnColumnClick(ui::NmHdr& nm);
    // The type column keeps 70 of 425 parts of the page's client width; the
    // parameter column takes the rest.
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    template <class T>
    static void AddAccessHandlers(ui::MapOf<T>& m) {
        m.Clicked(IDC_ALLOW, &T::OnRadio);
        m.Clicked(IDC_DENY, &T::OnRadio);
        m.Clicked(IDC_ADD, &T::OnAdd);
        m.Clicked(IDC_CHANGE, &T::OnChange);
        m.Clicked(IDC_DELETE, &T::OnDelete);
        m.Clicked(IDC_USELIST, &T::OnCheckClick);
        m.Notify(IDC_LIST, ui::LVN_ITEMCHANGED, &T::OnListChanged);
        m.Notify(IDC_LIST, ui::LVN_COLUMNCLICK, &T::OnColumnClick);
        m.Message(ui::WM_SIZE, &T::OnSize);
    }

    std::vector<AccessRule>& Shown() { return app_.settings.lists[size_t(ShownList())]; }

    int allowList_, denyList_;
    int shown_ = 0;
    bool refilling_ = false; // FillAccessList runs: the list's own changes update nothing
    int sortColumn_ = 0, sortDirection_ = -1;
    std::vector<int> types_;
    Texts texts_;
    CDlgAddAccept entry_;
};
