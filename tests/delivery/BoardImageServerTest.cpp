#include "game/delivery/BoardImageServer.h"

#include "tests/support/LoopbackHttpClient.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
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

constexpr uint32_t kLoopback = 0x0100007Fu;
constexpr uint32_t kForeign = 0x0771CBCBu; // 203.203.113.7

std::vector<uint32_t> Canvas(int width, int height, uint32_t colour) {
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0x80000000u | colour);
    for (int x = 0; x < width; ++x) pixels[x] = 0x80FF0000u; // a red top row, so that pictures differ from plain fills
    return pixels;
}

uint32_t BigEndian32(const std::string& s, size_t at) {
    return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 | static_cast<uint8_t>(s[at + 3]);
}

// Width and height from a PNG's header chunk.
std::pair<uint32_t, uint32_t> PngSize(const std::string& png) {
    if (png.size() < 24 || png.compare(1, 3, "PNG") != 0 || png.compare(12, 4, "IHDR") != 0) return {0, 0};
    return {BigEndian32(png, 16), BigEndian32(png, 20)};
}

// Width and height from a baseline JPEG's frame header.
std::pair<uint32_t, uint32_t> JpegSize(const std::string& jpeg) {
    if (jpeg.size() < 4 || static_cast<uint8_t>(jpeg[0]) != 0xFF || static_cast<uint8_t>(jpeg[1]) != 0xD8)
        return {0, 0};
    size_t at = 2;
    while (at + 9 < jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
        const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
        const size_t length = static_cast<uint8_t>(jpeg[at + 2]) << 8 | static_cast<uint8_t>(jpeg[at + 3]);
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
            const uint32_t h = static_cast<uint8_t>(jpeg[at + 5]) << 8 | static_cast<uint8_t>(jpeg[at + 6]);
            const uint32_t w = static_cast<uint8_t>(jpeg[at + 7]) << 8 | static_cast<uint8_t>(jpeg[at + 8]);
            return {w, h};
        }
        at += 2 + length;
    }
    return {0, 0};
}

std::string HeaderValue(const std::string& header, const std::string& name) {
    const size_t p = header.find("\r\n" + name + ": ");
    if (p == std::string::npos) return {};
    const size_t start = p + name.size() + 4;
    return header.substr(start, header.find("\r\n", start) - start);
}

// The compression level flag (0 fastest to 3 best) in the zlib header of a
// PNG's first data chunk; -1 when there is none.
int PngDeflateLevel(const std::string& png) {
    for (size_t at = 8; at + 10 <= png.size();) {
        const uint32_t length = BigEndian32(png, at);
        if (png.compare(at + 4, 4, "IDAT") == 0) return static_cast<uint8_t>(png[at + 9]) >> 6;
        at += 12 + static_cast<size_t>(length);
    }
    return -1;
}

// The first (DC) step of a JPEG's first quantisation table; -1 when there is none.
int JpegFirstQuantStep(const std::string& jpeg) {
    size_t at = 2;
    while (at + 5 < jpeg.size() && static_cast<uint8_t>(jpeg[at]) == 0xFF) {
        const uint8_t marker = static_cast<uint8_t>(jpeg[at + 1]);
        const size_t length = static_cast<uint8_t>(jpeg[at + 2]) << 8 | static_cast<uint8_t>(jpeg[at + 3]);
        if (marker == 0xDB) return static_cast<uint8_t>(jpeg[at + 5]);
        at += 2 + length;
    }
    return -1;
}

// Both encoders run with their own defaults: zlib's default level (flag 2) for
// PNG, quality 75 (the standard luminance table halved: DC step 8) for JPEG.
TEST(DeliveryEncoderTest, PicturesAreEncodedWithTheEncodersDefaults) {
    const std::vector<uint32_t> pixels = Canvas(64, 48, 0x205020);
    const struct {
        const char* name;
        bool (*encode)(const uint32_t*, int32_t, int32_t, std::string&);
        int (*setting)(const std::string&);
        int expected;
    } rows[] = {
        {"PNG", EncodePixelsPng, PngDeflateLevel, 2},
        {"JPEG", EncodePixelsJpeg, JpegFirstQuantStep, 8},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        std::string out;
        ASSERT_TRUE(r.encode(pixels.data(), 64, 48, out));
        EXPECT_EQ(r.setting(out), r.expected);
    }
}

