#include "game/database/ui/DatabaseTransfer.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "game/database/DatabaseCleanup.h"
#include "game/database/ui/DatabaseRows.h"
#include "platform/base/CodePage.h"

namespace dbui {

using namespace platform;

namespace {

namespace fs = std::filesystem;

fs::path NativeOf(const std::u16string& path) { return fs::path(Utf16ToUtf8(path)); }

// Byte 14 of a WTHOR games file's header: the depth of its theoretical scores; -1
// when the header cannot be read.
int WthorDepth(const std::u16string& path) {
    std::FILE* f = std::fopen(NativeOf(path).c_str(), "rb");
    if (!f) return -1;
    uint8_t header[16];
    const size_t n = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    return n == sizeof header ? header[14] : -1;
}

} // namespace

bool AppendGames(CGameDatabase& into, const CGameDatabase& from) {
    for (int32_t n = 0; n < from.GameCount(); ++n) {
        const GameEntry* e = from.Game(n);
        if (!e) continue;
        if (!into.AppendEntry(*e, from.NameText(e->BlackPlayer).c_str(), from.NameText(e->WhitePlayer).c_str(),
                              from.NameText(e->Remark).c_str()))
            return false;
    }
    return true;
}

ImportOutcome ImportFiles(CGameDatabase& db, const ImportRequest& request, DbProgress* progress, const StopFlag* stop) {
    ImportOutcome out;
    const int count = static_cast<int>(request.files.size());
    const int32_t before = db.GameCount();
    for (int f = 0; f < count; ++f) {
        if (stop && stop->load()) {
            out.stopped = true;
            break;
        }
        const std::u16string& path = request.files[static_cast<size_t>(f)];
        if (request.onFile) request.onFile(f, count);
        if (progress) progress->Send(f * 100);
        auto staging = std::make_unique<CGameDatabase>();
        int32_t read = 0;
        switch (request.format) {
        case kImportDatabase: {
            // Into an empty database the file is loaded, and a stop fails it; into
            // one that holds games it is merged, and a stop keeps what was merged
            // as a success.
            const bool merge = db.GameCount() > 0;
            const auto readFile = [&](const char16_t* password) {
                return merge ? staging->MergeFile(path.c_str(), password, progress, f * 100, stop)
                             : staging->Load(path.c_str(), password, progress, f * 100, 100, stop, 0);
            };
            const auto error = [&] { return merge ? staging->MergeError : staging->LoadError; };
            read = readFile(nullptr);
            if (!read && error() == -2) {
                std::u16string password;
                if (request.askPassword && request.askPassword(path, password)) read = readFile(password.c_str());
            }
            if (!read && error() == -3) out.editProhibited = true;
            break;
        }
        case kImportWthor: {
            int depth = WthorDepth(path);
            if (depth <= 0) {
                depth = 22;
                if (!request.askDepth || !request.askDepth(path, depth)) continue; // skipped, not a failure
                depth = std::clamp(depth, 1, 60);
            }
            read = staging->AddWthorGames(request.tournamentsPath.c_str(), request.playersPath.c_str(), path.c_str(),
                                          progress, f * 100, stop, static_cast<uint8_t>(depth));
            break;
        }
        case kImportGgf: read = staging->ImportGgfFile(path.c_str(), progress, f * 100, stop); break;
        default: read = staging->ImportGamFile(path.c_str(), progress, f * 100, stop); break;
        }
        const bool stoppedHere = stop && stop->load();
        if (!read) {
            // A reader that gives up, whether on damage or on the stop, fails the
            // file and ends the import; the message says so. The games the reader
            // took in before that are added, whatever the format, and the message
            // says how many were added. (A database file is checked whole when it
            // is opened: a damaged one holds none.)
            out.failed = true;
            out.stopped = stoppedHere;
            {
                auto lock = db.LockForWriting();
                AppendGames(db, *staging);
            }
            break;
        }
        // A file its reader took in whole adds what it holds, none at all too (a
        // WTHOR file of no game, GGF games that do not parse, GAM lines that are
        // skipped): only a reader that gives up fails the file.
        {
            auto lock = db.LockForWriting();
            if (!AppendGames(db, *staging)) {
                out.failed = true;
                break;
            }
        }
        if (stoppedHere) {
            out.stopped = true;
            break;
        }
    }
    {
        auto lock = db.LockForWriting();
        out.added = db.GameCount() - before;
        if (out.added > 0) db.Modified = 1;
        // Sorted whether or not a game came in: an import that adds nothing still
        // leaves the games in date order (an edited entry may have moved out of it).
        SortGameEntries(db);
    }
    if (progress) progress->Send(count * 100);
    return out;
}

std::u16string ImportMessage(const ImportOutcome& outcome) {
    if (outcome.editProhibited) return u"指定ファイルは編集禁止のため追加できません";
    if (outcome.failed)
        return outcome.added ? FormatCount(u"データの追加に失敗しました。(最初の%d件は追加されました)", {outcome.added})
                             : u"データの追加に失敗しました";
    return FormatCount(u"%d件のデータが追加されました", {outcome.added});
}

bool ExportGames(CGameDatabase& db, const ExportRequest& request, DbProgress* progress, const StopFlag* stop,
                 std::string* errorText) {
    auto lock = db.LockForReading();
    switch (request.format) {
    case kExportDatabase:
        return db.ExportSelectedGames(request.path.c_str(),
                                      request.password.empty() ? nullptr : request.password.c_str(), progress, stop,
                                      request.editAllowed) != 0;
    case kExportWthor:
        return db.WriteWthorFiles(request.tournamentsPath.c_str(), request.playersPath.c_str(), request.path.c_str(),
                                  progress, stop, errorText) != 0;
    default: return db.ExportSelectedGgf(request.path.c_str(), progress, stop) != 0;
    }
}

} // namespace dbui
