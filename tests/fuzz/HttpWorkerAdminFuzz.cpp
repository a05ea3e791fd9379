// HTTP requests to the worker's administration pages: the server core in its
// administration variant with the service's own callback (Basic authorization,
// page paths, templates, the log viewer's commands and the command forms) on
// one connection. The service runs without its network part, in a scratch
// folder with a copy of the pages, and its own server is the one that serves.
// The same input also goes through the form-field readers the commands use.
#include "FuzzEntry.h"
#include "FuzzSupport.h"
#include "HttpFuzzSupport.h"

#include "ZKWorker/AdminText.h"
#include "ZKWorker/WorkerService.h"
#include "ZKWorker/WorkerSettings.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace {

CWorkerService* g_service = nullptr;
CHttpServer* g_server = nullptr;

void StopService() {
    if (!g_service) return;
    g_server->Stop();
    g_service->StopWebAdmin();
    g_service->Shutdown();
}

CWorkerService& Service() {
    if (g_service) return *g_service;
    const std::string folder = fuzz::ScratchFolder() + "/worker";
    std::filesystem::create_directories(folder);
    std::filesystem::copy(KS_SOURCE_DIR "/ZKWorker/Web", folder + "/Web", std::filesystem::copy_options::recursive);
    WorkerSettings s;
    SetDefaultWorkerSettings(s);
    s.record.webAdminEnabled = 1;
    s.record.webPort = 0;
    s.record.webConnections = 8;
    s.record.webUseAuth = 1;
    SetSettingsText(s.record.webLogon, sizeof s.record.webLogon, "admin");
    SetSettingsText(s.record.webPassword, sizeof s.record.webPassword, "pa55");
    SetSettingsText(s.record.workerName, sizeof s.record.workerName, "FuzzWorker");
    if (WriteWorkerSettings(folder + "/ZKWorker.conf", s) != 1) std::abort();
    WorkerServiceOptions o;
    o.folder = folder;
    o.channelSuffix = "-fuzz-" + std::to_string(::getpid());
    o.network = false;
    o.webBindAddress = htonl(INADDR_LOOPBACK);
    g_service = new CWorkerService(o); // lives until the process ends
    if (g_service->Startup() != 0) std::abort();
    // The service's own pages, with the variant and callback its web start uses.
    g_server = new CHttpServer;
    if (g_server->Start(
            0, g_service, HttpWorkerAdminVariant(s.record.webConnections),
            [](HttpRequestInfo& r) { return g_service->OnHttpEvent(r); }, htonl(INADDR_LOOPBACK)) != 0)
        std::abort();
    std::atexit(StopService);
    return *g_service;
}

void ReadFormFields(std::string_view text) {
    static const char* const kNames[] = {"cmd", "retaddr", "token", "addr", "mask", "port", "num", "LOGVIEWERCMD"};
    for (const char* name : kNames) {
        std::string value;
        if (!HttpGetFormField(text, name, value)) continue;
        uint32_t address = 0, mask = 0, hex = 0;
        int64_t number = 0;
        ParseIPv4Address(value, address);
        ParseNetworkRule(value, address, mask);
        ParseIntField(value, number, -1000000, 1000000);
        ParseHexField(value, hex);
        IsAdminCommand(value);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Service();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Service();
    fuzz::ServeOneConnection(*g_server, data, size);
    ReadFormFields(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