class DeliveryFixture : public ::testing::Test {
protected:
    void StartService(int mode, int32_t restriction = DELIVERY_ACCEPT_ALL) {
        DeliveryOptions o = BuildDeliveryOptions(mode, 0);
        o[DOPT_RESTRICTION] = restriction;
        o[DOPT_BIND_ADDRESS] = static_cast<int32_t>(kLoopback);
        service_.SetOptions(o);
        service_.SetClocks([] { return 1700000000u; }, [this] { return tick_.load(); });
        service_.SetServerTickSource([this] { return now_.load(); });
        ASSERT_EQ(service_.Start(0), 1);
        port_ = service_.Port();
        ASSERT_NE(port_, 0);
    }
    // One GET on a fresh connection: status, header block and body.
    int Get(const std::string& path, std::string& header, std::string& body) {
        Client c(port_);
        if (!c.Send("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n") || !c.ReadAnswer(header, body)) return 0;
        return StatusOf(header);
    }
    void Push(int width, int height, uint32_t colour = 0x205020) {
        std::vector<uint32_t> pixels = Canvas(width, height, colour);
        ASSERT_TRUE(service_.UpdateImage(pixels.data(), width, height));
    }

    CBoardImageServer service_;
    uint16_t port_ = 0;
    std::atomic<uint32_t> tick_{12345};
    std::atomic<uint64_t> now_{1000000};
};

TEST(DeliveryTemplateTest, Expansion) {
    CBoardImageServer service;
    service.SetOptions(BuildDeliveryOptions(2, 8080));
    struct Row {
        const char* name;
        int slot;
        const char* text;
        bool expanded;
        const char* result;
    } rows[] = {
        {"wait time", 0, "w=%%FQEXTENDER_WAITMS%%;", true, "w=33;"},
        {"empty slot's size", 3, "%%FQEXTENDER_IMGCX%%x%%FQEXTENDER_IMGCY%%", true, "0x0"},
        {"path of an empty slot", 7, "%%FQEXTENDER_IMGPATH%%", true, "virtualimg7.png?P=0_0"},
        {"unknown name keeps its signs", 0, "a%%NOPE%%b", true, "a%%NOPE%%b"},
        {"single percent stays", 0, "50%x %%FQEXTENDER_WAITMS%%", true, "50%x 33"},
        {"nothing completed", 0, "50% done %%OPEN", false, "50% done %%OPEN"},
        {"open name dropped at the end", 0, "%%FQEXTENDER_WAITMS%% %%OPEN", true, "33 "},
        {"percent inside a name", 0, "%%A%B%%", true, "%%A%B%%"},
        {"slot above seven", 8, "%%FQEXTENDER_WAITMS%%", false, "%%FQEXTENDER_WAITMS%%"},
    };
    for (const Row& r : rows) {
        std::string text = r.text;
        EXPECT_EQ(service.ExpandTemplate(r.slot, text), r.expanded) << r.name;
        EXPECT_EQ(text, r.result) << r.name;
    }
}

TEST_F(DeliveryFixture, JsonStateNamesEachNewPicture) {
    StartService(2);
    std::string header, body;
    Push(40, 30);
    ASSERT_EQ(Get("/ch0.json?P=1", header, body), 200);
    EXPECT_EQ(body, "{\n    \"imgcx\": \"40\",\n    \"imgcy\": \"30\",\n"
                    "    \"imgpath\": \"virtualimg0.png?P=1700000000_12345\",\n    \"waitms\": \"33\"\n}\n");
    tick_ = 12400;
    Push(40, 30, 0x000080);
    ASSERT_EQ(Get("/ch0.json", header, body), 200);
    EXPECT_NE(body.find("virtualimg0.png?P=1700000000_12400"), std::string::npos);
    ASSERT_EQ(Get("/ch7.json", header, body), 200);
    EXPECT_NE(body.find("\"imgcx\": \"0\""), std::string::npos);
    EXPECT_NE(body.find("virtualimg7.png?P=0_0"), std::string::npos);
}

