#pragma once
// The connection dialog (connect one group, the counts of the peers and events)
// and the community window (the members with their permissions and state, the
// chat, and the member commands that apply for games and watching).
#include <functional>
#include <string>
#include <vector>

#include "game/gameplay/NetGame.h"
#include "game/netplay/ConnectionSettings.h"
#include "game/netplay/NetPlayConnection.h"
#include "platform/ui/Dialog.h"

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
};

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

    // Connects the chosen group (its index); disconnects; shows or hides the log.
    std::function<void(int group)> onConnect;
    std::function<void()> onDisconnect;
    std::function<void(bool show)> onShowLog;

private:
    void OnConnect();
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
    CDlgNetwork(NetPlayConnection& connection, gameplay::NetGame& game);
    ui::BOOL OnInitDialog() override;
    void OnCancel() override { ShowWindow(false); }
    const ui::MessageMap* GetMessageMap() const override;

    void RefreshMembers();
    void RefreshHistory();
    // Every peer of the connection (copies); public chat goes to all of them.
    const std::vector<NetPeerInfo>& Members() const { return members_; }
    // The member commands the context menu offers for a member (none for the user).
    std::vector<int> MenuFor(int row) const;
    // Runs a member command on the member of a row, as the context menu does.
    void RunMemberCommand(int row, int command);

    std::u16string localHandle;
    bool notifyChat = false;
    // A member command with a copy of the member (the list is rebuilt whenever peers come and go).
    std::function<void(int command, const NetPeerInfo& member)> onMemberCommand;

private:
    void OnSend();
    void OnPermissionChanged();
    void OnAnnounce();
    void OnNotifyClicked();
    void OnMemberRightClick(ui::NmHdr&);
    void OnMembersChanged(ui::NmHdr&) { UpdateButtons(); }
    void UpdateButtons();
    int RowMember(int row) const;

    NetPlayConnection& connection_;
    gameplay::NetGame& game_;
    std::vector<NetPeerInfo> members_;
    std::vector<int> rowMember_; // per list row: index into members_, -1 for the user
};

} // namespace netplayui
