/*
 * Reduces 32-bit pictures to palettes of at most 256 colours and writes them as a GIF89a file. One
 * of the Make methods fills the global table, SetImage turns pixels into indices of the table in
 * force, Encode lays out the blocks and packs the indices with LZW, and Save stores the bytes. The
 * table has to be ready before SetImage, because the stored indices are not mapped again when it
 * changes. Colours have red in the low byte, and a table's kind decides how a colour is looked up
 * in it.
 */
#include "game/graphics/GifEncoder.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <unordered_map>

#include "platform/base/Path.h"
#include "shared/datafile/ReplaceFile.h"

namespace {

// Marks a table entry as filled, so that black (0x80000000) differs from an empty entry (0).
// ApplyWebSafe relies on this when it drops and packs entries.
constexpr uint32_t kEntry = 0x80000000u;
// 196608, just above the largest value Dist can return (3 * 255 * 255 = 195075), so the first
// candidate compared always wins over it.
constexpr int32_t kFarAway = 0x30000;

inline int32_t R(uint32_t c) { return static_cast<int32_t>(c & 0xFF); }
inline int32_t G(uint32_t c) { return static_cast<int32_t>((c >> 8) & 0xFF); }
inline int32_t B(uint32_t c) { return static_cast<int32_t>((c >> 16) & 0xFF); }
inline uint32_t Rgb(int32_t r, int32_t g, int32_t b) {
    return static_cast<uint32_t>(r) | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b) << 16;
}
// Squared distance over the three channels. The top byte is ignored, so marked entries can be
// compared with plain pixels.
inline int32_t Dist(uint32_t a, uint32_t b) {
    const int32_t dr = R(a) - R(b), dg = G(a) - G(b), db = B(a) - B(b);
    return dr * dr + dg * dg + db * db;
}

// The map turns a channel value into the number of its nearest level, 0 to 5; the palette holds
// the 216 combinations of levels.
struct WebSafeTables {
    std::array<uint8_t, 256> map{};
    std::vector<uint32_t> palette;
};

const WebSafeTables& WebSafe() {
    static WebSafeTables tables;
    static std::once_flag once;
    // Filled on first use and exactly once, even if several threads make encoders together.
    // Afterwards the tables are only read, so they need no lock.
    std::call_once(once, [] {
        const int32_t levels[6] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
        for (int32_t v = 0; v < 256; ++v) {
            int32_t best = 0;
            // Nearest level: 64 is 13 away from 0x33 and 38 from 0x66, so it maps to level 1.
            for (int32_t k = 1; k < 6; ++k)
                if ((v - levels[k]) * (v - levels[k]) < (v - levels[best]) * (v - levels[best])) best = k;
            tables.map[static_cast<size_t>(v)] = static_cast<uint8_t>(best);
        }
        tables.palette.resize(216);
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t g = 0; g < 6; ++g)
                for (int32_t b = 0; b < 6; ++b)
                    tables.palette[static_cast<size_t>(36 * r + 6 * g + b)] =
                        kEntry | Rgb(levels[r], levels[g], levels[b]);
    });
    return tables;
}

std::vector<uint8_t> LevelMap(const int32_t* levels, int32_t n) {
    std::vector<uint8_t> map(256);
    for (int32_t v = 0; v < 256; ++v) {
        int32_t best = 0;
        // The strict comparison leaves a tie with the lower level: among 0, 128 and 255 the value
        // 64 maps to 0.
        for (int32_t k = 1; k < n; ++k)
            if ((v - levels[k]) * (v - levels[k]) < (v - levels[best]) * (v - levels[best])) best = k;
        map[static_cast<size_t>(v)] = static_cast<uint8_t>(best);
    }
    return map;
}

