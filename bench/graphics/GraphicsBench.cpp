// Drawing-core figures: board composition rate, GIF export per palette kind, a
// version-40 QR symbol, and a large resample. One line per figure.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/graphics/BmpUtil.h"
#include "game/graphics/DrawObj.h"
#include "game/graphics/GifEncoder.h"
#include "game/graphics/QrEncoder.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// A disc of the given grey with soft (premultiplied) edges.
std::vector<uint32_t> Disc(int size, uint32_t grey) {
    std::vector<uint32_t> p(static_cast<size_t>(size) * size, 0);
    const double c = (size - 1) / 2.0, r = size * 0.42;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double d = std::hypot(x - c, y - c);
            const double cover = std::clamp(r + 0.5 - d, 0.0, 1.0);
            const uint32_t a = static_cast<uint32_t>(cover * 128);
            const uint32_t v = grey * a / 128;
            p[static_cast<size_t>(y) * size + x] = a << 24 | v << 16 | v << 8 | v;
        }
    return p;
}

// Builds the layers of a board of side `side` and composes full frames.
void ComposeBoard(int side, CDrawObj& obj) {
    const int cell = side / 8;
    obj.CreateCanvas(side, side);
    obj.FillBackground(side, side, 0x208020);
    const auto black = Disc(cell, 20), white = Disc(cell, 240);
    obj.SetLayer(40, cell, cell, 1.0, 0, cell, cell, black.data(), true);
    obj.SetLayer(41, cell, cell, 1.0, 0, cell, cell, white.data(), true);
    obj.SetLayer(42, cell, cell, 1.0, 2, cell, cell, black.data(), true); // shadow
}

void DrawFrame(int side, CDrawObj& obj) {
    const int cell = side / 8;
    obj.DrawLayerAt(0, 0, 0, false);
    for (int sq = 0; sq < 64; ++sq) {
        const int x = (sq % 8) * cell, y = (sq / 8) * cell;
        obj.DrawLayerShadow(42, x + 3, y + 3, 0.8, false);
        obj.DrawLayerAt((sq * 7 + sq / 3) % 2 ? 40 : 41, x, y, false);
    }
}

void BenchCompose(int side) {
    CDrawObj obj;
    ComposeBoard(side, obj);
    DrawFrame(side, obj);
    int frames = 0;
    const auto start = Clock::now();
    while (Seconds(start) < 1.0) {
        DrawFrame(side, obj);
        ++frames;
    }
    std::printf("compose board %dx%d: %.1f frames/s\n", side, side, frames / Seconds(start));
}

std::vector<uint32_t> BoardPicture(int side) {
    CDrawObj obj;
    ComposeBoard(side, obj);
    DrawFrame(side, obj);
    std::vector<uint32_t> px(static_cast<size_t>(side) * side);
    const uint32_t* canvas = obj.GetCanvasPixels();
    for (size_t i = 0; i < px.size(); ++i) px[i] = SwapRedBlue(canvas[i] & 0xFFFFFF); // to the encoder's order
    return px;
}

void BenchGif() {
    const int side = 640;
    const auto px = BoardPicture(side);
    const char* names[] = {"optimal", "fine", "fixed", "gray"};
    for (int mode = 0; mode < 4; ++mode)
        for (bool dither : {false, true}) {
            const auto start = Clock::now();
            CGifEncoder enc;
            switch (mode) {
            case GIF_PALETTE_OPTIMAL: enc.MakeOptimalColorTable(px.data(), side, side, 8, false); break;
            case GIF_PALETTE_FINE: enc.MakeFineColorTable(px.data(), side, side, 8, false); break;
            case GIF_PALETTE_FIXED: enc.MakeDefaultColorTable(8, false); break;
            default: enc.MakeGrayColorTable(8); break;
            }
            enc.AddFrame();
            enc.SetImage(px.data(), side, side, dither, false);
            enc.screenWidth = enc.screenHeight = side;
            const size_t bytes = enc.Encode().size();
            std::printf("gif %dx%d %s%s: %.1f ms, %zu bytes\n", side, side, names[mode], dither ? " dithered" : "",
                        Seconds(start) * 1000, bytes);
        }
}

void BenchQr() {
    std::string text(2331, 'x');
    for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    auto qr = std::make_unique<CQrEncoder>();
    int symbols = 0;
    const auto start = Clock::now();
    while (Seconds(start) < 1.0) {
        qr->Encode(text.c_str(), static_cast<int32_t>(text.size()));
        ++symbols;
    }
    std::printf("qr version %d symbol: %.2f ms\n", qr->Version(), Seconds(start) * 1000 / symbols);
}

void BenchResample() {
    const int from = 1600, to = 640;
    std::vector<uint32_t> src(static_cast<size_t>(from) * from);
    for (size_t i = 0; i < src.size(); ++i) src[i] = 0x80000000u | static_cast<uint32_t>(i * 2654435761u) >> 8;
    std::vector<uint32_t> dst(static_cast<size_t>(to) * to);
    int runs = 0;
    const auto start = Clock::now();
    while (Seconds(start) < 1.0) {
        CBmpUtil::Resample(src.data(), from, from, dst.data(), to, to);
        ++runs;
    }
    std::printf("resample %dx%d to %dx%d: %.2f ms\n", from, from, to, to, Seconds(start) * 1000 / runs);
    std::vector<uint32_t> up(static_cast<size_t>(from) * from);
    runs = 0;
    const auto start2 = Clock::now();
    while (Seconds(start2) < 1.0) {
        CBmpUtil::Resample(dst.data(), to, to, up.data(), from, from);
        ++runs;
    }
    std::printf("resample %dx%d to %dx%d: %.2f ms\n", to, to, from, from, Seconds(start2) * 1000 / runs);
    for (int radius : {1, 2, 5}) {
        runs = 0;
        const auto s = Clock::now();
        while (Seconds(s) < 0.5) {
            CBmpUtil::BoxBlur(dst.data(), to, to, static_cast<uint8_t>(radius), up.data());
            ++runs;
        }
        std::printf("box blur %dx%d radius %d: %.2f ms\n", to, to, radius, Seconds(s) * 1000 / runs);
    }
}

} // namespace

int main() {
    BenchCompose(640);
    BenchCompose(1280);
    BenchGif();
    BenchQr();
    BenchResample();
    return 0;
}
