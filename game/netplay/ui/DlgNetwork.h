#pragma once
// The connection dialog (connect one group, the counts of the peers and events)
// and the community window (the members with their permissions and state, the
// chat, and the member commands that apply for games and watching).
#include <functional>

#include <QImage>
#include <string>
#include <vector>

#include "game/gameplay/NetGame.h"
#include "game/netplay/ConnectionSettings.h"
#include "game/netplay/NetPlayConnection.h"
#include "game/netplay/ui/PeerProperties.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/KeyFilter.h"
#include "platform/ui/ScaledLayout.h"

namespace netplayui {

// Member commands of the community window.
enum : int {
    ID_MEMBER_CONTINUE_BLACK = 33303,
    ID_MEMBER_CONTINUE_WHITE = 33304,
    ID_MEMBER_NEW_BLACK = 33305,
    ID_MEMBER_NEW_WHITE = 33306,
    ID_MEMBER_WATCH = 33381,
    ID_MEMBER_FORBID_WATCH = 33529,
    ID_MEMBER_PROFILE = 33385,
    ID_MEMBER_BLOCK = 33296,
    ID_MEMBER_PROPERTIES = 33291,
};

// The member list's icon of a picture: drawn opaque, the key colour (if any)
// replaced by background (0xRRGGBB), scaled to side x side (16 by default);
// background alone when the picture is empty or damaged.
QImage MemberIconImage(const PlayerPicture& picture, uint32_t background, int side = 16);

class CDlgNet final : public ui::CDialog {
public:
    enum : int {
        IDC_GROUP = 1276,
        IDC_CONNECT = 2165,
        IDC_HUMANS = 2233,
        IDC_SERVERS = 2235,
        IDC_COMPUTERS = 2236,
        IDC_EVENTS = 2234,
        IDC_SHOW_LOG = 1587,
        IDC_CHECK = 2166,
    };
    CDlgNet(const ConnectionSettings& settings, NetPlayConnection& connection);
    ui::BOOL OnInitDialog() override;
    void OnCancel() override { ShowWindow(false); }
    const ui::MessageMap* GetMessageMap() const override;
    void UpdateCounts();
    void RefreshGroups();
    void SetLogShown(bool shown);

    // The name of the group chosen last; the group of that name is chosen when the
    // list is filled (the first group when none has it).
    std::u16string lastGroup;
    // Hears the name of each group the user chooses.
    std::function<void(const std::u16string& name)> onGroupChosen;
    // Connects the chosen group (its index); disconnects; shows or hides the log.
    std::function<void(int group)> onConnect;
    std::function<void()> onDisconnect;
    // Shows the event log when it is hidden, hides it when it is shown, and
    // gives the new visibility, which the box then takes.
    std::function<bool()> onToggleLog;

private:
    void OnConnect();
    void OnGroupChanged();
    void OnCheck();
    void OnShowLog();
    const ConnectionSettings& settings_;
    NetPlayConnection& connection_;
};

class CDlgNetwork final : public ui::CDialog {
public:
    enum : int {
        IDC_MEMBERS = 2170,
        IDC_ACCEPT = 1588,
        IDC_WATCH = 1591,
        IDC_ANNOUNCE = 1355,
        IDC_NOTIFY = 2214,
        IDC_HISTORY = 2171,
        IDC_MESSAGE = 1280,
        IDC_PRIVATE = 1587,
        IDC_SEND = 1354,
        IDC_NOTE = 2172,
    };
    // The width of the window's client area that the column widths are given for.
    static constexpr double kColumnUnits = 383.0;
    CDlgNetwork(NetPlayConnection& connection, gameplay::NetGame& game);
    ~CDlgNetwork() override;
    ui::BOOL OnInitDialog() override;
    void OnCancel() override { ShowWindow(false); }
    void DestroyWindow() override;
    const ui::MessageMap* GetMessageMap() const override;

    // Client width / kColumnUnits, taken again at every size change.
    double Scale() const { return scale_; }
    // The column widths at the present scale (the last one is refitted after every
    // refresh); every connection starts with them, whatever the user dragged.
    void ResetColumns();
    // Lists the connection's members that can be shown: a member is listed once
    // its connection is known and its first picture is there.
    void RefreshMembers();
    // The permission and notification boxes from the pending permissions and the
    // notification flag; every connection starts from them.
    void ShowSettings();
    void RefreshHistory();
    // Every peer of the connection (copies); public chat goes to all of them.
    const std::vector<NetPeerInfo>& Members() const { return members_; }
    // The member commands the context menu offers for a member (none for the user).
    std::vector<int> MenuFor(int row) const;
    // Runs a member command on the member of a row, as the context menu does.
    void RunMemberCommand(int row, int command);
    // Sorts the list by a column as a click on its header does: every click
    // reverses the one direction, the first one sorts descending.
    void SortByColumn(int column);
    // The keys the window takes before anyone else: the context-menu key on the
    // member list opens the member menu at the list's corner. True when taken.
    bool PreTranslateKey(const ui::KeyMessage& key);
    // Opens the member menu for the one selected row at the screen point; the
    // command chosen is run. Nothing without exactly one row selected.
    void ShowMemberMenu(int x, int y);
    bool SortedDescending() const { return sortDescending_ != 0; }

    std::u16string localHandle;
    // The player the program presents (its picture is the own row's icon and its
    // profile the own row's profile); null before connecting.
    const CPlayer* localPlayer = nullptr;
    HostNameLookup hostLookup = SystemHostName;
    // The player behind a member's connection, copied out; false when the
    // connection is no longer there (the connection's own lookup by default).
    std::function<bool(const NetPeerInfo& member, CPlayer& out)> memberPlayer;
    bool notifyChat = false;
    // Hears each change of the new-message notification (the program keeps it across runs).
    std::function<void(bool on)> onNotifyChanged;
    // A member command with a copy of the member (the list is rebuilt whenever peers come and go).
    std::function<void(int command, const NetPeerInfo& member)> onMemberCommand;

private:
    void OnSend();
    void SetPendingBit(int box, uint32_t bit);
    void OnAcceptClicked();
    void OnWatchClicked();
    void OnAnnounce();
    void OnNotifyClicked();
    void OnMemberRightClick(ui::NmHdr&);
    void OnMembersChanged(ui::NmHdr&) { UpdateButtons(); }
    void OnColumnClick(ui::NmHdr& nm) { SortByColumn(nm.column); }
    int CompareMembers(intptr_t a, intptr_t b) const;
    void UpdateButtons();
    int RowMember(int row) const;
    // A member command on members_[i]; i < 0 is the user's own row.
    void RunCommandOn(int i, int command);
    ui::LRESULT OnSize(ui::WPARAM, ui::LPARAM lp);

    NetPlayConnection& connection_;
    gameplay::NetGame& game_;
    std::vector<NetPeerInfo> members_;
    int sortColumn_ = 0;
    int sortDescending_ = 0;
    int keyFilter_ = 0;
    double scale_ = 1.0;
    bool initialised_ = false;
    ui::CScaledLayout layout_;
};

} // namespace netplayui
