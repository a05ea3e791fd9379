#include "game/graphics/QrEncoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

// Error-correction codewords per block and number of blocks at level M, by version.
constexpr int8_t kEcPerBlockM[41] = {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
                                     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28};
constexpr int8_t kBlocksM[41] = {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
                                 17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49};

constexpr uint8_t kFunction = 0x20, kFunctionDark = 0x10, kData = 0x02, kMasked = 0x01;

constexpr int32_t kCountBits[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};
constexpr int32_t kGroupFirst[3] = {1, 10, 27}, kGroupLast[3] = {9, 26, 40};

struct Gf {
    std::array<uint8_t, 256> exp{};
    std::array<int32_t, 256> log{};
    Gf() {
        int32_t x = 1;
        for (int32_t i = 0; i < 255; ++i) {
            exp[static_cast<size_t>(i)] = static_cast<uint8_t>(x);
            log[static_cast<size_t>(x)] = i;
            x <<= 1;
            if (x & 0x100) x ^= 0x11D;
        }
        exp[255] = exp[0];
    }
    uint8_t Mul(uint8_t a, uint8_t b) const {
        if (!a || !b) return 0;
        return exp[static_cast<size_t>((log[a] + log[b]) % 255)];
    }
};
const Gf& Field() {
    static const Gf gf;
    return gf;
}

// Generator coefficients, highest degree first, leading 1 left out.
std::vector<uint8_t> Generator(int32_t degree) {
    const Gf& gf = Field();
    std::vector<uint8_t> poly(static_cast<size_t>(degree), 0);
    poly[static_cast<size_t>(degree) - 1] = 1;
    uint8_t root = 1;
    for (int32_t i = 0; i < degree; ++i) {
        for (size_t j = 0; j < poly.size(); ++j) {
            poly[j] = gf.Mul(poly[j], root);
            if (j + 1 < poly.size()) poly[j] ^= poly[j + 1];
        }
        root = gf.Mul(root, 0x02);
    }
    return poly;
}

int32_t RawCodewords(int32_t version) {
    int32_t result = (16 * version + 128) * version + 64;
    if (version >= 2) {
        const int32_t numAlign = version / 7 + 2;
        result -= (25 * numAlign - 10) * numAlign - 55;
        if (version >= 7) result -= 36;
    }
    return result / 8;
}

std::vector<int32_t> AlignmentPositions(int32_t version) {
    if (version == 1) return {};
    const int32_t numAlign = version / 7 + 2;
    const int32_t step = version == 32 ? 26 : (version * 4 + numAlign * 2 + 1) / (numAlign * 2 - 2) * 2;
    std::vector<int32_t> result(static_cast<size_t>(numAlign));
    result[0] = 6;
    for (int32_t i = numAlign - 1, pos = version * 4 + 10; i >= 1; --i, pos -= step)
        result[static_cast<size_t>(i)] = pos;
    return result;
}

bool MaskHolds(int32_t mask, int32_t i, int32_t j) { // i row, j column
    switch (mask) {
    case 0: return (i + j) % 2 == 0;
    case 1: return i % 2 == 0;
    case 2: return j % 3 == 0;
    case 3: return (i + j) % 3 == 0;
    case 4: return (i / 2 + j / 3) % 2 == 0;
    case 5: return (i * j) % 2 + (i * j) % 3 == 0;
    case 6: return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default: return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    }
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

} // namespace

// ---------------------------------------------------------------- tables

int32_t CQrEncoder::DataCodewordsM(int32_t version) {
    if (version < 1 || version > 40) return 0;
    return RawCodewords(version) - kEcPerBlockM[version] * kBlocksM[version];
}

uint32_t CQrEncoder::FormatBits(int32_t levelBits, int32_t mask) {
    const uint32_t data = static_cast<uint32_t>(levelBits << 3 | mask);
    uint32_t rem = data;
    for (int i = 0; i < 10; ++i) rem = (rem << 1) ^ ((rem >> 9) * 0x537);
    return (data << 10 | (rem & 0x3FF)) ^ 0x5412;
}