void Put16(std::vector<uint8_t>& out, int32_t v) {
    // Low byte first, the order GIF uses for its 16-bit fields.
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutTable(std::vector<uint8_t>& out, const GifColorTable& t) {
    // Always writes t.count entries, because a reader works out the table's length from the bit
    // count in the header. Missing and empty entries come out as black.
    for (int32_t i = 0; i < t.count; ++i) {
        const uint32_t e = i < static_cast<int32_t>(t.entries.size()) ? t.entries[static_cast<size_t>(i)] : 0;
        out.push_back(static_cast<uint8_t>(R(e)));
        out.push_back(static_cast<uint8_t>(G(e)));
        out.push_back(static_cast<uint8_t>(B(e)));
    }
}

// ---------------------------------------------------------------- fine strategy

struct Cluster {
    // A plain colour without the kEntry mark. The error is the sum of distance times pixels over
    // the member colours, and sum is filled only for the final averages.
    uint32_t color = 0;
    int64_t count = 0;
    double error = 0;
    double sum[3] = {0, 0, 0};
};

struct ColorEntry {
    // One distinct colour of the picture, with its number of pixels. dist is the distance to the
    // colour of its current cluster and is already counted in that cluster's error, so both may
    // change only together, through Move.
    int32_t cluster = 0;
    uint32_t color = 0;
    int64_t pixels = 0;
    int32_t dist = 0;
};

// Grows a palette by splitting the cluster with the largest error. Each entry belongs to one
// cluster by index, and each cluster keeps running totals of its entries. The caller alternates
// RemoveEmpty and Split until the wanted number of clusters is reached.
class FineReducer {
public:
    std::vector<Cluster> clusters;
    std::vector<ColorEntry> entries;

    int32_t FindNearest(uint32_t color) const {
        int32_t best = 0, bestDist = kFarAway;
        for (size_t i = 0; i < clusters.size(); ++i) {
            const int32_t d = Dist(color, clusters[i].color);
            if (d < bestDist) {
                bestDist = d;
                best = static_cast<int32_t>(i);
                // No other cluster can be nearer than an exact match.
                if (d == 0) break;
            }
        }
        return best;
    }

    void Move(ColorEntry& e, int32_t to, int32_t dist) {
        Cluster& from = clusters[static_cast<size_t>(e.cluster)];
        from.count -= e.pixels;
        // The old distance is taken out before e.dist is overwritten below. The terms are whole
        // numbers, so a cluster whose colours all match returns to an error of exactly 0, which
        // Split tests for. Moving an entry to its own cluster is fine and just updates the
        // distance.
        from.error -= static_cast<double>(e.dist) * e.pixels;
        Cluster& dst = clusters[static_cast<size_t>(to)];
        dst.count += e.pixels;
        dst.error += static_cast<double>(dist) * e.pixels;
        e.cluster = to;
        e.dist = dist;
    }

    // Drops clusters without pixels and renumbers the rest in their order. Each entry has at least
    // one pixel, so its cluster is always kept and the -1 in remap is never given to an entry.
    void RemoveEmpty() {
        std::vector<int32_t> remap(clusters.size(), -1);
        std::vector<Cluster> kept;
        for (size_t i = 0; i < clusters.size(); ++i)
            if (clusters[i].count > 0) {
                remap[i] = static_cast<int32_t>(kept.size());
                kept.push_back(clusters[i]);
            }
        if (kept.size() == clusters.size()) return;
        clusters.swap(kept);
        for (ColorEntry& e : entries) e.cluster = remap[static_cast<size_t>(e.cluster)];
    }

    // -1 when no cluster has any error left.
    int32_t Split() {
        int32_t p = 0;
        for (size_t i = 1; i < clusters.size(); ++i)
            if (clusters[i].error > clusters[static_cast<size_t>(p)].error) p = static_cast<int32_t>(i);
        // The largest error is 0, so each colour of the picture already has a cluster of its own
        // and splitting gains nothing.
        if (clusters[static_cast<size_t>(p)].error == 0) return -1;
        int32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
        for (const ColorEntry& e : entries) {
            if (e.cluster != p) continue;
            const int32_t ch[3] = {R(e.color), G(e.color), B(e.color)};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], ch[k]);
                hi[k] = std::max(hi[k], ch[k]);
            }
        }
        // The cut is made along the channel where the member colours are spread widest; a tie goes
        // to the earlier channel.
        int32_t axis = 0;
        for (int k = 1; k < 3; ++k)
            if (hi[k] - lo[k] > hi[axis] - lo[axis]) axis = k;
        const int32_t range = hi[axis] - lo[axis];
        if (range == 0) {
            // All of P's colours are one colour: P moves onto it.
            clusters[static_cast<size_t>(p)].color = Rgb(lo[0], lo[1], lo[2]);
            const uint32_t pc = clusters[static_cast<size_t>(p)].color;
            // P's own colour is now at distance 0, which clears its error, so a later call picks
            // another cluster. Entries of other clusters come over if P is nearer now. No cluster
            // is added in this case.
            for (ColorEntry& e : entries) {
                const int32_t d = Dist(e.color, pc);
                if (e.cluster == p) {
                    if (d > e.dist) {
                        const int32_t n = FindNearest(e.color);
                        Move(e, n, Dist(e.color, clusters[static_cast<size_t>(n)].color));
                    } else {
                        Move(e, p, d);
                    }
                } else if (d < e.dist) {
                    Move(e, p, d);
                }
            }
            return p;
        }
        int32_t cut1, cut2;
        // Below 3, range / 3 would be 0 and both cuts would fall on the same value, so the cuts
        // become the two neighbouring values instead.
        if (range < 3) {
            cut1 = lo[axis];
            cut2 = lo[axis] + 1;
        } else {
            // The new colours sit at one and two thirds of the spread: from 10 to 100 the cuts are
            // 40 and 70.
            cut1 = lo[axis] + range / 3;
            cut2 = lo[axis] + 2 * (range / 3);
        }
        auto withChannel = [&](uint32_t c, int32_t v) {
            int32_t ch[3] = {R(c), G(c), B(c)};
            ch[axis] = v;
            return Rgb(ch[0], ch[1], ch[2]);
        };
        // Read before P is changed, because both halves keep the other two channels of the former
        // colour.
        const uint32_t former = clusters[static_cast<size_t>(p)].color;
        clusters[static_cast<size_t>(p)].color = withChannel(former, cut1);
        Cluster q;
        q.color = withChannel(former, cut2);
        clusters.push_back(q);
        // Clusters are addressed by index from here on, since push_back may have moved the array.
        const int32_t qi = static_cast<int32_t>(clusters.size()) - 1;
        const uint32_t pc = clusters[static_cast<size_t>(p)].color, qc = q.color;
        for (ColorEntry& e : entries) {
            const int32_t d1 = Dist(e.color, pc), d2 = Dist(e.color, qc);
            if (e.cluster == p) {
                // Both halves ended up farther away than the former colour was, so some other
                // cluster may now be the nearest and the full search is needed.
                if (e.dist < d1 && e.dist < d2) {
                    const int32_t n = FindNearest(e.color);
                    Move(e, n, Dist(e.color, clusters[static_cast<size_t>(n)].color));
                } else if (d1 < d2) {
                    Move(e, p, d1);
                } else {
                    Move(e, qi, d2);
                }
            } else if (d1 < e.dist || d2 < e.dist) {
                if (d1 < d2)
                    Move(e, p, d1);
                else
                    Move(e, qi, d2);
            }
        }
        return p;
    }
};

} // namespace

