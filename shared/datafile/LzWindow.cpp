/*
 * Turns bytes into 16-bit token units and back through a circular window addressed by a moving
 * base. For encoding, InitEncoder comes first, Feed stores bytes and emits a token whenever the
 * look-ahead is full, and Flush emits what is left. Emitting searches the hash chains for a match,
 * then slides the base past the bytes covered. Decoding starts with InitDecoder and rebuilds the
 * same window from the units without using chains. Both sides start from zeroed history and count
 * source offsets from the base, so window size and maximum match must agree.
 */
#include "shared/datafile/LzWindow.h"

#include <algorithm>
#include <cstring>

namespace {
// Length of the common prefix of a and b, at most limit bytes.
inline int32_t CommonLength(const uint8_t* a, const uint8_t* b, int32_t limit) {
    int32_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        // On a little-endian machine the lowest set bit of the XOR lies in the first differing
        // byte: bit 19 gives 19 >> 3 = 2 equal bytes. The inequality test also keeps zero, for
        // which the builtin is undefined, out of it.
        if (x != y) return n + (__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < limit && a[n] == b[n]) ++n;
    return n;
}
} // namespace

void CLzWindow::InitEncoder(uint16_t* tokenOutput) {
    m_windowSize = 1 << kEncoderWindowBits;
    m_maxMatch = kEncoderMaxMatch;
    m_historyLength = m_windowSize - m_maxMatch;
    m_mask = m_windowSize - 1;
    m_window.assign(static_cast<size_t>(m_windowSize + m_maxMatch), 0);
    // The value W, one past the last real position, marks the end of a chain, so an empty bucket
    // holds W.
    m_heads.assign(kHashSize, static_cast<uint16_t>(m_windowSize));
    m_links.resize(static_cast<size_t>(m_windowSize) + 1);
    for (int32_t i = 0; i <= m_windowSize; ++i)
        m_links[i] =
            Link{static_cast<uint16_t>(m_windowSize), static_cast<uint16_t>(m_windowSize), 0, static_cast<uint16_t>(i)};
    m_base = 0;
    m_fill = m_historyLength;
    // The zero history is indexed too, so early zeros in the data can match it. The last two
    // history positions are left out because their three-byte strings need data bytes; Feed
    // inserts them as those arrive.
    for (int32_t p = 0; p <= m_historyLength - 3; ++p) InsertPosition(p);
    m_tokenOutput = tokenOutput;
    m_tokenCount = 0;
    m_largestMatch = 0;
    m_largestOffset = 0;
    m_output = nullptr;
    m_outputCapacity = 0;
    m_produced = 0;
}

// Pushes p at the head of its chain, so a walk along the older links goes from newest to oldest.
void CLzWindow::InsertPosition(int32_t p) {
    const uint16_t h = static_cast<uint16_t>(Hash(p));
    const uint16_t head = m_heads[h];
    Link& e = m_links[p];
    e.hash = h;
    e.older = head;
    e.newer = static_cast<uint16_t>(m_windowSize);
    m_links[head].newer = static_cast<uint16_t>(p); // head W is the sentinel
    m_heads[h] = static_cast<uint16_t>(p);
}

// Unlinks p by its stored hash. If p is the head, the bucket falls back to the older entry, or to
// W when the chain becomes empty.
void CLzWindow::RemovePosition(int32_t p) {
    const Link& e = m_links[p];
    m_links[e.older].newer = e.newer;
    if (m_heads[e.hash] == p)
        m_heads[e.hash] = e.older;
    else
        m_links[e.newer].older = e.older;
}

// The chains hold history positions only, yet a match may run on into the look-ahead: a source one
// byte back can match a long run of one value. With a limit below 3 the hash covers bytes beyond
// the pending data, but the length then stays below 3 and EmitOne writes a literal.
int32_t CLzWindow::FindMatch(int32_t limit, int32_t& candidate) const {
    const int32_t x = (m_base + m_historyLength) & m_mask;
    const uint8_t* cur = m_window.data() + x;
    int32_t best = 0;
    candidate = m_windowSize;
    for (int32_t c = m_heads[Hash(x)]; c != m_windowSize; c = m_links[c].older) {
        const uint8_t* cand = m_window.data() + c;
        // Only a strictly longer match replaces the best, so it must agree at index best.
        if (cand[best] != cur[best]) continue;
        const int32_t len = CommonLength(cand, cur, limit);
        if (len > best) {
            best = len;
            candidate = c;
            if (len >= limit) break;
        }
    }
    return best;
}