uint32_t CQrEncoder::VersionBits(int32_t version) {
    uint32_t rem = static_cast<uint32_t>(version);
    for (int i = 0; i < 12; ++i) rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
    return static_cast<uint32_t>(version) << 12 | (rem & 0xFFF);
}

std::vector<int32_t> CQrEncoder::GeneratorExponents(int32_t ecCount) {
    std::vector<int32_t> out;
    for (uint8_t c : Generator(ecCount)) out.push_back(Field().log[c]);
    return out;
}

// ---------------------------------------------------------------- segmentation

// The two kanji code ranges are 0x8140-0x9FFC and 0xE040-0xEBBF: only the last
// lead byte of the second range stops its second byte at 0xBF.
bool CQrEncoder::IsKanji(uint8_t a, uint8_t b) {
    if ((a >= 0x81 && a <= 0x9F) || (a >= 0xE0 && a <= 0xEA)) return b >= 0x40 && b <= 0xFC;
    if (a == 0xEB) return b >= 0x40 && b <= 0xBF;
    return false;
}

int32_t CQrEncoder::KanjiValue(uint8_t a, uint8_t b) {
    int32_t code = a << 8 | b;
    code -= code <= 0x9FFC ? 0x8140 : 0xC140;
    return (code >> 8) * 0xC0 + (code & 0xFF);
}

int32_t CQrEncoder::AlphanumericValue(uint8_t c) {
    if (IsDigit(c)) return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    static const char extra[] = " $%*+-./:";
    for (int i = 0; i < 9; ++i)
        if (extra[i] == c) return 36 + i;
    return -1;
}

int32_t CQrEncoder::GetSegmentBits(int32_t mode, int32_t len, int32_t group) {
    int32_t bits = 4 + kCountBits[group][mode];
    switch (mode) {
    case QRMODE_NUMERIC: bits += 10 * (len / 3) + (len % 3 == 0 ? 0 : len % 3 == 1 ? 4 : 7); break;
    case QRMODE_ALNUM: bits += 11 * (len / 2) + 6 * (len % 2); break;
    case QRMODE_8BIT: bits += 8 * len; break;
    default: bits += 13 * (len / 2); break;
    }
    return bits;
}

bool CQrEncoder::AppendBits(uint32_t value, int32_t count) {
    if (dataBits_ < 0 || dataBits_ + count > QR_MAX_DATA_BITS) {
        dataBits_ = -1;
        return false;
    }
    for (int32_t i = count - 1; i >= 0; --i) {
        if ((value >> i) & 1)
            data_[static_cast<size_t>(dataBits_ >> 3)] |= static_cast<uint8_t>(0x80 >> (dataBits_ & 7));
        ++dataBits_;
    }
    return true;
}