// ---------------------------------------------------------------- life cycle

CGifEncoder::CGifEncoder() { WebSafe(); }
CGifEncoder::~CGifEncoder() = default;

// Returns the index of the new frame, or -1 at the limit. Frames are held by pointer, so a frame
// keeps its address while the list grows.
int32_t CGifEncoder::AddFrame() {
    if (static_cast<int32_t>(frames_.size()) >= kMaxFrames) return -1;
    frames_.push_back(std::make_unique<GifFrame>());
    return static_cast<int32_t>(frames_.size()) - 1;
}

// The global table and the log stay.
void CGifEncoder::ClearFrames() { frames_.clear(); }

uint32_t CGifEncoder::WebSafeIndex(uint32_t c) {
    const auto& m = WebSafe().map;
    // Red 255, green 0 and blue 51 have levels 5, 0 and 1 and give 36 * 5 + 0 + 1 = 181.
    return 36u * m[static_cast<size_t>(R(c))] + 6u * m[static_cast<size_t>(G(c))] + m[static_cast<size_t>(B(c))];
}

const std::vector<uint32_t>& CGifEncoder::WebSafePalette() { return WebSafe().palette; }

void CGifEncoder::AppendLog(const char* line) {
    if (!logging || !line) return;
    log_ += line;
}

void CGifEncoder::AppendLogFormat(const char* format, int32_t a, int32_t b) {
    if (!logging) return;
    char buffer[2048];
    // The format may use up to two int values; one it does not use is ignored. Text beyond the
    // buffer is cut off.
    std::snprintf(buffer, sizeof buffer, format, a, b);
    log_ += buffer;
}

// Starts a fresh global table with room for 1 << bits entries, all empty. Bits outside 1 to 8 are
// clamped, so callers should take the size from global_ and not from their argument. Kind 0 looks
// colours up through the level map, 1 searches the entries, and 2 searches too but makes SetImage
// darken the picture before dithering.
void CGifEncoder::ResetGlobal(int32_t bits, int32_t kind) {
    bits = std::clamp(bits, 1, 8);
    global_ = GifColorTable{};
    global_.bits = bits;
    global_.count = 1 << bits;
    global_.kind = kind;
    global_.entries.assign(static_cast<size_t>(global_.count), 0);
}

// ---------------------------------------------------------------- colour tables

int32_t CGifEncoder::StartReduction(int32_t bits, const char* title) {
    // Kind 1, since reduced colours lie on no regular grid and must be searched.
    ResetGlobal(bits, 1);
    AppendLog(title);
    AppendLog(" Target = Global Color Table\n");
    AppendLogFormat(" Goal = %d Color\n", global_.count);
    return global_.count;
}

int32_t CGifEncoder::MakeGrayColorTable(int32_t bits) {
    ResetGlobal(bits, 1);
    const int32_t e = global_.count;
    // For 2 bits the step is 256 / 3 = 85, giving 0, 85, 170 and 255. For 1 bit it is 256, which
    // the clamp below brings to 255.
    const int32_t step = 256 / (e - 1);
    for (int32_t i = 0; i < e; ++i) {
        const int32_t v = std::min(i * step, 255);
        global_.entries[static_cast<size_t>(i)] = kEntry | Rgb(v, v, v);
    }
    AppendLog("\n[Color Table Generation - Gray Scale Mode]\n");
    AppendLog(" Target = Global Color Table\n");
    AppendLogFormat(" -->Color Num = %d\n", e);
    return e;
}

