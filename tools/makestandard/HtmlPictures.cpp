#include "tools/makestandard/HtmlPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "game/graphics/GifEncoder.h"
#include "platform/base/CodePage.h"

namespace {

// A square of the page's board in pixels; the page shows the pictures at this size.
constexpr int kSquare = 32;

struct HtmlRgb {
    double r, g, b;
};

const HtmlRgb kFelt{36, 122, 66};
const HtmlRgb kGrid{16, 56, 30};
const HtmlRgb kFrame{92, 56, 30};
const HtmlRgb kBlack{20, 20, 20};
const HtmlRgb kWhite{240, 240, 236};
const HtmlRgb kLastMark{220, 40, 32};

HtmlRgb HtmlMix(HtmlRgb a, HtmlRgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// The encoder's colour words: red in the low byte.
uint32_t Word(HtmlRgb c) {
    auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5); };
    return byte(c.b) << 16 | byte(c.g) << 8 | byte(c.r);
}

class Square {
public:
    explicit Square(HtmlRgb fill) : pixels_(kSquare * kSquare, fill) {}

    // The grid line on the top and left edges, so that squares side by side draw
    // one line between them; the page closes the last row and column with a border.
    void Grid() {
        for (int i = 0; i < kSquare; ++i) {
            At(i, 0) = kGrid;
            At(0, i) = kGrid;
        }
    }
    // A filled circle around the centre, its edge smoothed over one pixel.
    void Disc(double radius, HtmlRgb colour) {
        const double centre = (kSquare + 1) / 2.0;
        for (int y = 1; y < kSquare; ++y)
            for (int x = 1; x < kSquare; ++x) {
                const double d = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
                const double cover = std::clamp(radius + 0.5 - d, 0.0, 1.0);
                if (cover > 0) At(x, y) = HtmlMix(At(x, y), colour, cover);
            }
    }
    // Lighter towards the top left: a disc looks rounded.
    void Shade(double radius, HtmlRgb light) {
        const double centre = (kSquare + 1) / 2.0;
        for (int y = 1; y < kSquare; ++y)
            for (int x = 1; x < kSquare; ++x) {
                const double dx = x + 0.5 - centre, dy = y + 0.5 - centre;
                if (std::hypot(dx, dy) > radius - 0.5) continue;
                const double t = std::clamp((-dx - dy) / (2.5 * radius), 0.0, 0.35);
                At(x, y) = HtmlMix(At(x, y), light, t);
            }
    }
    bool Save(const std::string& path) const {
        std::vector<uint32_t> words(pixels_.size());
        std::transform(pixels_.begin(), pixels_.end(), words.begin(), Word);
        CGifEncoder gif;
        gif.MakeOptimalColorTable(words.data(), kSquare, kSquare, 6, false);
        gif.AddFrame();
        gif.SetImage(words.data(), kSquare, kSquare, false, false);
        gif.screenWidth = gif.screenHeight = kSquare;
        return gif.Save(platform::Utf8ToUtf16(path).c_str()) == 0;
    }

private:
    HtmlRgb& At(int x, int y) { return pixels_[static_cast<size_t>(y) * kSquare + x]; }
    std::vector<HtmlRgb> pixels_;
};

Square Empty() {
    Square s(kFelt);
    s.Grid();
    return s;
}

Square WithDisc(HtmlRgb colour) {
    Square s = Empty();
    s.Disc(13, colour);
    s.Shade(13, HtmlMix(colour, HtmlRgb{255, 255, 255}, 0.5));
    return s;
}

} // namespace

bool MakeHtmlPictures(const std::string& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    Square blackLast = WithDisc(kBlack), whiteLast = WithDisc(kWhite);
    blackLast.Disc(4, kLastMark);
    whiteLast.Disc(4, kLastMark);
    // The move about to be played: a small disc of the mover's colour.
    Square blackHint = Empty(), whiteHint = Empty();
    blackHint.Disc(6, kBlack);
    whiteHint.Disc(6, kWhite);
    Square frame(kFrame);
    const struct {
        const char* name;
        Square square;
    } pictures[] = {
        {"black.gif", WithDisc(kBlack)}, {"white.gif", WithDisc(kWhite)},
        {"blackhint.gif", blackHint},    {"whitehint.gif", whiteHint},
        {"blacklast.gif", blackLast},    {"whitelast.gif", whiteLast},
        {"space.gif", Empty()},          {"board.gif", frame},
    };
    bool ok = true;
    for (const auto& p : pictures) {
        const std::string path = folder + "/" + p.name;
        if (!p.square.Save(path)) {
            std::fprintf(stderr, "makestandard: cannot write %s\n", path.c_str());
            ok = false;
        }
    }
    return ok;
}
