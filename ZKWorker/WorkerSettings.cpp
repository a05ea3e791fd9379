#include "ZKWorker/WorkerSettings.h"

#include "platform/base/CodePage.h"
#include "platform/base/CpuFeatures.h"
#include "platform/base/TempFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

const char* const kWorkerLogFlagNames[LOG_FLAG_COUNT] = {
    "SERVICEON", "SERVICEOFF", "SERVERON", "SERVEROFF", "CLIENTON", "CLIENTOFF", "CONFIRMERR",
    "SENDRETRY", "SENDERR",    "DUPRECV",  "DUPACK",    "SEQERR",   "CONDENY",   "DATERR",
};

void WorkerSettings::SyncCounts() {
    for (int i = 0; i < LIST_COUNT; ++i) record.listCount[i] = static_cast<int32_t>(lists[i].size());
}

void SetSettingsText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

std::string GetSettingsText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// The folder a new settings file goes into, made (private) when it is missing: the
// service's state folder does not exist before its first start, and the service
// manager takes over a folder made in its place at that start.
bool PrepareFolder(const std::string& folder, struct stat& st) {
    if (::stat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT || (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)) return false;
        if (::stat(folder.c_str(), &st) != 0) return false;
    }
    return S_ISDIR(st.st_mode);
}

void CommonDefaults(WorkerSettings& s) {
    s.record = WorkerSettingsRecord{};
    for (auto& l : s.lists) l.clear();
    WorkerSettingsRecord& r = s.record;
    r.conPassive = 1;
    s.SetAffinityMask(0xFFFFFFFFu);
    r.workerNum = std::min(platform::LogicalProcessorCount() & 0xFFFF, 32);
    if (r.workerNum < 1) r.workerNum = 1;
    r.cache = 64;
    r.workerPort = 54322;
    SetSettingsText(r.workerName, sizeof r.workerName, "ZKWorker");
    r.threadPriority = 3;
    r.timeout = 5;
    r.sendRetry = 1;
    SetSettingsText(r.address, sizeof r.address, "255.255.255.255");
    r.retrySec = 30;
    r.confirmSec = 60;
    r.conNum = 1;
    for (int32_t& f : r.logFlags) f = 1;
    r.webPort = 80;
    r.webConnections = 3;
}

size_t FileRead(std::FILE* f, void* buffer, size_t bytes) { return bytes ? std::fread(buffer, 1, bytes, f) : 0; }

} // namespace

void SetDefaultWorkerSettings(WorkerSettings& s) {
    CommonDefaults(s);
    s.record.eventLog = 0;
    s.record.serverPort = 54321;
    s.record.useConNum = 1;
}

void ServiceFallbackSettings(WorkerSettings& s) {
    CommonDefaults(s);
    s.record.eventLog = 1;
    SetSettingsText(s.record.profile, sizeof s.record.profile, "Remote Evaluator for Reversi");
    s.record.serverPort = 54323;
    s.record.useConNum = 0;
}

