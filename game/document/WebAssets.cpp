#include "game/document/WebAssets.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {

// Colours of the icons.
constexpr uint32_t kIconFrame = 0xFF008080u; // teal
constexpr uint32_t kIconBoard = 0xFF1E7A3Cu;
constexpr uint32_t kIconLine = 0xFF0A3A1Cu;
constexpr uint32_t kIconWhite = 0xFFF0F0F0u;
constexpr uint32_t kIconDark = 0xFF101010u;
constexpr uint32_t kIconWord = 0xFFFFD040u;

constexpr std::string_view kJsonTemplate = "{\n"
                                           "    \"imgcx\": \"%%FQEXTENDER_IMGCX%%\",\n"
                                           "    \"imgcy\": \"%%FQEXTENDER_IMGCY%%\",\n"
                                           "    \"imgpath\": \"%%FQEXTENDER_IMGPATH%%\",\n"
                                           "    \"waitms\": \"%%FQEXTENDER_WAITMS%%\"\n"
                                           "}\n";

constexpr std::string_view kStyleSheet = "body {\n"
                                         "    margin: 0;\n"
                                         "    padding: 0;\n"
                                         "    background-color: #000000;\n"
                                         "}\n"
                                         ".vimage {\n"
                                         "    position: absolute;\n"
                                         "    top: 0;\n"
                                         "    left: 0;\n"
                                         "    right: 0;\n"
                                         "    bottom: 0;\n"
                                         "    margin: auto;\n"
                                         "}\n";

// Polls ch0.json and shows the board image scaled to the window, alternating two
// layers so that the old image stays until the new one has loaded.
constexpr std::string_view kViewerPage = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="Shift_JIS">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>ZKWebBoard</title>
<link rel="stylesheet" type="text/css" href="virtualpage.css">
<link rel="shortcut icon" href="favicon.ico">
<link rel="apple-touch-icon" href="apple-touch-icon.png">
<link rel="icon" type="image/png" href="android-192x192.png">
<script type="text/javascript">
var lastimgpath = "";
var lastwindowcx = -1;
var lastwindowcy = -1;
var lastjson = null;
var disppos = 0;
var lasttimems = 0;
var curtimems = 0;
var diftimems = 0;
var zindex = 0;
var busy = false;
var waitms = 1000;

function clientWidth() { return window.innerWidth || document.documentElement.clientWidth; }
function clientHeight() { return window.innerHeight || document.documentElement.clientHeight; }

function func1() { busy = false; }

function showImage(json, cx, cy) {
    var imgcx = parseInt(json.imgcx, 10);
    var imgcy = parseInt(json.imgcy, 10);
    if (!(imgcx > 0 && imgcy > 0)) return;
    busy = true;
    var scale = Math.min(cx / imgcx, cy / imgcy);
    zindex += 1;
    var ids = ["virtualdiv1", "virtualdiv2"];
    var div = document.getElementById(ids[disppos]);
    var other = document.getElementById(ids[1 - disppos]);
    disppos = 1 - disppos;
    var img = document.createElement("img");
    img.className = "vimage";
    img.width = Math.floor(imgcx * scale);
    img.height = Math.floor(imgcy * scale);
    img.style.zIndex = zindex;
    img.onload = func1;
    // A picture that cannot be had (gone after a restart) must not stop the polls.
    img.onerror = func1;
    img.src = json.imgpath;
    div.innerHTML = "";
    div.appendChild(img);
    if (lastjson == null || json.imgcx != lastjson.imgcx || json.imgcy != lastjson.imgcy) other.innerHTML = "";
}

// Every ended request is paced, failed ones too: a stopped or restarting
// service is asked again at the usual rate, not in a tight loop.
function pace() {
    curtimems = new Date().getTime();
    diftimems = curtimems - lasttimems;
    lasttimems = curtimems;
    setTimeout(onLoad, diftimems >= waitms ? 1 : waitms - diftimems);
}

