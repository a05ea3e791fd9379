/*
 * Turns the list of registered programs into the bytes of one data file and back. Saving encodes
 * the whole list in memory and writes it in one go; loading gathers the file's bytes and hands
 * them to the decoder, which checks magic, counts, sizes and geometry as it walks the records.
 * Encoder and decoder spell out the same fixed offsets separately, so a change to one needs the
 * same change in the other and in the record size constants. Each profile record is followed
 * directly by its three action lists, whose lengths it holds.
 */
#include "game/desktoplink/AppProfiles.h"

#include <algorithm>
#include <cstring>

#include "platform/base/CodePage.h"
#include "shared/datafile/DataFile.h"

namespace desktoplink {

namespace {

// Fifteen characters and the terminator fill the 16 bytes exactly, so the zero byte is written to
// the file as well.
constexpr char kMagic[16] = "ZK_Auto_____100";

// Lowest byte first, whatever the machine's own order: 0x12345678 is stored as 78 56 34 12. There
// is no bounds check; the caller has already grown out to cover at + 4.
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(Get32(p)); }

// The ANSI form of a text in a field of size bytes, terminated and cut on a
// character boundary when it would not fit.
void PutText(std::vector<uint8_t>& out, size_t at, size_t size, const std::u16string& text) {
    // The field starts as zeros, so the buffer handed to the conversion holds no leftover memory
    // that could reach the file.
    std::vector<char> field(size, 0);
    platform::Utf16ToAnsi(text, field.data(), size);
    std::memcpy(out.data() + at, field.data(), size);
}
// A text field read up to its terminator; the field's last byte is the
// terminator's place, so a field without one gives no more than PutText writes.
std::u16string GetText(const uint8_t* p, size_t size) {
    const auto* c = reinterpret_cast<const char*>(p);
    return platform::AnsiToUtf16(std::string_view(c, strnlen(c, size - 1)));
}

void PutRect(std::vector<uint8_t>& out, size_t at, const ProfileRect& r) {
    Put32(out, at, static_cast<uint32_t>(r.left));
    Put32(out, at + 4, static_cast<uint32_t>(r.top));
    Put32(out, at + 8, static_cast<uint32_t>(r.right));
    Put32(out, at + 12, static_cast<uint32_t>(r.bottom));
}
ProfileRect GetRect(const uint8_t* p) { return {GetI32(p), GetI32(p + 4), GetI32(p + 8), GetI32(p + 12)}; }

// Appends one record of kActionRecordSize bytes. The space is added first because the Put
// functions write only into existing bytes; the last field, at 320, ends at 324, the record size.
// GetAction reads the same offsets.
void PutAction(std::vector<uint8_t>& out, const AutoAppAction& a) {
    const size_t at = out.size();
    out.resize(at + kActionRecordSize, 0);
    Put32(out, at, static_cast<uint32_t>(a.delay));
    Put32(out, at + 4, static_cast<uint32_t>(a.message));
    Put32(out, at + 8, static_cast<uint32_t>(a.kind));
    PutText(out, at + 12, 128, a.windowTitle);
    PutText(out, at + 140, 128, a.ownerTitle);
    PutRect(out, at + 268, a.windowRect);
    PutRect(out, at + 284, a.ownerRect);
    Put32(out, at + 300, static_cast<uint32_t>(a.matchFlags));
    Put32(out, at + 304, static_cast<uint32_t>(a.x));
    Put32(out, at + 308, static_cast<uint32_t>(a.y));
    Put32(out, at + 312, static_cast<uint32_t>(a.mouseData));
    Put32(out, at + 316, static_cast<uint32_t>(a.mouseFlags));
    Put32(out, at + 320, static_cast<uint32_t>(a.reserved));
}

AutoAppAction GetAction(const uint8_t* p) {
    AutoAppAction a;
    a.delay = GetI32(p);
    a.message = GetI32(p + 4);
    a.kind = GetI32(p + 8);
    a.windowTitle = GetText(p + 12, 128);
    a.ownerTitle = GetText(p + 140, 128);
    a.windowRect = GetRect(p + 268);
    a.ownerRect = GetRect(p + 284);
    a.matchFlags = GetI32(p + 300);
    a.x = GetI32(p + 304);
    a.y = GetI32(p + 308);
    a.mouseData = GetI32(p + 312);
    a.mouseFlags = GetI32(p + 316);
    a.reserved = GetI32(p + 320);
    return a;
}

// Window sizes and places are 16-bit on every window system.
constexpr int32_t kMaxCoordinate = 32767;

// What no profile written here holds: a window or board larger than any screen,
// a board turned inside out, or a click held longer than the settings allow. Read
// as they stand, the board would be captured as a picture of gigabytes and the
// clicks would hold the program for a minute each.
bool PlausibleGeometry(const AutoAppProfile& p) {
    auto coordinate = [](int32_t v) { return v >= -kMaxCoordinate - 1 && v <= kMaxCoordinate; };
    const ProfileRect& b = p.boardRect;
    // Zero sizes and an empty board pass, since a window never located has them, and so do the
    // pseudo entries. A board from 10 to 5 fails because its right edge lies before its left.
    // clickWait is unsigned and needs only the upper limit.
    return p.windowWidth >= 0 && p.windowWidth <= kMaxCoordinate && p.windowHeight >= 0 &&
           p.windowHeight <= kMaxCoordinate && coordinate(b.left) && coordinate(b.top) && coordinate(b.right) &&
           coordinate(b.bottom) && b.right >= b.left && b.bottom >= b.top && p.clickWait <= kMaxClickWaitMs;
}

} // namespace

