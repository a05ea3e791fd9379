#include "shared/http/HttpServer.h"

#include "platform/base/Tick.h"
#include "tests/support/FailingAllocation.h"
#include "tests/support/LoopbackHttpClient.h"
#include "tests/support/WaitUntil.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using httpclient::Client;
using httpclient::ClockMover;
using httpclient::HasLine;
using httpclient::StatusOf;

// A server whose callback records every request and answers as a test script says.
class HttpServerFixture : public ::testing::Test {
protected:
    struct Seen {
        int method;
        std::string path, query, user, password, contentType;
        int64_t lastModified, expires;
    };

    // The server's threads call back into the members below: it stops before
    // they go.
    ~HttpServerFixture() override { server_.Stop(); }

    void StartServer(HttpServerVariant variant) {
        ASSERT_EQ(server_.Start(
                      0, this, variant, [this](HttpRequestInfo& r) { return OnEvent(r); }, htonl(INADDR_LOOPBACK)),
                  0);
        port_ = server_.GetPort();
    }
    int32_t OnEvent(HttpRequestInfo& r) {
        if (r.kind == HTTPEV_CONNECT) return r.open ? acceptConnections_.load() : 0;
        {
            std::lock_guard lock(mutex_);
            seen_.push_back({r.method, r.path, r.query, r.user, r.password, r.contentType, r.lastModified, r.expires});
        }
        if (script_) return script_(r);
        r.status = 200;
        r.reason = "OK";
        r.body = "hello";
        return 5;
    }
    Seen Last() {
        std::lock_guard lock(mutex_);
        return seen_.empty() ? Seen{} : seen_.back();
    }
    // A new client on keep-alive (kept in viewers) asks for /page and gets the
    // default answer.
    void ExpectNewViewerServed(std::vector<std::unique_ptr<Client>>& viewers, int round) {
        viewers.push_back(std::make_unique<Client>(port_));
        Client& viewer = *viewers.back();
        ASSERT_TRUE(viewer.Send("GET /page HTTP/1.1\r\n\r\n"));
        std::string header, body;
        ASSERT_TRUE(viewer.ReadAnswer(header, body)) << "round " << round;
        EXPECT_EQ(StatusOf(header), 200);
        EXPECT_EQ(body, "hello");
    }
    size_t SeenCount() {
        std::lock_guard lock(mutex_);
        return seen_.size();
    }

    CHttpServer server_;
    uint16_t port_ = 0;
    std::mutex mutex_;
    std::vector<Seen> seen_;
    std::function<int32_t(HttpRequestInfo&)> script_;
    std::atomic<int> acceptConnections_{1};
};

TEST(HttpTextTest, DecodeBase64) {
    struct Row {
        const char* name;
        const char* text;
        bool ok;
        std::string decoded;
    } rows[] = {
        {"plain", "dXNlcjpwYXNz", true, "user:pass"},
        {"one pad", "YWI=", true, "ab"},
        {"two pads", "YQ==", true, "a"},
        {"length not multiple of 4", "YWJj=", false, ""},
        {"foreign character", "YW*j", false, ""},
        {"empty", "", true, ""},
    };
    for (const Row& r : rows) {
        std::string out;
        EXPECT_EQ(CHttpServer::DecodeBase64(r.text, out), r.ok) << r.name;
        EXPECT_EQ(out, r.decoded) << r.name;
    }
}

TEST(HttpTextTest, MimeLookupTakesFirstEntryAndExtensionAfterFirstDot) {
    CHttpServer server;
    ASSERT_EQ(server.Start(
                  0, nullptr, HttpBoardImageVariant(), [](HttpRequestInfo&) { return 0; }, htonl(INADDR_LOOPBACK)),
              0);
    struct Row {
        const char* path;
        const char* type; // null: not in the table
    } rows[] = {
        {"/a.css", "text/css"},
        {"/a.b.css", nullptr},
        {"/", nullptr},
        {"/x.xls", "application/vnd.ms-excel"},
        {"/x.mp3", "audio/mpeg"},
        {"/x.3g2", "audio/3gpp2"},
        {"/x.AVB", "application/octet-stream"},
        {"/x.json", nullptr},
        {"/x.vrt", "x-world/x-vrt"},
    };
    for (const Row& r : rows) {
        const char* t = server.FindMimeType(CHttpServer::GetExtension(r.path));
        if (r.type)
            EXPECT_STREQ(t, r.type) << r.path;
        else
            EXPECT_EQ(t, nullptr) << r.path;
    }
    server.Stop();
}

TEST(HttpTextTest, FormFields) {
    struct Row {
        const char* name;
        const char* text;
        const char* field;
        int found;
        std::string value;
    } rows[] = {
        {"first match, any case", "cmd=Go&CMD=No", "Cmd", 1, "Go"},
        {"plus and escapes", "a=x+y%41%4a", "a", 1, "x yAJ"},
        {"percent at the end", "a=50%", "a", 1, "50%"},
        {"percent with one digit at the end", "a=5%4", "a", 1, "5%4"},
        {"checkbox without value", "box&b=1", "box", 1, ""},
        {"absent", "a=1", "b", 0, ""},
        {"value of 1023 characters", nullptr, "v", 1, std::string(1023, 'z')},
        {"value of 1024 characters", nullptr, "v", 0, ""},
    };
    for (const Row& r : rows) {
        std::string text = r.text ? r.text : "v=" + std::string(r.found ? 1023 : 1024, 'z');
        std::string value = "junk";
        EXPECT_EQ(HttpGetFormField(text, r.field, value), r.found) << r.name;
        EXPECT_EQ(value, r.value) << r.name;
    }
    std::string value;
    EXPECT_EQ(HttpGetFormField("a=1", std::string(128, 'a'), value), 0);
}

TEST(HttpTextTest, HttpDateIsRfc1123) { EXPECT_EQ(FormatHttpDate(784111777, "GMT"), "Sun, 06 Nov 1994 08:49:37 GMT"); }

