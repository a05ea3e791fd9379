#include "tools/makestandard/StandardPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "game/graphics/BmpUtil.h"
#include "platform/base/CodePage.h"

namespace {

constexpr int kFaceSide = 64;
constexpr int kTextureSide = 128;
constexpr int kFacesPerKind = 10;
constexpr double kPi = 3.14159265358979323846;

struct PictureRgb {
    double r, g, b;
};

PictureRgb PictureMix(PictureRgb a, PictureRgb b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

uint32_t PictureWord(PictureRgb c) {
    auto byte = [](double v) { return static_cast<uint32_t>(std::clamp(std::lround(v), 0L, 255L)); };
    uint32_t r = byte(c.r), g = byte(c.g), b = byte(c.b);
    // Pure red is the key colour of built-in pictures: no drawn pixel may be it.
    if (r == 255 && g == 0 && b == 0) g = 1;
    return r << 16 | g << 8 | b;
}

// A small canvas with soft-edged shapes: every shape is blended in by how much of
// a pixel it covers (four by four samples).
class Canvas {
public:
    Canvas(int width, int height) : w_(width), h_(height), px_(static_cast<size_t>(width * height)) {}

    PictureRgb& At(int x, int y) { return px_[static_cast<size_t>(y * w_ + x)]; }

    template <class Inside>
    void Fill(PictureRgb colour, Inside inside) {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) {
                int hits = 0;
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) hits += inside(x + (sx + 0.5) / 4, y + (sy + 0.5) / 4) ? 1 : 0;
                if (hits) At(x, y) = PictureMix(At(x, y), colour, hits / 16.0);
            }
    }
    void Ellipse(double cx, double cy, double rx, double ry, PictureRgb colour) {
        Fill(colour, [&](double x, double y) {
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            return dx * dx + dy * dy <= 1.0;
        });
    }
    void Rect(double x0, double y0, double x1, double y1, PictureRgb colour) {
        Fill(colour, [&](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
    }
    void RoundRect(double x0, double y0, double x1, double y1, double r, PictureRgb colour) {
        Fill(colour, [&](double x, double y) {
            const double qx = std::max({x0 + r - x, 0.0, x - (x1 - r)});
            const double qy = std::max({y0 + r - y, 0.0, y - (y1 - r)});
            return x >= x0 && x < x1 && y >= y0 && y < y1 && qx * qx + qy * qy <= r * r;
        });
    }
    // An arc of the ellipse (cx, cy, rx, ry) between two angles, of a thickness.
    void Arc(double cx, double cy, double rx, double ry, double from, double to, double thickness, PictureRgb colour) {
        Fill(colour, [&](double x, double y) {
            const double dx = (x - cx) / rx, dy = (y - cy) / ry;
            const double d = std::sqrt(dx * dx + dy * dy);
            const double a = std::atan2(dy, dx);
            return std::abs(d - 1.0) * std::min(rx, ry) <= thickness / 2 && a >= from && a <= to;
        });
    }
    void Save(const std::string& path) const {
        CBitmap bitmap(w_, h_);
        for (int i = 0; i < w_ * h_; ++i) bitmap.Data()[i] = PictureWord(px_[static_cast<size_t>(i)]);
        if (!CBmpUtil::SaveBitmapToDataFile(platform::Utf8ToUtf16(path).c_str(), bitmap))
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
    }
    int W() const { return w_; }
    int H() const { return h_; }

private:
    int w_, h_;
    std::vector<PictureRgb> px_;
};

// A backdrop from one colour at the top to a darker one at the bottom.
void Backdrop(Canvas& c, PictureRgb top, PictureRgb bottom) {
    for (int y = 0; y < c.H(); ++y)
        for (int x = 0; x < c.W(); ++x) c.At(x, y) = PictureMix(top, bottom, y / double(c.H() - 1));
}

PictureRgb Hue(double h, double s, double v) {
    h = std::fmod(h, 1.0) * 6;
    const int i = static_cast<int>(h);
    const double f = h - i, p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    PictureRgb c{};
    switch (i % 6) {
    case 0: c = {v, t, p}; break;
    case 1: c = {q, v, p}; break;
    case 2: c = {p, v, t}; break;
    case 3: c = {p, q, v}; break;
    case 4: c = {t, p, v}; break;
    default: c = {v, p, q}; break;
    }
    return {c.r * 255, c.g * 255, c.b * 255};
}

const PictureRgb kSkins[] = {{250, 214, 180}, {236, 188, 150}, {198, 140, 100}, {150, 100, 70}, {252, 224, 196}};
const PictureRgb kHairs[] = {{40, 30, 25}, {110, 70, 40}, {200, 160, 90}, {60, 60, 70}, {160, 60, 30}};
const PictureRgb kInk{30, 30, 40};

// A person: head, hair, eyes and a mouth whose curve sets the mood.
void HumanFace(int n, Canvas& c) {
    Backdrop(c, Hue(0.08 * n + 0.5, 0.25, 0.95), Hue(0.08 * n + 0.5, 0.45, 0.75));
    const PictureRgb skin = kSkins[n % 5], hair = kHairs[(n * 3) % 5];
    c.Ellipse(32, 70, 26, 16, Hue(0.1 * n, 0.55, 0.7));        // shoulders
    c.Rect(27, 44, 37, 56, PictureMix(skin, {0, 0, 0}, 0.12)); // neck
    c.Ellipse(32, 30, 17, 20, skin);
    if (n % 2 == 0)
        c.Ellipse(32, 17, 19, 11, hair); // short hair
    else {
        c.Ellipse(32, 20, 21, 15, hair); // long hair
        c.Rect(11, 20, 17, 46, hair);
        c.Rect(47, 20, 53, 46, hair);
    }
    c.Ellipse(32, 32, 15, 15, skin); // the face below the fringe
    c.Ellipse(25, 30, 2.2, 2.8, kInk);
    c.Ellipse(39, 30, 2.2, 2.8, kInk);
    if (n % 3 == 2) {
        c.Arc(25, 30, 5, 4.5, -kPi, kPi, 1.3, kInk); // glasses
        c.Arc(39, 30, 5, 4.5, -kPi, kPi, 1.3, kInk);
        c.Rect(30, 29.5, 34, 30.8, kInk);
    }
    c.Ellipse(20, 37, 3, 2, {240, 150, 140});
    c.Ellipse(44, 37, 3, 2, {240, 150, 140});
    const double mood = (n % 4) / 3.0; // 0 calm .. 1 broad smile
    c.Arc(32, 36, 6 + 2 * mood, 3 + 3 * mood, 0.25, kPi - 0.25, 1.6, {150, 40, 50});
}

// A machine: a rounded head with an antenna, lamp eyes and a grille for a mouth.
void ComputerFace(int n, Canvas& c) {
    Backdrop(c, {40, 44, 60}, {15, 18, 28});
    const PictureRgb body = Hue(0.1 * n + 0.55, 0.35, 0.85), lamp = Hue(0.13 * n + 0.3, 0.9, 1.0);
    c.Rect(31, 4, 33, 14, {170, 170, 180});
    c.Ellipse(32, 5, 3.5, 3.5, lamp);
    c.RoundRect(12, 13, 52, 48, 8, body);
    c.RoundRect(16, 17, 48, 44, 6, PictureMix(body, {255, 255, 255}, 0.35));
    c.Ellipse(24, 27, 5, 5, {20, 20, 30});
    c.Ellipse(40, 27, 5, 5, {20, 20, 30});
    c.Ellipse(24, 27, 3, 3, lamp);
    c.Ellipse(40, 27, 3, 3, lamp);
    for (int i = 0; i < 3 + n % 3; ++i) c.Rect(22 + i * 5.0, 36, 25 + i * 5.0, 41, {50, 55, 70});
    c.Rect(8, 26, 12, 34, PictureMix(body, {0, 0, 0}, 0.3)); // ears
    c.Rect(52, 26, 56, 34, PictureMix(body, {0, 0, 0}, 0.3));
    c.RoundRect(18, 50, 46, 64, 5, PictureMix(body, {0, 0, 0}, 0.2));
}

// A player at the other end of the line: a head with a headset before a globe.
void NetworkFace(int n, Canvas& c) {
    Backdrop(c, {210, 230, 250}, {150, 180, 220});
    const PictureRgb globe = Hue(0.05 * n + 0.52, 0.5, 0.9);
    c.Ellipse(32, 32, 30, 30, globe);
    c.Arc(32, 32, 30, 12, -kPi, kPi, 1.0, PictureMix(globe, {255, 255, 255}, 0.5));
    c.Arc(32, 32, 12, 30, -kPi, kPi, 1.0, PictureMix(globe, {255, 255, 255}, 0.5));
    const PictureRgb skin = kSkins[(n + 2) % 5], hair = kHairs[(n + 1) % 5];
    c.Ellipse(32, 72, 24, 16, Hue(0.1 * n + 0.2, 0.5, 0.6));
    c.Ellipse(32, 33, 14, 17, skin);
    c.Ellipse(32, 20, 15, 8, hair);
    c.Arc(32, 31, 17, 17, -kPi, 0, 2.4, {50, 50, 60}); // headset band
    c.RoundRect(12, 28, 18, 40, 2, {50, 50, 60});
    c.RoundRect(46, 28, 52, 40, 2, {50, 50, 60});
    c.Arc(32, 38, 16, 10, 0.1, 1.2, 1.6, {50, 50, 60}); // microphone arm
    c.Ellipse(25, 32, 2, 2.5, kInk);
    c.Ellipse(39, 32, 2, 2.5, kInk);
    c.Arc(32, 38, 5 + n % 3, 3, 0.3, kPi - 0.3, 1.5, {150, 40, 50});
}

// Tileable textures for the design's pictures: every pattern repeats across the
// picture's edges.
void Texture(int n, Canvas& c) {
    const int s = c.W();
    auto wave = [&](double x, double y, double fx, double fy, double phase) {
        return std::sin(2 * kPi * (fx * x / s + fy * y / s) + phase);
    };
    for (int y = 0; y < s; ++y)
        for (int x = 0; x < s; ++x) {
            double t = 0;
            PictureRgb a{}, b{};
            switch (n) {
            case 1: // wood grain
                t = 0.5 + 0.5 * std::sin(2 * kPi * 6 * y / s + 1.6 * wave(x, y, 2, 1, 0) + 0.5 * wave(x, y, 5, 3, 1));
                a = {150, 100, 60}, b = {200, 150, 100};
                break;
            case 2: // marble
                t = 0.5 +
                    0.5 * std::sin(2 * kPi * (x + y) / s * 2 + 2.2 * wave(x, y, 3, -2, 0.5) + wave(x, y, 7, 5, 2));
                t = std::pow(t, 6);
                a = {235, 232, 225}, b = {120, 125, 140};
                break;
            case 3: // linen
                t = 0.5 + 0.25 * wave(x, y, 32, 0, 0) + 0.25 * wave(x, y, 0, 32, 0) + 0.1 * wave(x, y, 3, 5, 1);
                a = {215, 205, 185}, b = {185, 172, 150};
                break;
            default: // green felt with a soft diamond pattern
                t = 0.5 + 0.2 * wave(x, y, 4, 4, 0) * wave(x, y, 4, -4, 0) + 0.1 * wave(x, y, 17, 11, 0);
                a = {20, 90, 50}, b = {40, 130, 80};
                break;
            }
            c.At(x, y) = PictureMix(a, b, t);
        }
}

bool WriteAll(const std::string& folder, const char* base, int count, int side, void (*draw)(int, Canvas&)) {
    for (int k = 1; k <= count; ++k) {
        Canvas c(side, side);
        draw(k, c);
        const std::string path = folder + "/" + base + std::to_string(k) + ".dat";
        c.Save(path);
        if (!std::filesystem::exists(path)) return false;
    }
    return true;
}

} // namespace

bool MakeStandardPictures(const std::string& outFolder) {
    const std::string folder = outFolder + "/Pictures";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return WriteAll(folder, "Face", kFacesPerKind, kFaceSide, HumanFace) &&
           WriteAll(folder, "CompFace", kFacesPerKind, kFaceSide, ComputerFace) &&
           WriteAll(folder, "NetFace", kFacesPerKind, kFaceSide, NetworkFace) &&
           WriteAll(folder, "Bitmap", 4, kTextureSide, Texture);
}