// Fills t without looking at a picture and returns how many entries are real colours. It serves
// MakeDefaultColorTable directly and MakeFineColorTable as a source of starting colours.
int32_t CGifEncoder::BuildFixedTable(GifColorTable& t, int32_t bits, bool webSafe) const {
    bits = std::clamp(bits, 1, 8);
    t = GifColorTable{};
    t.bits = bits;
    t.count = 1 << bits;
    t.entries.assign(static_cast<size_t>(t.count), 0);
    t.kind = 1;
    // The bits of the index switch red, green and blue on, so entry 3 is yellow and entry 7 white.
    auto primaries = [&](int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            t.entries[static_cast<size_t>(i)] = kEntry | Rgb(i & 1 ? 255 : 0, i & 2 ? 255 : 0, i & 4 ? 255 : 0);
    };
    switch (bits) {
    case 1:
        t.entries[0] = kEntry;
        t.entries[1] = kEntry | 0xFFFFFF;
        return 2;
    case 2:
        // This table has no white. SetImage divides the channels by 3 before dithering, which
        // turns white into (85, 85, 85), the average of pure red, green and blue, so a mix of
        // those three can reproduce it.
        t.kind = 2;
        t.entries[0] = kEntry;
        t.entries[1] = kEntry | Rgb(255, 0, 0);
        t.entries[2] = kEntry | Rgb(0, 255, 0);
        t.entries[3] = kEntry | Rgb(0, 0, 255);
        return 4;
    case 3: primaries(8); return 8;
    case 4: {
        primaries(8);
        const int32_t half = webSafe ? 0x99 : 0x80;
        // Starts at 1 because a darkened black would repeat entry 0. Entries 8 to 14 are the
        // half-bright colours, and 15 is a light grey.
        for (int32_t i = 1; i < 8; ++i)
            t.entries[static_cast<size_t>(7 + i)] = kEntry | Rgb(i & 1 ? half : 0, i & 2 ? half : 0, i & 4 ? half : 0);
        t.entries[15] = kEntry | (webSafe ? 0xCCCCCCu : 0xC0C0C0u);
        return 16;
    }
    default: {
        static const int32_t l5[] = {0x00, 0x80, 0xFF}, l5w[] = {0x00, 0x99, 0xFF};
        static const int32_t l6[] = {0x00, 0x55, 0xAA, 0xFF}, l6w[] = {0x00, 0x33, 0xCC, 0xFF};
        static const int32_t l7[] = {0x00, 0x40, 0x80, 0xC0, 0xFF}, l7w[] = {0x00, 0x33, 0x99, 0xCC, 0xFF};
        static const int32_t l8[] = {0x00, 0x33, 0x66, 0x99, 0xCC, 0xFF};
        // Levels per channel: 3, 4, 5 or 6 for 5 to 8 bits, which gives 27, 64, 125 or 216
        // colours. The entries behind them stay empty.
        const int32_t n = bits - 2;
        const int32_t* levels = bits == 5   ? (webSafe ? l5w : l5)
                                : bits == 6 ? (webSafe ? l6w : l6)
                                : bits == 7 ? (webSafe ? l7w : l7)
                                            : l8;
        t.kind = 0;
        for (int32_t r = 0; r < n; ++r)
            for (int32_t g = 0; g < n; ++g)
                for (int32_t b = 0; b < n; ++b)
                    t.entries[static_cast<size_t>(r * n * n + g * n + b)] =
                        kEntry | Rgb(levels[r], levels[g], levels[b]);
        // Goes with kind 0: FindColorIndex computes the position from this map with the same r * n
        // * n + g * n + b order as the loop above.
        t.levelMap = LevelMap(levels, n);
        return n * n * n;
    }
    }
}

int32_t CGifEncoder::MakeDefaultColorTable(int32_t bits, bool webSafe) {
    const int32_t colors = BuildFixedTable(global_, bits, webSafe);
    AppendLog(webSafe ? "\n[Color Table Generation - Default WebSafe Color Mode]\n"
                      : "\n[Color Table Generation - Default Color Mode]\n");
    AppendLog(" Target = Global Color Table\n");
    AppendLogFormat(" -->Color Num = %d\n", colors);
    return colors;
}

void CGifEncoder::ApplyWebSafe(const uint32_t* pixels, size_t count, int32_t used) {
    const auto& palette = WebSafePalette();
    auto& e = global_.entries;
    const int32_t g = global_.count;
    // Moves the chosen colours to their nearest web-safe ones. Several may fall on the same
    // colour, which the next loop clears up.
    for (int32_t i = 0; i < used; ++i) e[static_cast<size_t>(i)] = palette[WebSafeIndex(e[static_cast<size_t>(i)])];
    // The first of several equal entries survives and the later ones become 0. The entries A, B,
    // A, C turn into A, B, 0, C and are packed to A, B, C with k = 3.
    for (int32_t i = 1; i < g; ++i)
        for (int32_t j = 0; j < i; ++j)
            if (e[static_cast<size_t>(j)] != 0 && e[static_cast<size_t>(i)] == e[static_cast<size_t>(j)]) {
                e[static_cast<size_t>(i)] = 0;
                break;
            }
    // Pack the non-zero entries to the front; the entries behind keep what they held.
    int32_t k = 0;
    for (int32_t i = 0; i < g; ++i)
        if (e[static_cast<size_t>(i)] != 0) e[static_cast<size_t>(k++)] = e[static_cast<size_t>(i)];
    AppendLogFormat(" -->Reduced to %d WebSafeColor\n", k);
    if (k == g) return;
    // The places won by removing duplicates go to the web-safe colours that occur most often in
    // the picture, so its pixels are counted by nearest web-safe colour.
    std::array<int64_t, 216> counts{};
    for (size_t i = 0; i < count; ++i) ++counts[WebSafeIndex(pixels[i])];
    std::array<int32_t, 216> order{};
    for (int32_t i = 0; i < 216; ++i) order[static_cast<size_t>(i)] = i;
    // Selection sort by falling count; 216 elements are few enough for it.
    for (size_t j = 0; j < 216; ++j) {
        size_t best = j;
        for (size_t m = j + 1; m < 216; ++m)
            if (counts[static_cast<size_t>(order[m])] > counts[static_cast<size_t>(order[best])]) best = m;
        std::swap(order[j], order[best]);
    }
    for (size_t j = 0; j < 216 && k < g; ++j) {
        const uint32_t c = palette[static_cast<size_t>(order[j])];
        // Searches just the first k entries, because what lies behind them is left over from
        // packing. There are 216 colours to offer, so a table of 256 is not filled completely.
        if (std::find(e.begin(), e.begin() + k, c) == e.begin() + k) e[static_cast<size_t>(k++)] = c;
    }
    AppendLogFormat(" -->WebSafeColor Supplementation is Done. (Total Color = %d)\n", k);
}

