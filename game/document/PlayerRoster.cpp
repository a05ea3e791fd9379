/*
 * Adds computer players to the list in memory and removes them, keeping that list in step with the
 * numbered files on disk. Adding writes the new player's file before the list grows. Deleting
 * stages a fresh copy of each remaining player, renames the copies into place, and only then
 * removes leftover old files and updates the list. Both rely on each player's filePath naming its
 * current file.
 */
#include "game/document/PlayerRoster.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "game/document/DataPaths.h"
#include "platform/base/CodePage.h"
#include "platform/base/Path.h"

namespace fs = std::filesystem;

// The index is the category number, so the order matters: entry c becomes the single phrase of
// category c at each level.
const char16_t* const kDefaultPhrases[kPhraseCategories] = {
    u"よろしくお願いします",
    u"&3ふむふむ・・・",
    u"やりますね",
    u"いい手ですね",
    u"なるほどね",
    u"&1ふふふふふ・・・",
    u"ここは定石で・・・",
    u"まあ、こんなもんでしょ",
    u"これでどうでしょう",
    u"&2キツイですね",
    u"&4これで決まりです",
    u"それじゃここで",
    u"ありがとうございました",
    u"次は決着を着けましょう",
    u"またお相手ください",
};

namespace {

bool NameTaken(const PlayerRoster& players, const std::u16string& name) {
    for (const auto& p : players)
        if (p->handle == name) return true;
    return false;
}

// Number of a "PlayerDataNN.zkp" file name, or -1.
int PlayerFileNumber(const std::string& name) {
    // Sixteen characters are ten of prefix, two digits and four of extension, so
    // "PlayerData07.zkp" gives 7. A staged name such as "PlayerData07.zkp.new" has twenty and
    // holds no number.
    if (name.size() != 16 || name.compare(0, 10, "PlayerData") != 0 || name.compare(12, 4, ".zkp") != 0) return -1;
    const char a = name[10], b = name[11];
    if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
    return (a - '0') * 10 + (b - '0');
}

std::string FileName(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "PlayerData%02d.zkp", number);
    return name;
}

} // namespace

std::u16string NewPlayerName(const PlayerRoster& players) {
    const std::u16string base = u"コンピュータ";
    if (!NameTaken(players, base)) return base;
    // With the bare name there are 100 candidates, and CreateNewPlayer comes here with at most 99
    // players, so one is free for it.
    for (int i = 1; i <= 99; ++i) {
        const std::string n = std::to_string(i);
        std::u16string name = base + std::u16string(n.begin(), n.end());
        if (!NameTaken(players, name)) return name;
    }
    return base;
}

bool CreateNewPlayer(PlayerRoster& players, const DataPaths& paths) {
    if (players.size() >= kMaxLocalPlayers) return false;
    auto player = std::make_unique<CPlayerComp>();
    player->SetDefaults();
    for (auto& level : player->phrases)
        for (int c = 0; c < kPhraseCategories; ++c) level[c] = {kDefaultPhrases[c]};
    player->handle = NewPlayerName(players);
    player->filePath = paths.GetFreePlayerFileName();
    if (player->filePath.empty()) return false;
    std::error_code ec;
    fs::create_directories(fs::path(platform::NativePath(player->filePath)).parent_path(), ec);
    if (player->WriteFile(nullptr) != 0) return false;
    players.push_back(std::move(player));
    return true;
}

bool DeletePlayer(PlayerRoster& players, size_t index, const DataPaths& paths) {
    if (index >= players.size()) return false;
    const fs::path folder = paths.GetNativePath(DATAPATH_PLAYERS, 0);
    std::error_code ec;
    fs::create_directories(folder, ec);

    // Numbers held by files that are not ours (unreadable players) stay taken.
    std::set<std::string> ours;
    for (const auto& p : players) ours.insert(fs::path(platform::NativePath(p->filePath)).filename().string());
    bool taken[100] = {};
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const int n = PlayerFileNumber(name);
        if (n >= 0 && !ours.count(name)) taken[n] = true;
    }

    struct Move {
        std::string staged, target;
    };
    std::vector<Move> moves;
    // Example: players sit in files 00, 02 and 03, and 01 is an unreadable file. Deleting the
    // first gives the other two 00 and 02.
    int next = 0;
    bool ok = true;
    for (size_t i = 0; i < players.size() && ok; ++i) {
        if (i == index) continue;
        while (next < 100 && taken[next]) ++next;
        if (next >= 100) {
            ok = false;
            break;
        }
        const std::string target = (folder / FileName(next++)).string();
        const std::string staged = target + ".new";
        // WriteFile uses the object's own filePath, so a copy takes the staged path and the listed
        // player keeps its own.
        CPlayerComp copy = *players[i];
        copy.filePath = platform::ProgramPath(staged);
        ok = copy.WriteFile(nullptr) == 0;
        // Recorded even when the write failed, so that the cleanup below also covers a partly
        // written file.
        moves.push_back({staged, target});
    }
    if (!ok) {
        for (const Move& m : moves) fs::remove(m.staged, ec);
        return false;
    }

    std::set<std::string> targets;
    // A target may still be the old file of another player; replacing it is harmless because that
    // player's data is already staged.
    for (const Move& m : moves) {
        fs::rename(m.staged, m.target, ec);
        // Every player is on disk under some name at this point; a failed rename
        // keeps the old files too, so nothing is lost (the caller reloads).
        if (ec) return false;
        targets.insert(m.target);
    }
    for (const auto& p : players) {
        const std::string old = platform::NativePath(p->filePath);
        if (!targets.count(old)) fs::remove(old, ec);
    }
    players.erase(players.begin() + std::ptrdiff_t(index));
    // The deleted index was skipped when moves was filled, so after the erase entry i of both
    // lists is the same player.
    for (size_t i = 0; i < players.size(); ++i) players[i]->filePath = platform::ProgramPath(moves[i].target);
    return true;
}
