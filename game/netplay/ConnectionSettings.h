#pragma once
// The user's connection groups for network play and their file "Setup/Network.zkn":
// per group the listening port, the retransmission settings, the identity shown to
// peers (community, handle, profile, pictures), the destinations contacted when the
// group connects, and the allow and deny lists of the admission check.
#include "game/document/Player.h"
#include "shared/distsearch/NetAccess.h"
#include "shared/distsearch/NetConnectionGroup.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr int kMaxConnectionGroups = 128;
constexpr int kMaxGroupDestinations = 128;
constexpr int kMaxAccessRules = 1024;

struct ConnectionSettingsDestination {
    std::u16string address; // dotted IPv4, 255.255.255.255 or a host name
    int32_t port = 0;
    std::u16string password; // sent to the destination when connecting
    std::u16string memo;
    bool operator==(const ConnectionSettingsDestination&) const = default;
};

struct ConnectionSettingsGroup {
    std::u16string name;
    std::u16string community = u"public";
    // The identity; a picture slot's id is its key colour (255 for built-in faces).
    CPlayerHuman user;
    // 1 to 65535 in the file's two bytes; wider here, so that a value the editor
    // refused stays in the group as typed until it is corrected.
    int32_t udpPort = 54321;
    int32_t sendTimeout = 5;
    int32_t sendRetries = 1;
    int32_t pictureTransfer = 1;
    int32_t acceptGames = 1;
    int32_t allowWatch = 1;
    std::vector<ConnectionSettingsDestination> destinations;
    int32_t useAccessRestriction = 0;
    std::vector<AccessRule> allow;
    std::vector<AccessRule> deny;

    // The admission rule: without restriction everybody; otherwise the first
    // matching allow entry admits unless any deny entry matches.
    bool Admits(const NetConnectInfo& request, uint32_t address) const;
    // What the datagram client needs to contact the destinations.
    ConnectionGroup ToClientGroup() const;
};

class ConnectionSettings {
public:
    ConnectionSettings() = default;
    ConnectionSettings(const ConnectionSettings&) = delete;
    ConnectionSettings& operator=(const ConnectionSettings&) = delete;

    void Init() { groups_.clear(); }
    void Clear() { groups_.clear(); }
    // Fills the set from the file; 0 on success, -1 on failure (the set is then
    // empty). A file announcing more groups, destinations or list entries than the
    // set holds, or pictures beyond 128 x 128, is unreadable.
    int Load(const std::u16string& path);
    // Writes through a temporary file readable by the user only (it holds the
    // destinations' passwords); 0 or -1, the old file kept on failure.
    int Save(const std::u16string& path) const;
    void CopyFrom(const ConnectionSettings& source);
    // Appends the default group, named uniquely.
    void CreateDefault();

    std::vector<uint8_t> BuildPayload() const;
    bool ParsePayload(const std::vector<uint8_t>& payload);

    int Count() const { return static_cast<int>(groups_.size()); }
    ConnectionSettingsGroup& Group(int i) { return *groups_[static_cast<size_t>(i)]; }
    const ConnectionSettingsGroup& Group(int i) const { return *groups_[static_cast<size_t>(i)]; }
    // False when the set already holds the most groups it can.
    bool Add(std::unique_ptr<ConnectionSettingsGroup> group);
    // Destroys group i with everything it holds; the later ones move up.
    void Remove(int i);

private:
    std::vector<std::unique_ptr<ConnectionSettingsGroup>> groups_;
};

// An allow or deny entry in its 68-byte file form and back.
void WriteAccessRule(docfile::ByteWriter& out, const AccessRule& rule);
bool ReadAccessRule(docfile::ByteReader& in, AccessRule& rule);
