#pragma once
// Import and export of the database window's games. Every file is read into a
// database of its own first and its games join the open database only when the
// whole file was read, so a damaged or hostile file changes nothing; a stop keeps
// the files read completely until then and the games of the stopped file; when the
// stop made the reader give up, the import reports that file as failed.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/database/GameDatabase.h"

namespace dbui {

enum ImportFormat : int { kImportDatabase = 0, kImportWthor = 1, kImportGgf = 2, kImportGam = 3 };
enum ExportFormat : int { kExportDatabase = 0, kExportWthor = 1, kExportGgf = 2 };

struct ImportRequest {
    int format = kImportGgf;
    std::vector<std::u16string> files;
    std::u16string playersPath; // WTHOR names, may be empty
    std::u16string tournamentsPath;
    // The password of a protected database file; false when the user cancelled.
    std::function<bool(const std::u16string& file, std::u16string& password)> askPassword;
    // The depth of the theoretical scores of a WTHOR file whose header has none
    // (offered 22); false skips the file.
    std::function<bool(const std::u16string& file, int& depth)> askDepth;
    // Told before each file (index, count).
    std::function<void(int file, int count)> onFile;
};

struct ImportOutcome {
    int32_t added = 0;
    bool failed = false;         // a file could not be read; later files were not tried
    bool editProhibited = false; // that file is an edit-prohibited database file
    bool stopped = false;
};

// Progress: 0..100 per file, file f at f * 100. The games end in the entry order.
ImportOutcome ImportFiles(CGameDatabase& db, const ImportRequest& request, DbProgress* progress, const StopFlag* stop);

// The message the window shows for an import.
std::u16string ImportMessage(const ImportOutcome& outcome);

struct ExportRequest {
    int format = kExportGgf;
    std::u16string path;            // the games file for WTHOR
    std::u16string playersPath;     // WTHOR, may be empty
    std::u16string tournamentsPath; // WTHOR, may be empty
    std::u16string password;        // database format
    int32_t editAllowed = -1;       // database format: the file's permission, -1 the database's own
};

// Writes the selected games; the database is not changed. errorText says why a
// failed export failed when the writer tells.
bool ExportGames(CGameDatabase& db, const ExportRequest& request, DbProgress* progress, const StopFlag* stop,
                 std::string* errorText = nullptr);

// Appends every game of `from` to `into` with its names; false when `into` is full
// (the games appended until then stay).
bool AppendGames(CGameDatabase& into, const CGameDatabase& from);

} // namespace dbui
