/*
 * Converts a profile slot to and from a file kept in a CDataFile container. Saving picks one of
 * four layouts from the slot's contents, then writes a head, the MPC table, the feature rows, the
 * patterns with their weights and last the modules. Loading reads the same sections in the same
 * order into a temporary EvalProfile and touches the slot only once everything has been read.
 * Weights that follow from another index by mirroring or colour swap are left out of the file and
 * rebuilt on loading, so both directions depend on IsStored.
 */
#include "shared/engine/EvalProfileFile.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "shared/datafile/DataFile.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/PatternTables.h"

namespace {

// The 16-byte magic, two 64-byte names and five 32-bit words: 16 + 128 + 20 = 164. The loader
// fetches records by these sizes, so they must change together with the writes in SaveEvalProfile
// and the reads in LoadEvalProfile.
constexpr int kHeadSize = 164;
// One count, three arrays of 60 words, 60 precisions and 60 x 100 errors of 16 bits: 4 + 720 + 120
// + 12000 = 12844.
constexpr int kMpcEntrySize = 12844;
// Name, stage count, two arrays of 60 words, 60 weights and two 16-bit numbers: 32 + 4 + 480 + 120
// + 4 = 640.
constexpr int kFeatureRecordSize = 640;
// Only the part before the squares and weights: name, four words, two arrays of 60 words, the
// state count and two zero words, 32 + 16 + 480 + 4 + 8 = 540.
constexpr int kPatternRecordSize = 540;
// A module bigger than this in a file is taken as damage, not allocated.
constexpr std::int32_t kMaxModuleBytes = 256 << 20;

std::atomic<bool> g_loadNativeModules{true};

// The index is made of two bits: 1 for weights stored per colour, 2 for a stored row 2. Each text
// has 15 characters and so fills the 16-byte magic field exactly with its terminator.
constexpr const char* kMagic[4] = {"ZK_Engine___100", "ZK_Engine___101", "ZK_Engine___102", "ZK_Engine___103"};

// Little-endian record building and parsing.
class Writer {
public:
    // Keeps the low 16 bits, low byte first: -2 goes out as FE FF, and Reader::I16 turns that back
    // into -2.
    void I16(std::int32_t v) {
        U8(static_cast<std::uint8_t>(v));
        U8(static_cast<std::uint8_t>(v >> 8));
    }
    void I32(std::int32_t v) {
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i)));
    }
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void Bytes(const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // The buffer starts as zeros, so a short text is padded and the field takes its full width in
    // the record.
    void Ansi(const char16_t* text, std::size_t field) {
        std::vector<char> buf(field, 0);
        platform::Utf16ToAnsi(std::u16string_view(text, platform::Utf16Length(text)), buf.data(), field);
        Bytes(buf.data(), field);
    }
    std::vector<std::uint8_t> bytes;
};

// Checks no bounds: the whole record must have been fetched before parsing starts. It only points
// into the caller's buffer, so fetching the next record into that buffer ends the use of the
// current Reader.
class Reader {
public:
    explicit Reader(const std::uint8_t* p) : p_(p) {}
    std::int32_t I32() {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(p_[i]) << (8 * i);
        p_ += 4;
        return static_cast<std::int32_t>(v);
    }
    std::int16_t I16() {
        std::uint16_t v = static_cast<std::uint16_t>(p_[0] | (p_[1] << 8));
        p_ += 2;
        return static_cast<std::int16_t>(v);
    }
    // A text that fills the field has no terminator, so the scan also stops at the field's end.
    // The position moves on by the whole field whatever the text's length.
    std::u16string Ansi(std::size_t field) {
        const char* s = reinterpret_cast<const char*>(p_);
        std::size_t n = 0;
        while (n < field && s[n] != 0) ++n;
        p_ += field;
        return platform::AnsiToUtf16(std::string_view(s, n));
    }
    void Skip(std::size_t n) { p_ += n; }

private:
    const std::uint8_t* p_;
};

