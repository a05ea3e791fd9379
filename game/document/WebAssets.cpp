#include "game/document/WebAssets.h"

#include <cmath>
#include <cstring>
#include <string_view>

namespace {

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
<meta http-equiv="Content-Type" content="text/html; charset=Shift_JIS">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>ZKWebBoard</title>
<link rel="stylesheet" type="text/css" href="virtualpage.css">
<link rel="shortcut icon" href="favicon.ico">
<link rel="apple-touch-icon" href="apple-touch-icon.png">
<link rel="icon" type="image/png" href="android-192x192.png">
<script type="text/javascript">
var lastPath = "";
var lastWidth = -1;
var lastHeight = -1;
var lastCx = -1;
var lastCy = -1;
var layerOrder = 0;
var layerIndex = 0;
var busy = false;
var lastAnswer = 0;
var waitMs = 1000;

function clientWidth() { return window.innerWidth || document.documentElement.clientWidth; }
function clientHeight() { return window.innerHeight || document.documentElement.clientHeight; }

function showImage(info) {
    var cx = parseInt(info.imgcx, 10);
    var cy = parseInt(info.imgcy, 10);
    if (!(cx > 0 && cy > 0)) return;
    var w = clientWidth();
    var h = clientHeight();
    var f = Math.min(w / cx, h / cy);
    layerOrder += 1;
    var ids = ["virtualdiv1", "virtualdiv2"];
    var layer = document.getElementById(ids[layerIndex]);
    var other = document.getElementById(ids[1 - layerIndex]);
    layerIndex = 1 - layerIndex;
    var img = document.createElement("img");
    img.className = "vimage";
    img.width = Math.floor(cx * f);
    img.height = Math.floor(cy * f);
    img.style.zIndex = layerOrder;
    busy = true;
    img.onload = function () { busy = false; };
    // A picture that cannot be had (gone after a restart) must not stop the polls.
    img.onerror = function () { busy = false; };
    img.src = info.imgpath;
    layer.innerHTML = "";
    layer.appendChild(img);
    if (cx != lastCx || cy != lastCy) other.innerHTML = "";
    lastCx = cx;
    lastCy = cy;
}

// Every ended request is paced, failed ones too: a stopped or restarting
// service is asked again at the usual rate, not in a tight loop.
function schedule() {
    var now = new Date().getTime();
    var rest = waitMs - (now - lastAnswer);
    lastAnswer = now;
    setTimeout(request, rest <= 0 ? 1 : rest);
}

function request() {
    var xhr = new XMLHttpRequest();
    xhr.onreadystatechange = function () {
        if (xhr.readyState != 4) return;
        if (busy) { setTimeout(request, 1); return; }
        if (xhr.status == 200) {
            try {
                var info = JSON.parse(xhr.responseText);
                var w = clientWidth();
                var h = clientHeight();
                if (info.imgpath != lastPath || w != lastWidth || h != lastHeight) showImage(info);
                lastPath = info.imgpath;
                lastWidth = w;
                lastHeight = h;
                var wait = parseInt(info.waitms, 10);
                if (wait >= 0) waitMs = wait;
            } catch (e) {
            }
        }
        schedule();
    };
    xhr.open("GET", "ch0.json?P=" + new Date().getTime(), true);
    xhr.send(null);
}

window.onload = function () { setTimeout(request, 1); };
</script>
</head>
<body>
<div id="virtualdiv1"></div>
<div id="virtualdiv2"></div>
</body>
</html>
)";

std::vector<uint8_t> Bytes(std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); }

// A reversi icon: a green square with a black and a white disc.
std::vector<uint32_t> IconPixels(int size) {
    std::vector<uint32_t> px(static_cast<size_t>(size) * size, 0xFF1E7A3Cu);
    const double r = size * 0.22;
    const double c1 = size * 0.32, c2 = size * 0.68;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const double fx = x + 0.5, fy = y + 0.5;
            if (std::hypot(fx - c1, fy - c1) <= r)
                px[static_cast<size_t>(y) * size + x] = 0xFF101010u;
            else if (std::hypot(fx - c2, fy - c2) <= r)
                px[static_cast<size_t>(y) * size + x] = 0xFFF0F0F0u;
        }
    return px;
}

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
    const std::vector<uint32_t> px = IconPixels(size);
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
    const uint32_t palette[3] = {0xFF1E7A3Cu, 0xFF101010u, 0xFFF0F0F0u};
    for (uint32_t i = 0; i < colours; ++i) PutLE32(out, i < 3 ? (palette[i] & 0xFFFFFF) : 0);
    auto index = [&](uint32_t p) { return p == palette[1] ? 1 : p == palette[2] ? 2 : 0; };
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
    case WEBASSET_ANDROID_ICON: return EncodePng(IconPixels(192), 192, 192);
    case WEBASSET_APPLE_ICON: return EncodePng(IconPixels(180), 180, 180);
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
