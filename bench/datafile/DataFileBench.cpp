// Codec and digest throughput. One line per figure: name, MB/s, and for the codec
// the compressed size as a fraction of the input; for the Huffman stage alone,
// tokens per second.
#include "shared/datafile/LzHuffCodec.h"
#include "shared/datafile/Sha1.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Builds 40-byte records from a counter, a score, a zero-padded name and a small value, which
// gives the codec both repetition and variety. Whole records are appended and the excess is cut
// off: 8 MiB holds 209,715 records and the first 8 bytes of one more. The fixed seed makes the
// data the same on each run.
std::vector<uint8_t> Structured(size_t n) {
    std::vector<uint8_t> v;
    std::mt19937 rng(1);
    for (uint32_t i = 0; v.size() < n; ++i) {
        uint8_t rec[40] = {};
        std::memcpy(rec, &i, 4);
        uint32_t score = rng() % 20000;
        std::memcpy(rec + 4, &score, 4);
        std::snprintf(reinterpret_cast<char*>(rec + 8), 24, "player%u", static_cast<unsigned>(rng() % 300));
        rec[36] = static_cast<uint8_t>(rng() % 3);
        v.insert(v.end(), rec, rec + sizeof rec);
    }
    v.resize(n);
    return v;
}

// Each byte comes from a draw of its own, so there is next to nothing to match and the compressed
// size should stay close to the input size.
std::vector<uint8_t> Random(size_t n) {
    std::mt19937 rng(2);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Repetitive data that defeats the match search: long hash chains of candidates
// that all match for a while but never reach the maximum match.
std::vector<uint8_t> ZeroRunsBrokenAtRandom(size_t n) {
    std::mt19937 rng(3);
    std::vector<uint8_t> v(n, 0);
    // The step is 1 to 1000, never 0, so the loop always moves on. The value written is 1 to 255,
    // never 0, so each write really breaks a run.
    for (size_t i = 0; i < n; i += 1 + rng() % 1000) v[i] = static_cast<uint8_t>(1 + rng() % 255);
    return v;
}
// Each byte carries a single bit of information, so a ratio near 0.125 is about the best to
// expect. Only eight different three-byte strings exist, so almost any position has a great many
// match candidates.
std::vector<uint8_t> TwoSymbols(size_t n) {
    std::mt19937 rng(4);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng() & 1);
    return v;
}

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void Codec(const char* name, const std::vector<uint8_t>& data) {
    const double mb = static_cast<double>(data.size()) / 1e6;
    auto t0 = Clock::now();
    std::vector<uint8_t> block = LzHuffCompress(data.data(), data.size());
    auto t1 = Clock::now();
    std::vector<uint8_t> out;
    int rounds = 0;
    bool ok = true;
    // Decoding repeats until half a second has passed, and at least once, so a fast decoder is not
    // judged on a very short interval. One failed round keeps ok false.
    do {
        ok &= LzHuffDecompress(block.data(), block.size(), out);
        ++rounds;
    } while (Seconds(t1, Clock::now()) < 0.5);
    // The end time is taken before the comparison, which therefore does not count as decoding. The
    // comparison sees the output of the last round.
    auto t2 = Clock::now();
    ok &= out == data;
    std::printf("compress %-16s %8.1f MB/s  ratio %.3f\n", name, mb / Seconds(t0, t1),
                static_cast<double>(block.size()) / static_cast<double>(data.size()));
    std::printf("decompress %-16s %6.1f MB/s%s\n", name, mb * rounds / Seconds(t1, t2), ok ? "" : "  MISMATCH");
}

// The Huffman stage alone: one token block coded and decoded again, in tokens of
// the LZ stage.
void TokenCoding(const char* name, const std::vector<uint8_t>& data) {
    // Leaves room for two tokens per input byte and one more. The window is handed the raw
    // pointer, so the vector must not be resized while it is in use.
    std::vector<uint16_t> tokens(data.size() * 2 + 1);
    CLzWindow window;
    window.InitEncoder(tokens.data());
    window.Feed(data.data(), static_cast<int32_t>(data.size()));
    const int32_t count = window.Flush();
    std::vector<uint8_t> coded;
    int64_t bits = 0;
    int rounds = 0;
    auto t0 = Clock::now();
    do {
        // The result is a length in bits, since the last byte may be partly filled, and the
        // decoder needs that exact figure. The largest offset is passed without its low eight
        // bits: 1000 becomes 3.
        bits = CLzHuffCodec::EncodeTokens(tokens.data(), count, window.LargestMatchLength(),
                                          window.LargestSourceOffset() >> 8, coded);
        ++rounds;
    } while (Seconds(t0, Clock::now()) < 0.5);
    auto t1 = Clock::now();
    const double encodeRate = static_cast<double>(count) * rounds / 1e6 / Seconds(t0, t1);
    // One unit more than expected, so that a block decoding too long can show up as a wrong count.
    std::vector<uint16_t> units(static_cast<size_t>(count) + 1);
    CLzHuffCodec codec;
    bool ok = true;
    // The encode rate has already been worked out from the old value, so the counter can start
    // again for decoding, which is timed from t1.
    rounds = 0;
    do {
        ok &= codec.DecodeTokenBlock(coded.data(), bits, CLzWindow::kEncoderMaxMatch, units.data(),
                                     static_cast<int32_t>(units.size())) == count;
        ++rounds;
    } while (Seconds(t1, Clock::now()) < 0.5);
    auto t2 = Clock::now();
    std::printf("huffman %-16s encode %6.1f Mtokens/s  decode %6.1f Mtokens/s%s\n", name, encodeRate,
                static_cast<double>(count) * rounds / 1e6 / Seconds(t1, t2), ok ? "" : "  MISMATCH");
}

} // namespace

int main() {
    const size_t n = 8u << 20;
    Codec("structured", Structured(n));
    Codec("random", Random(n));
    Codec("adversarial-runs", ZeroRunsBrokenAtRandom(2u << 20));
    Codec("adversarial-2sym", TwoSymbols(2u << 20));
    TokenCoding("structured", Structured(1u << 20));
    TokenCoding("random", Random(1u << 20));

    std::vector<uint8_t> data = Random(64u << 20);
    uint8_t digest[CSha1::kDigestSize];
    auto t0 = Clock::now();
    CSha1 sha;
    sha.Input(data.data(), data.size());
    // SHA-1 pads and processes its final block when the digest is asked for, so this call belongs
    // inside the timed part.
    sha.Result(digest);
    auto t1 = Clock::now();
    std::printf("sha1 %.1f MB/s\n", static_cast<double>(data.size()) / 1e6 / Seconds(t0, t1));
    return 0;
}