AutoAppProfile PseudoProfile(int index) {
    AutoAppProfile p;
    // In code page 932 either name takes 20 bytes, nine double-byte characters and two
    // parentheses, which just fills the 21-byte name field with its terminator. A longer name
    // would be cut when saved.
    p.name = index == 0 ? u"画面アプリ(登録無し)" : u"画面アプリ(新規登録)";
    // Index 0 leaves both pass modes and the repeat option off; any other index turns them on.
    // Everything else keeps the defaults of AutoAppProfile.
    const int32_t on = index == 0 ? 0 : 1;
    p.humanPassMode = on;
    p.appPassMode = on;
    p.repeatGames = static_cast<uint8_t>(on);
    return p;
}

std::vector<AutoAppProfile> InitialProfiles() { return {PseudoProfile(0), PseudoProfile(1)}; }

// Layout: 16 bytes of magic, the profile count at 16, then from 20 on each profile record with its
// actions behind it. A profile with two actions in all takes 236 + 2 x 324 = 884 bytes. No limits
// are checked here, and DecodeProfiles refuses a file with more than kMaxProfiles entries or more
// than kMaxActions in one list.
std::vector<uint8_t> EncodeProfiles(const std::vector<AutoAppProfile>& list) {
    std::vector<uint8_t> out(20, 0);
    std::memcpy(out.data(), kMagic, sizeof kMagic);
    Put32(out, 16, static_cast<uint32_t>(list.size()));
    for (const AutoAppProfile& p : list) {
        const size_t at = out.size();
        out.resize(at + kProfileRecordSize, 0);
        PutText(out, at, 21, p.name);
        PutText(out, at + 21, 131, p.windowTitle);
        Put32(out, at + 152, static_cast<uint32_t>(p.windowWidth));
        Put32(out, at + 156, static_cast<uint32_t>(p.windowHeight));
        PutRect(out, at + 160, p.boardRect);
        const uint32_t colours[] = {p.firstColor, p.secondColor, p.boardColor, p.candidateColor,
                                    p.worseColor, p.betterColor, p.bestColor,  p.noInfoColor};
        for (size_t i = 0; i < 8; ++i) Put32(out, at + 176 + 4 * i, colours[i]);
        Put32(out, at + 208, static_cast<uint32_t>(p.drawShadow));
        Put32(out, at + 212, static_cast<uint32_t>(p.humanPassMode));
        Put32(out, at + 216, static_cast<uint32_t>(p.appPassMode));
        out[at + 220] = p.repeatGames;
        out[at + 221] = p.waitDisplay;
        out[at + 222] = static_cast<uint8_t>(p.clickWait);
        out[at + 223] = static_cast<uint8_t>(p.clickWait >> 8);
        Put32(out, at + 224, static_cast<uint32_t>(p.humanPassActions.size()));
        Put32(out, at + 228, static_cast<uint32_t>(p.appPassActions.size()));
        Put32(out, at + 232, static_cast<uint32_t>(p.repeatActions.size()));
        // The order of the three lists must match that of the counts just written, since nothing
        // in the file marks where one list ends and the next begins.
        for (const auto* actions : {&p.humanPassActions, &p.appPassActions, &p.repeatActions})
            for (const AutoAppAction& a : *actions) PutAction(out, a);
    }
    return out;
}