TEST_F(HttpServerFixture, RequestLines) {
    StartServer(HttpBoardImageVariant());
    struct Row {
        const char* name;
        const char* request;
        int status;
        int method; // expected method seen by the callback, 0 = not called
        const char* path;
        const char* query;
    } rows[] = {
        {"lower-case get", "get /index.html HTTP/1.1\r\n\r\n", 200, HTTPMETHOD_GET, "/index.html", ""},
        {"query split at first ?", "GET /a.css?x=1?y HTTP/1.1\r\n\r\n", 200, HTTPMETHOD_GET, "/a.css", "x=1?y"},
        {"tab separated", "GET\t/t HTTP/1.1\r\n\r\n", 200, HTTPMETHOD_GET, "/t", ""},
        {"raw UTF-8 in target", "GET /\xE3\x81\x82 HTTP/1.1\r\n\r\n", 200, HTTPMETHOD_GET, "/\xE3\x81\x82", ""},
        {"OPTIONS", "OPTIONS / HTTP/1.1\r\n\r\n", 400, 0, nullptr, nullptr},
        {"PUT with a body", "PUT /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 400, 0, nullptr, nullptr},
        {"POST where posts are not taken", "POST /x HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 405, 0, nullptr, nullptr},
        {"unknown method", "BREW /pot HTTP/1.1\r\n\r\n", 400, 0, nullptr, nullptr},
        {"no method", " \r\n\r\n", 400, 0, nullptr, nullptr},
    };
    for (const Row& r : rows) {
        size_t before = SeenCount();
        Client c(port_);
        ASSERT_TRUE(c.Send(r.request)) << r.name;
        std::string header, body;
        ASSERT_TRUE(c.ReadAnswer(header, body)) << r.name;
        EXPECT_EQ(StatusOf(header), r.status) << r.name;
        if (r.status == 405) {
            EXPECT_TRUE(HasLine(header, "Allow: GET, HEAD")) << r.name;
        }
        if (r.method) {
            ASSERT_EQ(SeenCount(), before + 1) << r.name;
            EXPECT_EQ(Last().path, r.path) << r.name;
            EXPECT_EQ(Last().query, r.query) << r.name;
        } else {
            EXPECT_EQ(SeenCount(), before) << r.name;
            // A refused method leaves the connection usable.
            ASSERT_TRUE(c.Send("GET /again HTTP/1.1\r\n\r\n")) << r.name;
            ASSERT_TRUE(c.ReadAnswer(header, body)) << r.name;
            EXPECT_EQ(StatusOf(header), 200) << r.name;
        }
    }
}

TEST_F(HttpServerFixture, BasicCredentials) {
    StartServer(HttpBoardImageVariant());
    struct Row {
        const char* name;
        std::string header;
        const char* user;
        const char* password;
    } rows[] = {
        {"plain", "Authorization: Basic dXNlcjpwYXNz", "user", "pass"},
        {"two colons", "Authorization: Basic YTpiOmM=", "a", "b:c"},
        {"no colon", "Authorization: Basic YWJj", "abc", ""},
        {"lower case", "authorization: basic dXNlcjpwYXNz", "user", "pass"},
        {"no blank after colon", "Authorization:Basic dXNlcjpwYXNz", "", ""},
        {"length not multiple of 4", "Authorization: Basic dXNlcjpwYXN", "", ""},
        {"other scheme", "Authorization: Digest dXNlcjpwYXNz", "", ""},
        {"user over 127 bytes", "Authorization: Basic " + std::string(172, 'Q') + "OnA=", "", ""},
    };
    for (const Row& r : rows) {
        Client c(port_);
        ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\n" + r.header + "\r\n\r\n")) << r.name;
        std::string header, body;
        ASSERT_TRUE(c.ReadAnswer(header, body)) << r.name;
        EXPECT_EQ(Last().user, r.user) << r.name;
        EXPECT_EQ(Last().password, r.password) << r.name;
    }
}

TEST_F(HttpServerFixture, AnswerHeadersAndContentType) {
    StartServer(HttpBoardImageVariant());
    script_ = [](HttpRequestInfo& r) {
        r.status = 200;
        r.reason = "OK";
        r.body = "body";
        if (r.path == "/typed") r.contentType = "image/png";
        if (r.path == "/401") {
            r.status = 401;
            r.reason = "Unauthorized";
            r.realm = "Worker\r\nX-Evil: 1";
        }
        r.lastModified = -1;
        r.expires = r.path == "/expires" ? 784111777 : -1;
        return 4;
    };
    Client c(port_);
    std::string header, body;
    // The type chosen for one request does not stick to the connection.
    ASSERT_TRUE(c.Send("GET /typed HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_TRUE(HasLine(header, "Content-Type: image/png"));
    ASSERT_TRUE(c.Send("GET /plain HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_TRUE(HasLine(header, "Content-Type: text/html"));
    EXPECT_EQ(body, "body");
    EXPECT_TRUE(HasLine(header, "Cache-Control: no-store"));
    EXPECT_TRUE(HasLine(header, "Server: FqExtender/1.00"));
    EXPECT_NE(header.find("\r\nLast-Modified: "), std::string::npos);
    EXPECT_EQ(header.find("\r\nExpires: "), std::string::npos);
    ASSERT_TRUE(c.Send("GET /x.css HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_TRUE(HasLine(header, "Content-Type: text/css"));
    ASSERT_TRUE(c.Send("GET /expires HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_TRUE(HasLine(header, "Expires: Sun, 06 Nov 1994 08:49:37 GMT"));
    // HEAD shows the length of the body it leaves out.
    ASSERT_TRUE(c.Send("HEAD /plain HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body, true));
    EXPECT_TRUE(HasLine(header, "Content-Length: 4"));
    ASSERT_TRUE(c.Send("GET /plain HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200); // nothing of the HEAD's body was in the stream
    // The challenge carries the realm, with line breaks taken out.
    ASSERT_TRUE(c.Send("GET /401 HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 401);
    EXPECT_TRUE(HasLine(header, "WWW-Authenticate: Basic realm=\"WorkerX-Evil: 1\""));
    EXPECT_EQ(header.find("\r\nX-Evil"), std::string::npos);
}

TEST_F(HttpServerFixture, IfModifiedSinceReachesTheCallback) {
    StartServer(HttpBoardImageVariant());
    Client c(port_);
    std::string header, body;
    ASSERT_TRUE(c.Send("GET /a HTTP/1.1\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(Last().lastModified, 784111777);
    ASSERT_TRUE(c.Send("GET /a HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(Last().lastModified, 0);
}

TEST_F(HttpServerFixture, UnreadableIfModifiedSinceIsNoDate) {
    StartServer(HttpWorkerAdminVariant(4));
    Client c(port_);
    std::string header, body;
    for (const char* date : {"Sun, 06 Nov 99999999999 08:49:37 GMT", "Sun, 06 Nov 2100 08:49:37 GMT",
                             "Sun, 99999999999999999999999999999999 Nov 1994 08:49:37 GMT"}) {
        SCOPED_TRACE(date);
        ASSERT_TRUE(c.Send(std::string("GET /a HTTP/1.1\r\nIf-Modified-Since: ") + date + "\r\n\r\n"));
        ASSERT_TRUE(c.ReadAnswer(header, body));
        EXPECT_EQ(StatusOf(header), 200);
        EXPECT_EQ(Last().lastModified, 0);
    }
}

TEST_F(HttpServerFixture, EmptyBodyGivesNotFoundForGetAndEmptyOkForPost) {
    HttpServerVariant v = HttpBoardImageVariant();
    v.acceptsPost = true;
    StartServer(v);
    script_ = [](HttpRequestInfo& r) {
        r.status = 200;
        r.reason = "OK";
        return 0;
    };
    {
        Client c(port_);
        std::string header, body;
        ASSERT_TRUE(c.Send("POST /cmd HTTP/1.1\r\nContent-Length: 5\r\n\r\na=1&b"));
        ASSERT_TRUE(c.ReadAnswer(header, body));
        EXPECT_EQ(StatusOf(header), 200);
        EXPECT_TRUE(HasLine(header, "Content-Length: 0"));
        EXPECT_EQ(Last().method, HTTPMETHOD_POST);
        EXPECT_EQ(Last().query, "a=1&b");
        EXPECT_EQ(Last().lastModified, -1);
        ASSERT_TRUE(c.Send("GET /x HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(c.ReadAnswer(header, body));
        EXPECT_EQ(StatusOf(header), 404);
        EXPECT_TRUE(c.SeesClose()); // the game program's server closes after a failed GET
    }
    {
        // A POST whose target has a query is refused with 400 without reaching the
        // callback; the connection goes on with the next request.
        Client c(port_);
        std::string header, body;
        size_t before = SeenCount();
        ASSERT_TRUE(c.Send("POST /cmd?x=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\nPOST /ok HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(c.ReadAnswer(header, body));
        EXPECT_EQ(StatusOf(header), 400);
        ASSERT_TRUE(c.ReadAnswer(header, body));
        EXPECT_EQ(StatusOf(header), 200);
        EXPECT_EQ(SeenCount(), before + 1);
        EXPECT_EQ(Last().path, "/ok");
    }
}

TEST_F(HttpServerFixture, WorkerVariantKeepsConnectionAfterFailedGet) {
    HttpServerVariant v = HttpWorkerAdminVariant(3);
    StartServer(v);
    script_ = [](HttpRequestInfo& r) {
        r.status = r.path == "/missing" ? 404 : 200;
        r.reason = r.status == 200 ? "OK" : "Not Found";
        r.body = "page";
        return 4;
    };
    Client c(port_);
    std::string header, body;
    ASSERT_TRUE(c.Send("GET /missing HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 404);
    ASSERT_TRUE(c.Send("GET /page HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    EXPECT_EQ(header.find("Cache-Control"), std::string::npos);
    EXPECT_TRUE(HasLine(header, "Server: ZKWorker/1.00"));
}

TEST_F(HttpServerFixture, MalformedAndOversizedRequests) {
    HttpServerVariant v = HttpBoardImageVariant();
    v.maxContentLength = 1000;
    StartServer(v);
    struct Row {
        const char* name;
        std::string request;
        int status; // 0: closed without an answer
    } rows[] = {
        {"huge Content-Length", "POST /p HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 413},
        {"Content-Length above the limit", "POST /p HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", 413},
        {"negative Content-Length", "POST /p HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
        {"Content-Length not a number", "POST /p HTTP/1.1\r\ncontent-length: 12abc\r\n\r\n", 400},
        // Requests whose length is in doubt: each could smuggle the request in its body.
        {"chunked body behind Content-Length 0",
         "POST /p HTTP/1.1\r\nContent-Length: 0\r\nTransfer-Encoding: chunked\r\n\r\n"
         "1e\r\nGET /index.html HTTP/1.1\r\n\r\n\r\n0\r\n\r\n",
         400},
        {"chunked body alone", "POST /p HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"Transfer-Encoding on a GET", "GET / HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", 400},
        {"conflicting Content-Length",
         "POST /p HTTP/1.1\r\nContent-Length: 0\r\nContent-Length: 24\r\n\r\nGET /index.html HTTP/1.1\r\n\r\n", 400},
        {"repeated Content-Length", "POST /p HTTP/1.1\r\nContent-Length: 3\r\nContent-length: 3\r\n\r\nabc", 400},
        // Header names another reader could take differently: the body would be
        // read here as a second request.
        {"blank before the colon of Transfer-Encoding",
         "POST /p HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n1e\r\nGET /index.html HTTP/1.1\r\n\r\n\r\n0\r\n\r\n",
         400},
        {"blank before the colon of Content-Length",
         "GET / HTTP/1.1\r\nContent-Length : 27\r\n\r\nGET /index.html HTTP/1.1\r\n\r\n", 400},
        {"tab before the colon", "GET / HTTP/1.1\r\nContent-Length\t: 27\r\n\r\nGET /index.html HTTP/1.1\r\n\r\n", 400},
        {"continued header line",
         "GET / HTTP/1.1\r\nX-A: 1\r\n Transfer-Encoding: chunked\r\n\r\nGET /index.html HTTP/1.1\r\n\r\n", 400},
        {"header line without a colon", "GET / HTTP/1.1\r\nTransfer-Encoding chunked\r\n\r\n", 400},
        {"empty header name", "GET / HTTP/1.1\r\n: x\r\n\r\n", 400},
        {"Content-Length list", "POST /p HTTP/1.1\r\nContent-Length: 3, 3\r\n\r\nabc", 400},
        {"line of 20000 characters", "GET /" + std::string(20000, 'a'), 0},
        {"header line of 20000 characters", "GET / HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"header line of 20000 characters before the length",
         "POST /p HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\nContent-Length: 3\r\n\r\nabc", 431},
        {"CR without LF", "GET / HTTP/1.1\rX\r\n\r\n", 0},
        {"300 header lines",
         "GET / HTTP/1.1\r\n" +
             [] {
                 std::string s;
                 for (int i = 0; i < 300; ++i) s += "X-H: " + std::to_string(i) + "\r\n";
                 return s + "\r\n";
             }(),
         431},
    };
    for (const Row& r : rows) {
        size_t before = SeenCount();
        Client c(port_);
        ASSERT_TRUE(c.Send(r.request)) << r.name;
        std::string header, body;
        if (r.status) {
            ASSERT_TRUE(c.ReadAnswer(header, body)) << r.name;
            EXPECT_EQ(StatusOf(header), r.status) << r.name;
        }
        EXPECT_TRUE(c.SeesClose()) << r.name;
        EXPECT_EQ(SeenCount(), before) << r.name;
    }
    // The server keeps serving.
    Client c(port_);
    std::string header, body;
    ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
}

// A cut connection must not apply half a form: a settings form whose checkboxes
// never arrived would switch them off.
TEST_F(HttpServerFixture, BodyCutShortIsRefusedUnapplied) {
    struct Row {
        const char* name;
        HttpServerVariant variant;
    } rows[] = {{"board images", HttpBoardImageVariant()}, {"administration", HttpWorkerAdminVariant(2)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        CHttpServer server;
        std::atomic<int> requests{0};
        ASSERT_EQ(server.Start(
                      0, nullptr, row.variant,
                      [&](HttpRequestInfo& r) {
                          if (r.kind == HTTPEV_CONNECT) return r.open;
                          ++requests;
                          r.status = 200;
                          r.reason = "OK";
                          r.body = "applied";
                          return 7;
                      },
                      htonl(INADDR_LOOPBACK)),
                  0);
        Client c(server.GetPort());
        ASSERT_TRUE(c.Send("POST /p HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"));
        c.ShutdownWrite();
        std::string header, body;
        ASSERT_TRUE(c.ReadAnswer(header, body));
        EXPECT_EQ(StatusOf(header), 400);
        EXPECT_TRUE(c.SeesClose());
        server.Stop();
        EXPECT_EQ(requests.load(), 0);
    }
}

// Sixteen connections whose answers are being made hold every slot: they cannot
// give way, so a seventeenth is closed unanswered once its wait for a slot ends.
TEST_F(HttpServerFixture, SeventeenthConnectionIsClosedWithoutAnswer) {
    std::atomic<uint64_t> now{1000000};
    server_.SetTickSource([&] { return now.load(); });
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> answering{0};
    script_ = [&](HttpRequestInfo& r) {
        ++answering;
        std::unique_lock lock(gate);
        opened.wait(lock, [&] { return open; });
        r.status = 200;
        r.reason = "OK";
        r.body = "hello";
        return 5;
    };
    StartServer(HttpBoardImageVariant());
    std::vector<std::unique_ptr<Client>> held;
    for (int i = 0; i < 16; ++i) {
        held.push_back(std::make_unique<Client>(port_));
        ASSERT_TRUE(held.back()->Send("GET / HTTP/1.1\r\n\r\n"));
    }
    while (answering.load() < 16) std::this_thread::yield();
    Client extra(port_);
    extra.Send("GET / HTTP/1.1\r\n\r\n");
    while (server_.GetWaitingConnectionCount() < 1) std::this_thread::yield();
    {
        ClockMover mover(now);
        EXPECT_TRUE(extra.SeesClose());
    }
    {
        std::lock_guard lock(gate);
        open = true;
    }
    opened.notify_all();
    // The sixteen get their answers.
    std::string header, body;
    for (auto& c : held) {
        ASSERT_TRUE(c->ReadAnswer(header, body));
        EXPECT_EQ(StatusOf(header), 200);
    }
}

// Clients that hold the slots without a whole request, or idle between two,
// shut out no one: the one that has waited longest gives way to a newcomer, and
// the accept thread goes on accepting meanwhile.
TEST_F(HttpServerFixture, ANewViewerIsServedWhileSlowClientsHoldEverySlot) {
    std::atomic<uint64_t> now{1000000};
    server_.SetTickSource([&] { return now.load(); });
    StartServer(HttpBoardImageVariant());
    struct Row {
        const char* name;
        const char* sent; // by each holder
        bool readsAnswer; // the holder reads an answer and then idles on keep-alive
    } rows[] = {
        {"connections that send nothing", "", false},
        {"connections that stop in the header block", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ", false},
        {"connections that stop in the request line", "GE", false},
        {"keep-alive connections idle after an answer", "GET / HTTP/1.1\r\n\r\n", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::unique_ptr<Client>> holders;
        for (int i = 0; i < 16; ++i) {
            holders.push_back(std::make_unique<Client>(port_));
            if (*r.sent) {
                ASSERT_TRUE(holders.back()->Send(r.sent));
            }
            if (r.readsAnswer) {
                std::string header, body;
                ASSERT_TRUE(holders.back()->ReadAnswer(header, body));
            }
            // In order: each holder waits for its request before the next comes.
            while (server_.GetIdleConnectionCount() < i + 1) std::this_thread::yield();
        }
        ASSERT_EQ(server_.GetBusySlotCount(), 16);
        // The holders are old enough to give way; the viewers never come of age.
        now += 1000;
        // The viewers stay on keep-alive: each new one finds every slot taken.
        std::vector<std::unique_ptr<Client>> viewers;
        for (int round = 0; round < 3; ++round) {
            ASSERT_NO_FATAL_FAILURE(ExpectNewViewerServed(viewers, round));
            // The holder that has waited longest was the one to go.
            EXPECT_TRUE(holders[round]->SeesClose()) << "round " << round;
        }
        holders.clear();
        viewers.clear();
        while (server_.GetBusySlotCount() > 0) std::this_thread::yield();
    }
}

// Idle clients that fill every slot and the whole queue of waiting connections
// (they reconnect as soon as they are dropped) leave room for a viewer: the
// longest waiting of them gives its place up, and the viewer, whose request is
// there, takes the next slot that comes free.
TEST_F(HttpServerFixture, AViewerIsQueuedWhenIdleClientsFillTheQueue) {
    std::atomic<uint64_t> now{1000000};
    server_.SetTickSource([&] { return now.load(); });
    StartServer(HttpBoardImageVariant());
    std::vector<std::unique_ptr<Client>> holders;
    for (int i = 0; i < 16; ++i) {
        holders.push_back(std::make_unique<Client>(port_));
        while (server_.GetIdleConnectionCount() < i + 1) std::this_thread::yield();
    }
    // Not yet of age to give way: the next ones wait, up to the queue's bound.
    constexpr int kQueueBound = 64;
    std::vector<std::unique_ptr<Client>> queued;
    for (int i = 0; i < kQueueBound; ++i) {
        queued.push_back(std::make_unique<Client>(port_));
        while (server_.GetWaitingConnectionCount() < i + 1) std::this_thread::yield();
    }
    // The queued ones have had their time to send a request; the holders are
    // not yet of age to give way.
    now += 50;
    Client viewer(port_);
    ASSERT_TRUE(viewer.Send("GET /page HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(queued.front()->SeesClose()) << "the longest waiting idle client made room";
    EXPECT_EQ(server_.GetWaitingConnectionCount(), kQueueBound);
    now += 200; // the holders come of age and give way
    std::string header, body;
    ASSERT_TRUE(viewer.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
}

// Clients that send a request, read the answer and idle on keep-alive, coming
// back as soon as they are dropped, fill every slot and the whole queue with
// whole requests: a newcomer is not closed unanswered but waits its turn
// behind them, and every one of them is served.
TEST_F(HttpServerFixture, ANewcomerWaitsItsTurnBehindAQueueOfWholeRequests) {
    std::atomic<uint64_t> now{1000000};
    std::atomic<bool> moving{false};
    // Frozen while the clients take their places; afterwards every look at the
    // clock finds a second gone, so that an idle holder gives way at once.
    server_.SetTickSource([&] { return moving.load() ? now += 1000 : now.load(); });
    HttpServerVariant v = HttpBoardImageVariant();
    v.slotWaitMs = 1u << 30; // no waiting connection is given up on here
    StartServer(v);
    const std::string request = "GET /page HTTP/1.1\r\n\r\n";
    std::vector<std::unique_ptr<Client>> holders;
    for (int i = 0; i < 16; ++i) {
        holders.push_back(std::make_unique<Client>(port_));
        ASSERT_TRUE(holders.back()->Send(request));
        std::string header, body;
        ASSERT_TRUE(holders.back()->ReadAnswer(header, body));
    }
    while (server_.GetIdleConnectionCount() < 16) std::this_thread::yield();
    constexpr int kQueueBound = 64;
    std::vector<std::unique_ptr<Client>> queued;
    for (int i = 0; i < kQueueBound; ++i) {
        queued.push_back(std::make_unique<Client>(port_));
        ASSERT_TRUE(queued.back()->Send(request));
        while (server_.GetWaitingConnectionCount() < i + 1) std::this_thread::yield();
    }
    Client newcomer(port_);
    ASSERT_TRUE(newcomer.Send(request));
    moving = true;
    std::string header, body;
    for (size_t i = 0; i < queued.size(); ++i) {
        ASSERT_TRUE(queued[i]->ReadAnswer(header, body)) << "queued client " << i;
        EXPECT_EQ(StatusOf(header), 200);
    }
    ASSERT_TRUE(newcomer.ReadAnswer(header, body)) << "the newcomer was closed unanswered";
    EXPECT_EQ(StatusOf(header), 200);
}

// A callback that only waits (a login's turn, say) lends its slot meanwhile:
// with a single slot, other clients are served while such requests wait, and
// these are answered once their wait is over. Only so many can lend at once.
TEST_F(HttpServerFixture, RequestsThatLendTheirSlotLetOthersIn) {
    constexpr int kLendingBound = 64; // the bound of a server with few slots
    std::mutex gate;
    std::condition_variable changed;
    int lending = 0;
    bool release = false;
    script_ = [&](HttpRequestInfo& r) {
        r.body = r.path;
        if (r.path == "/wait" && !r.wait->lendSlot(true)) {
            r.body = "/no-turn";
        } else if (r.path == "/wait") {
            std::unique_lock lock(gate);
            ++lending;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            lock.unlock();
            r.wait->lendSlot(false);
        }
        r.status = 200;
        r.reason = "OK";
        return static_cast<int32_t>(r.body.size());
    };
    HttpServerVariant v = HttpWorkerAdminVariant(1);
    v.slotWaitMs = 600000; // a client that finds the slot taken waits for it
    v.unauthenticatedLifetimeMs = 0;
    StartServer(v);
    std::vector<std::unique_ptr<Client>> waiting;
    for (int i = 0; i < kLendingBound; ++i) {
        waiting.push_back(std::make_unique<Client>(port_));
        ASSERT_TRUE(waiting.back()->Send("GET /wait HTTP/1.1\r\n\r\n"));
        std::unique_lock lock(gate);
        changed.wait(lock, [&] { return lending == i + 1; });
    }
    EXPECT_EQ(server_.GetLentSlotCount(), kLendingBound);
    std::string header, body;
    {
        // One more finds no slot to lend: its callback answers at once.
        Client beyond(port_);
        ASSERT_TRUE(beyond.Send("GET /wait HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(beyond.ReadAnswer(header, body));
        EXPECT_EQ(body, "/no-turn");
    }
    for (int i = 0; i < 3; ++i) {
        Client other(port_);
        ASSERT_TRUE(other.Send("GET /page HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(other.ReadAnswer(header, body)) << "client " << i << " got no answer while the slot was lent";
        EXPECT_EQ(body, "/page");
    }
    {
        std::lock_guard lock(gate);
        release = true;
    }
    changed.notify_all();
    for (auto& c : waiting) {
        ASSERT_TRUE(c->ReadAnswer(header, body));
        EXPECT_EQ(body, "/wait");
    }
    EXPECT_EQ(server_.GetLentSlotCount(), 0);
}

// Clients that send pipelined requests for large answers and never read them
// hold their slots only until a newcomer needs one: a stuck answer gives way.
// (Which one goes first is the system's to say: it may still move a stuck
// answer a little while it grows its buffers.) A client that reads is never cut
// off, however long its pipelined answers take.
TEST_F(HttpServerFixture, ANewViewerIsServedWhileStalledReadersHoldEverySlot) {
    std::atomic<uint64_t> now{1000000};
    server_.SetTickSource([&] { return now.load(); });
    const std::string big(1 << 20, 'b');
    script_ = [&](HttpRequestInfo& r) {
        r.status = 200;
        r.reason = "OK";
        r.body = r.path == "/big" ? big : "hello";
        return static_cast<int32_t>(r.body.size());
    };
    StartServer(HttpBoardImageVariant());
    std::string pipelined;
    for (int i = 0; i < 8; ++i) pipelined += "GET /big HTTP/1.1\r\n\r\n";
    std::vector<std::unique_ptr<Client>> stalled;
    for (int i = 0; i < 16; ++i) {
        stalled.push_back(std::make_unique<Client>(port_, 3000, 0, 4096));
        ASSERT_TRUE(stalled.back()->Send(pipelined));
    }
    while (server_.GetStalledConnectionCount() < 16) std::this_thread::yield();
    // The stuck answers have not moved for a while; the newcomers never come of age.
    now += 1000;
    std::vector<std::unique_ptr<Client>> viewers;
    for (int round = 0; round < 3; ++round) ASSERT_NO_FATAL_FAILURE(ExpectNewViewerServed(viewers, round));
    // A client that pipelines the same requests and reads gets every answer; its
    // answers, stuck for as long as it has not read them, never make it give way.
    Client reader(port_);
    ASSERT_TRUE(reader.Send(pipelined));
    for (int i = 0; i < 8; ++i) {
        std::string header, body;
        ASSERT_TRUE(reader.ReadAnswer(header, body)) << "answer " << i;
        EXPECT_EQ(StatusOf(header), 200);
        EXPECT_EQ(body.size(), big.size());
    }
    EXPECT_EQ(server_.GetBusySlotCount(), 16);
}

// A client that idles after an answer it is still taking, slowly, gives way to
// a newcomer, but what is left of its answer still reaches it in full: only the
// answers of a client that takes none of them are dropped.
TEST_F(HttpServerFixture, AnIdleClientThatGivesWayStillGetsTheRestOfItsAnswer) {
    std::atomic<uint64_t> now{1000000};
    server_.SetTickSource([&] { return now.load(); });
    std::string big(1 << 20, 'b');
    for (size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
    script_ = [&](HttpRequestInfo& r) {
        r.status = 200;
        r.reason = "OK";
        r.body = r.path == "/big" ? big : "hello";
        return static_cast<int32_t>(r.body.size());
    };
    HttpServerVariant v = HttpBoardImageVariant();
    v.slotCount = 1;
    StartServer(v);
    Client slow(port_, 3000, 0, 4096);
    ASSERT_TRUE(slow.Send("GET /big HTTP/1.1\r\n\r\n"));
    // The client takes a little at a time, and only while the server waits for
    // room to send, until the whole answer has been handed to the system and the
    // server waits for its next request. Reading while the server is busy could
    // drain the socket before the server went idle, leaving nothing to wait.
    std::string received;
    for (;;) {
        ASSERT_TRUE(netwait::WaitUntil(
            [&] { return server_.GetIdleConnectionCount() == 1 || server_.GetStalledConnectionCount() == 1; }));
        if (server_.GetIdleConnectionCount() == 1) break;
        ASSERT_TRUE(slow.ReadBytes(received, 1024));
    }
    ASSERT_EQ(server_.GetStalledConnectionCount(), 1) << "the rest of the answer waits on the socket";
    // Idle long enough to give way; its client took some of the answer lately.
    now += 100;
    Client newcomer(port_);
    ASSERT_TRUE(newcomer.Send("GET /page HTTP/1.1\r\n\r\n"));
    std::string header, body;
    ASSERT_TRUE(newcomer.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    // The slow client goes on reading: the rest of its answer arrives.
    while (received.find("\r\n\r\n") == std::string::npos && received.size() < 4096)
        ASSERT_TRUE(slow.ReadBytes(received, 1));
    const size_t headerEnd = received.find("\r\n\r\n");
    ASSERT_NE(headerEnd, std::string::npos);
    const size_t bodyStart = headerEnd + 4;
    const size_t left = bodyStart + big.size() - received.size();
    ASSERT_TRUE(slow.ReadBytes(received, left)) << "the answer was cut off after " << received.size() << " bytes";
    EXPECT_TRUE(received.compare(bodyStart, std::string::npos, big) == 0);
    EXPECT_TRUE(slow.SeesClose());
}

// A client that comes while the only slot is still held is served once the
// slot is let go, instead of being dropped.
TEST_F(HttpServerFixture, AClientWaitsAMomentForASlotThatIsBeingLetGo) {
    HttpServerVariant v = HttpWorkerAdminVariant(1);
    v.slotWaitMs = 600000;           // the test lets the slot go; the wait never runs out first
    v.unauthenticatedLifetimeMs = 0; // the silent holder is not evicted
    StartServer(v);
    auto holder = std::make_unique<Client>(port_);
    ASSERT_TRUE(holder->Connected());
    while (server_.GetBusySlotCount() < 1) std::this_thread::yield();
    Client next(port_);
    ASSERT_TRUE(next.Send("GET / HTTP/1.1\r\n\r\n"));
    while (server_.GetWaitingConnectionCount() < 1) std::this_thread::yield();
    holder.reset();
    std::string header, body;
    ASSERT_TRUE(next.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
}

// Of the clients waiting for a slot with their requests sent, one that asks for
// a single answer takes the slot that is let go before one that came earlier
// with a pile of pipelined requests; that one is served all the same.
TEST_F(HttpServerFixture, ASingleRequestGoesBeforeAPileOfPipelinedOnes) {
    HttpServerVariant v = HttpWorkerAdminVariant(1);
    v.slotWaitMs = 600000;           // the test lets the slot go; the wait never runs out first
    v.unauthenticatedLifetimeMs = 0; // the silent holder is not evicted
    StartServer(v);
    auto holder = std::make_unique<Client>(port_);
    ASSERT_TRUE(holder->Connected());
    while (server_.GetBusySlotCount() < 1) std::this_thread::yield();
    Client piled(port_);
    std::string requests;
    for (int i = 0; i < 5; ++i) requests += "GET /piled HTTP/1.1\r\n\r\n";
    ASSERT_TRUE(piled.Send(requests));
    while (server_.GetWaitingConnectionCount() < 1) std::this_thread::yield();
    Client single(port_);
    ASSERT_TRUE(single.Send("GET /single HTTP/1.1\r\n\r\n"));
    while (server_.GetWaitingConnectionCount() < 2) std::this_thread::yield();
    holder.reset();
    std::string header, body;
    ASSERT_TRUE(single.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    single.ShutdownWrite(); // done: the slot goes on to the other client
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(piled.ReadAnswer(header, body)) << "answer " << i;
        EXPECT_EQ(StatusOf(header), 200);
    }
    std::lock_guard lock(mutex_);
    ASSERT_EQ(seen_.size(), 6u);
    EXPECT_EQ(seen_.front().path, "/single");
}

// A form whose body holds blank lines is one request: it goes before a later
// client with two pipelined requests.
TEST_F(HttpServerFixture, ABlankLineInABodyCountsAsNoFurtherRequest) {
    HttpServerVariant v = HttpWorkerAdminVariant(1);
    v.slotWaitMs = 600000;           // the test lets the slot go; the wait never runs out first
    v.unauthenticatedLifetimeMs = 0; // the silent holder is not evicted
    StartServer(v);
    auto holder = std::make_unique<Client>(port_);
    ASSERT_TRUE(holder->Connected());
    while (server_.GetBusySlotCount() < 1) std::this_thread::yield();
    Client form(port_);
    const std::string body = "a=1\r\n\r\nb=2\r\n\r\nc=3\r\n\r\n";
    ASSERT_TRUE(form.Send("POST /form HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
    while (server_.GetWaitingConnectionCount() < 1) std::this_thread::yield();
    Client piled(port_);
    ASSERT_TRUE(piled.Send("GET /piled HTTP/1.1\r\n\r\nGET /piled HTTP/1.1\r\n\r\n"));
    while (server_.GetWaitingConnectionCount() < 2) std::this_thread::yield();
    holder.reset();
    std::string header, answer;
    ASSERT_TRUE(form.ReadAnswer(header, answer));
    EXPECT_EQ(StatusOf(header), 200);
    form.ShutdownWrite();
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(piled.ReadAnswer(header, answer)) << "answer " << i;
    std::lock_guard lock(mutex_);
    ASSERT_EQ(seen_.size(), 3u);
    EXPECT_EQ(seen_.front().path, "/form");
}

TEST_F(HttpServerFixture, StopEndsAWaitForASlot) {
    HttpServerVariant v = HttpWorkerAdminVariant(1);
    v.slotWaitMs = 600000;
    v.unauthenticatedLifetimeMs = 0;
    StartServer(v);
    Client holder(port_);
    ASSERT_TRUE(holder.Connected());
    while (server_.GetBusySlotCount() < 1) std::this_thread::yield();
    Client next(port_);
    ASSERT_TRUE(next.Send("GET / HTTP/1.1\r\n\r\n"));
    while (server_.GetWaitingConnectionCount() < 1) std::this_thread::yield();
    server_.Stop(); // returns without the ten minutes
    EXPECT_TRUE(next.SeesClose());
}

// Administration pages under a client that holds slots without credentials.
class UnauthenticatedHold : public HttpServerFixture {
protected:
    void StartAdmin(int slots, uint32_t lifetimeMs = 10000) {
        script_ = [](HttpRequestInfo& r) {
            if (r.user != "admin" || r.password != "pw") {
                r.status = 401;
                r.reason = "Unauthorized";
                r.realm = "worker";
                r.body = "no";
                return 2;
            }
            r.status = 200;
            r.reason = "OK";
            r.body = "page";
            return 4;
        };
        HttpServerVariant v = HttpWorkerAdminVariant(slots);
        v.unauthenticatedLifetimeMs = lifetimeMs;
        StartServer(v);
    }
    void WaitBusy(int count) {
        while (server_.GetBusySlotCount() < count) std::this_thread::yield();
    }
    static constexpr const char* kAuthorized = "GET / HTTP/1.1\r\nAuthorization: Basic YWRtaW46cHc=\r\n\r\n";
};

TEST_F(UnauthenticatedHold, UnauthorizedAnswerEndsTheConnection) {
    StartAdmin(2);
    Client c(port_);
    ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\n\r\n"));
    std::string header, body;
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 401);
    EXPECT_TRUE(c.SeesClose());
}

TEST_F(UnauthenticatedHold, OldestSilentConnectionGivesWayToANewClient) {
    std::atomic<uint64_t> now{1000000};
    server_.SetTickSource([&] { return now.load(); });
    StartAdmin(2);
    Client first(port_), second(port_);
    // Both wait for their requests (a connection just admitted is not yet idle).
    while (server_.GetIdleConnectionCount() < 2) std::this_thread::yield();
    now += 1000; // both are old enough to give way
    Client owner(port_);
    ASSERT_TRUE(owner.Send(kAuthorized));
    std::string header, body;
    ASSERT_TRUE(owner.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    EXPECT_TRUE(first.SeesClose()) << "the oldest gave way";

    // A connection without credentials gives way before a logged-in one.
    WaitBusy(2);
    Client third(port_);
    EXPECT_TRUE(second.SeesClose());
    ASSERT_TRUE(owner.Send(kAuthorized));
    ASSERT_TRUE(owner.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
}

// Slow clients that reconnect as soon as they are dropped keep more connections
// waiting than the administration pages have slots. An administrator's new
// connection, its request sent whole, takes the next slot that is let go before
// them, keeps it while its page is being made, and keeps it for the next
// request it sends at once.
TEST_F(UnauthenticatedHold, AnAdministratorIsServedWhileSlowClientsReconnect) {
    std::atomic<uint64_t> now{1000000};
    server_.SetTickSource([&] { return now.load(); });
    std::mutex gate;
    std::condition_variable changed;
    bool making = false, release = false;
    script_ = [&](HttpRequestInfo& r) {
        if (r.user != "admin" || r.password != "pw") {
            r.status = 401;
            r.reason = "Unauthorized";
            r.realm = "worker";
            return 0;
        }
        std::unique_lock lock(gate);
        making = true;
        changed.notify_all();
        changed.wait(lock, [&] { return release; });
        r.status = 200;
        r.reason = "OK";
        r.body = "page";
        return 4;
    };
    StartServer(HttpWorkerAdminVariant(3));
    std::atomic<bool> stop{false};
    std::atomic<int> dropped{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < 8; ++i)
        slow.emplace_back([&] {
            while (!stop.load()) {
                Client c(port_);
                if (!c.Send("GET / HTTP/1.1\r\nX-Slow: ")) continue;
                while (!stop.load() && !c.SeesClose()) {}
                ++dropped;
            }
        });
    WaitBusy(3);
    while (server_.GetWaitingConnectionCount() < 5) std::this_thread::yield();
    now += 1000; // the slow holders may give way from now on
    Client owner(port_);
    ASSERT_TRUE(owner.Send(kAuthorized));
    {
        // The page is being made (the guard only ends a wait that would hang).
        std::unique_lock lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return making; }));
    }
    // Meanwhile every slow holder comes of age and gives way to the slow clients
    // that wait; the owner's slot is not taken from it.
    // A slot handed to a slow client just as the clock moved gives way only once
    // that client is of age too: the clock goes on while the test waits.
    const int before = dropped.load();
    now += 1000;
    while (dropped.load() < before + 2) {
        now += 10;
        std::this_thread::yield();
    }
    {
        std::lock_guard lock(gate);
        release = true;
    }
    changed.notify_all();
    std::string header, body;
    ASSERT_TRUE(owner.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    EXPECT_EQ(body, "page");
    ASSERT_TRUE(owner.Send(kAuthorized));
    ASSERT_TRUE(owner.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    stop = true;
    server_.Stop();
    for (std::thread& t : slow) t.join();
}

// A request whose answer only waits (a login held back after wrong guesses)
// gives its slot up to a newcomer, and its wait is cut short.
TEST_F(UnauthenticatedHold, ARequestThatOnlyWaitsGivesWay) {
    std::atomic<uint64_t> now{1000000};
    server_.SetTickSource([&] { return now.load(); });
    std::mutex m;
    std::condition_variable cv;
    bool finish = false;
    std::atomic<int> waiting{0}, cut{0};
    script_ = [&](HttpRequestInfo& r) {
        if (r.user == "admin" && r.password == "pw") {
            r.status = 200;
            r.reason = "OK";
            r.body = "page";
            return 4;
        }
        r.status = 401;
        r.reason = "Unauthorized";
        r.realm = "worker";
        if (!r.wait) return 0;
        r.wait->wake = [&] {
            std::lock_guard lock(m);
            cv.notify_all();
        };
        r.wait->yielding = true;
        ++waiting;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return finish || r.wait->abandoned.load(); });
        r.wait->yielding = false;
        if (r.wait->abandoned.load()) ++cut;
        return 0;
    };
    StartServer(HttpWorkerAdminVariant(2));
    Client first(port_), second(port_);
    ASSERT_TRUE(first.Send("GET / HTTP/1.1\r\nAuthorization: Basic YWRtaW46Z3Vlc3M=\r\n\r\n"));
    ASSERT_TRUE(second.Send("GET / HTTP/1.1\r\nAuthorization: Basic YWRtaW46Z3Vlc3M=\r\n\r\n"));
    while (waiting.load() < 2) std::this_thread::yield();
    now += 1000;
    Client owner(port_);
    ASSERT_TRUE(owner.Send(kAuthorized));
    std::string header, body;
    ASSERT_TRUE(owner.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    EXPECT_TRUE(first.SeesClose()) << "the oldest waiting guess gave way";
    EXPECT_EQ(cut.load(), 1);
    {
        std::lock_guard lock(m);
        finish = true;
    }
    cv.notify_all();
}

// Logged-in clients that send pipelined requests and never read the answers
// hold the administration's slots only until a newcomer needs one, whatever the
// size of the answers: large ones (the server's sends stop), page-sized ones
// that fill a small receive buffer (every send goes through, yet the client
// takes none of them) and small ones that the client's system takes whole
// (nothing is left queued: the requests are over once answered).
TEST_F(UnauthenticatedHold, StalledLoggedInReadersGiveWayToANewClient) {
    struct Row {
        const char* name;
        size_t answerBytes;
        int pipelined;
        int receiveBuffer; // 0: the system's default
        bool allTaken;     // the clients' systems take every answer
    } rows[] = {{"large answers", 1 << 20, 8, 4096, false},
                {"status-page answers, small buffer", 2100, 20, 4096, false},
                {"not-found-sized answers, default buffer", 105, 20, 0, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        server_.Stop();
        // The server outlives this body (the fixture stops it), and the stalled
        // clients' requests still reach the callbacks meanwhile: they own what they read.
        auto now = std::make_shared<std::atomic<uint64_t>>(1000000);
        server_.SetTickSource([now] { return now->load(); });
        script_ = [big = std::string(row.answerBytes, 'b')](HttpRequestInfo& r) {
            if (r.user != "admin" || r.password != "pw") {
                r.status = 401;
                r.reason = "Unauthorized";
                r.realm = "worker";
                return 0;
            }
            r.status = 200;
            r.reason = "OK";
            r.body = r.path == "/big" ? big : "page";
            return static_cast<int32_t>(r.body.size());
        };
        StartServer(HttpWorkerAdminVariant(4));
        std::string pipelined;
        for (int i = 0; i < row.pipelined; ++i)
            pipelined += "GET /big HTTP/1.1\r\nAuthorization: Basic YWRtaW46cHc=\r\n\r\n";
        std::vector<std::unique_ptr<Client>> stalled;
        for (int i = 0; i < 4; ++i) {
            stalled.push_back(std::make_unique<Client>(port_, 3000, 0, row.receiveBuffer));
            ASSERT_TRUE(stalled.back()->Send(pipelined));
        }
        // Every answer has been handed to its socket (the connections wait for
        // further requests) or the sends wait for the clients; where they all
        // fit, the clients' systems have taken them, so nothing is left queued.
        ASSERT_TRUE(netwait::WaitUntil([&] {
            if (row.allTaken) return server_.GetIdleConnectionCount() >= 4 && server_.GetStalledConnectionCount() == 0;
            return server_.GetIdleConnectionCount() + server_.GetStalledConnectionCount() >= 4;
        }));
        *now += 1000; // the stuck answers have not moved for a while
        // The clients that expect answers wait long: on a loaded machine the
        // server's threads may be slow to come round (the hold itself runs on
        // the tick source).
        for (int round = 0; round < 3; ++round) {
            Client owner(port_, 30000);
            ASSERT_TRUE(owner.Send(kAuthorized));
            std::string header, body;
            ASSERT_TRUE(owner.ReadAnswer(header, body)) << "round " << round;
            EXPECT_EQ(StatusOf(header), 200);
            EXPECT_EQ(body, "page");
        }
    }
}

// When a newcomer needs a slot, the logged-in connection that has idled longest
// gives way first; one whose request is being answered, or which is part-way
// through sending one, keeps its slot and gets its answer.
TEST_F(UnauthenticatedHold, TheLongestIdleGivesWayAndRequestsInProgressKeepTheirSlots) {
    std::atomic<uint64_t> now{1000000};
    server_.SetTickSource([&] { return now.load(); });
    std::mutex gate;
    std::condition_variable changed;
    bool making = false, release = false;
    script_ = [&](HttpRequestInfo& r) {
        if (r.user != "admin" || r.password != "pw") {
            r.status = 401;
            r.reason = "Unauthorized";
            r.realm = "worker";
            return 0;
        }
        if (r.path == "/slow") {
            std::unique_lock lock(gate);
            making = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }
        r.status = 200;
        r.reason = "OK";
        r.body = "page";
        return 4;
    };
    StartServer(HttpWorkerAdminVariant(4));
    std::string header, body;
    // Four logged-in clients, each answered once; they start to idle in this
    // order (each connects once the one before idles and has taken its whole
    // answer), so the one that goes on to send part of a request has idled
    // longest.
    std::unique_ptr<Client> clients[4];
    for (int i = 0; i < 4; ++i) {
        clients[i] = std::make_unique<Client>(port_, 30000);
        ASSERT_TRUE(clients[i]->Send(kAuthorized));
        ASSERT_TRUE(clients[i]->ReadAnswer(header, body));
        ASSERT_TRUE(netwait::WaitUntil(
            [&] { return server_.GetIdleConnectionCount() == i + 1 && server_.GetStalledConnectionCount() == 0; }));
    }
    Client &underway = *clients[0], &older = *clients[1], &newer = *clients[2], &busy = *clients[3];
    ASSERT_TRUE(underway.Send("GET / HTTP/1.1\r\nAuthorization: Basic YWRtaW46cHc=\r\n"));
    ASSERT_TRUE(netwait::WaitUntil([&] { return server_.GetUnderwayConnectionCount() == 1; }));
    ASSERT_TRUE(busy.Send("GET /slow HTTP/1.1\r\nAuthorization: Basic YWRtaW46cHc=\r\n\r\n"));
    {
        std::unique_lock lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return making; }));
    }
    now += 1000; // every idle one is past its grace

    struct Round {
        const char* name;
        Client* givesWay;
    } rounds[] = {{"the longest idle", &older}, {"the next longest idle", &newer}};
    std::vector<std::unique_ptr<Client>> newcomers;
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        newcomers.push_back(std::make_unique<Client>(port_, 30000));
        ASSERT_TRUE(newcomers.back()->Send(kAuthorized));
        ASSERT_TRUE(newcomers.back()->ReadAnswer(header, body));
        EXPECT_EQ(StatusOf(header), 200);
        EXPECT_TRUE(round.givesWay->SeesClose());
    }
    // The requests in progress were never cut off.
    ASSERT_TRUE(underway.Send("\r\n"));
    ASSERT_TRUE(underway.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    {
        std::lock_guard lock(gate);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(busy.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    EXPECT_EQ(body, "page");
}

// A callback too busy to check a login answers 503 with the time to come back;
// the connection ends and the client does not count as logged in, so it still
// gives way to a newcomer.
TEST_F(UnauthenticatedHold, BusyAnswerCarriesRetryAfterAndEndsTheConnection) {
    script_ = [](HttpRequestInfo& r) {
        r.status = 503;
        r.reason = "Service Unavailable";
        r.retryAfter = 7;
        r.body = "busy";
        return 4;
    };
    StartServer(HttpWorkerAdminVariant(1));
    Client c(port_);
    ASSERT_TRUE(c.Send(kAuthorized));
    std::string header, body;
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 503);
    EXPECT_TRUE(HasLine(header, "Retry-After: 7"));
    EXPECT_EQ(body, "busy");
    EXPECT_TRUE(c.SeesClose());
}

TEST_F(UnauthenticatedHold, UnauthenticatedConnectionHasOneDeadlineForItsLife) {
    StartAdmin(2, 200); // the per-request waits stay at their long defaults
    Client dripping(port_, 20000);
    ASSERT_TRUE(dripping.Send("GET / HTTP/1.1\r\n"));
    EXPECT_TRUE(dripping.SeesClose());
    Client owner(port_, 20000);
    ASSERT_TRUE(owner.Send(kAuthorized));
    std::string header, body;
    ASSERT_TRUE(owner.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
}

TEST_F(HttpServerFixture, RefusedConnectionGetsNoAnswer) {
    acceptConnections_ = 0;
    StartServer(HttpBoardImageVariant());
    Client c(port_);
    c.Send("GET / HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(c.SeesClose());
    EXPECT_EQ(SeenCount(), 0u);
}

// Admits every connection and answers every request with "x".
int AnswerX(HttpRequestInfo& r) {
    if (r.kind == HTTPEV_CONNECT) return 1;
    r.status = 200;
    r.reason = "OK";
    r.body = "x";
    return 1;
}

TEST(HttpServerTest, IdleConnectionsAreClosedAfterTheWatchdogTime) {
    // The connections' waits read a clock the test moves.
    std::atomic<uint64_t> now{1000000};
    CHttpServer server;
    server.SetTickSource([&] { return now.load(); });
    ASSERT_EQ(server.Start(0, nullptr, HttpBoardImageVariant(), AnswerX, htonl(INADDR_LOOPBACK)), 0);
    Client c(server.GetPort());
    std::string header, body;
    ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    now += 1999; // one millisecond short of the 2000 ms wait for a further request
    ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    {
        // The server sets the next wait once it has answered, possibly after the
        // client has read the answer: move the clock on until the close shows.
        ClockMover mover(now);
        EXPECT_TRUE(c.SeesClose());
    }
    server.Stop();

    // A connection that never sends a request is closed too, after its own wait.
    HttpServerVariant v = HttpWorkerAdminVariant(2);
    v.firstRequestTimeoutMs = 200;
    CHttpServer worker;
    worker.SetTickSource([&] { return now.load(); });
    ASSERT_EQ(worker.Start(
                  0, nullptr, v, [](HttpRequestInfo&) { return 1; }, htonl(INADDR_LOOPBACK)),
              0);
    Client silent(worker.GetPort());
    {
        ClockMover mover(now);
        EXPECT_TRUE(silent.SeesClose());
    }
    worker.Stop();
}

// A resize waits for a page being made and lets it reach its client; a client
// that only keeps its connection open for a next request (a browser polling a
// page) does not hold the resize: its connection ends, and it connects again.
TEST_F(HttpServerFixture, ResizeWaitsForPagesBeingMadeButNotForIdleConnections) {
    std::mutex gate;
    std::condition_variable changed;
    bool making = false, release = false;
    script_ = [&](HttpRequestInfo& r) {
        if (r.path == "/slow") {
            std::unique_lock lock(gate);
            making = true;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        }
        r.status = 200;
        r.reason = "OK";
        r.body = "hello";
        return 5;
    };
    StartServer(HttpWorkerAdminVariant(3));
    std::string header, body;
    // Joined after the clients have gone, so that a resize that waits on them
    // still ends when the test fails.
    std::atomic<bool> done{false};
    platform::Thread resizer;
    Client idle(port_), maker(port_);
    ASSERT_TRUE(idle.Send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(idle.ReadAnswer(header, body));
    ASSERT_TRUE(maker.Send("GET /slow HTTP/1.1\r\n\r\n"));
    {
        std::unique_lock lock(gate);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return making; }));
    }
    resizer.Start("resize", [&] {
        server_.ResizeSlots(1);
        done = true;
    });
    EXPECT_TRUE(idle.SeesClose()) << "the idle connection holds the resize";
    EXPECT_FALSE(done.load()) << "a page is still being made";
    {
        std::lock_guard lock(gate);
        release = true;
    }
    changed.notify_all();
    ASSERT_TRUE(maker.ReadAnswer(header, body));
    EXPECT_EQ(body, "hello");
    // Its client keeps the connection for a next request: that does not hold
    // the resize either.
    ASSERT_TRUE(netwait::WaitUntil([&] { return done.load(); }));
    EXPECT_TRUE(maker.SeesClose());
    EXPECT_EQ(server_.GetSlotCount(), 1);
    // With one slot, a second client takes it from the first, which idles.
    Client a(port_);
    ASSERT_TRUE(a.Send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(a.ReadAnswer(header, body));
    Client b(port_);
    ASSERT_TRUE(b.Send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(b.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    EXPECT_TRUE(a.SeesClose());
}

TEST_F(HttpServerFixture, StopClosesOpenConnectionsAndJoins) {
    StartServer(HttpBoardImageVariant());
    Client a(port_), b(port_);
    std::string header, body;
    ASSERT_TRUE(a.Send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(a.ReadAnswer(header, body));
    while (server_.GetBusySlotCount() < 2) std::this_thread::yield();
    server_.Stop();
    EXPECT_TRUE(a.SeesClose());
    EXPECT_TRUE(b.SeesClose());
    EXPECT_FALSE(server_.IsRunning());
}

TEST(HttpServerTest, LogNeverHoldsCredentials) {
    char path[] = "/tmp/httplogXXXXXX";
    int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    CHttpServer server;
    server.SetLogFile(path);
    ASSERT_EQ(server.Start(0, nullptr, HttpBoardImageVariant(), AnswerX, htonl(INADDR_LOOPBACK)), 0);
    {
        Client c(server.GetPort());
        std::string header, body;
        ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n\r\n"));
        ASSERT_TRUE(c.ReadAnswer(header, body));
    }
    server.Stop();
    std::FILE* f = std::fopen(path, "r");
    ASSERT_NE(f, nullptr);
    std::string log;
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) log.append(buf, n);
    std::fclose(f);
    ::unlink(path);
    EXPECT_NE(log.find("Http Cmd[0]"), std::string::npos);
    EXPECT_EQ(log.find("dXNlcjpzZWNyZXQ="), std::string::npos);
}

// Memory running out while a connection is set up, read or answered ends that
// one connection unanswered (the callback is told that it closed when it had
// accepted it); the slot is free again, and the next client is served.
TEST(HttpServerTest, MemoryRunningOutEndsOnlyTheConnectionConcerned) {
    enum Where { kStartingItsThread, kReadingTheRequest, kInTheCallback, kWhileTheSlotIsLent };
    struct Row {
        const char* name;
        Where where;
    } rows[] = {{"starting its thread", kStartingItsThread},
                {"reading the request", kReadingTheRequest},
                {"in the callback", kInTheCallback},
                {"while the callback lends its slot", kWhileTheSlotIsLent}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::atomic<int> armAt{row.where}, opened{0}, closed{0};
        CHttpServer server;
        HttpServerVariant v = HttpBoardImageVariant();
        v.slotCount = 1; // the next client needs the very slot that failed
        const int started = server.Start(
            0, nullptr, v,
            [&](HttpRequestInfo& r) -> int32_t {
                if (r.kind == HTTPEV_CONNECT) {
                    (r.open ? opened : closed)++;
                    int at = kReadingTheRequest;
                    // The opening event runs on the connection thread, so the
                    // next allocation there is the request's.
                    if (r.open && armAt.compare_exchange_strong(at, -1)) testsupport::FailNextAllocationOn("HttpConn");
                    return 1;
                }
                int at = kInTheCallback;
                if (armAt.compare_exchange_strong(at, -1)) testsupport::FailNextAllocationOn("HttpConn");
                at = kWhileTheSlotIsLent;
                if (armAt.compare_exchange_strong(at, -1) && r.wait && r.wait->lendSlot && r.wait->lendSlot(true))
                    testsupport::FailNextAllocationOn("HttpConn");
                r.status = 200;
                r.reason = "OK";
                r.body = std::string(64, 'x'); // too long to be kept without an allocation
                return 64;
            },
            htonl(INADDR_LOOPBACK));
        ASSERT_EQ(started, 0);
        if (row.where == kStartingItsThread) {
            armAt = -1;
            testsupport::FailNextAllocationOn("HttpAccept");
        }
        std::string header, body;
        {
            Client failing(server.GetPort(), 30000);
            ASSERT_TRUE(failing.Send("GET /page HTTP/1.1\r\n\r\n"));
            EXPECT_FALSE(failing.ReadAnswer(header, body));
            EXPECT_TRUE(testsupport::AllocationFailed());
            EXPECT_EQ(closed.load(), opened.load()) << "every accepted connection is told closed";
        }
        Client next(server.GetPort(), 30000);
        ASSERT_TRUE(next.Send("GET /page HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(next.ReadAnswer(header, body));
        EXPECT_EQ(StatusOf(header), 200);
        EXPECT_EQ(body, std::string(64, 'x'));
        EXPECT_EQ(server.GetLentSlotCount(), 0);
        server.Stop();
    }
}

} // namespace