function onLoad() {
    var xhr = new XMLHttpRequest();
    xhr.onloadend = function () {
        if (busy) { setTimeout(onLoad, 1); return; }
        if (xhr.status == 200) {
            try {
                var cx = clientWidth();
                var cy = clientHeight();
                var json = JSON.parse(xhr.responseText);
                if (json.imgpath != lastimgpath || cx != lastwindowcx || cy != lastwindowcy) {
                    showImage(json, cx, cy);
                    lastimgpath = json.imgpath;
                    lastwindowcx = cx;
                    lastwindowcy = cy;
                    lastjson = json;
                }
                var wait = parseInt(json.waitms, 10);
                if (wait >= 0) waitms = wait;
            } catch (e) {
            }
        }
        pace();
    };
    xhr.open("GET", "ch0.json?P=" + new Date().getTime(), true);
    xhr.send(null);
}

window.onload = function () { setTimeout(onLoad, 1); };
</script>
</head>
<body>
<div id="virtualdiv1"></div>
<div id="virtualdiv2"></div>
</body>
</html>
)";

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// 5 x 7 letters of the icon's words, one text row per letter row ('#' lit).
struct Glyph {
    char letter;
    const char* rows[7];
};
constexpr Glyph kGlyphs[] = {
    {'W', {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"}},
    {'e', {".....", ".....", ".###.", "#...#", "#####", "#....", ".###."}},
    {'b', {"#....", "#....", "#.##.", "##..#", "#...#", "#...#", "####."}},
    {'B', {"####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."}},
    {'o', {".....", ".....", ".###.", "#...#", "#...#", "#...#", ".###."}},
    {'a', {".....", ".....", ".###.", "....#", ".####", "#...#", ".####"}},
    {'r', {".....", ".....", "#.##.", "##..#", "#....", "#....", "#...."}},
    {'d', {"....#", "....#", ".##.#", "#..##", "#...#", "#...#", ".####"}},
};

const Glyph* GlyphOf(char c) {
    for (const Glyph& g : kGlyphs)
        if (g.letter == c) return &g;
    return nullptr;
}

// A word centred on (cx, cy), letters of 5 x 7 cells of `scale` pixels one cell
// apart, in colour over a dark rim that keeps it readable on discs of any colour.
void DrawWord(std::vector<uint32_t>& px, int size, std::string_view word, int cx, int cy, int scale) {
    const int width = (static_cast<int>(word.size()) * 6 - 1) * scale;
    const int left = cx - width / 2, top = cy - 7 * scale / 2;
    const int rim = std::max(1, scale / 2);
    for (int pass = 0; pass < 2; ++pass) {
        const uint32_t colour = pass == 0 ? kIconDark : kIconWord;
        const int grow = pass == 0 ? rim : 0;
        for (size_t i = 0; i < word.size(); ++i) {
            const Glyph* g = GlyphOf(word[i]);
            if (!g) continue;
            for (int row = 0; row < 7; ++row)
                for (int col = 0; col < 5; ++col) {
                    if (g->rows[row][col] != '#') continue;
                    const int x0 = left + (static_cast<int>(i) * 6 + col) * scale, y0 = top + row * scale;
                    for (int y = y0 - grow; y < y0 + scale + grow; ++y)
                        for (int x = x0 - grow; x < x0 + scale + grow; ++x)
                            if (x >= 0 && y >= 0 && x < size && y < size)
                                px[static_cast<size_t>(y) * size + x] = colour;
                }
        }
    }
}

} // namespace

std::vector<uint32_t> BoardIconPixels(int size, bool words) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size, kIconFrame);
    // The board: a two-by-two corner inside the frame, its squares parted by lines.
    const int frame = std::max(1, size / 10);
    const int inner = size - 2 * frame;
    const int line = std::max(1, size / 48);
    const int mid = frame + inner / 2;
    for (int y = frame; y < frame + inner; ++y)
        for (int x = frame; x < frame + inner; ++x) {
            const bool onLine = std::abs(x - mid) * 2 < line + 1 || std::abs(y - mid) * 2 < line + 1;
            px[static_cast<size_t>(y) * size + x] = onLine ? kIconLine : kIconBoard;
        }
    // Discs: white on one diagonal, black on the other, as a game starts.
    const double cell = inner / 2.0, r = cell * 0.38;
    for (int cy = 0; cy < 2; ++cy)
        for (int cx = 0; cx < 2; ++cx) {
            const double mx = frame + cell * (cx + 0.5), my = frame + cell * (cy + 0.5);
            const uint32_t colour = cx == cy ? kIconWhite : kIconDark;
            for (int y = 0; y < size; ++y)
                for (int x = 0; x < size; ++x)
                    if (std::hypot(x + 0.5 - mx, y + 0.5 - my) <= r) px[static_cast<size_t>(y) * size + x] = colour;
        }
    if (words) {
        const int scale = std::max(1, inner * 9 / 10 / 29);
        DrawWord(px, size, "Web", size / 2, frame + inner * 3 / 10, scale);
        DrawWord(px, size, "Board", size / 2, frame + inner * 7 / 10, scale);
    }
    return px;
}

