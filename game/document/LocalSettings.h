#pragma once
// LocalPropRecord: the application's own settings kept between runs in
// "Setup/LocalProp.zkl" (window placement, bars and panels, sounds, delivery,
// training, network computer, worker settings, the extended tool-bar layout). The
// three texts are kept in the record as their stored ANSI bytes; TextOf/SetText
// convert them. The play-control file is PlayControlRecord's own.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

static_assert(std::endian::native == std::endian::little, "records are stored in host order");

enum : int32_t {
    WINFLAG_MAXIMISED = 0x1,
    WINFLAG_FULLSCREEN = 0x2,
    WINFLAG_MENU_TEMPORARY = 0x4,
    WINFLAG_START_MAXIMISED = 0x10,
    WINFLAG_START_FULLSCREEN = 0x20,
    WINFLAG_MENU_BAR = 0x100,
    WINFLAG_TOOL_BAR = 0x200,
    WINFLAG_STATUS_BAR = 0x400,
    WINFLAG_EXT_BAR = 0x800,
};

struct LocalPropRecord {
    uint8_t reserved[24];          // 0
    uint8_t engineOptions[44];     // 24: EngineOptionRecord
    uint8_t soundOn;               // 68
    uint8_t deliveryMode;          // 69: 0 off, 1 JPEG, 2 PNG
    uint16_t deliveryPort;         // 70
    int32_t voiceOn;               // 72
    int32_t autoDatabase;          // 76
    uint8_t autoBook;              // 80
    uint8_t padding[3];            // 81
    int32_t randomSequence;        // 84
    int32_t randomProgress;        // 88: low 16 games played, high 16 repeat count
    int32_t infoPanel;             // 92: bit 0 shown, bit 1 docked
    int32_t pointChart;            // 96
    int32_t firstPlayer;           // 100
    int32_t secondPlayer;          // 104
    int32_t optionsPage;           // 108
    int32_t designPage;            // 112
    int32_t panelRect[4];          // 116
    int32_t chartRect[4];          // 132
    int32_t toolBarRect[4];        // 148
    int32_t toolBarPlace;          // 164
    int32_t toolBarFloatWidth;     // 168
    int32_t extBarRect[4];         // 172
    int32_t extBarPlace;           // 188
    int32_t extBarFloatWidth;      // 192
    int32_t kept196[2];            // 196
    int32_t windowFlags;           // 204
    int32_t windowLeft;            // 208
    int32_t windowTop;             // 212
    int32_t windowWidth;           // 216
    int32_t windowHeight;          // 220
    char openingText[80];          // 224
    int32_t openingTraining[6];    // 304
    int32_t endgameTraining[8];    // 328
    uint8_t kept360[64];           // 360
    int32_t netComputerOn;         // 424
    char netComputerName[32];      // 428
    int32_t netComputerAnswers[6]; // 460
    char communityText[64];        // 484
    int32_t communityShown;        // 548
    int32_t communityValues[2];    // 552
    int32_t eventLogShown;         // 560
    int32_t eventLogValues[2];     // 564
    int32_t newGameStart;          // 572
    int32_t workerSettings[5];     // 576
    int32_t extButtonCount;        // 596
    int32_t extButtonIds[26];      // 600
    int32_t extSeparators[26];     // 704
    int32_t installed;             // 808
};
static_assert(sizeof(LocalPropRecord) == 812);
static_assert(offsetof(LocalPropRecord, engineOptions) == 24);
static_assert(offsetof(LocalPropRecord, soundOn) == 68);
static_assert(offsetof(LocalPropRecord, deliveryPort) == 70);
static_assert(offsetof(LocalPropRecord, autoBook) == 80);
static_assert(offsetof(LocalPropRecord, randomSequence) == 84);
static_assert(offsetof(LocalPropRecord, panelRect) == 116);
static_assert(offsetof(LocalPropRecord, toolBarPlace) == 164);
static_assert(offsetof(LocalPropRecord, extBarRect) == 172);
static_assert(offsetof(LocalPropRecord, windowFlags) == 204);
static_assert(offsetof(LocalPropRecord, openingText) == 224);
static_assert(offsetof(LocalPropRecord, openingTraining) == 304);
static_assert(offsetof(LocalPropRecord, endgameTraining) == 328);
static_assert(offsetof(LocalPropRecord, kept360) == 360);
static_assert(offsetof(LocalPropRecord, netComputerOn) == 424);
static_assert(offsetof(LocalPropRecord, netComputerName) == 428);
static_assert(offsetof(LocalPropRecord, netComputerAnswers) == 460);
static_assert(offsetof(LocalPropRecord, communityText) == 484);
static_assert(offsetof(LocalPropRecord, communityShown) == 548);
static_assert(offsetof(LocalPropRecord, eventLogShown) == 560);
static_assert(offsetof(LocalPropRecord, newGameStart) == 572);
static_assert(offsetof(LocalPropRecord, workerSettings) == 576);
static_assert(offsetof(LocalPropRecord, extButtonCount) == 596);
static_assert(offsetof(LocalPropRecord, extButtonIds) == 600);
static_assert(offsetof(LocalPropRecord, extSeparators) == 704);
static_assert(offsetof(LocalPropRecord, installed) == 808);

// What the defaults depend on: the display scale and the desktop's client size.
struct LocalPropScreen {
    double scale = 1.0;
    int32_t desktopWidth = 1920;
    int32_t desktopHeight = 1080;
};

void DefaultLocalProp(LocalPropRecord& record, const LocalPropScreen& screen);
// The corrections every read record gets (engine byte 6, random start, delivery).
void FixUpLocalProp(LocalPropRecord& record);
// Delivery mode above 2 means off; port 0 means 8080. Applies to defaults as well.
void FixUpDelivery(LocalPropRecord& record);

// Copies the record's engine-option block into the engine's process-wide search
// options and the search drivers' options (at start and after each change, while
// no search runs).
void PublishEngineOptions(const LocalPropRecord& record);

// 1 read, 0 when the defaults were set (missing, damaged, wrong magic, short).
int LoadLocalProp(const std::u16string& path, const LocalPropScreen& screen, LocalPropRecord& record);
// 0 written, -1 failed; the old file stays on failure.
int SaveLocalProp(const std::u16string& path, const LocalPropRecord& record);

// The texts: openingText, netComputerName and communityText.
template <size_t N>
std::u16string TextOf(const char (&field)[N]);
template <size_t N>
void SetText(char (&field)[N], std::u16string_view text);

std::u16string LocalPropText(const char* field, size_t width);
void SetLocalPropText(char* field, size_t width, std::u16string_view text);
template <size_t N>
std::u16string TextOf(const char (&field)[N]) {
    return LocalPropText(field, N);
}
template <size_t N>
void SetText(char (&field)[N], std::u16string_view text) {
    SetLocalPropText(field, N, text);
}
