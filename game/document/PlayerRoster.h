#pragma once
// The local computer players and their files in the player folder: creating a
// player with the default character, naming it, and deleting one with the files
// renumbered 00, 01, ... without gaps.
#include <memory>
#include <string>
#include <vector>

#include "game/document/Player.h"

class DataPaths;

using PlayerRoster = std::vector<std::unique_ptr<CPlayerComp>>;

constexpr size_t kMaxLocalPlayers = 100;

// The fifteen phrases every level of a new player starts with, one per category.
extern const char16_t* const kDefaultPhrases[kPhraseCategories];

// "コンピュータ", else "コンピュータ%d" with the first of 1..99 no player has.
std::u16string NewPlayerName(const PlayerRoster& players);

// A new player with the default settings and phrases, written under the first
// free player file number and appended. False (nothing appended) when no number is
// free, the list is full or the file cannot be written.
bool CreateNewPlayer(PlayerRoster& players, const DataPaths& paths);

// Deletes player index and renumbers the files of the others. Every remaining
// player is written to a staging file first; only when all of them were written
// do the staged files take the final names and the old files go. On a failed
// write the player files and the list stay as they were and false is returned.
bool DeletePlayer(PlayerRoster& players, size_t index, const DataPaths& paths);