// Fetches exact amounts: a short read counts as failure, so a file that is cut off ends the load
// instead of being parsed in part.
class DataFileReader {
public:
    explicit DataFileReader(CDataFile& file) : file_(file) {}
    bool Read(std::vector<std::uint8_t>* out, std::size_t n) {
        out->resize(n);
        std::size_t got = 0;
        // The container takes 32-bit counts, so a large request goes in pieces of at most 1 GiB. A
        // request for 0 bytes succeeds without a read, as an empty module or a pattern without
        // stages needs.
        while (got < n) {
            const std::int32_t chunk = static_cast<std::int32_t>(std::min<std::size_t>(n - got, 1 << 30));
            const std::int32_t r = file_.Read(out->data() + got, chunk);
            if (r != chunk) return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }

private:
    CDataFile& file_;
};

// Empties the writer after success so that it can collect the next section. After a failure the
// bytes stay, and the save writes no further section.
bool WriteAll(CDataFile& file, Writer& w) {
    std::size_t done = 0;
    while (done < w.bytes.size()) {
        const std::int32_t chunk = static_cast<std::int32_t>(std::min<std::size_t>(w.bytes.size() - done, 1 << 30));
        if (file.Write(w.bytes.data() + done, chunk) != chunk) return false;
        done += static_cast<std::size_t>(chunk);
    }
    w.bytes.clear();
    return true;
}

// The caller must bound n first: 3^10 = 59049 is the largest pattern, and 3^20 would no longer
// fit.
std::int32_t Power3(int n) {
    std::int32_t v = 1;
    for (int i = 0; i < n; ++i) v *= 3;
    return v;
}

// Which indices of a pattern a file stores, in ascending order.
bool IsStored(std::uint32_t i, int n, int pairs, bool perColour) {
    // Mirrored indices share one weight, so every layout keeps only the lower of the two; an index
    // that is its own mirror image is kept.
    if (MirrorPatternIndex(i, n, pairs) < i) return false;
    if (perColour) return true;
    return SwapPatternColours(i, n) >= i && InvertPatternIndex(i, n, pairs) >= i;
}

// The negative of -32768 does not fit in 16 bits and is cut to 32767. NeedsPerColour compares in
// 32 bits, so it sees a pair of -32768 and 32767 as not antisymmetric.
std::int16_t Negate(std::int16_t w) { return static_cast<std::int16_t>(std::min<std::int32_t>(-w, 32767)); }

// True when storing only one weight per colour-swapped pair would change the
// table, i.e. the weights are not antisymmetric under the colour swap.
bool NeedsPerColour(const PatternDef& d) {
    if (!d.weights || d.stageCount <= 0) return false;
    const std::int32_t states = d.stateCount;
    for (std::int32_t i = 0; i < states; ++i) {
        const auto u = static_cast<std::uint32_t>(i);
        if (MirrorPatternIndex(u, d.squareCount, d.mirrorPairs) < u) continue;
        std::uint32_t partner = SwapPatternColours(u, d.squareCount);
        // Looks for the partner in the loader's order: the colour swap first, the inverted index
        // only if the swap is not lower. In another order the test could pass a table that the
        // loader would rebuild from a different source.
        if (partner >= u) partner = InvertPatternIndex(u, d.squareCount, d.mirrorPairs);
        // Without a lower partner the index is stored itself, so its weight cannot get lost.
        if (partner >= u) continue;
        for (int s = 0; s < d.stageCount; ++s) {
            const std::int16_t wi = d.weights[static_cast<std::size_t>(s) * states + i];
            const std::int16_t wp = d.weights[static_cast<std::size_t>(s) * states + partner];
            if (static_cast<std::int32_t>(wi) != -static_cast<std::int32_t>(wp)) return true;
        }
    }
    return false;
}

struct Version {
    bool perColour;
    bool row2Stored;
};

Version ChooseVersion(const EvalProfile& p) {
    Version v{};
    // Sixty stages in the first pattern select per-colour storage without a look at the weights.
    // Otherwise the patterns are scanned until one needs it.
    v.perColour = p.patternCount > 0 && p.patterns[0].stageCount == 60;
    for (int i = 0; !v.perColour && i < p.patternCount; ++i) v.perColour = NeedsPerColour(p.patterns[i]);
    // Row 2 is left out only if it exists and has no stages. With two rows or fewer the layout
    // counts as storing it, so the loader adds no row.
    v.row2Stored =
        p.featureCount <= FEATURE_POTENTIAL_MOBILITY || p.features[FEATURE_POTENTIAL_MOBILITY].stageCount >= 1;
    return v;
}

// Clears the modules already taken into the temporary profile when a later one fails. The pattern
// arrays need no such step, as their unique_ptr members free them.
void DiscardModules(EvalProfile& t) {
    for (int g = 0; g < t.moduleCount; ++g) ClearEvalModule(t.modules[g]);
    t.moduleCount = 0;
}

} // namespace

