#include "tools/makestandard/StandardDesigns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "game/document/DataPaths.h"
#include "game/document/DesignFile.h"
#include "game/document/DocumentFiles.h"
#include "game/graphics/BmpUtil.h"
#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"

namespace {

constexpr int kTile = 128;

struct Rgb {
    double r, g, b;
};

uint32_t Pack(Rgb c) {
    auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0) + 0.5); };
    return 0x80000000u | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b); // opacity 128: opaque
}

Rgb Mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

// Value noise that repeats every `period` cells, so the pictures tile seamlessly.
class TiledNoise {
public:
    explicit TiledNoise(uint32_t seed) : seed_(seed) {}
    double At(double x, double y, int period) const {
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = Smooth(x - x0), fy = Smooth(y - y0);
        const double a = Lattice(x0, y0, period), b = Lattice(x0 + 1, y0, period);
        const double c = Lattice(x0, y0 + 1, period), d = Lattice(x0 + 1, y0 + 1, period);
        return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
    }
    // Sum of octaves, 0..1, repeating over the tile.
    double Fractal(double u, double v, int basePeriod, int octaves) const {
        double sum = 0, amplitude = 0.5, total = 0;
        int period = basePeriod;
        for (int o = 0; o < octaves; ++o, period *= 2, amplitude *= 0.5) {
            sum += amplitude * At(u * period, v * period, period);
            total += amplitude;
        }
        return sum / total;
    }

private:
    static double Smooth(double t) { return t * t * (3 - 2 * t); }
    double Lattice(int x, int y, int period) const {
        x = ((x % period) + period) % period;
        y = ((y % period) + period) % period;
        uint32_t h = seed_ ^ static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u;
        h ^= h >> 13;
        h *= 0x5BD1E995u;
        h ^= h >> 15;
        return (h & 0xFFFF) / 65535.0;
    }
    uint32_t seed_;
};

using Picture = std::vector<uint32_t>;

// A tile whose every pixel is colour(u, v), u and v in [0, 1).
template <class Colour>
Picture Draw(Colour colour) {
    Picture p(kTile * kTile);
    for (int y = 0; y < kTile; ++y)
        for (int x = 0; x < kTile; ++x)
            p[static_cast<size_t>(y * kTile + x)] =
                Pack(colour(static_cast<double>(x) / kTile, static_cast<double>(y) / kTile));
    return p;
}

// Wood grain running along x: rings distorted by noise, with fine fibres.
Picture Wood(Rgb light, Rgb dark, uint32_t seed) {
    const TiledNoise noise(seed);
    return Draw([&](double u, double v) {
        const double warp = noise.Fractal(u, v, 2, 3);
        const double rings = 0.5 + 0.5 * std::sin(2 * M_PI * (6 * v + 2.5 * warp));
        const double fibre = noise.At(u * 64, v * 8, 64);
        return Mix(light, dark, std::clamp(0.65 * rings * rings + 0.35 * fibre, 0.0, 1.0));
    });
}

// Marble: veins along a turbulent diagonal.
Picture Marble(Rgb base, Rgb vein, uint32_t seed) {
    const TiledNoise noise(seed);
    return Draw([&](double u, double v) {
        const double turbulence = noise.Fractal(u, v, 4, 4);
        const double s = std::abs(std::sin(2 * M_PI * (u + v + 1.5 * turbulence)));
        const double t = std::pow(1 - s, 6) * 0.8 + 0.2 * noise.Fractal(u, v, 8, 3);
        return Mix(base, vein, std::clamp(t, 0.0, 1.0));
    });
}

// Felt: a colour with soft fine grain.
Picture Felt(Rgb base, double grain, uint32_t seed) {
    const TiledNoise noise(seed);
    return Draw([&](double u, double v) {
        const double k = 1 + grain * (noise.Fractal(u, v, 16, 3) - 0.5);
        return Rgb{base.r * k, base.g * k, base.b * k};
    });
}

std::vector<uint8_t> BmpBytes(const Picture& pixels) {
    CBitmap bitmap;
    CBmpUtil::CreateBitmapFromPixels(&bitmap, kTile, kTile, pixels.data());
    std::vector<uint8_t> image;
    CBmpUtil::MakeBmpImage(bitmap, image);
    return image;
}

