#pragma once
// OptionRecord: the user's options of the game program, and the option file
// "Setup/Option.zko" that stores it with the local human's profile and pictures.
// Also the extended tool bar's button list and accelerator keys built from the
// record, and the choice of the speech voice.
#include "game/document/Player.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

static_assert(std::endian::native == std::endian::little, "records are stored in host order");

constexpr int kExtBarMaxButtons = 26;

struct OptionRecord {
    // sound group
    int32_t soundEvents[11];    // 0x000 start, game start, interrupted, resumed, end, program end,
                                //       thinking count, waiting count, move, notice, cheers and sighs
    int32_t thinkCountFirst;    // 0x02C seconds, 1..999
    int32_t thinkCountInterval; // 0x030
    int32_t waitCountFirst;     // 0x034
    int32_t waitCountInterval;  // 0x038
    int32_t cheerSpread;        // 0x03C discs, 0..64
    int32_t cheerAtLeast;       // 0x040 0..100
    int32_t sighAtMost;         // 0x044 0..100
    // speech group
    int32_t voiceEvents[9];   // 0x048 start, game start, interrupted, resumed, end, program end,
                              //       turn time, move, pass
    int32_t turnTimeFirst;    // 0x06C
    int32_t turnTimeInterval; // 0x070
    int32_t greetings[6];     // 0x074 morning, daytime, evening: hour and minute each
    char16_t voiceName[128];  // 0x08C
    // display group
    int32_t visualSwitches[11];  // 0x18C start-up message, game start, interrupted, resumed, pass,
                                 //       result, program end, anti-aliasing, move mark, flip
                                 //       animation, players' comments
    int32_t windowPositionGiven; // 0x1B8
    int32_t animationStyle;      // 0x1BC 0 standard, 1 all discs, 2 one disc
    int32_t noticeMs;            // 0x1C0
    int32_t commentMs;           // 0x1C4
    int32_t flipInterval;        // 0x1C8
    int32_t blinkInterval;       // 0x1CC
    int32_t displayMode[4];      // 0x1D0 width, height, bits, refresh; -1 keep
    int32_t fullScreenPosition;  // 0x1E0
    // hint group
    int32_t showCandidates;     // 0x1E4
    int32_t predictResult;      // 0x1E8
    int32_t openingInStatus;    // 0x1EC
    int32_t predictionInStatus; // 0x1F0
    int32_t panelValues;        // 0x1F4 second byte left, low byte right
    int32_t panelFlags;         // 0x1F8
    int32_t extendedHints;      // 0x1FC
    int32_t extendedInfo;       // 0x200
    int32_t autoSingleMove;     // 0x204
    int32_t hintDepth;          // 0x208 low and second byte
    int32_t hintWldEmpties;     // 0x20C
    int32_t hintExactEmpties;   // 0x210
    int32_t hintExtendedBook;   // 0x214
    int32_t hintExtendedEval;   // 0x218
    int32_t candidateSeconds;   // 0x21C
    int32_t infoShown;          // 0x220
    // system group
    int32_t cacheMb;           // 0x224 0..4096
    int32_t threads;           // 0x228 1..32
    int32_t priorityIndex;     // 0x22C
    int32_t compressedFiles;   // 0x230
    int32_t passwordSwitch;    // 0x234
    int32_t threadsFollowCpus; // 0x238
    int32_t hyperThreading;    // 0x23C
    int32_t historyDays;       // 0x240 1..9999
    // external programs group
    char16_t browser[256];      // 0x244
    char16_t webAddress[256];   // 0x444
    char16_t paintProgram[256]; // 0x644
    char16_t soundEditor[256];  // 0x844
    // game group
    int32_t limitHumanTime;    // 0xA44
    int32_t limitComputerTime; // 0xA48 0, 0xFFFF, 0x1234
    int32_t seriesOn;          // 0xA4C
    int32_t seriesFlags;       // 0xA50
    int32_t humanMinutes;      // 0xA54
    int32_t computerMinutes;   // 0xA58
    int32_t seriesGames;       // 0xA5C
    int32_t resumeMode;        // 0xA60 0 never, 1 ask, 2 always
    // tool-bar group: the extended tool bar
    int32_t keyMode;                        // 0xA64 0..3
    int32_t buttonCount;                    // 0xA68 0..26
    uint16_t commandIds[kExtBarMaxButtons]; // 0xA6C
    int32_t separators[kExtBarMaxButtons];  // 0xAA0
};
static_assert(sizeof(OptionRecord) == 2824);
static_assert(offsetof(OptionRecord, thinkCountFirst) == 0x02C);
static_assert(offsetof(OptionRecord, sighAtMost) == 0x044);
static_assert(offsetof(OptionRecord, voiceEvents) == 0x048);
static_assert(offsetof(OptionRecord, greetings) == 0x074);
static_assert(offsetof(OptionRecord, voiceName) == 0x08C);
static_assert(offsetof(OptionRecord, visualSwitches) == 0x18C);
static_assert(offsetof(OptionRecord, windowPositionGiven) == 0x1B8);
static_assert(offsetof(OptionRecord, displayMode) == 0x1D0);
static_assert(offsetof(OptionRecord, fullScreenPosition) == 0x1E0);
static_assert(offsetof(OptionRecord, panelValues) == 0x1F4);
static_assert(offsetof(OptionRecord, hintDepth) == 0x208);
static_assert(offsetof(OptionRecord, infoShown) == 0x220);
static_assert(offsetof(OptionRecord, cacheMb) == 0x224);
static_assert(offsetof(OptionRecord, historyDays) == 0x240);
static_assert(offsetof(OptionRecord, browser) == 0x244);
static_assert(offsetof(OptionRecord, webAddress) == 0x444);
static_assert(offsetof(OptionRecord, paintProgram) == 0x644);
static_assert(offsetof(OptionRecord, soundEditor) == 0x844);
static_assert(offsetof(OptionRecord, limitHumanTime) == 0xA44);
static_assert(offsetof(OptionRecord, resumeMode) == 0xA60);
static_assert(offsetof(OptionRecord, keyMode) == 0xA64);
static_assert(offsetof(OptionRecord, commandIds) == 0xA6C);
static_assert(offsetof(OptionRecord, separators) == 0xAA0);