int ReadWorkerSettings(const std::string& path, WorkerSettings& settings, bool serviceMode,
                       SettingsReadResult* result) {
    SettingsReadResult dummy;
    SettingsReadResult& res = result ? *result : dummy;
    for (auto& l : settings.lists) l.clear();
    auto fail = [&](SettingsReadResult why) {
        res = why;
        if (serviceMode) ServiceFallbackSettings(settings);
        return 0;
    };
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        for (int32_t& c : settings.record.listCount) c = 0;
        return fail(SettingsReadResult::Missing);
    }
    WorkerSettingsRecord record{};
    if (FileRead(f, &record, sizeof record) != sizeof record) {
        // A short record is damage, not a reason to end the service: it runs on
        // its fallback settings and says so in its event log.
        std::fclose(f);
        return fail(SettingsReadResult::ShortRecord);
    }
    settings.record = record;
    for (int i = 0; i < LIST_COUNT; ++i) {
        if (record.listCount[i] < 0 || record.listCount[i] > kMaxAccessListEntries) {
            std::fclose(f);
            for (auto& l : settings.lists) l.clear();
            return fail(SettingsReadResult::BadCount);
        }
    }
    for (int i = 0; i < LIST_COUNT; ++i) {
        int count = record.listCount[i];
        std::vector<uint8_t> raw(static_cast<size_t>(count) * kAccessRuleFileSize);
        if (FileRead(f, raw.data(), raw.size()) != raw.size()) {
            std::fclose(f);
            for (auto& l : settings.lists) l.clear();
            return fail(SettingsReadResult::ShortList);
        }
        auto& list = settings.lists[i];
        list.resize(static_cast<size_t>(count));
        for (int k = 0; k < count; ++k) {
            const uint8_t* e = raw.data() + static_cast<size_t>(k) * kAccessRuleFileSize;
            int32_t type;
            std::memcpy(&type, e, 4);
            list[static_cast<size_t>(k)].type = type;
            platform::AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(e + 4),
                                                   strnlen(reinterpret_cast<const char*>(e + 4), 64)),
                                  list[static_cast<size_t>(k)].parameter, 64);
        }
    }
    std::fclose(f);
    if (settings.record.affinityHigh == 0 && settings.record.affinityLow == 0) settings.SetAffinityMask(0xFFFFFFFFu);
    res = SettingsReadResult::Ok;
    return 1;
}

int WriteWorkerSettings(const std::string& path, const WorkerSettings& settings) {
    WorkerSettingsRecord record = settings.record;
    for (int i = 0; i < LIST_COUNT; ++i) {
        if (settings.lists[i].size() > static_cast<size_t>(kMaxAccessListEntries)) return 0;
        record.listCount[i] = static_cast<int32_t>(settings.lists[i].size());
    }
    record.pad005 = 0;
    std::memset(record.pad086, 0, sizeof record.pad086);
    std::memset(record.pad136, 0, sizeof record.pad136);
    std::memset(record.pad1B2, 0, sizeof record.pad1B2);

    std::string bytes(reinterpret_cast<const char*>(&record), sizeof record);
    for (const auto& list : settings.lists) {
        for (const AccessRule& rule : list) {
            char entry[kAccessRuleFileSize] = {};
            std::memcpy(entry, &rule.type, 4);
            size_t len = 0;
            while (len < 64 && rule.parameter[len]) ++len;
            // Cut on a character boundary so that 63 bytes and the zero fit.
            platform::Utf16ToAnsi(std::u16string_view(rule.parameter, len), entry + 4, 64);
            bytes.append(entry, sizeof entry);
        }
    }

    // The file holds passwords: it is created private and only ever replaced whole,
    // keeping the mode and owner an existing file was given.
    std::string target, temp;
    if (!platform::ResolveReplaceTarget(path, target)) return 0;
    struct stat st {};
    const bool created = ::lstat(target.c_str(), &st) != 0;
    // Only a file named by the path itself gets a folder made and its owner given:
    // a link (which the folder's user could have planted) is followed as before,
    // but makes no folder and hands nothing to anyone.
    const bool own = created && target == path;
    struct stat folder {};
    if (own && !PrepareFolder(FolderOf(target), folder)) return 0;
    int fd = platform::CreateTemporaryBeside(target, temp, true);
    if (fd < 0) return 0;
    // A new file belongs to whoever owns its folder: the utility runs as root but
    // writes into the folder of the service's own user, which must read the file.
    // Without the right to give it away the file stays the writer's, as before.
    struct stat made {};
    if (own && ::fstat(fd, &made) == 0 && (made.st_uid != folder.st_uid || made.st_gid != folder.st_gid) &&
        ::fchown(fd, folder.st_uid, folder.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), folder.st_gid);
    bool ok = ::fchmod(fd, 0600) == 0; // independent of the umask
    size_t done = 0;
    while (ok && done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else
            done += static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    if (!ok) ::unlink(temp.c_str());
    ok = ok && platform::ReplaceWithTemporary(fd, temp, target);
    ok = ::close(fd) == 0 && ok;
    return ok ? 1 : 0;
}
