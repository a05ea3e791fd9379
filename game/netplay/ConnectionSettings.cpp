/*
 * Keeps the list of connection groups and turns it into one binary payload and back. Save writes
 * what BuildPayload returns, and Load hands the payload it reads to ParsePayload. The payload has
 * no field tags, so these two functions must agree on the order and width of every field.
 * CreateDefault appends a ready-made group through Add, which enforces the group limit. A group
 * also decides by its own rule lists who is admitted, and yields the reduced form used for
 * contacting its destinations.
 */
#include "game/netplay/ConnectionSettings.h"

#include "game/document/DataPaths.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "shared/datafile/DataFile.h"

#include <sys/stat.h>

namespace {

constexpr const char* kNetworkMagic = "ZK_Network__100";
// 64u << 20 is 67,108,864 bytes, the payload limit Load passes when it reads the file.
constexpr size_t kMaxNetworkPayload = 64u << 20;

} // namespace

// Four bytes of type and 64 of parameter make up the 68 bytes; ReadAccessRule must take them in
// the same order.
void WriteAccessRule(docfile::ByteWriter& out, const AccessRule& rule) {
    out.I32(rule.type);
    out.Ansi(docfile::WideField(rule.parameter, 64), 64);
}

bool ReadAccessRule(docfile::ByteReader& in, AccessRule& rule) {
    std::u16string text;
    if (!in.I32(rule.type) || !in.Ansi(64, text)) return false;
    docfile::CopyWide(rule.parameter, 64, text);
    return true;
}

// With restriction on, an empty allow list admits nobody, since some allow entry has to match
// first. A request matching both an allow and a deny entry is refused, so the order of entries
// within a list never changes the answer.
bool ConnectionSettingsGroup::Admits(const NetConnectInfo& request, uint32_t address) const {
    if (!useAccessRestriction) return true;
    bool allowed = false;
    for (const AccessRule& r : allow)
        if (AccessRuleMatches(r, request, address)) {
            allowed = true;
            break;
        }
    if (!allowed) return false;
    for (const AccessRule& r : deny)
        if (AccessRuleMatches(r, request, address)) return false;
    return true;
}

// The group's name and the destinations' memos are left out, and each port is narrowed to 16 bits.
ConnectionGroup ConnectionSettingsGroup::ToClientGroup() const {
    ConnectionGroup g;
    g.community = community;
    for (const auto& d : destinations)
        g.destinations.push_back(ConnectionDestination{d.address, static_cast<uint16_t>(d.port), d.password});
    return g;
}

void ConnectionSettings::Remove(int i) {
    if (i < 0 || i >= Count()) return;
    groups_.erase(groups_.begin() + i);
}

bool ConnectionSettings::Add(std::unique_ptr<ConnectionSettingsGroup> group) {
    // On a full set the group passed in is destroyed with the parameter, so the caller has lost it
    // even though the result is false.
    if (Count() >= kMaxConnectionGroups) return false;
    groups_.push_back(std::move(group));
    return true;
}

void ConnectionSettings::CopyFrom(const ConnectionSettings& source) {
    // Without this check, copying a set onto itself would clear the groups before they could be
    // copied.
    if (&source == this) return;
    groups_.clear();
    // Each group is cloned into an object of its own, so later edits in one set don't show in the
    // other.
    for (const auto& g : source.groups_) groups_.push_back(std::make_unique<ConnectionSettingsGroup>(*g));
}

void ConnectionSettings::CreateDefault() {
    const std::u16string base = u"ローカル接続";
    auto taken = [&](const std::u16string& name) {
        for (const auto& g : groups_)
            if (g->name == name) return true;
        return false;
    };
    std::u16string name = base;
    // Tries the bare name first, then the name with 1, 2 and so on appended: if the bare name and
    // the one ending in 1 exist, the new group ends in 2.
    for (int n = 1; taken(name); ++n) {
        name = base + platform::Utf8ToUtf16(std::to_string(n));
        if (n == 128) break; // used unchecked
    }
    auto g = std::make_unique<ConnectionSettingsGroup>();
    g->name = name;
    g->user.handle = u"名無し";
    g->user.pictures[0].kind = 1;
    g->user.pictures[0].id = 255;
    std::vector<uint8_t> none;
    // A reader over an empty buffer, as there is no stored picture data here; the slot's kind and
    // id are set before LoadPictures runs.
    docfile::ByteReader noPixels(none);
    g->user.LoadPictures(noPixels, DATAPATH_HUMAN_FACES);
    g->destinations.push_back({u"255.255.255.255", 54321, u"", u"デフォルトポート"});
    g->destinations.push_back({u"255.255.255.255", 54322, u"", u"ZKWorkerデフォルトポート"});
    Add(std::move(g));
}

