#pragma once
// LZ77 over a circular window, producing and expanding a stream of 16-bit token
// units: 0..255 a literal byte; 256 and up a match of (unit - 253) bytes, followed
// by a unit holding the match source's offset from the window base.
//
// The window of W bytes holds H = W - M bytes of history (zero at the start) and
// up to M bytes of look-ahead; the next byte of the data sits at (base + H) mod W.
// The encoder's choices (longest match on the whole hash chain, newest on ties)
// are fixed so that its output is reproducible byte for byte.
#include <cstdint>
#include <vector>

class CLzWindow {
public:
    static constexpr int32_t kEncoderWindowBits = 14;
    static constexpr int32_t kEncoderMaxMatch = 1024;
    static constexpr int32_t kHashSize = 65521;

    // Encoding: tokens go to tokenOutput, which must hold every unit emitted until
    // the next ResetTokenCount (at most one unit per byte consumed).
    void InitEncoder(uint16_t* tokenOutput);
    // Takes bytes in; tokens are emitted only while the look-ahead is full, so up
    // to M - 1 bytes stay pending. Returns the token count.
    int32_t Feed(const uint8_t* bytes, int32_t count);
    // Tokenises the pending look-ahead. Returns the token count.
    int32_t Flush();
    int32_t TokenCount() const { return m_tokenCount; }
    void ResetTokenCount() { m_tokenCount = 0; }
    // Largest match length and source offset since InitEncoder (0 = none yet).
    int32_t LargestMatchLength() const { return m_largestMatch; }
    int32_t LargestSourceOffset() const { return m_largestOffset; }

    // Decoding: W = 2^windowBits, M = maxMatch. When W <= M there is no history and
    // only literals decode. The output buffer
    // holds outputCapacity bytes from the last ResetProduced.
    bool InitDecoder(uint8_t* output, int32_t outputCapacity, int32_t windowBits, int32_t maxMatch);
    // Expands units into the output. Returns the bytes produced since the last
    // reset, or -1 for a malformed unit (length above M, offset outside the
    // window, a match without its offset) or output that would not fit.
    int32_t DecodeTokens(const uint16_t* units, int32_t count);
    void ResetProduced() { m_produced = 0; }
    int32_t BytesProduced() const { return m_produced; }

    int32_t WindowSize() const { return m_windowSize; }
    int32_t MaxMatch() const { return m_maxMatch; }

private:
    struct Link {
        uint16_t newer;
        uint16_t older;
        uint16_t hash;
        uint16_t position;
    };

    void Store(int32_t index, uint8_t byte) {
        m_window[index] = byte;
        if (index < m_maxMatch) m_window[index + m_windowSize] = byte; // mirror for unmasked compares
    }
    uint32_t Hash(int32_t p) const {
        return (static_cast<uint32_t>(m_window[p]) * 65536u + static_cast<uint32_t>(m_window[(p + 1) & m_mask]) * 256u +
                m_window[(p + 2) & m_mask]) %
               kHashSize;
    }
    void InsertPosition(int32_t p);
    void RemovePosition(int32_t p);
    // Longest match at the current byte within limit bytes; returns its length and
    // sets the candidate position.
    int32_t FindMatch(int32_t limit, int32_t& candidate) const;
    void EmitOne(int32_t limit);
    void Consume(int32_t count);

    uint8_t* m_output = nullptr;
    int32_t m_outputCapacity = 0;
    uint16_t* m_tokenOutput = nullptr;
    int32_t m_tokenCount = 0;
    int32_t m_produced = 0;
    int32_t m_largestMatch = 0;
    int32_t m_largestOffset = 0;
    int32_t m_windowSize = 0;
    int32_t m_historyLength = 0;
    int32_t m_maxMatch = 0;
    int32_t m_mask = 0;
    std::vector<uint8_t> m_window; // W bytes, then a mirror of the first M
    int32_t m_base = 0;
    int32_t m_fill = 0;
    std::vector<uint16_t> m_heads;
    std::vector<Link> m_links; // W + 1 entries; entry W absorbs links to no position
};
