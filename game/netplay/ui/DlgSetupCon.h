#pragma once
// The connection settings editor: the groups with their identity, port and
// retransmission settings, their destinations and their allow and deny lists.
// Every dialog works on the working copy it is given; the caller takes the copy
// over after OK. The limits of the settings (128 groups, 128 destinations per
// group, 1024 entries per list) are enforced by refusing further additions.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/netplay/ConnectionSettings.h"
#include "game/settingsui/DlgBitmapSelect.h"
#include "platform/ui/Dialog.h"

#include <QImage>

namespace netplayui {

// The preview of a player picture: white, with the picture scaled over the whole
// square and its key colour (if any) left white; the placeholder for an empty slot.
QImage PlayerPicturePreview(const PlayerPicture& picture, int side);

// The display text of an access rule's type; empty for an unknown type.
std::u16string GetAccessRuleTypeName(int32_t type);
// The text of a rule's parameter (at most 63 characters).
std::u16string AccessRuleParameter(const AccessRule& rule);
AccessRule MakeAccessRule(int32_t type, std::u16string_view parameter);

// "入力値に問題があります。再入力して下さい。"
extern const char16_t* const kInvalidInputText;

class CDlgAddAccept final : public ui::CDialog {
public:
    enum : int { IDC_TYPE = 1276, IDC_PARAMETER = 1280, IDC_EXAMPLE = 2207, IDC_PROMPT = 2208 };
    CDlgAddAccept();
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

    std::u16string caption;
    std::u16string prompt;
    std::vector<int32_t> offered;
    int32_t type = 0;
    std::u16string parameter;

private:
    void OnTypeChanged();
    void ShowTypeState();
    int32_t SelectedType() const;
};

// Edits a group's allow and deny lists in place.
class CDlgAcceptList final : public ui::CDialog {
public:
    enum : int {
        IDC_LIST = 2152,
        IDC_ADD = 1357,
        IDC_CHANGE = 1628,
        IDC_DELETE = 1548,
        IDC_DENY = 2205,
        IDC_ALLOW = 2206,
    };
    CDlgAcceptList(std::vector<AccessRule>& allow, std::vector<AccessRule>& deny);
    ui::BOOL OnInitDialog() override;
    const ui::MessageMap* GetMessageMap() const override;

    int Shown() const { return selector_; }
    // The type column is 80 of the 408 units of the client width; the parameter
    // column fills the rest.
    static constexpr int kLayoutUnits = 408;
    static constexpr int kTypeUnits = 80;

private:
    std::vector<AccessRule>& ShownList() { return selector_ == 0 ? allow_ : deny_; }
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);
    void RefreshList();
    int SelectedEntry() const;
    void OnSwitchList();
    void OnAdd();
    void OnChange();
    void OnDelete();

    std::vector<AccessRule>& allow_;
    std::vector<AccessRule>& deny_;
    int selector_ = 0;
    bool initialised_ = false;
    CDlgAddAccept entry_;
};

// Adds a destination to a group (index -1) or changes one.
class CDlgConAddr final : public ui::CDialog {
public:
    enum : int { IDC_ADDRESS = 1591, IDC_PORT = 1597, IDC_PASSWORD = 1278, IDC_MEMO = 1606 };
    CDlgConAddr(ConnectionSettingsGroup& group, int index, std::u16string caption);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;

private:
    ConnectionSettingsGroup& group_;
    int index_;
    std::u16string caption_;
    std::u16string address_, password_, memo_;
    unsigned port_ = 0;
};

// A new group under a new name, with the defaults or copied from another group.
class CDlgConGroup final : public ui::CDialog {
public:
    enum : int { IDC_NAME = 1278, IDC_COPY = 1587, IDC_SOURCE = 1276 };
    explicit CDlgConGroup(ConnectionSettings& settings);
    ui::BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    const ui::MessageMap* GetMessageMap() const override;

private:
    void OnCopyClicked();
    ConnectionSettings& settings_;
    std::u16string name_;
    int copy_ = 0;
    int source_ = 0;
};

class CDlgSetupCon final : public ui::CDialog {
public:
    enum : int {
        IDC_GROUP = 1276,
        IDC_NEW_GROUP = 1611,
        IDC_DELETE_GROUP = 1352,
        IDC_DESTINATIONS = 1589,
        IDC_ADD_DESTINATION = 1590,
        IDC_CHANGE_DESTINATION = 1547,
        IDC_DELETE_DESTINATION = 1548,
        IDC_RESTRICT = 2204,
        IDC_EDIT_LISTS = 1549,
        IDC_COMMUNITY = 1613,
        IDC_HANDLE = 1272,
        IDC_PROFILE = 1280,
        IDC_PICTURE_SLOT = 1277,
        IDC_PICTURES = 1587,
        IDC_ACCEPT_GAMES = 1588,
        IDC_ALLOW_WATCH = 1591,
        IDC_PORT = 2188,
        IDC_TIMEOUT = 1278,
        IDC_TIMEOUT_SPIN = 1300,
        IDC_RETRIES = 1418,
        IDC_RETRIES_SPIN = 1356,
        IDC_CHANGE_PICTURE = 2173,
        IDC_PICTURE_PREVIEW = 2172,
        IDC_NOTE = 2319,
    };
    CDlgSetupCon(ConnectionSettings& working, std::u16string caption);
    ~CDlgSetupCon() override;
    ui::BOOL OnInitDialog() override;
    void DoDataExchange(ui::CDataExchange* pDX) override;
    // Closes only when no group holds a refused value; the first such group is shown.
    void OnOK() override;
    const ui::MessageMap* GetMessageMap() const override;

    int CurrentGroup() const { return group_; }
    int CurrentDestination() const { return destination_; }
    int CurrentPictureSlot() const { return slot_; }
    // The picture the preview shows (the current slot of the current group).
    const PlayerPicture& PreviewedPicture() const;
    // The side of the preview square in pixels: 64 of the 439 units of the client width.
    int PreviewSide() const;
    static constexpr int kLayoutUnits = 439;
    static constexpr int kPreviewUnits = 64;
    // The address, port and password columns' shares of the 439 units; the memo
    // column fills the rest.
    static constexpr int kColumnUnits[3] = {95, 50, 70};

    // The picture chooser's files (the player faces) and helpers.
    settingsui::PictureChooserContext chooser;
    // The destination list's sort direction: every header click flips it. The
    // owner keeps it from one showing to the next.
    int sortDescending = 0;

private:
    ConnectionSettingsGroup& Group() { return settings_.Group(group_); }
    void ShowGroup();
    void FillGroupList();
    void FillDestinationList(int select);
    void TakeValues();
    void OnGroupChanged();
    void OnNewGroup();
    void OnDeleteGroup();
    void OnDestinationChanged(ui::NmHdr& nm);
    void OnColumnClick(ui::NmHdr& nm);
    void OnAddDestination();
    void OnChangeDestination();
    void OnDeleteDestination();
    void OnRestrictClicked();
    void OnEditLists();
    void OnFieldChanged();
    void OnPictureSlotChanged();
    void OnChangePicture();
    void UpdatePicturePreview();
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);

    ConnectionSettings& settings_;
    std::u16string caption_;
    bool ready_ = false;
    bool initialised_ = false;
    int group_ = 0;
    int destination_ = 0;
    int slot_ = 0;
    std::unique_ptr<class CPicturePreviewWnd> preview_;
    std::u16string community_, handle_, profile_;
    int port_ = 0, timeout_ = 0, retries_ = 0;
    int pictures_ = 0, restrict_ = 0, acceptGames_ = 0, allowWatch_ = 0;
};

} // namespace netplayui
