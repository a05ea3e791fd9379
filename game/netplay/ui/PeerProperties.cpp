/*
 * Turns one peer record into what a window can show: label and value rows for a list dialog, and a
 * player object for the profile dialog. The row builders produce only text, and the host name
 * lookup is handed in, so a caller can use one that does not block. The profile prefers live data
 * from the connection and falls back to the fields of the record. Both dialogs run modally, so the
 * functions that show them return after the dialog has closed.
 */
#include "game/netplay/ui/PeerProperties.h"

#include <algorithm>
#include <cstdio>

#include "game/gameplay/NetGame.h"
#include "game/netplay/NetPlayConnection.h"
#include "game/netplay/ui/DlgProfile.h"
#include "platform/base/CodePage.h"
#include "platform/net/NetInterfaces.h"
#include "platform/ui/DlgInfoDisp.h"

namespace netplayui {

namespace {

// Widens byte by byte, which is right for ASCII such as the digits and dots passed here.
std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Reads a fixed array that may be full: the search for the terminator stops at capacity, so a text
// of exactly 32 characters needs no closing zero.
std::u16string Field(const char16_t* text, size_t capacity) {
    return std::u16string(text, std::find(text, text + capacity, u'\0'));
}

} // namespace

bool SystemHostName(uint32_t address, std::u16string& host) {
    std::string name;
    if (!platform::ReverseLookupIPv4(address, name)) return false;
    host = platform::AnsiToUtf16(name);
    return true;
}

std::u16string PeerKindText(uint16_t kind) {
    switch (kind) {
    case NET_KIND_HUMAN: return u"NetHuman";
    case NET_KIND_COMPUTER: return u"NetComputer";
    case NET_KIND_SRV_COMPUTER: return u"SrvComputer";
    default: return u"";
    }
}

std::u16string PeerHandle(const NetPeerInfo& peer) { return Field(peer.handle, 32); }

PropertyRows PeerPropertyRows(const NetPeerInfo& peer, bool withKind, const HostNameLookup& lookup) {
    PropertyRows rows;
    const std::u16string kind = PeerKindText(peer.kind);
    if (withKind && !kind.empty()) rows.emplace_back(u"タイプ", kind);
    const std::u16string server = Field(peer.hostHandle, 32);
    if (peer.kind == NET_KIND_HUMAN || peer.kind == NET_KIND_COMPUTER) {
        // Bit 31 of the remote session marks a peer reached through a relaying server.
        const bool relayed = (static_cast<uint32_t>(peer.remoteSession) & 0x80000000u) != 0;
        // An empty server name wins over the relay mark, so a relayed peer without one still shows
        // the text for none.
        rows.emplace_back(u"接続サーバー", server.empty() ? u"なし" : relayed ? server + u" (転送)" : server);
    } else if (peer.kind == NET_KIND_SRV_COMPUTER) {
        rows.emplace_back(u"所属サーバー", server);
    }
    char dotted[32];
    // The lowest byte is the first number: 0x0100007F prints as 127.0.0.1.
    std::snprintf(dotted, sizeof dotted, "%u.%u.%u.%u", peer.address & 0xFFu, (peer.address >> 8) & 0xFFu,
                  (peer.address >> 16) & 0xFFu, peer.address >> 24);
    rows.emplace_back(u"IPアドレス", Widen(dotted));
    rows.emplace_back(u"待機ポート", Widen(std::to_string(peer.port)));
    std::u16string host;
    // An empty lookup is allowed and gives the same text as a failed one.
    if (!lookup || !lookup(peer.address, host)) host = u" 不明";
    rows.emplace_back(u"ホスト名", host);
    rows.emplace_back(u"ビットマップ", (peer.flags & gameplay::NETFLAG_PICTURES) ? u"使用する" : u"使用しない");
    return rows;
}

PropertyRows OwnPropertyRows(uint32_t sessionFlags) {
    return {{u"ビットマップ", (sessionFlags & gameplay::NETFLAG_PICTURES) ? u"使用する" : u"使用しない"}};
}

void ShowProperties(ui::CWnd* parent, const std::u16string& title, const PropertyRows& rows) {
    ui::CDlgInfoDisp dlg(parent);
    dlg.title = title;
    for (const auto& [name, value] : rows) dlg.AddItem(name, value);
    dlg.DoModal();
}

void ShowPeerProfile(ui::CWnd* parent, NetPlayConnection* connection, const NetPeerInfo& peer) {
    CPlayer shown;
    if (!connection || !connection->PeerPlayer(peer, shown)) {
        shown.handle = PeerHandle(peer);
        shown.profile = Field(peer.profile, 32);
    }
    CDlgProfile dlg(shown, PeerHandle(peer), parent);
    // The function keeps its own copy of the peer, but the connection as a bare pointer, which
    // must outlive the modal dialog.
    if (connection)
        dlg.refresh = [connection, peer](CPlayer& out) { return connection->PeerPlayer(peer, out); };
    dlg.DoModal();
}

void ShowOwnProfile(ui::CWnd* parent, const CPlayer& player) {
    CDlgProfile dlg(player, player.handle, parent);
    dlg.DoModal();
}

} // namespace netplayui