TEST_F(DeliveryFixture, RoutesAndContentTypes) {
    StartService(2);
    Push(64, 48);
    struct Row {
        const char* path;
        int status;
        const char* type;
    } rows[] = {
        {"/", 200, "text/html"},
        {"/index.html", 200, "text/html"},
        {"/virtualpage.css", 200, "text/css"},
        {"/favicon.ico", 200, "image/x-icon"},
        {"/android-192x192.png", 200, "image/png"},
        {"/apple-touch-icon.png", 200, "image/png"},
        {"/ch0.json", 200, "text/html"},
        {"/virtualimg0.png?P=1_2", 200, "image/png"},
        {"/virtualimg0.jpg", 200, "image/jpeg"},
        {"/virtualimg1.png", 404, nullptr},
        {"/virtualimg8.png", 404, nullptr},
        {"/ch8.json", 404, nullptr},
        {"/Index.html", 404, nullptr},
        {"/../etc/passwd", 404, nullptr},
        {"/virtualimg00.png", 404, nullptr},
    };
    for (const Row& r : rows) {
        std::string header, body;
        EXPECT_EQ(Get(r.path, header, body), r.status) << r.path;
        if (r.type) {
            EXPECT_EQ(HeaderValue(header, "Content-Type"), r.type) << r.path;
        }
        if (r.status == 200) {
            EXPECT_FALSE(body.empty()) << r.path;
        }
    }
    // Either name serves the same bytes, whatever they are.
    std::string header, png, jpg;
    ASSERT_EQ(Get("/virtualimg0.png", header, png), 200);
    ASSERT_EQ(Get("/virtualimg0.jpg", header, jpg), 200);
    EXPECT_EQ(png, jpg);
    EXPECT_EQ(PngSize(png), std::make_pair(64u, 48u));
}

