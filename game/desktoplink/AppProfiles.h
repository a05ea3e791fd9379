#pragma once
// The registered other programs: how each one's window is found, where its board
// lies and which colours it draws, the colours of the assist marks, the options of
// automatic play and three recorded input sequences. All of them live in one data
// file (the payload of a CDataFile, little-endian, with fixed-size records).
#include <cstdint>
#include <string>
#include <vector>

namespace desktoplink {

enum ActionKind : int32_t { ACTION_MOUSE = 1, ACTION_KEY = 2, ACTION_END = 3 };
enum MatchFlag : int32_t { MATCH_CAPTION = 1, MATCH_SIZE = 2, MATCH_OWNER_CAPTION = 4 };

struct ProfileRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const ProfileRect&, const ProfileRect&) = default;
};

// One recorded input action.
struct AutoAppAction {
    int32_t delay = 0;
    int32_t message = 0; // the input's window message (513 left button down, 256 key down, ...)
    int32_t kind = ACTION_END;
    std::u16string windowTitle; // at most 127 characters are kept
    std::u16string ownerTitle;
    ProfileRect windowRect;
    ProfileRect ownerRect;
    int32_t matchFlags = 0;
    int32_t x = 0; // mouse: offset from the window's left edge; key: virtual-key code
    int32_t y = 0; // mouse: offset from the top edge; key: scan code
    int32_t mouseData = 0;
    int32_t mouseFlags = 0;
    int32_t reserved = 0;
    friend bool operator==(const AutoAppAction&, const AutoAppAction&) = default;
};

// One registered program.
struct AutoAppProfile {
    std::u16string name;        // at most 20 characters
    std::u16string windowTitle; // at most 127 characters
    int32_t windowWidth = 0;    // 0: the window was never located
    int32_t windowHeight = 0;
    ProfileRect boardRect;
    uint32_t firstColor = 0, secondColor = 0, boardColor = 0; // COLORREF 0x00BBGGRR
    uint32_t candidateColor = 0xFFFFFF, worseColor = 0x0000C0, betterColor = 0xC00000, bestColor = 0x00FFFF,
             noInfoColor = 0xC0C0C0;
    int32_t drawShadow = 1;
    int32_t humanPassMode = 0;
    int32_t appPassMode = 0;
    uint8_t repeatGames = 0;
    uint8_t waitDisplay = 0; // 0 off, else 1 + the seconds from which the wait shows
    uint16_t clickWait = 0;  // milliseconds between button down and up
    std::vector<AutoAppAction> humanPassActions;
    std::vector<AutoAppAction> appPassActions;
    std::vector<AutoAppAction> repeatActions;
    friend bool operator==(const AutoAppProfile&, const AutoAppProfile&) = default;
};

constexpr int kMaxProfiles = 128;
// The longest wait between a move click's button down and up the settings take.
constexpr uint16_t kMaxClickWaitMs = 10000;
// A recording holds at most this many actions.
constexpr int kMaxActions = 1024;
constexpr size_t kProfileRecordSize = 236;
constexpr size_t kActionRecordSize = 324;
constexpr int32_t kProfileFileBlockSize = 0x100000;

// Entry 0 (use a program without registering it) or 1 (register a new one).
AutoAppProfile PseudoProfile(int index);
// The list a missing or re-initialised file holds: the two pseudo entries.
std::vector<AutoAppProfile> InitialProfiles();

enum class ProfileLoad {
    Loaded,
    Missing, // no file, or one the data-file container refuses: re-initialise silently
    Damaged, // wrong magic, too little data, counts out of range, or a window, board or
             // click wait no profile written here holds: ask before replacing
};
ProfileLoad LoadProfiles(const std::u16string& path, std::vector<AutoAppProfile>& out);
bool SaveProfiles(const std::u16string& path, const std::vector<AutoAppProfile>& list);

// The file's bytes (the data file's payload), exposed for the format's tests.
std::vector<uint8_t> EncodeProfiles(const std::vector<AutoAppProfile>& list);
ProfileLoad DecodeProfiles(const std::vector<uint8_t>& bytes, std::vector<AutoAppProfile>& out);

struct ActionSummary {
    int mouse = 0;
    int keys = 0;
    int64_t delayMs = 0;
};
ActionSummary SummariseActions(const std::vector<AutoAppAction>& actions);

} // namespace desktoplink
