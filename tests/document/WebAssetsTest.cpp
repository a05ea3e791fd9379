/*
 * Checks the resources of the web board and the calls that control its delivery. The first tests
 * load the assets and compare them with fixed text, header fields and sizes, down to the PNG and
 * ICO bytes. The icon test draws the pictures afresh, samples single pixels and then expects the
 * stored icons to equal the encoded drawings. The last test builds the option array and drives
 * start and stop through a fake service that records the order of the calls.
 */
#include "game/document/WebAssets.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// PNG stores its numbers high byte first, so 00 00 00 C0 reads as 192. The caller makes sure that
// at + 3 lies inside the vector.
uint32_t BE32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Writes down each call as text, so that one vector comparison checks the calls, their order and
// the port together.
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
    // The exact length also catches a changed blank or line end that the searches below would
    // miss.
    EXPECT_EQ(json.size(), 157u);
    const size_t cx = json.find("\"imgcx\": \"%%FQEXTENDER_IMGCX%%\"");
    const size_t cy = json.find("\"imgcy\": \"%%FQEXTENDER_IMGCY%%\"");
    const size_t path = json.find("\"imgpath\": \"%%FQEXTENDER_IMGPATH%%\"");
    const size_t wait = json.find("\"waitms\": \"%%FQEXTENDER_WAITMS%%\"");
    // Checking the last position is enough: npos is the largest size_t, so the three comparisons
    // that follow fail if one of the earlier texts was not found.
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
          "android-192x192.png", "virtualdiv1", "virtualdiv2", "ch0.json?P=", "vimage", "<meta charset=\"Shift_JIS\">",
          "function onLoad()", "function func1()", "lastimgpath", "lastwindowcx", "lastwindowcy", "lastjson",
          "disppos", "lasttimems", "curtimems", "diftimems", "zindex", "busy"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    const std::string css(a.css.begin(), a.css.end());
    EXPECT_NE(css.find(".vimage"), std::string::npos);
    EXPECT_NE(css.find("margin: auto"), std::string::npos);

    for (auto [bytes, size] : {std::pair{&a.androidIcon, 192u}, std::pair{&a.appleIcon, 180u}}) {
        // 33 bytes are the 8-byte signature and the whole IHDR chunk (4 length, 4 type, 13 data, 4
        // checksum), so the fixed offsets below stay inside the vector.
        ASSERT_GT(bytes->size(), 33u);
        EXPECT_EQ(std::string(bytes->begin() + 1, bytes->begin() + 4), "PNG");
        EXPECT_EQ(std::string(bytes->begin() + 12, bytes->begin() + 16), "IHDR");
        EXPECT_EQ(BE32(*bytes, 16), size);
        EXPECT_EQ(BE32(*bytes, 20), size);
        // The closing chunk has 4 bytes of length, 4 of type and 4 of checksum, which puts its
        // type 8 bytes before the end.
        EXPECT_EQ(std::string(bytes->end() - 8, bytes->end() - 4), "IEND");
    }
    const std::vector<uint8_t>& ico = a.favicon;
    // The directory takes 6 + 4 * 16 = 70 bytes; the loop reads up to byte 54 + 15 = 69.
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

// The icons show a two-by-two board corner in a teal frame with white discs on
// one diagonal and black ones on the other; the PNG icons add the words.
TEST(WebAssets, IconsShowABoardCornerWithItsDiscs) {
    struct Case {
        int size;
    };
    for (const Case c : {Case{16}, Case{32}, Case{180}, Case{192}}) {
        SCOPED_TRACE(c.size);
        const int n = c.size;
        const std::vector<uint32_t> plain = BoardIconPixels(n, false);
        ASSERT_EQ(plain.size(), static_cast<size_t>(n) * n);
        // Takes a position as a fraction of the side, which must stay below 1: 0.99 * 16 = 15.84
        // gives pixel 15, the last one. The mask drops the top byte, so that the colour alone is
        // compared.
        auto at = [&](const std::vector<uint32_t>& px, double fx, double fy) {
            return px[static_cast<size_t>(fy * n) * n + static_cast<size_t>(fx * n)] & 0xFFFFFFu;
        };
        EXPECT_EQ(at(plain, 0.0, 0.0), 0x008080u) << "teal frame";
        EXPECT_EQ(at(plain, 0.99, 0.5), 0x008080u);
        const double a = 0.3, b = 0.7; // the centres of the four squares
        EXPECT_EQ(at(plain, a, a), 0xF0F0F0u);
        EXPECT_EQ(at(plain, b, b), 0xF0F0F0u);
        EXPECT_EQ(at(plain, b, a), 0x101010u);
        EXPECT_EQ(at(plain, a, b), 0x101010u);
        if (n < 180) continue;
        // The words change pixels in the upper and the lower half, nothing else.
        const std::vector<uint32_t> worded = BoardIconPixels(n, true);
        int upper = 0, lower = 0;
        // i / n is the row: with n = 180, rows 0 to 89 count as upper and the others as lower.
        for (size_t i = 0; i < plain.size(); ++i)
            if (plain[i] != worded[i]) ++(static_cast<int>(i / n) < n / 2 ? upper : lower);
        EXPECT_GT(upper, n);
        EXPECT_GT(lower, upper) << "Board is longer than Web";
    }
    EXPECT_EQ(LoadCustomResource(WEBASSET_ANDROID_ICON), EncodePng(BoardIconPixels(192, true), 192, 192));
    EXPECT_EQ(LoadCustomResource(WEBASSET_APPLE_ICON), EncodePng(BoardIconPixels(180, true), 180, 180));
}

TEST(WebAssets, DeliveryOptionsAndRestart) {
    const DeliveryOptions png = BuildDeliveryOptions(2, 8080);
    EXPECT_EQ(png[0], 8080);
    EXPECT_EQ(png[1], 0);
    EXPECT_EQ(png[2], 0);
    // Three groups of eight values follow each other from index 3, 11 and 19.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(png[3 + i], 1);
        EXPECT_EQ(png[11 + i], 100);
        EXPECT_EQ(png[19 + i], 33);
    }
    // Index 10 is the last of the first group (3 + 7); mode 1 clears it where mode 2 sets it.
    EXPECT_EQ(BuildDeliveryOptions(1, 80)[10], 0);

    FakeService service;
    bool running = false;
    StartDelivery(service, 0, 8080, running);
    EXPECT_TRUE(service.calls.empty()) << "mode 0 does nothing";
    EXPECT_FALSE(running);
    // Started twice on purpose: the stop comes before the options both times, whether or not the
    // flag was already set.
    StartDelivery(service, 2, 8080, running);
    StartDelivery(service, 2, 8080, running);
    EXPECT_EQ(service.calls,
              (std::vector<std::string>{"stop", "options", "start 8080", "stop", "options", "start 8080"}));
    EXPECT_TRUE(running) << "a failed start leaves the flag set";
    StopDelivery(service, running);
    EXPECT_FALSE(running);
}