// Stops at the first thing that does not fit. out is then left with the profiles decoded before
// that point, so a caller must go by the result and not by whether out is empty. Bytes after the
// last counted record are ignored.
ProfileLoad DecodeProfiles(const std::vector<uint8_t>& bytes, std::vector<AutoAppProfile>& out) {
    out.clear();
    if (bytes.size() < 20) return ProfileLoad::Damaged;
    // One byte longer than the magic, so the comparison finds a terminator even when the 16 bytes
    // from the file hold none.
    char magic[17] = {};
    std::memcpy(magic, bytes.data(), 16);
    if (std::strcmp(magic, kMagic) != 0) return ProfileLoad::Damaged;
    const int32_t n = GetI32(bytes.data() + 16);
    if (n < 0 || n > kMaxProfiles) return ProfileLoad::Damaged;
    size_t at = 20;
    for (int32_t i = 0; i < n; ++i) {
        // at never passes the end, because each advance follows a check that the bytes are there;
        // the unsigned subtraction therefore cannot wrap.
        if (bytes.size() - at < kProfileRecordSize) return ProfileLoad::Damaged;
        const uint8_t* r = bytes.data() + at;
        AutoAppProfile p;
        p.name = GetText(r, 21);
        p.windowTitle = GetText(r + 21, 131);
        p.windowWidth = GetI32(r + 152);
        p.windowHeight = GetI32(r + 156);
        p.boardRect = GetRect(r + 160);
        uint32_t* colours[] = {&p.firstColor, &p.secondColor, &p.boardColor, &p.candidateColor,
                               &p.worseColor, &p.betterColor, &p.bestColor,  &p.noInfoColor};
        for (size_t k = 0; k < 8; ++k) *colours[k] = Get32(r + 176 + 4 * k);
        p.drawShadow = GetI32(r + 208);
        p.humanPassMode = GetI32(r + 212);
        p.appPassMode = GetI32(r + 216);
        p.repeatGames = r[220];
        p.waitDisplay = r[221];
        p.clickWait = static_cast<uint16_t>(r[222] | r[223] << 8);
        if (!PlausibleGeometry(p)) return ProfileLoad::Damaged;
        const int32_t counts[3] = {GetI32(r + 224), GetI32(r + 228), GetI32(r + 232)};
        at += kProfileRecordSize;
        std::vector<AutoAppAction>* arrays[3] = {&p.humanPassActions, &p.appPassActions, &p.repeatActions};
        for (int k = 0; k < 3; ++k) {
            if (counts[k] < 0 || counts[k] > kMaxActions) return ProfileLoad::Damaged;
            // Checked before any action is read, and by division so that no product can overflow:
            // with 1000 bytes left, 1000 / 324 gives 3, and a count of 4 is refused.
            if ((bytes.size() - at) / kActionRecordSize < static_cast<size_t>(counts[k])) return ProfileLoad::Damaged;
            for (int32_t j = 0; j < counts[k]; ++j, at += kActionRecordSize)
                arrays[k]->push_back(GetAction(bytes.data() + at));
        }
        out.push_back(std::move(p));
    }
    return ProfileLoad::Loaded;
}

// Only a failed open counts as Missing. A file that opens but yields fewer than 20 bytes reaches
// the decoder and comes back as Damaged.
ProfileLoad LoadProfiles(const std::u16string& path, std::vector<AutoAppProfile>& out) {
    out.clear();
    CDataFile file;
    if (!file.OpenRead(path.c_str())) return ProfileLoad::Missing;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    for (;;) {
        const int32_t got = file.Read(chunk, static_cast<int32_t>(sizeof chunk));
        if (got <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > size_t(64) * 1024 * 1024) break; // far beyond any real list
    }
    file.Close();
    return DecodeProfiles(bytes, out);
}

bool SaveProfiles(const std::u16string& path, const std::vector<AutoAppProfile>& list) {
    // A longer list would be written and then refused by DecodeProfiles, so it is turned away
    // before the file is opened.
    if (list.size() > static_cast<size_t>(kMaxProfiles)) return false;
    const std::vector<uint8_t> bytes = EncodeProfiles(list);
    CDataFile file;
    if (!file.OpenWrite(path.c_str(), kProfileFileBlockSize)) return false;
    if (file.Write(bytes.data(), static_cast<int32_t>(bytes.size())) != static_cast<int32_t>(bytes.size()))
        return false;
    // A failure on closing counts as a failed save, even though the write itself took every byte.
    return file.Close();
}

// The end marker adds to neither count, but its delay is part of the total, as a replay waits for
// it too: two clicks with delays 300 and 100 and an end with 50 give mouse 2 and delayMs 450. The
// 64-bit sum leaves room for many large delays.
ActionSummary SummariseActions(const std::vector<AutoAppAction>& actions) {
    ActionSummary s;
    for (const AutoAppAction& a : actions) {
        if (a.kind == ACTION_MOUSE) ++s.mouse;
        if (a.kind == ACTION_KEY) ++s.keys;
        s.delayMs += a.delay;
    }
    return s;
}

} // namespace desktoplink
