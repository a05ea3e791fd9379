/*
 * Goes through the paths of the data path table, then the hundred possible computer player files,
 * and returns how many abandoned temporaries were removed in total.
 */
#include "game/document/DataPaths.h"

#include "platform/base/TempFile.h"

#include <cstdio>

int RemoveAbandonedSaves(const DataPaths& paths) {
    int removed = 0;
    for (int row = 0; row < kDataPathRows; ++row) {
        for (int column = 0; column < paths.GetDataPathCount(row); ++column) {
            const std::u16string path = paths.GetDataPath(row, column);
            if (path.empty() || path.find(u'|') != std::u16string::npos) continue; // memory files
            removed += platform::RemoveAbandonedTemporaries(paths.GetNativePath(row, column));
        }
    }
    // The computer players' files, saved whole like the rest.
    std::string players = paths.GetNativePath(DATAPATH_PLAYERS, 0);
    // The table gives only the folder here, so the names are built by hand, with the slash they
    // need in between.
    if (!players.empty() && players.back() != '/') players.push_back('/');
    for (int i = 0; i < 100; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "PlayerData%02d.zkp", i);
        removed += platform::RemoveAbandonedTemporaries(players + name);
    }
    return removed;
}
