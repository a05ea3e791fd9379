// HTTP requests to the board-image delivery variant of the server core: request
// and header lines, credentials, conditional dates, bodies and the keep-alive
// loop of one connection. The callback answers the way a page service does:
// found, not found, or a status with a body.
#include "FuzzEntry.h"
#include "HttpFuzzSupport.h"

#include "shared/http/HttpServer.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <string>

namespace {

int32_t Answer(HttpRequestInfo& r) {
    if (r.kind == HTTPEV_CONNECT) return 1;
    if (r.path == "/missing.png") return 0;
    if (r.path == "/private.html") {
        r.status = 401;
        r.reason = "Unauthorized";
        r.realm = "board";
        r.body = "<p>no</p>";
        return static_cast<int32_t>(r.body.size());
    }
    r.status = 200;
    r.reason = "OK";
    r.body = r.path + "?" + r.query + "\n" + r.user;
    if (r.lastModified > 0) r.expires = r.lastModified;
    r.lastModified = -1;
    return static_cast<int32_t>(r.body.size());
}

CHttpServer& Server() {
    static CHttpServer* server = [] {
        auto* s = new CHttpServer; // lives until the process ends
        if (s->Start(0, nullptr, HttpBoardImageVariant(), Answer, htonl(INADDR_LOOPBACK)) != 0) std::abort();
        return s;
    }();
    return *server;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Server();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::ServeOneConnection(Server(), data, size);
    return 0;
}