int32_t CQrEncoder::BuildSegments(const uint8_t* t, int32_t len, int32_t group) {
    auto S = [group](int32_t mode, int32_t l) { return GetSegmentBits(mode, l, group); };
    std::vector<QrSegment>& seg = segments_;
    seg.clear();
    for (int32_t i = 0; i < len;) {
        uint8_t mode;
        int32_t step = 1;
        if (i + 1 < len && IsKanji(t[i], t[i + 1])) {
            mode = QRMODE_KANJI;
            step = 2;
        } else if (IsDigit(t[i])) {
            mode = QRMODE_NUMERIC;
        } else if (AlphanumericValue(t[i]) >= 0) {
            mode = QRMODE_ALNUM;
        } else {
            mode = QRMODE_8BIT;
        }
        if (!seg.empty() && seg.back().mode == mode)
            seg.back().length += step;
        else
            seg.push_back(QrSegment{mode, step});
        i += step;
    }
    if (static_cast<int32_t>(seg.size()) > QR_MAX_SEGMENTS) return -1;
    auto erase = [&](size_t at) { seg.erase(seg.begin() + static_cast<ptrdiff_t>(at)); };
    // Segment `from` joins segment `into` (the mode of `into` stays).
    auto absorb = [&](size_t into, size_t from) {
        seg[into].length += seg[from].length;
        erase(from);
    };

    // Numeric and alphanumeric neighbours.
    for (size_t k = 0; k + 1 < seg.size();) {
        const QrSegment a = seg[k], b = seg[k + 1];
        const bool pair = (a.mode == QRMODE_NUMERIC && b.mode == QRMODE_ALNUM) ||
                          (a.mode == QRMODE_ALNUM && b.mode == QRMODE_NUMERIC);
        if (!pair) {
            ++k;
            continue;
        }
        const int32_t joined = S(QRMODE_ALNUM, a.length + b.length);
        const int32_t apartK = S(a.mode, a.length), apartK1 = S(b.mode, b.length);
        if (joined >= apartK + apartK1) {
            ++k;
            continue;
        }
        bool hasFront = false, hasBehind = false;
        int32_t front = 0, behind = 0;
        if (k > 0 && seg[k - 1].mode == QRMODE_8BIT) {
            front = S(QRMODE_8BIT, seg[k - 1].length + a.length) + apartK1;
            hasFront = front <= joined + S(QRMODE_8BIT, seg[k - 1].length);
        }
        if (k + 2 < seg.size() && seg[k + 2].mode == QRMODE_8BIT) {
            behind = apartK + S(QRMODE_8BIT, b.length + seg[k + 2].length);
            hasBehind = behind <= joined + S(QRMODE_8BIT, seg[k + 2].length);
        }
        const int choice = hasFront && hasBehind ? (front < behind ? 1 : 2) : hasFront ? 1 : hasBehind ? 2 : 0;
        if (choice == 1) {
            absorb(k - 1, k);
        } else if (choice == 2) {
            seg[k + 1].mode = QRMODE_8BIT;
            absorb(k + 1, k + 2);
        } else {
            if (k + 2 < seg.size() && seg[k + 2].mode == QRMODE_ALNUM) {
                absorb(k + 1, k + 2);
            }
            seg[k].mode = QRMODE_ALNUM;
            absorb(k, k + 1);
            if (k > 0 && seg[k - 1].mode == QRMODE_ALNUM) {
                absorb(k - 1, k);
            }
        }
    }

    // 8-bit joining.
    const int32_t header8 = 4 + kCountBits[group][QRMODE_8BIT];
    for (size_t l = 0; l + 1 < seg.size();) {
        int32_t joined8 = S(QRMODE_8BIT, seg[l].length + seg[l + 1].length);
        if (l > 0 && seg[l - 1].mode == QRMODE_8BIT) joined8 -= header8;
        if (l + 2 < seg.size() && seg[l + 2].mode == QRMODE_8BIT) joined8 -= header8;
        if (joined8 >= S(seg[l].mode, seg[l].length) + S(seg[l + 1].mode, seg[l + 1].length)) {
            ++l;
            continue;
        }
        if (l > 0 && seg[l - 1].mode == QRMODE_8BIT) {
            absorb(l - 1, l);
            --l;
        }
        if (l + 2 < seg.size() && seg[l + 2].mode == QRMODE_8BIT) {
            absorb(l + 1, l + 2);
        }
        seg[l].mode = QRMODE_8BIT;
        absorb(l, l + 1);
        l = l > 0 ? l - 1 : 0;
    }

    // The bit stream.
    data_.assign(QR_MAX_DATA_BITS / 8, 0);
    dataBits_ = 0;
    int32_t pos = 0;
    for (const QrSegment& s : seg) {
        const int32_t countBits = kCountBits[group][s.mode];
        const int32_t count = s.mode == QRMODE_KANJI ? s.length / 2 : s.length;
        if (count >= (1 << countBits)) return -1;
        AppendBits(1u << s.mode, 4);
        AppendBits(static_cast<uint32_t>(count), countBits);
        const uint8_t* p = t + pos;
        switch (s.mode) {
        case QRMODE_NUMERIC:
            for (int32_t i = 0; i < s.length; i += 3) {
                const int32_t n = std::min(3, s.length - i);
                uint32_t v = 0;
                for (int32_t k = 0; k < n; ++k) v = v * 10 + static_cast<uint32_t>(p[i + k] - '0');
                AppendBits(v, n == 3 ? 10 : n == 2 ? 7 : 4);
            }
            break;
        case QRMODE_ALNUM:
            for (int32_t i = 0; i < s.length; i += 2) {
                if (i + 1 < s.length)
                    AppendBits(static_cast<uint32_t>(45 * AlphanumericValue(p[i]) + AlphanumericValue(p[i + 1])), 11);
                else
                    AppendBits(static_cast<uint32_t>(AlphanumericValue(p[i])), 6);
            }
            break;
        case QRMODE_8BIT:
            for (int32_t i = 0; i < s.length; ++i) AppendBits(p[i], 8);
            break;
        default:
            for (int32_t i = 0; i + 1 < s.length; i += 2)
                AppendBits(static_cast<uint32_t>(KanjiValue(p[i], p[i + 1])), 13);
            break;
        }
        if (dataBits_ < 0) return -1;
        pos += s.length;
    }
    return dataBits_;
}