namespace {

uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    static uint32_t table[256];
    static const bool built = [] {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
        return true;
    }();
    (void)built;
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) crc = table[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

void PutBE32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutLE16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
    PutLE16(out, v & 0xFFFF);
    PutLE16(out, v >> 16);
}

void PngChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    PutBE32(out, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    PutBE32(out, Crc32(body.data(), body.size()));
}

// ICO entry as a DIB: 32 bits (BGRA), or 4 / 8 bits with a palette of the icon's
// three colours; each followed by the AND mask (all visible).
std::vector<uint8_t> IconDib(int size, int bits) {
    const std::vector<uint32_t> px = BoardIconPixels(size, false);
    std::vector<uint8_t> out;
    PutLE32(out, 40);
    PutLE32(out, static_cast<uint32_t>(size));
    PutLE32(out, static_cast<uint32_t>(size * 2));
    PutLE16(out, 1);
    PutLE16(out, static_cast<uint32_t>(bits));
    PutLE32(out, 0);
    const int rowBytes = ((size * bits + 31) / 32) * 4;
    const int maskBytes = ((size + 31) / 32) * 4;
    PutLE32(out, static_cast<uint32_t>((rowBytes + maskBytes) * size));
    PutLE32(out, 0);
    PutLE32(out, 0);
    const uint32_t colours = bits <= 8 ? (1u << bits) : 0;
    PutLE32(out, colours);
    PutLE32(out, 0);
    const uint32_t palette[5] = {kIconFrame, kIconBoard, kIconLine, kIconWhite, kIconDark};
    for (uint32_t i = 0; i < colours; ++i) PutLE32(out, i < 5 ? (palette[i] & 0xFFFFFF) : 0);
    auto index = [&](uint32_t p) {
        for (int i = 0; i < 5; ++i)
            if (p == palette[i]) return i;
        return 0;
    };
    for (int y = size - 1; y >= 0; --y) {
        std::vector<uint8_t> row(static_cast<size_t>(rowBytes), 0);
        for (int x = 0; x < size; ++x) {
            const uint32_t p = px[static_cast<size_t>(y) * size + x];
            if (bits == 32) {
                std::memcpy(&row[static_cast<size_t>(x) * 4], &p, 4);
            } else if (bits == 8) {
                row[static_cast<size_t>(x)] = static_cast<uint8_t>(index(p));
            } else {
                row[static_cast<size_t>(x) / 2] |= static_cast<uint8_t>(index(p) << ((x & 1) ? 0 : 4));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    out.insert(out.end(), static_cast<size_t>(maskBytes) * size, 0);
    return out;
}

std::vector<uint8_t> EncodeIco() {
    const int sizes[4] = {16, 32, 32, 32};
    const int bits[4] = {32, 4, 8, 32};
    std::vector<std::vector<uint8_t>> dibs;
    for (int i = 0; i < 4; ++i) dibs.push_back(IconDib(sizes[i], bits[i]));
    std::vector<uint8_t> out;
    PutLE16(out, 0);
    PutLE16(out, 1);
    PutLE16(out, 4);
    uint32_t offset = 6 + 16 * 4;
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(sizes[i]));
        out.push_back(static_cast<uint8_t>(sizes[i]));
        out.push_back(static_cast<uint8_t>(bits[i] <= 8 ? 1 << bits[i] & 0xFF : 0));
        out.push_back(0);
        PutLE16(out, 1);
        PutLE16(out, static_cast<uint32_t>(bits[i]));
        PutLE32(out, static_cast<uint32_t>(dibs[i].size()));
        PutLE32(out, offset);
        offset += static_cast<uint32_t>(dibs[i].size());
    }
    for (const auto& d : dibs) out.insert(out.end(), d.begin(), d.end());
    return out;
}

} // namespace