TEST_F(DeliveryFixture, StyleSheetKeepsItsTypeOnAKeptConnection) {
    StartService(1);
    Client c(port_);
    std::string header, body;
    ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(HeaderValue(header, "Content-Type"), "text/html");
    ASSERT_TRUE(c.Send("GET /virtualpage.css HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(c.ReadAnswer(header, body));
    EXPECT_EQ(HeaderValue(header, "Content-Type"), "text/css");
    EXPECT_NE(body.find("background-color: #000000"), std::string::npos);
    EXPECT_EQ(HeaderValue(header, "Cache-Control"), "no-store");
    EXPECT_EQ(HeaderValue(header, "Expires"), "");
}

TEST_F(DeliveryFixture, PictureIsEncodedInTheChosenFormatAndScale) {
    StartService(1);
    std::string header, body;
    Push(80, 60);
    ASSERT_EQ(Get("/virtualimg0.jpg", header, body), 200);
    EXPECT_EQ(JpegSize(body), std::make_pair(80u, 60u));
    service_.Stop();

    DeliveryOptions o = BuildDeliveryOptions(2, 0);
    o[DOPT_BIND_ADDRESS] = static_cast<int32_t>(kLoopback);
    o[DOPT_SCALE] = 50;
    service_.SetOptions(o);
    ASSERT_EQ(service_.Start(0), 1);
    port_ = service_.Port();
    Push(80, 60);
    EXPECT_EQ(service_.Slot(0).width, 40);
    EXPECT_EQ(service_.Slot(0).height, 30);
    ASSERT_EQ(Get("/virtualimg0.png", header, body), 200);
    EXPECT_EQ(PngSize(body), std::make_pair(40u, 30u));
}

TEST_F(DeliveryFixture, NoPictureBeforeTheFirstPushOrAfterAnEmptyOne) {
    StartService(2);
    {
        Client c(port_);
        std::string header, body;
        ASSERT_TRUE(c.Send("GET /virtualimg0.png HTTP/1.1\r\n\r\n"));
        ASSERT_TRUE(c.ReadAnswer(header, body));
        EXPECT_EQ(StatusOf(header), 404);
        EXPECT_TRUE(c.SeesClose());
    }
    std::string header, body;
    Push(16, 16);
    EXPECT_EQ(Get("/virtualimg0.png", header, body), 200);
    ASSERT_TRUE(service_.UpdateImage(nullptr, 0, 0));
    EXPECT_EQ(Get("/virtualimg0.png", header, body), 404);
    // A stop frees the picture: after a restart there is none until the next push.
    Push(16, 16);
    service_.Stop();
    EXPECT_FALSE(service_.UpdateImage(nullptr, 0, 0));
    ASSERT_EQ(service_.Start(0), 1);
    port_ = service_.Port();
    EXPECT_EQ(Get("/virtualimg0.png", header, body), 404);
}

TEST_F(DeliveryFixture, HostileClientsLeaveTheServiceServing) {
    StartService(2);
    Push(32, 32);
    struct Row {
        const char* name;
        std::string request;
        int status; // 0: closed without an answer
    } rows[] = {
        {"huge Content-Length", "POST / HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n", 400},
        {"large Content-Length", "POST / HTTP/1.1\r\nContent-Length: 2000000000\r\n\r\n", 413},
        {"negative Content-Length", "POST / HTTP/1.1\r\nContent-Length: -5\r\n\r\n", 400},
        {"over-long line", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n", 0},
        {"POST with a query", "POST /ch0.json?x=1 HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 400},
        {"POST to the service", "POST /ch0.json HTTP/1.1\r\nContent-Length: 3\r\n\r\na=1", 405},
        {"PUT to the service", "PUT /index.html HTTP/1.1\r\nContent-Length: 3\r\n\r\nabc", 400},
        {"unknown method", "FETCH /index.html HTTP/1.1\r\n\r\n", 400},
        {"blank before the colon of Transfer-Encoding",
         "GET / HTTP/1.1\r\nTransfer-Encoding : chunked\r\n\r\n1e\r\nGET /index.html HTTP/1.1\r\n\r\n\r\n0\r\n\r\n",
         400},
    };
    for (const Row& r : rows) {
        Client c(port_);
        std::string header, body;
        ASSERT_TRUE(c.Send(r.request)) << r.name;
        const bool answered = c.ReadAnswer(header, body);
        EXPECT_EQ(answered ? StatusOf(header) / 100 : 0, r.status / 100) << r.name << ": " << header;
        std::string h2, b2;
        EXPECT_EQ(Get("/ch0.json", h2, b2), 200) << "after " << r.name;
    }

    // Sixteen connections that never send a request hold every slot until their
    // first-request wait runs out; then the service answers again.
    std::vector<std::unique_ptr<Client>> idle;
    for (int i = 0; i < 16; ++i) idle.push_back(std::make_unique<Client>(port_));
    {
        ClockMover mover(now_);
        for (auto& c : idle) EXPECT_TRUE(c->SeesClose());
    }
    std::string header, body;
    EXPECT_EQ(Get("/virtualimg0.png", header, body), 200);
    EXPECT_EQ(PngSize(body), std::make_pair(32u, 32u));
}

TEST_F(DeliveryFixture, PushesDuringFetchesNeverTearAPicture) {
    StartService(2);
    Push(48, 48);
    std::atomic<bool> stop{false};
    std::thread pusher([&] {
        uint32_t colour = 0;
        while (!stop.load()) {
            std::vector<uint32_t> pixels = Canvas(48, 48, colour += 0x010203);
            service_.UpdateImage(pixels.data(), 48, 48);
        }
    });
    for (int i = 0; i < 40; ++i) {
        std::string header, body;
        ASSERT_EQ(Get("/virtualimg0.png", header, body), 200);
        ASSERT_GE(body.size(), 12u);
        EXPECT_EQ(body.substr(body.size() - 8, 4), "IEND") << "fetch " << i;
    }
    stop = true;
    pusher.join();
}

// ---------------------------------------------------------------- who may connect

HttpRequestInfo Opening(uint32_t address) {
    HttpRequestInfo info;
    info.kind = HTTPEV_CONNECT;
    info.open = 1;
    info.clientAddress = address;
    return info;
}

TEST(DeliveryAccessTest, RestrictionModes) {
    struct Row {
        const char* name;
        int32_t restriction;
        uint32_t address;
        int32_t accepted;
    } rows[] = {
        {"everyone: a foreign host", DELIVERY_ACCEPT_ALL, kForeign, 1},
        {"local network: loopback", DELIVERY_LOCAL_NETWORK, kLoopback, 1},
        {"local network: 127.0.1.1", DELIVERY_LOCAL_NETWORK, 0x0101007Fu, 1},
        {"local network: a foreign host", DELIVERY_LOCAL_NETWORK, kForeign, 0},
        {"lists: own host without asking", DELIVERY_ACCESS_LISTS, kLoopback, 1},
        {"lists: unknown host, no question to ask", DELIVERY_ACCESS_LISTS, kForeign, 0},
    };
    for (const Row& r : rows) {
        CBoardImageServer service;
        DeliveryOptions o = BuildDeliveryOptions(1, 8080);
        o[DOPT_RESTRICTION] = r.restriction;
        service.SetOptions(o);
        HttpRequestInfo info = Opening(r.address);
        EXPECT_EQ(service.OnHttpEvent(info), r.accepted) << r.name;
        info.open = 0;
        EXPECT_EQ(service.OnHttpEvent(info), 1) << r.name << ": closing is always accepted";
    }
}

TEST(DeliveryAccessTest, QuestionIsAskedOncePerAddressAndHoldsNoLock) {
    CBoardImageServer service;
    DeliveryOptions o = BuildDeliveryOptions(1, 8080);
    o[DOPT_RESTRICTION] = DELIVERY_ACCESS_LISTS;
    service.SetOptions(o);
    const uint32_t known = 0x0A0A0A0Au;
    service.AddAccessAddress(known, 1);

    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    std::atomic<int> asked{0};
    service.SetAccessQuestion([&](uint32_t, DeliveryQuestionCancel&) {
        ++asked;
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
        return true;
    });
    std::atomic<int32_t> first{-1};
    std::thread asker([&] {
        HttpRequestInfo info = Opening(kForeign);
        first = service.OnHttpEvent(info);
    });
    while (asked.load() == 0) std::this_thread::yield();
    // While the user has not answered, known viewers still get in.
    HttpRequestInfo other = Opening(known);
    EXPECT_EQ(service.OnHttpEvent(other), 1);
    EXPECT_EQ(service.CheckAccessAddress(kForeign), -1);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    asker.join();
    EXPECT_EQ(first.load(), 1);
    EXPECT_EQ(service.CheckAccessAddress(kForeign), 1);
    HttpRequestInfo again = Opening(kForeign);
    EXPECT_EQ(service.OnHttpEvent(again), 1);
    EXPECT_EQ(asked.load(), 1);

    // A no (or a time-out) is remembered as well.
    service.SetAccessQuestion([&](uint32_t, DeliveryQuestionCancel&) {
        ++asked;
        return false;
    });
    const uint32_t stranger = 0x0B0B0B0Bu;
    HttpRequestInfo s1 = Opening(stranger), s2 = Opening(stranger);
    EXPECT_EQ(service.OnHttpEvent(s1), 0);
    EXPECT_EQ(service.OnHttpEvent(s2), 0);
    EXPECT_EQ(asked.load(), 2);
    EXPECT_EQ(service.CheckAccessAddress(stranger), 0);
}

// A room of phones from new addresses while the user is asked about one of them:
// one question at a time, one connection per address in question, and the own
// host's viewer still served while the waiting addresses hold every slot.
TEST_F(DeliveryFixture, AskModeAsksOneAtATimeAndKeepsAViewerServed) {
    std::mutex m;
    std::condition_variable cv;
    bool answer = false;
    int open = 0, mostOpen = 0;
    std::vector<uint32_t> asked;
    service_.SetAccessQuestion([&](uint32_t address, DeliveryQuestionCancel&) {
        std::unique_lock lock(m);
        asked.push_back(address);
        mostOpen = std::max(mostOpen, ++open);
        cv.notify_all();
        cv.wait(lock, [&] { return answer; });
        --open;
        return true;
    });
    StartService(2, DELIVERY_ACCESS_LISTS);
    Push(16, 16);
    // Sixteen phones, 127.0.0.2 to 127.0.0.17: not this host in the access lists' sense.
    std::vector<std::unique_ptr<Client>> phones;
    for (uint32_t i = 0; i < 16; ++i) {
        phones.push_back(std::make_unique<Client>(port_, 3000, 0x7F000002u + i));
        ASSERT_TRUE(phones.back()->Send("GET /ch0.json HTTP/1.1\r\n\r\n"));
    }
    uint32_t first = 0;
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return !asked.empty(); });
        first = asked.front();
    }
    while (service_.WaitingQuestionCount() < 15) std::this_thread::yield();
    now_ += 1000; // the waiting connections are old enough to give way

    // This host's viewer is served although every slot was taken.
    std::string header, body;
    Client viewer(port_); // stays open: the slots remain full
    ASSERT_TRUE(viewer.Send("GET /ch0.json HTTP/1.1\r\n\r\n"));
    ASSERT_TRUE(viewer.ReadAnswer(header, body));
    EXPECT_EQ(StatusOf(header), 200);
    EXPECT_EQ(service_.WaitingQuestionCount(), 14) << "the longest waiting address gave its slot up";
    // A second connection from the address in question is refused, not held.
    Client again(port_, 3000, ntohl(first));
    again.Send("GET /ch0.json HTTP/1.1\r\n\r\n");
    EXPECT_TRUE(again.SeesClose());
    {
        std::lock_guard lock(m);
        EXPECT_EQ(asked.size(), 1u);
        answer = true;
    }
    cv.notify_all();
    // Every phone still waiting gets its turn and its answer.
    for (auto& phone : phones) {
        if (phone->ReadAnswer(header, body)) {
            EXPECT_EQ(StatusOf(header), 200);
        }
    }
    service_.Stop();
    std::lock_guard lock(m);
    EXPECT_EQ(mostOpen, 1);
    EXPECT_EQ(asked.size(), 14u); // two addresses gave their slots up unasked
}

// Stopping while the user is asked about one viewer and another waits for its
// turn: the thread that stops may be the one the answer would come from, so the
// open question is cut short and the waiting one ends unasked.
TEST_F(DeliveryFixture, StopEndsTheOpenQuestionAndTheWaitingTurns) {
    std::mutex m;
    std::condition_variable cv;
    bool asked = false, cancelled = false;
    service_.SetAccessQuestion([&](uint32_t, DeliveryQuestionCancel& cancel) {
        cancel.OnCancel([&] {
            std::lock_guard lock(m);
            cancelled = true;
            cv.notify_all();
        });
        std::unique_lock lock(m);
        asked = true;
        cv.notify_all();
        // Nobody answers: only the cancellation ends this (the bound keeps a
        // broken build from hanging).
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return cancelled; });
        return true;
    });
    StartService(2, DELIVERY_ACCESS_LISTS);
    Push(16, 16);
    Client first(port_, 3000, 0x7F000002u), second(port_, 3000, 0x7F000003u);
    ASSERT_TRUE(first.Send("GET /ch0.json HTTP/1.1\r\n\r\n"));
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return asked; });
    }
    ASSERT_TRUE(second.Send("GET /ch0.json HTTP/1.1\r\n\r\n"));
    while (service_.WaitingQuestionCount() < 1) std::this_thread::yield();
    service_.Stop();
    {
        std::lock_guard lock(m);
        EXPECT_TRUE(cancelled) << "the open question was cut short";
    }
    EXPECT_EQ(service_.WaitingQuestionCount(), 0);
    EXPECT_TRUE(first.SeesClose());
    EXPECT_TRUE(second.SeesClose());
    // The stop asked nobody about anything: both are asked again next time.
    EXPECT_EQ(service_.CheckAccessAddress(htonl(0x7F000002u)), -1);
}