int32_t CGifEncoder::MakeOptimalColorTable(const uint32_t* pixels, int32_t width, int32_t height, int32_t bits,
                                           bool webSafe) {
    const int32_t goal = StartReduction(bits, "\n[Color Table Generation - Optimal Colot Mode]\n");
    // A group of similar colours. Groups in use form a doubly linked list through prev and next,
    // which are indices into nodes with -1 as the end, so merging two needs no moving of data.
    struct Node {
        uint32_t color = 0;
        int64_t count = 0;
        int32_t dist = kFarAway;
        double sum[3] = {0, 0, 0};
        int32_t nearest = -1, prev = -1, next = -1;
    };
    std::vector<Node> nodes(4096);
    const size_t n = pixels && width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = pixels[i];
        // Groups colours by the upper four bits of each channel: red 0x12, green 0x34 and blue
        // 0x56 go to 5 * 256 + 3 * 16 + 1 = 1329. This limits the pairwise search below to 4096
        // nodes, however many colours the picture has.
        Node& node = nodes[static_cast<size_t>((B(c) >> 4) * 256 + (G(c) >> 4) * 16 + (R(c) >> 4))];
        ++node.count;
        node.sum[0] += R(c);
        node.sum[1] += G(c);
        node.sum[2] += B(c);
    }
    int32_t head = -1, tail = -1, m = 0;
    for (int32_t i = 0; i < 4096; ++i) {
        Node& node = nodes[static_cast<size_t>(i)];
        // Cells without pixels are never linked, which also avoids a division by zero in the
        // average.
        if (!node.count) continue;
        node.color =
            kEntry | Rgb(static_cast<int32_t>(node.sum[0] / node.count), static_cast<int32_t>(node.sum[1] / node.count),
                         static_cast<int32_t>(node.sum[2] / node.count));
        node.prev = tail;
        if (tail >= 0)
            nodes[static_cast<size_t>(tail)].next = i;
        else
            head = i;
        tail = i;
        ++m;
    }
    // Finds the closest other node by walking the list. nearest stays -1 if the node is alone.
    auto findNearest = [&](int32_t i) {
        Node& node = nodes[static_cast<size_t>(i)];
        node.dist = kFarAway;
        node.nearest = -1;
        for (int32_t j = head; j >= 0; j = nodes[static_cast<size_t>(j)].next) {
            if (j == i) continue;
            const int32_t d = Dist(node.color, nodes[static_cast<size_t>(j)].color);
            if (d < node.dist) {
                node.dist = d;
                node.nearest = j;
            }
        }
    };
    for (int32_t i = head; i >= 0; i = nodes[static_cast<size_t>(i)].next) findNearest(i);
    // Merges the closest pair until the colours fit the table. A picture with few enough groups
    // skips the loop and keeps their averages.
    while (m > goal) {
        int32_t p = -1;
        int64_t pairCount = 0;
        for (int32_t i = head; i >= 0; i = nodes[static_cast<size_t>(i)].next) {
            const Node& node = nodes[static_cast<size_t>(i)];
            if (node.nearest < 0) continue;
            const int64_t pc = node.count + nodes[static_cast<size_t>(node.nearest)].count;
            if (p < 0 || node.dist < nodes[static_cast<size_t>(p)].dist ||
                (node.dist == nodes[static_cast<size_t>(p)].dist && pc < pairCount)) {
                p = i;
                pairCount = pc;
            }
        }
        if (p < 0) break;
        Node& P = nodes[static_cast<size_t>(p)];
        const int32_t nn = P.nearest;
        Node& N = nodes[static_cast<size_t>(nn)];
        // P is merged into N through the sums, so the new colour is weighted by pixels: 3 pixels
        // of 100 and 1 of 200 give 500 / 4 = 125.
        N.count += P.count;
        for (int k = 0; k < 3; ++k) N.sum[k] += P.sum[k];
        N.color = kEntry | Rgb(static_cast<int32_t>(N.sum[0] / N.count), static_cast<int32_t>(N.sum[1] / N.count),
                               static_cast<int32_t>(N.sum[2] / N.count));
        // Takes P out of the list. The node stays in the array, but no walk reaches it again.
        if (P.prev >= 0)
            nodes[static_cast<size_t>(P.prev)].next = P.next;
        else
            head = P.next;
        if (P.next >= 0) nodes[static_cast<size_t>(P.next)].prev = P.prev;
        --m;
        for (int32_t i = head; i >= 0; i = nodes[static_cast<size_t>(i)].next) {
            const int32_t was = nodes[static_cast<size_t>(i)].nearest;
            // P is gone and N has a new colour, so N and each node that pointed to either must
            // search again. The neighbours stored in the other nodes still exist at the same
            // distance.
            if (i == nn || was == p || was == nn) findNearest(i);
        }
    }
    AppendLogFormat(" -->Color Num is Reduced to %d\n", m);
    int32_t k = 0;
    for (int32_t i = head; i >= 0 && k < goal; i = nodes[static_cast<size_t>(i)].next)
        global_.entries[static_cast<size_t>(k++)] = nodes[static_cast<size_t>(i)].color;
    if (webSafe) ApplyWebSafe(pixels, n, k);
    return k;
}