int EvalProfileSaveVersion(int slot) {
    const Version v = ChooseVersion(g_EvalProfiles[slot]);
    return 100 + (v.row2Stored ? 2 : 0) + (v.perColour ? 1 : 0);
}

std::int32_t SaveEvalProfile(int slot, const char16_t* path, const char16_t* password, std::int32_t editAllowed) {
    if (path == nullptr || slot < 0 || slot >= kEvalProfileSlots) return 0;
    const EvalProfile& p = g_EvalProfiles[slot];

    // Module contents first: a copy that cannot be read must fail the save
    // before the container exists, so the target file stays as it was.
    std::vector<std::vector<std::uint8_t>> moduleBytes(static_cast<std::size_t>(std::max(p.moduleCount, 0)));
    for (int g = 0; g < p.moduleCount; ++g) {
        const EvalModuleSlot& m = p.modules[g];
        if (m.kind == EVALMOD_VBSCRIPT || m.kind == EVALMOD_JSCRIPT) {
            std::string ansi = platform::Utf16ToAnsi(m.scriptText);
            moduleBytes[g].assign(ansi.begin(), ansi.end());
        } else if (m.kind == EVALMOD_DLL) {
            std::FILE* f = std::fopen(platform::NativePath(m.tempPath).c_str(), "rb");
            if (f == nullptr) return 0;
            std::vector<std::uint8_t>& bytes = moduleBytes[g];
            std::uint8_t buf[65536];
            std::size_t n;
            while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.insert(bytes.end(), buf, buf + n);
            // The stream's error state has to be read before fclose. A copy above the limit fails
            // the save as well, because LoadEvalProfile would refuse it.
            const bool bad = std::ferror(f) != 0 || bytes.size() > static_cast<std::size_t>(kMaxModuleBytes);
            std::fclose(f);
            if (bad) return 0;
        }
    }

    const Version v = ChooseVersion(p);
    CDataFile file;
    file.SetPassword(password);
    // An edit-prohibited profile is always written compressed.
    if (!file.OpenWrite(path, kDataFileBlockSize, editAllowed == 0 ? DataFileForm::Compressed : DefaultDataFileForm()))
        return 0;
    Writer w;
    char magic[16] = {};
    std::strcpy(magic, kMagic[(v.row2Stored ? 2 : 0) + (v.perColour ? 1 : 0)]);
    w.Bytes(magic, 16);
    w.Ansi(p.header.name, 64);
    w.Ansi(p.header.creator, 64);
    // The flag comes from the parameter and not from the slot's header, so a protected file can be
    // written while the slot keeps its own setting.
    w.I32(editAllowed);
    w.I32(p.patternCount);
    // Five rows without row 2 are recorded as 4; the loader adds the missing one back.
    w.I32(p.featureCount - (v.row2Stored ? 0 : 1));
    // The loader takes this count into the header only. The one that governs the reading of
    // modules is written again in front of them.
    w.I32(p.moduleCount);
    w.I32(p.header.modifiedTime);

    // All 16 entries are written whole, used or not, which gives the section a fixed size of 16 x
    // 12844 = 205504 bytes.
    for (const MpcEntry& e : p.mpc) {
        w.I32(e.rangeCount);
        for (int j = 0; j < 60; ++j) w.I32(e.from[j]);
        for (int j = 0; j < 60; ++j) w.I32(e.to[j]);
        for (int j = 0; j < 60; ++j) w.I32(e.predictionDepth[j]);
        for (int j = 0; j < 60; ++j) w.I16(e.precision[j]);
        for (int m = 0; m < 60; ++m)
            for (int k = 0; k < 100; ++k) w.I16(e.error[m][k]);
    }

    for (int r = 0; r < p.featureCount; ++r) {
        if (r == FEATURE_POTENTIAL_MOBILITY && !v.row2Stored) continue;
        const FeatureFunctionDef& f = p.features[r];
        w.Ansi(f.name, 32);
        w.I32(f.stageCount);
        for (int j = 0; j < 60; ++j) w.I32(f.stageFrom[j]);
        for (int j = 0; j < 60; ++j) w.I32(f.stageTo[j]);
        for (int j = 0; j < 60; ++j) w.I16(f.weight[j]);
        w.I16(f.moduleSlot);
        w.I16(f.functionNumber);
    }
    // Each section is flushed before the next is built, since a single pattern can hold 60 x 59049
    // weights, about 7 MB.
    bool ok = WriteAll(file, w);

    for (int i = 0; ok && i < p.patternCount; ++i) {
        const PatternDef& d = p.patterns[i];
        w.Ansi(d.name, 32);
        w.I32(d.squareCount);
        w.I32(d.mirrorPairs);
        w.I32(d.instanceCount);
        w.I32(d.stageCount);
        for (int j = 0; j < 60; ++j) w.I32(d.stageFrom[j]);
        for (int j = 0; j < 60; ++j) w.I32(d.stageTo[j]);
        w.I32(d.stateCount);
        // These two words complete the 540-byte record; the loader fetches them but does not parse
        // them.
        w.I32(0);
        w.I32(0);
        const std::size_t squares = static_cast<std::size_t>(std::max(d.instanceCount, 0)) * std::max(d.squareCount, 0);
        // A missing list is written as zeros because the loader computes its length from the two
        // counts and would otherwise take weights for squares.
        if (d.squares)
            w.Bytes(d.squares.get(), squares);
        else
            w.bytes.resize(w.bytes.size() + squares, 0);
        // The file groups weights by index, memory groups them by stage. With 3 stages, index 0 is
        // written for stages 0, 1 and 2 before the next stored index follows.
        for (std::int32_t idx = 0; idx < d.stateCount; ++idx) {
            if (!IsStored(static_cast<std::uint32_t>(idx), d.squareCount, d.mirrorPairs, v.perColour)) continue;
            for (int s = 0; s < d.stageCount; ++s)
                w.I16(d.weights ? d.weights[static_cast<std::size_t>(s) * d.stateCount + idx] : 0);
        }
        ok = WriteAll(file, w);
    }

    if (ok) {
        w.I32(p.moduleCount);
        for (int g = 0; g < p.moduleCount; ++g) {
            w.I32(p.modules[g].kind);
            w.I32(static_cast<std::int32_t>(moduleBytes[g].size()));
            w.Bytes(moduleBytes[g].data(), moduleBytes[g].size());
        }
        ok = WriteAll(file, w);
    }
    // Close runs after a failed write too, and its own failure also makes the save fail.
    const bool closed = file.Close();
    return ok && closed ? 1 : 0;
}