void SetText(char16_t* field, size_t units, const std::u16string& text) {
    std::fill(field, field + units, u'\0');
    std::copy_n(text.begin(), std::min(text.size(), units - 1), field);
}

struct Design {
    const char* file;
    std::u16string name;
    // Pictures, empty for none: frame (row 16), board (row 17), background (row 22).
    Picture frame, board, background;
    uint32_t boardColour, gridColour, frameColour, frameText; // 0x00BBGGRR
};

bool WriteDesign(const std::string& path, const Design& d, int32_t time) {
    ThemeRecord r;
    DefaultThemeRecord(r, time);
    SetText(r.name, 32, d.name);
    SetText(r.author, 64, u"makestandard");
    r.board[9] = static_cast<int32_t>(d.boardColour);
    r.board[10] = static_cast<int32_t>(d.gridColour);
    r.frame[15] = static_cast<int32_t>(d.frameColour);
    r.frame[14] = static_cast<int32_t>(d.frameText);
    std::vector<ThemeEntry> entries;
    if (!d.frame.empty()) {
        r.frame[0] = 2; // tiled
        r.frame[2] = 0; // the design's own picture
        r.frame[3] = -1;
    }
    if (!d.board.empty()) {
        r.board[0] = 2;
        r.board[4] = 0;
        r.board[5] = -1;
    }
    if (!d.background.empty()) {
        r.system[15] = 1;
        r.system[16] = 0;
        r.system[17] = -1;
    }
    for (int row : ThemeEmbeddedRows(r)) {
        const Picture* p = row == 16 ? &d.frame : row == 17 ? &d.board : row == 22 ? &d.background : nullptr;
        // Sounds stay the built-in ones; any other row gets no content.
        entries.push_back(ThemeEntry{row, p ? BmpBytes(*p) : std::vector<uint8_t>{}});
    }
    if (const char* preview = std::getenv("MAKESTANDARD_PREVIEW")) {
        // The pictures as plain picture files, for looking at them.
        for (const ThemeEntry& e : entries) {
            const std::string name = std::string(preview) + "/" + std::filesystem::path(path).stem().string() + "-" +
                                     std::to_string(e.row) + ".bmp";
            std::FILE* f = std::fopen(name.c_str(), "wb");
            if (f) {
                std::fwrite(e.bytes.data(), 1, e.bytes.size(), f);
                std::fclose(f);
            }
        }
    }
    const std::vector<uint8_t> payload = BuildThemePayload(r, entries);
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    if (!docfile::WriteDataFilePayload(platform::Utf8ToUtf16(path), payload, kDataFileBlockSize, nullptr, true)) {
        std::fprintf(stderr, "makestandard: cannot write %s\n", path.c_str());
        return false;
    }
    std::fprintf(stderr, "%s: %zu pictures, %zu bytes of payload\n", path.c_str(), entries.size(), payload.size());
    return true;
}

} // namespace

bool MakeStandardDesigns(const std::string& folder, int32_t time) {
    const Rgb darkWood{92, 56, 30}, darkerWood{52, 30, 16};
    const Rgb lightWood{214, 170, 112}, lightGrain{168, 118, 64};
    const std::vector<Design> designs = {
        {"Design.zkt",
         u"標準",
         Wood(darkWood, darkerWood, 11),
         Felt({34, 120, 64}, 0.25, 12),
         {},
         0x407822,
         0x000000,
         0x1E385C,
         0xFFFFFF},
        {"Design/Wood.zkt",
         u"木目",
         Wood(darkerWood, Rgb{30, 16, 8}, 21),
         Wood(lightWood, lightGrain, 22),
         {},
         0x70AAD6,
         0x203040,
         0x10203A,
         0xE0F0FF},
        {"Design/Marble.zkt",
         u"大理石",
         Marble({200, 200, 196}, {96, 96, 100}, 31),
         Marble({30, 104, 72}, {12, 52, 34}, 32),
         {},
         0x48681E,
         0x102010,
         0x808080,
         0x000000},
        {"Design/Night.zkt",
         u"夜空",
         Felt({20, 24, 48}, 0.4, 41),
         {},
         Felt({10, 12, 28}, 0.6, 42),
         0x603818,
         0xA0A0A0,
         0x301810,
         0xFFE0C0},
    };
    bool ok = true;
    for (const Design& d : designs) ok = WriteDesign(folder + "/" + d.file, d, time) && ok;
    return ok;
}