int32_t CGifEncoder::MakeFineColorTable(const uint32_t* pixels, int32_t width, int32_t height, int32_t bits,
                                        bool webSafe) {
    const int32_t goal = StartReduction(bits, "\n[Color Table Generation - Fine Color Mode]\n");
    FineReducer red;
    if (global_.bits == 1) {
        // Two colours start from black and white, which already is the wanted number of clusters.
        red.clusters.resize(2);
        red.clusters[1].color = 0xFFFFFF;
    } else {
        GifColorTable seeds;
        // The start is a fixed table of half the size, and splitting adds the rest. With 8 bits it
        // has 128 entries, of which 125 are colours; the 3 empty ones read as a second black, win
        // no pixels and are removed in the first round.
        BuildFixedTable(seeds, global_.bits - 1, false);
        red.clusters.resize(static_cast<size_t>(seeds.count));
        for (int32_t i = 0; i < seeds.count; ++i)
            red.clusters[static_cast<size_t>(i)].color = seeds.entries[static_cast<size_t>(i)] & 0xFFFFFF;
    }
    const size_t n = pixels && width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
    std::unordered_map<uint32_t, int32_t> seen;
    // The reservation is capped so that a huge picture does not claim memory for as many colours
    // as it has pixels.
    seen.reserve(std::min<size_t>(n, 1u << 20));
    for (size_t i = 0; i < n; ++i) {
        const uint32_t c = pixels[i] & 0xFFFFFF;
        // Each distinct colour gets one entry, found again by its index in the map. Later work
        // then depends on the number of colours and not on the number of pixels.
        auto [it, added] = seen.emplace(c, static_cast<int32_t>(red.entries.size()));
        if (added) red.entries.push_back(ColorEntry{0, c, 0, 0});
        ++red.entries[static_cast<size_t>(it->second)].pixels;
    }
    for (ColorEntry& e : red.entries) {
        int32_t best = 0, bestDist = 195075;
        for (size_t k = 0; k < red.clusters.size(); ++k) {
            const int32_t d = Dist(e.color, red.clusters[k].color);
            if (d < bestDist) {
                bestDist = d;
                best = static_cast<int32_t>(k);
            }
        }
        // 195075 is the greatest possible distance. If no cluster came nearer than that, the entry
        // stays with cluster 0 and its true distance is computed here.
        if (bestDist == 195075) bestDist = Dist(e.color, red.clusters[static_cast<size_t>(best)].color);
        e.cluster = best;
        e.dist = bestDist;
        red.clusters[static_cast<size_t>(best)].count += e.pixels;
        red.clusters[static_cast<size_t>(best)].error += static_cast<double>(bestDist) * e.pixels;
    }
    bool reduced = false;
    // A split adds at most one cluster, so the count cannot jump past the goal. Entries moving
    // away can also empty clusters, so the round limit ends a run that never reaches it.
    for (int32_t round = 0; round < 65536; ++round) {
        red.RemoveEmpty();
        if (static_cast<int32_t>(red.clusters.size()) == goal) {
            reduced = true;
            break;
        }
        if (red.Split() < 0) {
            AppendLogFormat(" -->Color Num (%d) is Not Reduced\n", static_cast<int32_t>(red.clusters.size()));
            break;
        }
    }
    if (reduced) {
        // During splitting the cluster colours lay on cut points. Now each becomes the average of
        // its members, weighted by pixels. If Split gave up instead, the colours already match
        // exactly and need no averaging.
        for (Cluster& c : red.clusters) c.sum[0] = c.sum[1] = c.sum[2] = 0;
        for (const ColorEntry& e : red.entries) {
            Cluster& c = red.clusters[static_cast<size_t>(e.cluster)];
            c.sum[0] += static_cast<double>(R(e.color)) * e.pixels;
            c.sum[1] += static_cast<double>(G(e.color)) * e.pixels;
            c.sum[2] += static_cast<double>(B(e.color)) * e.pixels;
        }
        for (Cluster& c : red.clusters)
            if (c.count > 0)
                c.color = Rgb(static_cast<int32_t>(c.sum[0] / c.count), static_cast<int32_t>(c.sum[1] / c.count),
                              static_cast<int32_t>(c.sum[2] / c.count));
        AppendLogFormat(" -->Color Num is Reduced to %d\n", goal);
    }
    const int32_t k = std::min(goal, static_cast<int32_t>(red.clusters.size()));
    for (int32_t i = 0; i < k; ++i)
        global_.entries[static_cast<size_t>(i)] = kEntry | red.clusters[static_cast<size_t>(i)].color;
    if (webSafe) ApplyWebSafe(pixels, n, k);
    return k;
}

// ---------------------------------------------------------------- mapping

int32_t CGifEncoder::FindColorIndex(uint32_t color, const GifColorTable& t) const {
    if (t.kind == 0 && t.levelMap.size() == 256) {
        // The table is a regular grid, so the index is computed without a search. With 5 bits n is
        // 3, and red 255, green 0, blue 130 have levels 2, 0 and 1: 9 * 2 + 3 * 0 + 1 = 19.
        const int32_t n = t.bits - 2;
        return n * n * t.levelMap[static_cast<size_t>(R(color))] + n * t.levelMap[static_cast<size_t>(G(color))] +
               t.levelMap[static_cast<size_t>(B(color))];
    }
    int32_t best = 0, bestDist = kFarAway;
    for (int32_t i = 0; i < t.count && i < static_cast<int32_t>(t.entries.size()); ++i) {
        const int32_t d = Dist(color, t.entries[static_cast<size_t>(i)]);
        // Equal distances go to the lowest index.
        if (d < bestDist) {
            bestDist = d;
            best = i;
            if (d == 0) break;
        }
    }
    return best;
}

