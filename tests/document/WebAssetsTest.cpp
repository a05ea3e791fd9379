#include "game/document/WebAssets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t BE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

struct FakeService : DeliveryService {
    std::vector<std::string> calls;
    DeliveryOptions options{};
    void Stop() override { calls.push_back("stop"); }
    void SetOptions(const DeliveryOptions& o) override {
        options = o;
        calls.push_back("options");
    }
    int32_t Start(uint16_t port) override {
        calls.push_back("start " + std::to_string(port));
        return -1; // a failing start is not looked at
    }
};

} // namespace

TEST(WebAssets, JsonTemplateHoldsTheFourVariables) {
    const BoardWebAssets& a = LoadBoardWebAssets();
    const std::string json(a.json.begin(), a.json.end());
    EXPECT_EQ(json.size(), 157u);
    const size_t cx = json.find("\"imgcx\": \"%%FQEXTENDER_IMGCX%%\"");
    const size_t cy = json.find("\"imgcy\": \"%%FQEXTENDER_IMGCY%%\"");
    const size_t path = json.find("\"imgpath\": \"%%FQEXTENDER_IMGPATH%%\"");
    const size_t wait = json.find("\"waitms\": \"%%FQEXTENDER_WAITMS%%\"");
    ASSERT_NE(wait, std::string::npos);
    EXPECT_LT(cx, cy);
    EXPECT_LT(cy, path);
    EXPECT_LT(path, wait);
    EXPECT_EQ(json.find('\r'), std::string::npos);
}

TEST(WebAssets, PageStyleAndIcons) {
    const BoardWebAssets& a = LoadBoardWebAssets();
    const std::string page(a.page.begin(), a.page.end());
    for (const char* part :
         {"<title>ZKWebBoard</title>", "Shift_JIS", "virtualpage.css", "favicon.ico", "apple-touch-icon.png",
          "android-192x192.png", "virtualdiv1", "virtualdiv2", "ch0.json?P=", "vimage"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    const std::string css(a.css.begin(), a.css.end());
    EXPECT_NE(css.find(".vimage"), std::string::npos);
    EXPECT_NE(css.find("margin: auto"), std::string::npos);

    for (auto [bytes, size] : {std::pair{&a.androidIcon, 192u}, std::pair{&a.appleIcon, 180u}}) {
        ASSERT_GT(bytes->size(), 33u);
        EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");
        EXPECT_EQ(std::string(bytes->begin() + 12, bytes->begin() + 16), "IHDR");
        EXPECT_EQ(BE32(*bytes, 16), size);
        EXPECT_EQ(BE32(*bytes, 20), size);
        EXPECT_EQ(std::string(bytes->end() - 8, bytes->end() - 4), "IEND");
    }
    const std::vector<uint8_t>& ico = a.favicon;
    ASSERT_GT(ico.size(), 70u);
    EXPECT_EQ(ico[2], 1);
    EXPECT_EQ(ico[4], 4) << "four pictures";
    const int sizes[4] = {16, 32, 32, 32};
    const int bits[4] = {32, 4, 8, 32};
    for (int i = 0; i < 4; ++i) {
        const size_t e = 6 + 16 * static_cast<size_t>(i);
        EXPECT_EQ(ico[e], sizes[i]) << i;
        EXPECT_EQ(ico[e + 6] | ico[e + 7] << 8, bits[i]) << i;
        const uint32_t length = ico[e + 8] | ico[e + 9] << 8 | ico[e + 10] << 16 | uint32_t{ico[e + 11]} << 24;
        const uint32_t offset = ico[e + 12] | ico[e + 13] << 8 | ico[e + 14] << 16 | uint32_t{ico[e + 15]} << 24;
        EXPECT_LE(offset + length, ico.size()) << i;
    }
    EXPECT_TRUE(LoadCustomResource(1234).empty());
}

TEST(WebAssets, DeliveryOptionsAndRestart) {
    const DeliveryOptions png = BuildDeliveryOptions(2, 8080);
    EXPECT_EQ(png[0], 8080);
    EXPECT_EQ(png[1], 0);
    EXPECT_EQ(png[2], 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(png[3 + i], 1);
        EXPECT_EQ(png[11 + i], 100);
        EXPECT_EQ(png[19 + i], 33);
    }
    EXPECT_EQ(BuildDeliveryOptions(1, 80)[10], 0);

    FakeService service;
    bool running = false;
    StartDelivery(service, 0, 8080, running);
    EXPECT_TRUE(service.calls.empty()) << "mode 0 does nothing";
    EXPECT_FALSE(running);
    StartDelivery(service, 2, 8080, running);
    StartDelivery(service, 2, 8080, running);
    EXPECT_EQ(service.calls,
              (std::vector<std::string>{"stop", "options", "start 8080", "stop", "options", "start 8080"}));
    EXPECT_TRUE(running) << "a failed start leaves the flag set";
    StopDelivery(service, running);
    EXPECT_FALSE(running);
}