// A full refusal list stops remembering, not asking: every new address is still
// asked about, and an address refused then is asked about again next time.
TEST(DeliveryAccessTest, QuestionIsStillAskedOnceTheRefusalListIsFull) {
    CBoardImageServer service;
    DeliveryOptions o = BuildDeliveryOptions(1, 8080);
    o[DOPT_RESTRICTION] = DELIVERY_ACCESS_LISTS;
    service.SetOptions(o);
    service.SetPolicy(DELIVERY_POLICY_DENY);
    for (uint32_t i = 0; i < 256; ++i) {
        HttpRequestInfo info = Opening(0x0000000Au | (i + 1) << 16);
        EXPECT_EQ(service.OnHttpEvent(info), 0);
    }
    service.SetPolicy(DELIVERY_POLICY_ASK);
    std::vector<uint32_t> asked;
    bool answer = false;
    service.SetAccessQuestion([&](uint32_t address, DeliveryQuestionCancel&) {
        asked.push_back(address);
        return answer;
    });
    for (int attempt = 0; attempt < 3; ++attempt) {
        HttpRequestInfo info = Opening(kForeign);
        EXPECT_EQ(service.OnHttpEvent(info), 0) << "attempt " << attempt;
    }
    EXPECT_EQ(asked, std::vector<uint32_t>(3, kForeign)) << "asked at every attempt";
    EXPECT_EQ(service.CheckAccessAddress(kForeign), -1) << "a refusal past the full list is not remembered";

    // A yes still goes to the allow list, which has room.
    const uint32_t welcome = 0x0C0C0C0Cu;
    answer = true;
    HttpRequestInfo info = Opening(welcome);
    EXPECT_EQ(service.OnHttpEvent(info), 1);
    EXPECT_EQ(service.CheckAccessAddress(welcome), 1);
    HttpRequestInfo again = Opening(welcome);
    EXPECT_EQ(service.OnHttpEvent(again), 1);
    EXPECT_EQ(asked.size(), 4u);
}

