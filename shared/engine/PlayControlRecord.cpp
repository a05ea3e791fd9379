/*
 * Loads, saves and shares the fixed-size play-control record.
 */
#include "shared/engine/PlayControlRecord.h"

#include "shared/datafile/ReplaceFile.h"

#include <cstdio>
#include <cstring>
#include <memory>

// Variation stays off for both colours, since the memset leaves variationOn at 0. The book value
// limits of -1500 and -500 mean -3 and -1 discs.
void ResetPlayControl(PlayControlRecord& record) {
    std::memset(&record, 0, sizeof record);
    const MoveVariation v{1, 0, 20, -1500, -500, 10, 30, 1};
    record.black = v;
    record.white = v;
    record.learnDepth = 24;
    record.learnWldEmpties = 28;
    record.learnExactEmpties = 26;
}

bool LoadPlayControl(const std::string& path, PlayControlRecord& record) {
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    // Read into a local first, so a short read never leaves a partly filled record with the
    // caller.
    PlayControlRecord read;
    if (f && std::fread(&read, 1, sizeof read, f.get()) == sizeof read) {
        record = read;
        return true;
    }
    ResetPlayControl(record);
    return false;
}

bool SavePlayControl(const std::string& path, const PlayControlRecord& record) {
    // Written beside the target, flushed and renamed over it, so a failed write keeps the old file.
    CReplaceFile out;
    return out.Open(path) && out.Write(&record, sizeof record) && out.Commit();
}

PlayControlRecord& EnginePlayControl() {
    static PlayControlRecord record = [] {
        PlayControlRecord r;
        ResetPlayControl(r);
        return r;
    }();
    return record;
}

std::mutex& EnginePlayControlLock() {
    static std::mutex lock;
    return lock;
}

// Takes the lock itself. The mutex is not recursive, so a caller must not already hold it.
void SetEnginePlayControl(const PlayControlRecord& record) {
    std::lock_guard lock(EnginePlayControlLock());
    EnginePlayControl() = record;
}