void CGifEncoder::SetImage(const uint32_t* pixels, int32_t width, int32_t height, bool dither, bool interlace) {
    // The picture always goes into frame 0, replacing what was there; other frames are not
    // touched. The table must have been built before this call.
    if (frames_.empty()) AddFrame();
    GifFrame& f = *frames_[0];
    width = std::max(width, 0);
    height = std::max(height, 0);
    f.width = width;
    f.height = height;
    f.interlace = interlace ? 1 : 0;
    const size_t n = static_cast<size_t>(width) * height;
    // With no pixels the frame is still given its size, filled with index 0.
    f.pixels.assign(n, 0);
    if (!pixels || n == 0) return;
    // A frame's own table takes precedence over the global one, the same choice a reader of the
    // file makes.
    const GifColorTable& t = f.localTable.bits > 0 ? f.localTable : global_;
    // Every distinct colour is searched in the table once.
    std::unordered_map<uint32_t, uint8_t> cache;
    auto lookup = [&](uint32_t c) -> int32_t {
        // The grid lookup is cheaper than the cache, so kind 0 goes past it. An index fits in a
        // byte because tables have at most 256 entries.
        if (t.kind == 0) return FindColorIndex(c, t);
        auto it = cache.find(c);
        if (it != cache.end()) return it->second;
        const int32_t index = FindColorIndex(c, t);
        cache.emplace(c, static_cast<uint8_t>(index));
        return index;
    };
    if (!dither) {
        for (size_t i = 0; i < n; ++i) f.pixels[i] = static_cast<uint8_t>(lookup(pixels[i]));
        return;
    }
    // Dithering changes the colours of pixels still to come, so it runs on a copy of the caller's
    // data.
    std::vector<uint32_t> work(pixels, pixels + n);
    if (t.kind == 2)
        for (uint32_t& c : work) c = (c & 0xFF000000u) | Rgb(R(c) / 3, G(c) / 3, B(c) / 3);
    auto spread = [&](int32_t x, int32_t y, const int32_t err[3], int32_t weight) {
        uint32_t& c = work[static_cast<size_t>(y) * width + x];
        int32_t ch[3] = {R(c), G(c), B(c)};
        // The weights 112, 48, 80 and 16 add up to 256 and are the 7, 3, 5 and 1 sixteenths of
        // Floyd-Steinberg. An error of 100 passes on 43, 18, 31 and 6. The clamp keeps each
        // channel in its own byte.
        for (int k = 0; k < 3; ++k) ch[k] = std::clamp(ch[k] + ((err[k] * weight) >> 8), 0, 255);
        c = (c & 0xFF000000u) | Rgb(ch[0], ch[1], ch[2]);
    };
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t c = work[static_cast<size_t>(y) * width + x];
            const int32_t index = lookup(c);
            f.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(index);
            const uint32_t e = t.entries[static_cast<size_t>(index)];
            const int32_t err[3] = {R(c) - R(e), G(c) - G(e), B(c) - B(e)};
            const bool lastCol = x == width - 1, lastRow = y == height - 1;
            // The error goes only to pixels not yet visited, to the right and in the next row.
            // Shares that would leave the picture are dropped.
            if (!lastCol) spread(x + 1, y, err, 112);
            if (x > 0 && !lastRow) spread(x - 1, y + 1, err, 48);
            if (!lastRow) spread(x, y + 1, err, 80);
            if (!lastCol && !lastRow) spread(x + 1, y + 1, err, 16);
        }
}

// ---------------------------------------------------------------- LZW and file