int32_t CQrEncoder::VersionForBits(int32_t bits, int32_t group) const {
    const int32_t bytes = (bits + 7) / 8;
    for (int32_t v = kGroupFirst[group]; v <= kGroupLast[group]; ++v)
        if (DataCodewordsM(v) >= bytes) return v;
    return 0;
}

int32_t CQrEncoder::FindVersion(const char* text, int32_t length) {
    if (!text) return 0;
    if (length < 1) length = static_cast<int32_t>(std::strlen(text));
    if (length < 1) return 0;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    for (int32_t g = 0; g < 3; ++g) {
        const int32_t bits = BuildSegments(t, length, g);
        if (bits < 0) continue;
        if (const int32_t v = VersionForBits(bits, g)) return v;
    }
    return 0;
}

// ---------------------------------------------------------------- encoding

int32_t CQrEncoder::Encode(const char* text, int32_t length) {
    level_ = 1;
    mask_ = -1;
    version_ = 0;
    size_ = 0;
    if (!text) return 0;
    if (length < 1) length = static_cast<int32_t>(std::strlen(text));
    if (length < 1) return 0;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    int32_t bits = -1;
    for (int32_t g = 0; g < 3 && !version_; ++g) {
        bits = BuildSegments(t, length, g);
        if (bits >= 0) version_ = VersionForBits(bits, g);
    }
    if (!version_) return 0;
    const int32_t D = DataCodewordsM(version_);
    const int32_t spare = 8 * D - bits;
    if (spare > 4)
        dataBits_ += 4;
    else
        dataBits_ += spare;
    for (int32_t i = (dataBits_ + 7) / 8, k = 0; i < D; ++i, ++k)
        data_[static_cast<size_t>(i)] = k % 2 == 0 ? 0xEC : 0x11;
    ComputeCodewords();
    size_ = 4 * version_ + 17;
    PlaceModules();
    return 1;
}

void CQrEncoder::ComputeCodewords() {
    const int32_t total = RawCodewords(version_);
    const int32_t blocks = kBlocksM[version_], ec = kEcPerBlockM[version_];
    const int32_t longBlocks = total % blocks, shortBlocks = blocks - longBlocks;
    const int32_t d = total / blocks - ec; // data codewords of a short block
    const int32_t D = DataCodewordsM(version_);
    codewords_.assign(static_cast<size_t>(total), 0);
    const std::vector<uint8_t> gen = Generator(ec);
    const Gf& gf = Field();
    int32_t offset = 0;
    for (int32_t k = 0; k < blocks; ++k) {
        const int32_t len = d + (k >= shortBlocks ? 1 : 0);
        const uint8_t* block = data_.data() + offset;
        for (int32_t j = 0; j < d; ++j) codewords_[static_cast<size_t>(k + j * blocks)] = block[j];
        if (len > d) codewords_[static_cast<size_t>(d * blocks + (k - shortBlocks))] = block[d];
        std::vector<uint8_t> rem(static_cast<size_t>(ec), 0);
        for (int32_t i = 0; i < len; ++i) {
            const uint8_t factor = block[i] ^ rem[0];
            rem.erase(rem.begin());
            rem.push_back(0);
            for (int32_t j = 0; j < ec; ++j) rem[static_cast<size_t>(j)] ^= gf.Mul(gen[static_cast<size_t>(j)], factor);
        }
        for (int32_t j = 0; j < ec; ++j)
            codewords_[static_cast<size_t>(D + k + j * blocks)] = rem[static_cast<size_t>(j)];
        offset += len;
    }
}