constexpr size_t kOptionFileFormSize = 1672;
constexpr size_t kOptionFileFixedSize = 16 + kOptionFileFormSize + 32 + 64 + 160; // 1,944
constexpr size_t kMaxOptionFilePayload = kOptionFileFixedSize + kPlayerPictureSlots * 128 * 128 * 4;

// The defaults. soundEditorPath is the audio editor shipped with the program;
// voiceName the first voice of the system (empty when there is none).
void DefaultOptionRecord(OptionRecord& record, std::u16string_view soundEditorPath, std::u16string_view voiceName);
// The local human of a missing option file: "あなた", "「あなた」です", built-in face 1.
void DefaultOptionHuman(CPlayerHuman& human);

// The 1,672-byte file form: the record with its five texts in ANSI.
std::vector<uint8_t> OptionRecordToFileForm(const OptionRecord& record);
void OptionRecordFromFileForm(const uint8_t* form, OptionRecord& record);

// The whole payload of an option file, and its parse. Parsing changes nothing
// unless the payload is complete and within bounds; the fix-ups of older files
// (panel values and hint-depth bytes) and the empty sound editor are applied.
std::vector<uint8_t> BuildOptionPayload(const OptionRecord& record, const CPlayerHuman& human);
bool ParseOptionPayload(const std::vector<uint8_t>& payload, std::u16string_view soundEditorPath, OptionRecord& record,
                        CPlayerHuman& human);

// Writes the option file through a temporary file; 0 on success, -1 on failure.
int SaveOptionFile(const std::u16string& path, const char16_t* password, const OptionRecord& record,
                   const CPlayerHuman& human);

// The start-up read of the standard option file: 1 read, 0 when the defaults
// were set. A protected file asks askPassword once (when given) and is then
// written anew without its password; a protected file left unopened (no prompt,
// the prompt refused or a wrong password) gives -1 with the defaults set: it is
// not a damaged file.
int ReadOptionFile(const std::u16string& path, std::u16string_view soundEditorPath, std::u16string_view defaultVoice,
                   OptionRecord& record, CPlayerHuman& human,
                   const std::function<bool(std::u16string&)>& askPassword = {});

// Loading an option file the user chose or dropped. It is read into a temporary;
// a missing, damaged or refused file leaves record and human untouched and gives 0.
// On success the live record takes the file's options except the local helper
// programs (browser, paint program, sound editor), which stay as they were, and
// the standard option file is written anew from the result. askPassword is asked
// once for a protected file. Returns 1 on success.
int LoadOptionFile(const std::u16string& path, const std::u16string& standardPath, std::u16string_view soundEditorPath,
                   const std::function<bool(std::u16string&)>& askPassword, OptionRecord& record, CPlayerHuman& human);

// --- the extended tool bar ---------------------------------------------------

enum : uint8_t { ACCEL_CTRL = 0x08, ACCEL_SHIFT = 0x04, ACCEL_ALT = 0x10 };

struct ExtBarAccelerator {
    uint16_t key;      // 'A'..'Z', '0'..'9', or 0x70 + n for function key F(n + 1)
    uint8_t modifiers; // ACCEL_* bits
    uint16_t commandId;
    bool operator==(const ExtBarAccelerator&) const = default;
};

// The buttons in order, 0 standing for a separator after a button whose flag is set.
std::vector<uint16_t> BuildExtBarButtons(const OptionRecord& record);
// One accelerator per button for key modes 1 to 3; none for mode 0.
std::vector<ExtBarAccelerator> BuildExtBarAccelerators(const OptionRecord& record);

// The voice of the record among the voices the system has: its index, or -1. When
// the record names no voice there is, fixVoice replaces it by the first voice.
int SelectVoice(OptionRecord& record, const std::vector<std::u16string>& voices, bool fixVoice);