std::vector<uint8_t> EncodePng(const std::vector<uint32_t>& pixels, int width, int height) {
    std::vector<uint8_t> raw;
    raw.reserve(static_cast<size_t>(height) * (1 + static_cast<size_t>(width) * 4));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];
            raw.push_back(static_cast<uint8_t>(p >> 16));
            raw.push_back(static_cast<uint8_t>(p >> 8));
            raw.push_back(static_cast<uint8_t>(p));
            raw.push_back(static_cast<uint8_t>(p >> 24));
        }
    }
    // zlib stream of stored deflate blocks.
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t at = 0;
    do {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        PutLE16(z, static_cast<uint32_t>(n));
        PutLE16(z, static_cast<uint32_t>(~n & 0xFFFF));
        z.insert(z.end(), raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + n));
        at += n;
    } while (at < raw.size());
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutBE32(z, b << 16 | a);
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> ihdr;
    PutBE32(ihdr, static_cast<uint32_t>(width));
    PutBE32(ihdr, static_cast<uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    PngChunk(out, "IHDR", ihdr);
    PngChunk(out, "IDAT", z);
    PngChunk(out, "IEND", {});
    return out;
}

std::vector<uint8_t> LoadCustomResource(int id) {
    switch (id) {
    case WEBASSET_FAVICON: return EncodeIco();
    case WEBASSET_ANDROID_ICON: return EncodePng(BoardIconPixels(192, true), 192, 192);
    case WEBASSET_APPLE_ICON: return EncodePng(BoardIconPixels(180, true), 180, 180);
    case WEBASSET_JSON: return Bytes(kJsonTemplate);
    case WEBASSET_PAGE: return Bytes(kViewerPage);
    case WEBASSET_CSS: return Bytes(kStyleSheet);
    default: return {};
    }
}

const BoardWebAssets& LoadBoardWebAssets() {
    static const BoardWebAssets assets = [] {
        BoardWebAssets a;
        a.page = LoadCustomResource(WEBASSET_PAGE);
        a.css = LoadCustomResource(WEBASSET_CSS);
        a.json = LoadCustomResource(WEBASSET_JSON);
        a.favicon = LoadCustomResource(WEBASSET_FAVICON);
        a.androidIcon = LoadCustomResource(WEBASSET_ANDROID_ICON);
        a.appleIcon = LoadCustomResource(WEBASSET_APPLE_ICON);
        return a;
    }();
    return assets;
}

DeliveryOptions BuildDeliveryOptions(int mode, uint16_t port) {
    DeliveryOptions o{};
    o[0] = port;
    for (int i = 0; i < 8; ++i) {
        o[3 + i] = mode - 1;
        o[11 + i] = 100;
        o[19 + i] = 33;
    }
    return o;
}

void StartDelivery(DeliveryService& service, int mode, uint16_t port, bool& running) {
    if (mode == 0) return;
    service.Stop();
    running = true;
    service.SetOptions(BuildDeliveryOptions(mode, port));
    service.Start(port);
}

void StopDelivery(DeliveryService& service, bool& running) {
    service.Stop();
    running = false;
}