TEST(DeliveryAccessTest, PoliciesFillTheListsUpTo256) {
    CBoardImageServer service;
    DeliveryOptions o = BuildDeliveryOptions(1, 8080);
    o[DOPT_RESTRICTION] = DELIVERY_ACCESS_LISTS;
    service.SetOptions(o);
    service.SetPolicy(DELIVERY_POLICY_ALLOW);
    for (uint32_t i = 0; i < 300; ++i) {
        HttpRequestInfo info = Opening(0x0000000Au | (i + 1) << 16);
        EXPECT_EQ(service.OnHttpEvent(info), 1);
    }
    EXPECT_EQ(service.CheckAccessAddress(0x0000000Au | 256u << 16), 1);
    EXPECT_EQ(service.CheckAccessAddress(0x0000000Au | 257u << 16), -1);
    service.SetPolicy(DELIVERY_POLICY_DENY);
    HttpRequestInfo info = Opening(kForeign);
    EXPECT_EQ(service.OnHttpEvent(info), 0);
}

TEST(DeliveryAddressTest, ShownAddressIsNeverLoopback) {
    const uint32_t address = FindDeliveryHostAddress();
    if (address != 0) {
        EXPECT_NE(address & 0xFFu, 127u);
    }
    EXPECT_EQ(DeliveryUrl(0x0A01A8C0u, 8080), "http://192.168.1.10:8080");
}

} // namespace
