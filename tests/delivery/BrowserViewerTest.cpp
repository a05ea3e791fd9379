// The viewer page in a real browser: headless Chromium loads the page from the
// service on 127.0.0.1 and the test reads the page's state through the browser's
// debugging protocol (JSON messages over a pipe on descriptors 3 and 4).
#include "game/delivery/BoardImageServer.h"

#include "tests/support/HeadlessBrowser.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using testsupport::HeadlessBrowser;
using testsupport::kChromium;
using testsupport::WhenReady;

constexpr uint32_t kViewerLoopback = 0x0100007Fu;

std::vector<uint32_t> ViewerCanvas(int width, int height, uint32_t colour) {
    return std::vector<uint32_t>(static_cast<size_t>(width) * height, 0x80000000u | colour);
}

TEST(BrowserViewerTest, PageShowsEachPushedPictureAndKeepsPolling) {
    if (::access(kChromium, X_OK) != 0) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";
    CBoardImageServer service;
    DeliveryOptions o = BuildDeliveryOptions(2, 0);
    o[DOPT_BIND_ADDRESS] = static_cast<int32_t>(kViewerLoopback);
    service.SetOptions(o);
    uint32_t tick = 100;
    service.SetClocks([] { return 1700000000u; }, [&tick] { return tick; });
    ASSERT_EQ(service.Start(0), 1);
    const uint16_t port = service.Port();

    testsupport::TempFolder profile("ks_chromium_");
    HeadlessBrowser browser(profile.Path());
    // The page is opened before any picture: its first polls get an empty state.
    ASSERT_TRUE(browser.Open("http://127.0.0.1:" + std::to_string(port) + "/"));
    EXPECT_EQ(browser.Evaluate(WhenReady("return document.readyState == 'complete' ? document.title : '';")),
              "ZKWebBoard");

    // The style sheet was served as a style sheet and applied.
    EXPECT_EQ(browser.Evaluate("getComputedStyle(document.body).backgroundColor"), "rgb(0, 0, 0)");

    // The first push appears in the first layer at its natural size, fitted to
    // the window and centred in it.
    std::vector<uint32_t> first = ViewerCanvas(80, 60, 0x208020);
    ASSERT_TRUE(service.UpdateImage(first.data(), 80, 60));
    const std::string firstShown = browser.Evaluate(WhenReady(
        "var i = document.querySelector('#virtualdiv1 img.vimage');"
        "if (!i || !i.complete || !i.naturalWidth) return '';"
        "var f = Math.min(innerWidth / 80, innerHeight / 60), r = i.getBoundingClientRect();"
        "return [i.naturalWidth, i.naturalHeight, i.width == Math.floor(80 * f), i.height == Math.floor(60 * f),"
        " Math.abs(r.left - (innerWidth - i.width) / 2) <= 1, Math.abs(r.top - (innerHeight - i.height) / 2) <= 1,"
        " i.getAttribute('src')].join(' ');"));
    EXPECT_EQ(firstShown, "80 60 true true true true virtualimg0.png?P=1700000000_100");

    // The next push goes into the other layer, above the first, which stays.
    tick = 200;
    std::vector<uint32_t> second = ViewerCanvas(80, 60, 0x802020);
    ASSERT_TRUE(service.UpdateImage(second.data(), 80, 60));
    const std::string layers = browser.Evaluate(
        WhenReady("var a = document.querySelector('#virtualdiv1 img'), b = document.querySelector('#virtualdiv2 img');"
                  "return a && b && b.complete && b.naturalWidth ? [a.getAttribute('src'), b.getAttribute('src'),"
                  " Number(b.style.zIndex) > Number(a.style.zIndex)].join(' ') : '';"));
    EXPECT_EQ(layers, "virtualimg0.png?P=1700000000_100 virtualimg0.png?P=1700000000_200 true");

    // A restart leaves the page polling: the picture pushed afterwards shows.
    service.Stop();
    ASSERT_EQ(service.Start(port), 1);
    tick = 300;
    std::vector<uint32_t> third = ViewerCanvas(80, 60, 0x202080);
    ASSERT_TRUE(service.UpdateImage(third.data(), 80, 60));
    const std::string afterRestart = browser.Evaluate(
        WhenReady("var i = document.querySelector('#virtualdiv1 img');"
                  "return i && i.complete && i.naturalWidth && i.getAttribute('src').indexOf('_300') > 0 ?"
                  " i.getAttribute('src') : '';"));
    EXPECT_EQ(afterRestart, "virtualimg0.png?P=1700000000_300");
    service.Stop();
}

} // namespace