std::vector<uint8_t> CGifEncoder::LzwEncode(const uint8_t* indices, size_t count, int32_t m) {
    // For m = 8 the clear code is 256, the end code 257, the first free code 258, and codes start
    // 9 bits wide.
    const int32_t clear = 1 << m, end = clear + 1;
    int32_t width = 0, limit = 0, next = 0;
    // Children by (code, byte); a pair is unique, so a direct table finds the same
    // child as a search of the code's children in insertion order.
    std::vector<int16_t> child(4096u * 256u, -1);
    std::vector<uint32_t> used;
    used.reserve(4096);
    auto reset = [&] {
        width = m + 1;
        limit = 1 << width;
        next = clear + 2;
        // Resets just the slots in use, since clearing the whole table of about a million on each
        // restart would be slow.
        for (uint32_t slot : used) child[slot] = -1;
        used.clear();
    };
    std::vector<uint8_t> out;
    out.reserve(65536);
    uint64_t acc = 0;
    int32_t bits = 0;
    auto put = [&](int32_t code) {
        // Codes are packed from the lowest bit up, as GIF requires. At most 7 bits remain from the
        // last call, so a 12-bit code fits easily.
        acc |= static_cast<uint64_t>(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    reset();
    put(clear);
    size_t pos = 0;
    while (pos < count) {
        // The mask keeps the first index below the clear code, so it cannot be mistaken for the
        // clear or end code.
        int32_t current = indices[pos++] & (clear - 1);
        while (pos < count) {
            // Follows the longest string already in the table. pos stops at the first byte that
            // does not continue it, and that byte starts the next string.
            const int16_t c = child[static_cast<size_t>(current) * 256 + indices[pos]];
            if (c < 0) break;
            current = c;
            ++pos;
        }
        put(current);
        if (pos >= count) break;
        // The next free code no longer fits the current width, so codes grow by one bit from here,
        // up to the 12 bits GIF allows.
        if (next == limit) {
            if (width == 12) {
                // The clear code still goes out 12 bits wide, so it must be written before reset
                // narrows the width. No entry is added, and the byte at pos starts the first
                // string of the new table.
                put(clear);
                reset();
                continue;
            }
            ++width;
            limit <<= 1;
        }
        const uint32_t slot = static_cast<uint32_t>(current) * 256 + indices[pos];
        child[slot] = static_cast<int16_t>(next++);
        used.push_back(slot);
    }
    // A decoder adds its entry for the last code before it reads the end code and
    // widens when that fills the current width, so the end code goes out that wide.
    if (next == limit && width < 12) ++width;
    put(end);
    // The last partial byte is written with zeros in its unused high bits.
    if (bits > 0) out.push_back(static_cast<uint8_t>(acc));
    return out;
}

void CGifEncoder::WriteSubBlocks(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    size_t pos = 0;
    while (pos < length) {
        // The length byte allows 255 bytes per block, and a block of length 0 ends the series: 600
        // bytes become blocks of 255, 255 and 90 and the terminator. Empty data gives just the
        // terminator.
        const size_t chunk = std::min<size_t>(255, length - pos);
        out.push_back(static_cast<uint8_t>(chunk));
        out.insert(out.end(), data + pos, data + pos + chunk);
        pos += chunk;
    }
    out.push_back(0);
}

std::vector<uint8_t> CGifEncoder::InterlaceRows(const std::vector<uint8_t>& pixels, int32_t width, int32_t height) {
    std::vector<uint8_t> out;
    out.reserve(pixels.size());
    // The four passes of GIF interlacing. Ten rows are written in the order 0, 8, 4, 2, 6, 1, 3,
    // 5, 7, 9.
    static const int32_t starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int32_t y = starts[pass]; y < height; y += steps[pass])
            out.insert(out.end(), pixels.begin() + static_cast<ptrdiff_t>(y) * width,
                       pixels.begin() + static_cast<ptrdiff_t>(y + 1) * width);
    return out;
}

std::vector<uint8_t> CGifEncoder::Encode() {
    std::vector<uint8_t> out = {'G', 'I', 'F', '8', '9', 'a'};
    out.reserve(1u << 16);
    // The screen size comes from these two members, which SetImage does not set, so the caller has
    // to.
    Put16(out, screenWidth);
    Put16(out, screenHeight);
    const int32_t gb = global_.bits;
    // The top bit announces a global table, bits 4 to 6 hold the colour resolution and the low
    // three bits the table size as bits - 1. Eight bits give 0x80 + 0x70 + 7 = 0xF7.
    out.push_back(gb > 0 ? static_cast<uint8_t>(0x80 + (gb - 1) * 16 + (gb - 1)) : 0);
    out.push_back(static_cast<uint8_t>(backgroundIndex));
    out.push_back(0);
    if (gb > 0) PutTable(out, global_);
    // A negative count leaves the loop extension out; 0 written here means repeat for ever.
    if (loopCount >= 0) {
        const uint8_t app[] = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01};
        out.insert(out.end(), app, app + sizeof app);
        Put16(out, loopCount);
        out.push_back(0);
    }
    if (comment) {
        out.push_back(0x21);
        out.push_back(0xFE);
        WriteSubBlocks(reinterpret_cast<const uint8_t*>(comment->data()), comment->size(), out);
    }
    for (const auto& fp : frames_) {
        const GifFrame& f = *fp;
        // The control block is written only if the frame has a transparent colour or a delay. It
        // must come directly before the image it applies to.
        if (f.transparentIndex >= 0 || f.delay != 0) {
            out.push_back(0x21);
            out.push_back(0xF9);
            out.push_back(0x04);
            out.push_back(static_cast<uint8_t>(f.flags | (f.transparentIndex >= 0 ? 1 : 0)));
            Put16(out, f.delay);
            out.push_back(static_cast<uint8_t>(f.transparentIndex >= 0 ? f.transparentIndex : 0));
            out.push_back(0);
        }
        out.push_back(0x2C);
        Put16(out, f.left);
        Put16(out, f.top);
        Put16(out, f.width);
        Put16(out, f.height);
        const int32_t lb = f.localTable.bits;
        // 0x40 marks interlaced rows and 0x80 a local table, whose size is stored as bits - 1.
        out.push_back(static_cast<uint8_t>((f.interlace ? 0x40 : 0) + (lb > 0 ? 0x80 + (lb - 1) : 0)));
        if (lb > 0) PutTable(out, f.localTable);
        int32_t minCode = lb > 0 ? lb : gb;
        // GIF does not allow a code size below 2, so pictures in two colours use 2 as well.
        if (minCode < 2) minCode = 2;
        out.push_back(static_cast<uint8_t>(minCode));
        // The frame keeps its own row order, so saving twice writes the same file.
        const std::vector<uint8_t> rows = f.interlace ? InterlaceRows(f.pixels, f.width, f.height) : f.pixels;
        const std::vector<uint8_t> code = LzwEncode(rows.data(), rows.size(), minCode);
        WriteSubBlocks(code.data(), code.size(), out);
    }
    out.push_back(0x3B);
    return out;
}

int32_t CGifEncoder::Save(const char16_t* path) {
    if (!path || !*path) return -1;
    // The whole file is built in memory before anything is opened, so running out of memory here
    // leaves the target alone.
    const std::vector<uint8_t> bytes = Encode();
    CReplaceFile file;
    // Each step runs only if the one before succeeded, so Commit is not reached after a failed
    // write.
    const bool ok = file.Open(platform::NativePath(path)) && file.Write(bytes.data(), bytes.size()) && file.Commit();
    return ok ? 0 : -1;
}
