// The worker's event file is read back by the log viewer of the administration
// pages: a cut or foreign file must give whole records with terminated texts, and
// a new event must still be written after it.
#include <cstdint>
#include <cstring>

#include "FuzzEntry.h"
#include "FuzzSupport.h"
#include "ZKWorker/ServiceEventLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzz::WriteScratchFile("ZKWorker.events", data, size);
    CServiceEventLog log;
    log.SetSyslog(false);
    log.SetFile(path);
    const auto before = log.ReadAll();
    if (static_cast<int>(before.size()) != log.Count()) __builtin_trap();
    for (const ServiceEventEntry& e : before)
        if (std::memchr(e.text, 0, sizeof e.text) == nullptr) __builtin_trap();
    log.Write(SVCEVT_WARNING, ZKWORKER_EVENT_LOGIN_FAILED, u"fuzz@127.0.0.1, 1");
    const auto after = log.ReadAll();
    if (after.empty() || after.back().id != ZKWORKER_EVENT_LOGIN_FAILED) __builtin_trap();
    return 0;
}