std::vector<uint8_t> ConnectionSettings::BuildPayload() const {
    docfile::ByteWriter out;
    out.Magic(kNetworkMagic);
    out.I32(Count());
    for (const auto& gp : groups_) {
        const ConnectionSettingsGroup& g = *gp;
        out.Ansi(g.name, 64);
        out.Ansi(g.community, 32);
        // The method is const, so the kind is forced on a copy and the group itself stays as it
        // was.
        CPlayerHuman user = g.user;
        user.kind = PLAYER_HUMAN;
        user.WriteCommon(out);
        user.WritePictures(out);
        out.U16(static_cast<uint16_t>(g.udpPort));
        for (int32_t v : {g.sendTimeout, g.sendRetries, g.pictureTransfer, g.acceptGames, g.allowWatch}) out.I32(v);
        out.I32(static_cast<int32_t>(g.destinations.size()));
        for (const auto& d : g.destinations) {
            out.Ansi(d.address, 64);
            out.I32(d.port);
            out.Ansi(d.password, 32);
            out.Ansi(d.memo, 64);
        }
        out.I32(g.useAccessRestriction);
        // Both counts come before both lists, so the reader knows the two sizes before the first
        // rule.
        out.I32(static_cast<int32_t>(g.allow.size()));
        out.I32(static_cast<int32_t>(g.deny.size()));
        for (const AccessRule& r : g.allow) WriteAccessRule(out, r);
        for (const AccessRule& r : g.deny) WriteAccessRule(out, r);
    }
    return std::move(out.Data());
}

// Parses into a local list and replaces the groups only once everything has been read, so a false
// result leaves the current set untouched.
bool ConnectionSettings::ParsePayload(const std::vector<uint8_t>& payload) {
    docfile::ByteReader in(payload);
    int32_t count = 0;
    if (!in.Magic(kNetworkMagic) || !in.I32(count) || count < 0 || count > kMaxConnectionGroups) return false;
    std::vector<std::unique_ptr<ConnectionSettingsGroup>> read;
    for (int32_t i = 0; i < count; ++i) {
        auto g = std::make_unique<ConnectionSettingsGroup>();
        if (!in.Ansi(64, g->name) || !in.Ansi(32, g->community)) return false;
        if (!g->user.ReadCommon(in) || !g->user.LoadPictures(in, DATAPATH_HUMAN_FACES)) return false;
        // Set after ReadCommon, so the identity is human whatever kind the file held.
        g->user.kind = PLAYER_HUMAN;
        int32_t destinations = 0;
        uint16_t udpPort = 0;
        if (!in.U16(udpPort)) return false;
        g->udpPort = udpPort;
        for (int32_t* v : {&g->sendTimeout, &g->sendRetries, &g->pictureTransfer, &g->acceptGames, &g->allowWatch})
            if (!in.I32(*v)) return false;
        if (!in.I32(destinations) || destinations < 0 || destinations > kMaxGroupDestinations) return false;
        for (int32_t d = 0; d < destinations; ++d) {
            ConnectionSettingsDestination dest;
            if (!in.Ansi(64, dest.address) || !in.I32(dest.port) || !in.Ansi(32, dest.password) ||
                !in.Ansi(64, dest.memo))
                return false;
            g->destinations.push_back(std::move(dest));
        }
        int32_t allowCount = 0, denyCount = 0;
        if (!in.I32(g->useAccessRestriction) || !in.I32(allowCount) || !in.I32(denyCount)) return false;
        // Checked before the resizes below, so a damaged count can't ask for a huge or negative
        // size.
        if (allowCount < 0 || allowCount > kMaxAccessRules || denyCount < 0 || denyCount > kMaxAccessRules)
            return false;
        g->allow.resize(static_cast<size_t>(allowCount));
        g->deny.resize(static_cast<size_t>(denyCount));
        for (AccessRule& r : g->allow)
            if (!ReadAccessRule(in, r)) return false;
        for (AccessRule& r : g->deny)
            if (!ReadAccessRule(in, r)) return false;
        read.push_back(std::move(g));
    }
    groups_ = std::move(read);
    return true;
}

int ConnectionSettings::Load(const std::u16string& path) {
    // Cleared up front because ParsePayload keeps the old groups on failure, whereas a failed Load
    // must leave the set empty.
    groups_.clear();
    std::vector<uint8_t> payload;
    if (docfile::ReadDataFilePayload(path, nullptr, kMaxNetworkPayload, payload) != docfile::ReadStatus::Ok ||
        !ParsePayload(payload))
        return -1;
    return 0;
}

int ConnectionSettings::Save(const std::u16string& path) const {
    if (!docfile::WriteDataFilePayload(path, BuildPayload(), kDataFileBlockSize, nullptr, false)) return -1;
    ::chmod(platform::NativePath(path).c_str(), S_IRUSR | S_IWUSR);
    return 0;
}