void SetProfileNativeModulesLoaded(bool load) { g_loadNativeModules.store(load); }

bool ProfileNativeModulesLoaded() { return g_loadNativeModules.load(); }

std::int32_t LoadEvalProfile(int slot, const char16_t* path, const char16_t* password) {
    if (path == nullptr || slot < 0 || slot >= kEvalProfileSlots) return -1;
    CDataFile file;
    file.SetPassword(password);
    // The container's password error is the one case that gives -2; the other failures in this
    // function give -1.
    if (!file.OpenRead(path)) return file.GetLastError() == DFERR_PASSWORD ? -2 : -1;
    DataFileReader in(file);
    std::vector<std::uint8_t> buf;
    if (!in.Read(&buf, kHeadSize)) return -1;

    int version = -1;
    for (int k = 0; k < 4; ++k) {
        char magic[16] = {};
        std::strcpy(magic, kMagic[k]);
        if (std::memcmp(buf.data(), magic, 16) == 0) version = k;
    }
    if (version < 0) return -1;
    // The text ending in 101 has index 1: weights per colour, no row 2. The one ending in 102 has
    // index 2: one weight per pair, with row 2.
    const bool perColour = (version & 1) != 0;
    const bool row2Stored = (version & 2) != 0;

    Reader head(buf.data() + 16);
    // Kept on the heap because the MPC table alone takes about 200 KB. The early returns below
    // free it together with its pattern arrays.
    auto t = std::make_unique<EvalProfile>();
    EvalProfileHeader& h = t->header;
    for (int i = 0; i < 15; ++i) h.magic[i] = static_cast<char16_t>(kMagic[version][i]);
    SetFieldText(h.name, head.Ansi(64));
    SetFieldText(h.creator, head.Ansi(64));
    h.editAllowed = head.I32();
    const std::int32_t patterns = head.I32();
    std::int32_t rows = head.I32();
    const std::int32_t modules = head.I32();
    h.modifiedTime = head.I32();
    // Counts are checked before anything is allocated or the slot is touched.
    if (rows < 0 || patterns < 0 || patterns > kMaxPatterns || modules < 0 || modules > kMaxEvalModules) return -1;
    // The left-out row is added before the upper limit is tested, so 128 recorded rows become 129
    // and are refused.
    if (!row2Stored) ++rows;
    if (rows > kMaxFeatureRows) return -1;
    h.patternCount = patterns;
    h.featureCount = rows;
    h.moduleCount = modules;

    if (!in.Read(&buf, static_cast<std::size_t>(kMpcEntrySize) * kMpcEntries)) return -1;
    Reader mpc(buf.data());
    for (MpcEntry& e : t->mpc) {
        e.rangeCount = mpc.I32();
        if (e.rangeCount < 0 || e.rangeCount > kMaxStages) return -1;
        for (int j = 0; j < 60; ++j) e.from[j] = mpc.I32();
        for (int j = 0; j < 60; ++j) e.to[j] = mpc.I32();
        for (int j = 0; j < 60; ++j) e.predictionDepth[j] = mpc.I32();
        for (int j = 0; j < 60; ++j) e.precision[j] = mpc.I16();
        for (int m = 0; m < 60; ++m)
            for (int k = 0; k < 100; ++k) e.error[m][k] = mpc.I16();
    }

    for (int r = 0; r < rows; ++r) {
        FeatureFunctionDef& f = t->features[r];
        std::memset(&f, 0, sizeof f);
        // This layout has no record for row 2, so nothing is read: the row stays without stages,
        // and -1 names no module slot.
        if (r == FEATURE_POTENTIAL_MOBILITY && !row2Stored) {
            f.moduleSlot = -1;
            continue;
        }
        if (!in.Read(&buf, kFeatureRecordSize)) return -1;
        Reader rec(buf.data());
        SetFieldText(f.name, rec.Ansi(32));
        f.stageCount = rec.I32();
        if (f.stageCount < 0 || f.stageCount > kMaxStages) return -1;
        for (int j = 0; j < 60; ++j) f.stageFrom[j] = rec.I32();
        for (int j = 0; j < 60; ++j) f.stageTo[j] = rec.I32();
        for (int j = 0; j < 60; ++j) f.weight[j] = rec.I16();
        f.moduleSlot = rec.I16();
        f.functionNumber = rec.I16();
    }
    t->featureCount = rows;

    int instances = 0;
    for (int i = 0; i < patterns; ++i) {
        if (!in.Read(&buf, kPatternRecordSize)) return -1;
        Reader rec(buf.data());
        PatternDef& d = t->patterns[i];
        SetFieldText(d.name, rec.Ansi(32));
        d.squareCount = rec.I32();
        d.mirrorPairs = rec.I32();
        d.instanceCount = rec.I32();
        d.stageCount = rec.I32();
        for (int j = 0; j < 60; ++j) d.stageFrom[j] = rec.I32();
        for (int j = 0; j < 60; ++j) d.stageTo[j] = rec.I32();
        d.stateCount = rec.I32();
        // The placement limit holds for all patterns together: after 1000 placements the next
        // pattern may bring 24. Comparing with the remainder avoids adding an unchecked number
        // from the file. Power3 comes last, when squareCount is known to be 1 to 10.
        if (d.squareCount < 1 || d.squareCount > kMaxPatternSquares || d.mirrorPairs < 0 ||
            2 * d.mirrorPairs > d.squareCount || d.instanceCount < 0 ||
            d.instanceCount > kMaxPatternInstances - instances || d.stageCount < 0 || d.stageCount > kMaxStages ||
            d.stateCount != Power3(d.squareCount))
            return -1;
        instances += d.instanceCount;
        t->patternCount = i + 1; // from here on the arrays belong to the temporary profile

        const std::size_t squares = static_cast<std::size_t>(d.instanceCount) * d.squareCount;
        if (!in.Read(&buf, squares)) return -1;
        if (std::any_of(buf.begin(), buf.end(), [](std::uint8_t s) { return s > 63; })) return -1;
        d.squares.reset(new std::uint8_t[squares]);
        std::copy(buf.begin(), buf.end(), d.squares.get());

        const int n = d.squareCount, q = d.mirrorPairs, stages = d.stageCount;
        const std::int32_t states = d.stateCount;
        // The size of the weight block must be known before it is read. This count and the filling
        // loop below have to agree on which indices are stored, or the weights would land at wrong
        // indices.
        std::size_t stored = 0;
        for (std::int32_t idx = 0; idx < states; ++idx)
            if (IsStored(static_cast<std::uint32_t>(idx), n, q, perColour)) ++stored;
        if (!in.Read(&buf, stored * stages * 2)) return -1;
        d.weights.reset(new std::int16_t[static_cast<std::size_t>(stages) * states]());
        Reader wr(buf.data());
        auto at = [&](int s, std::uint32_t idx) -> std::int16_t& {
            return d.weights[static_cast<std::size_t>(s) * states + idx];
        };
        // The ascending order is needed: a left-out index copies from a lower one, which is
        // already filled, whether it was read or derived itself.
        for (std::int32_t idx = 0; idx < states; ++idx) {
            const auto u = static_cast<std::uint32_t>(idx);
            const std::uint32_t m = MirrorPatternIndex(u, n, q);
            if (m < u) {
                for (int s = 0; s < stages; ++s) at(s, u) = at(s, m);
                continue;
            }
            if (!perColour) {
                const std::uint32_t sw = SwapPatternColours(u, n);
                const std::uint32_t inv = InvertPatternIndex(u, n, q);
                if (sw < u || inv < u) {
                    const std::uint32_t src = sw < u ? sw : inv;
                    for (int s = 0; s < stages; ++s) at(s, u) = Negate(at(s, src));
                    continue;
                }
            }
            for (int s = 0; s < stages; ++s) at(s, u) = wr.I16();
        }
    }

    std::vector<std::uint8_t> word;
    if (!in.Read(&word, 4)) return -1;
    const std::int32_t moduleCount = Reader(word.data()).I32();
    if (moduleCount < 0 || moduleCount > kMaxEvalModules) return -1;
    for (int g = 0; g < moduleCount; ++g) {
        if (!in.Read(&word, 8)) {
            DiscardModules(*t);
            return -1;
        }
        Reader mr(word.data());
        const std::int32_t kind = mr.I32();
        const std::int32_t length = mr.I32();
        if (length < 0 || length > kMaxModuleBytes || !in.Read(&buf, static_cast<std::size_t>(length))) {
            DiscardModules(*t);
            return -1;
        }
        EvalModuleSlot& m = t->modules[g];
        m.kind = kind;
        // Counted before the contents are loaded, so that DiscardModules also clears this entry if
        // LoadModuleCopy fails.
        t->moduleCount = g + 1;
        // Any kind keeps its entry, so later modules keep their slot numbers. With native loading
        // off, the bytes have been read past but getEvalPoint stays null, and
        // CEvaluator::ModuleValue returns 0 for the entry.
        if (kind == EVALMOD_VBSCRIPT || kind == EVALMOD_JSCRIPT) {
            m.scriptText =
                platform::AnsiToUtf16(std::string_view(reinterpret_cast<const char*>(buf.data()), buf.size()));
        } else if (kind == EVALMOD_DLL && g_loadNativeModules.load()) {
            if (!LoadModuleCopy(m, buf.data(), buf.size())) {
                DiscardModules(*t);
                return -1;
            }
        }
    }
    file.Close();

    // Everything is read: only now does the slot change.
    EvalProfile& p = g_EvalProfiles[slot];
    // The old contents go first; from here on no step reports a failure, so the slot cannot be
    // left half replaced by an error return.
    RemoveAllEvalModules(slot);
    FreeEvalProfile(slot);
    ReleaseGenericRows(slot);
    p.header = t->header;
    for (int i = 0; i < t->patternCount; ++i) {
        PatternDef& to = p.patterns[i];
        PatternDef& from = t->patterns[i];
        std::memcpy(to.name, from.name, sizeof to.name);
        to.squareCount = from.squareCount;
        to.mirrorPairs = from.mirrorPairs;
        to.instanceCount = from.instanceCount;
        to.stageCount = from.stageCount;
        std::memcpy(to.stageFrom, from.stageFrom, sizeof to.stageFrom);
        std::memcpy(to.stageTo, from.stageTo, sizeof to.stageTo);
        to.stateCount = from.stateCount;
        // The arrays change owner instead of being copied. CEvaluator caches raw pointers into the
        // weights, so an evaluator already used on this slot needs ResetCache after a load.
        to.squares = std::move(from.squares);
        to.weights = std::move(from.weights);
    }
    p.patternCount = t->patternCount;
    std::memcpy(p.features, t->features, sizeof p.features);
    p.featureCount = t->featureCount;
    std::memcpy(p.mpc, t->mpc, sizeof p.mpc);
    for (int g = 0; g < t->moduleCount; ++g) {
        EvalModuleSlot& to = p.modules[g];
        EvalModuleSlot& from = t->modules[g];
        to.kind = from.kind;
        to.scriptText = std::move(from.scriptText);
        // The entry point is a plain pointer obtained from the library, so the two have to travel
        // together.
        to.library = std::move(from.library);
        to.getEvalPoint = from.getEvalPoint;
        to.tempPath = std::move(from.tempPath);
    }
    p.moduleCount = t->moduleCount;
    // Comes last because the stage and placement tables are derived from the patterns, rows and
    // MPC ranges set above.
    RebuildEvalTables(slot);
    return 0;
}