// ---------------------------------------------------------------- symbol

void CQrEncoder::SetFunction(int32_t x, int32_t y, bool dark) {
    module_[x][y] = static_cast<uint8_t>(kFunction | (dark ? kFunctionDark : 0));
}

bool CQrEncoder::DarkAt(int32_t x, int32_t y) const {
    const uint8_t m = module_[x][y];
    return (m & kFunction) ? (m & kFunctionDark) != 0 : (m & kMasked) != 0;
}

void CQrEncoder::PlaceFinderPattern(int32_t cx, int32_t cy) {
    for (int32_t dy = -4; dy <= 4; ++dy)
        for (int32_t dx = -4; dx <= 4; ++dx) {
            const int32_t x = cx + dx, y = cy + dy;
            if (x < 0 || y < 0 || x >= size_ || y >= size_) continue;
            const int32_t dist = std::max(std::abs(dx), std::abs(dy));
            SetFunction(x, y, dist != 2 && dist != 4);
        }
}

void CQrEncoder::PlaceAlignmentPattern(int32_t cx, int32_t cy) {
    for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx) SetFunction(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
}

void CQrEncoder::PlaceVersionInfo() {
    if (version_ < 7) return;
    const uint32_t bits = VersionBits(version_);
    for (int32_t i = 0; i < 18; ++i) {
        const bool dark = (bits >> i) & 1;
        const int32_t a = size_ - 11 + i % 3, b = i / 3;
        SetFunction(a, b, dark);
        SetFunction(b, a, dark);
    }
}

void CQrEncoder::PlaceFunctionPatterns() {
    PlaceFinderPattern(3, 3);
    PlaceFinderPattern(size_ - 4, 3);
    PlaceFinderPattern(3, size_ - 4);
    PlaceVersionInfo();
    // Alignment patterns go before the timing patterns: only the finders may keep one
    // out, while those on row or column 6 cross the timing line in phase with it.
    const std::vector<int32_t> pos = AlignmentPositions(version_);
    for (int32_t cy : pos)
        for (int32_t cx : pos)
            if (!(module_[cx][cy] & kFunction)) PlaceAlignmentPattern(cx, cy);
    for (int32_t i = 8; i < size_ - 8; ++i) {
        SetFunction(6, i, i % 2 == 0);
        SetFunction(i, 6, i % 2 == 0);
    }
    PlaceFormatInfo(0); // reserves the format areas; rewritten for each mask
}

void CQrEncoder::PlaceFormatInfo(int32_t mask) {
    static const int32_t levelBits[4] = {1, 0, 3, 2}; // L, M, Q, H
    const uint32_t bits = FormatBits(levelBits[level_], mask);
    auto bit = [&](int32_t i) { return ((bits >> i) & 1) != 0; };
    for (int32_t i = 0; i <= 5; ++i) SetFunction(8, i, bit(i));
    SetFunction(8, 7, bit(6));
    SetFunction(8, 8, bit(7));
    SetFunction(7, 8, bit(8));
    for (int32_t i = 9; i < 15; ++i) SetFunction(14 - i, 8, bit(i));
    for (int32_t i = 0; i < 8; ++i) SetFunction(size_ - 1 - i, 8, bit(i));
    for (int32_t i = 8; i < 15; ++i) SetFunction(8, size_ - 15 + i, bit(i));
    SetFunction(8, size_ - 8, true);
}