void CLzWindow::Consume(int32_t count) {
    for (int32_t k = 0; k < count; ++k) {
        // A fill of at least H + 3 means the current byte and the two after it are present, so its
        // string can be hashed.
        if (m_fill >= m_historyLength + 3) InsertPosition((m_base + m_historyLength) & m_mask);
        RemovePosition(m_base);
        --m_fill;
        m_base = (m_base + 1) & m_mask;
    }
}

void CLzWindow::EmitOne(int32_t limit) {
    int32_t candidate = 0;
    const int32_t len = FindMatch(limit, candidate);
    if (len >= 3) {
        // The distance is taken forward from the base modulo W: base 16000 and candidate 100 give
        // (100 - 16000) & 16383 = 484.
        const int32_t offset = (candidate - m_base) & m_mask;
        // The shortest match, 3, becomes 256, just above the literals; the longest, 1024, becomes
        // 1277.
        m_tokenOutput[m_tokenCount++] = static_cast<uint16_t>(len + 253);
        m_tokenOutput[m_tokenCount++] = static_cast<uint16_t>(offset);
        m_largestMatch = std::max(m_largestMatch, len);
        m_largestOffset = std::max(m_largestOffset, offset);
        Consume(len);
    } else {
        m_tokenOutput[m_tokenCount++] = m_window[(m_base + m_historyLength) & m_mask];
        Consume(1);
    }
}

int32_t CLzWindow::Feed(const uint8_t* bytes, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        Store((m_base + m_fill) & m_mask, bytes[i]);
        ++m_fill;
        // The new byte completes the string of the position two before it; once that
        // position lies behind the current byte it was consumed without insertion.
        if (m_fill <= m_historyLength + 2) InsertPosition((m_base + m_fill - 3) & m_mask);
        // At W bytes the next store would overwrite the base, so a token must be emitted now; it
        // consumes at least one byte and makes room.
        if (m_fill == m_windowSize) EmitOne(m_maxMatch);
    }
    return m_tokenCount;
}

int32_t CLzWindow::Flush() {
    while (m_fill > m_historyLength) EmitOne(m_fill - m_historyLength);
    return m_tokenCount;
}

bool CLzWindow::InitDecoder(uint8_t* output, int32_t outputCapacity, int32_t windowBits, int32_t maxMatch) {
    // Offsets arrive as 16-bit units, which can address a window of at most 2^16 bytes.
    if (windowBits < 1 || windowBits > 16 || maxMatch < 3) return false;
    m_windowSize = 1 << windowBits;
    m_maxMatch = maxMatch;
    m_historyLength = m_windowSize - m_maxMatch;
    m_mask = m_windowSize - 1;
    m_window.assign(static_cast<size_t>(m_windowSize + m_maxMatch), 0);
    m_heads.clear();
    m_links.clear();
    m_base = 0;
    m_fill = m_historyLength;
    m_output = output;
    m_outputCapacity = outputCapacity;
    m_produced = 0;
    m_tokenOutput = nullptr;
    m_tokenCount = 0;
    return true;
}

// Window and output position carry over between calls, so a stream may be split, but not between a
// match unit and its offset. The result is the total since the last reset, not this call's share.
int32_t CLzWindow::DecodeTokens(const uint16_t* units, int32_t count) {
    uint8_t* const win = m_window.data();
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t unit = units[i];
        if (unit < 256) {
            if (m_produced >= m_outputCapacity) return -1;
            // H is zero or negative when W <= M; the mask still brings the index into 0..W - 1.
            win[(m_base + m_historyLength) & m_mask] = static_cast<uint8_t>(unit);
            m_output[m_produced++] = static_cast<uint8_t>(unit);
            m_base = (m_base + 1) & m_mask;
            continue;
        }
        const int32_t len = static_cast<int32_t>(unit) - 253;
        if (len > m_maxMatch || i + 1 >= count) return -1;
        const int32_t offset = units[++i];
        // The source lies anywhere in the window: behind the current byte (offsets
        // below H, all this encoder writes) or among the oldest bytes ahead of it.
        // With no history (W <= M) only literals can be decoded.
        if (m_historyLength <= 0 || offset >= m_windowSize) return -1;
        if (len > m_outputCapacity - m_produced) return -1;
        // Byte by byte: a source overlapping the bytes being written repeats them.
        int32_t src = (m_base + offset) & m_mask;
        int32_t dst = (m_base + m_historyLength) & m_mask;
        uint8_t* out = m_output + m_produced;
        for (int32_t k = 0; k < len; ++k) {
            const uint8_t b = win[src];
            win[dst] = b;
            out[k] = b;
            src = (src + 1) & m_mask;
            dst = (dst + 1) & m_mask;
        }
        m_produced += len;
        m_base = (m_base + len) & m_mask;
    }
    return m_produced;
}