void CQrEncoder::PlaceCodewords() {
    const size_t totalBits = codewords_.size() * 8;
    size_t i = 0;
    for (int32_t right = size_ - 1; right >= 1; right -= 2) {
        if (right == 6) right = 5;
        for (int32_t vert = 0; vert < size_; ++vert)
            for (int32_t j = 0; j < 2; ++j) {
                const int32_t x = right - j;
                const bool upward = ((right + 1) & 2) == 0;
                const int32_t y = upward ? size_ - 1 - vert : vert;
                if (module_[x][y] & kFunction) continue;
                if (i < totalBits && ((codewords_[i >> 3] >> (7 - (i & 7))) & 1)) module_[x][y] = kData;
                ++i;
            }
    }
}

void CQrEncoder::ApplyMask(int32_t mask) {
    for (int32_t y = 0; y < size_; ++y)
        for (int32_t x = 0; x < size_; ++x) {
            uint8_t& m = module_[x][y];
            if (m & kFunction) continue;
            const bool dark = ((m & kData) != 0) != MaskHolds(mask, y, x);
            m = static_cast<uint8_t>((m & kData) | (dark ? kMasked : 0));
        }
}

int32_t CQrEncoder::CountPenalty() const {
    const int32_t n = size_;
    int32_t penalty = 0;
    for (int32_t pass = 0; pass < 2; ++pass) {
        // pass 0: rows, pass 1: columns; at(line, k) walks along one of them.
        auto at = [&](int32_t line, int32_t k) { return pass == 0 ? DarkAt(k, line) : DarkAt(line, k); };
        auto lightOrOut = [&](int32_t line, int32_t k) { return k < 0 || k >= n || !at(line, k); };
        for (int32_t line = 0; line < n; ++line) {
            int32_t run = 1;
            for (int32_t k = 1; k <= n; ++k) {
                if (k < n && at(line, k) == at(line, k - 1)) {
                    ++run;
                    continue;
                }
                if (run >= 5) penalty += run - 2;
                run = 1;
            }
            static const bool finder[7] = {true, false, true, true, true, false, true};
            for (int32_t p = 0; p + 7 <= n; ++p) {
                bool match = true;
                for (int32_t k = 0; k < 7 && match; ++k) match = at(line, p + k) == finder[k];
                if (!match || !lightOrOut(line, p - 1) || !lightOrOut(line, p + 7)) continue;
                const bool before = lightOrOut(line, p - 4) && lightOrOut(line, p - 3) && lightOrOut(line, p - 2);
                const bool after = lightOrOut(line, p + 8) && lightOrOut(line, p + 9) && lightOrOut(line, p + 10);
                if (before || after) penalty += 40;
            }
        }
    }
    int32_t light = 0;
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x) {
            if (!DarkAt(x, y)) ++light;
            if (x + 1 < n && y + 1 < n) {
                const bool c = DarkAt(x, y);
                if (DarkAt(x + 1, y) == c && DarkAt(x, y + 1) == c && DarkAt(x + 1, y + 1) == c) penalty += 3;
            }
        }
    const int32_t k = light * 100 / (n * n);
    penalty += 10 * (std::abs(k - 50) / 5);
    return penalty;
}

void CQrEncoder::PlaceModules() {
    std::memset(module_, 0, sizeof module_);
    PlaceFunctionPatterns();
    PlaceCodewords();
    if (mask_ < 0) {
        int32_t best = -1, bestPenalty = 0;
        for (int32_t m = 0; m < 8; ++m) {
            ApplyMask(m);
            PlaceFormatInfo(m);
            const int32_t p = CountPenalty();
            if (best < 0 || p < bestPenalty) {
                best = m;
                bestPenalty = p;
            }
        }
        mask_ = best;
    }
    ApplyMask(mask_);
    PlaceFormatInfo(mask_);
    for (int32_t x = 0; x < size_; ++x)
        for (int32_t y = 0; y < size_; ++y) module_[x][y] = DarkAt(x, y) ? 1 : 0;
}
