#pragma once
// What the information panel keeps per move besides the analysis record, and the
// design sections the panel and the chart read. The analysis record itself is the
// document's (MoveAnalysis); a slot pairs it with the panel's own statistics.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/document/CandidateStats.h"
#include "game/document/MoveAnalysis.h"

struct InfoSlot {
    MoveAnalysis analysis{};
    CandidateStats stats{};
};

constexpr int kInfoSlots = 64;

// The chart section of a design: eighteen int32 fields.
struct ThemeChart {
    int32_t pictureOn;
    int32_t shapeShadow;
    int32_t textShadow;      // percent
    int32_t plotOpacity;     // percent
    int32_t pictureStrength; // percent
    int32_t texture;         // noise amount
    int32_t pictureIndex;
    uint32_t pictureKey; // 0x1000000 or more: none
    int32_t outerFrame;
    int32_t innerFrame;
    uint32_t blackColor; // COLORREF values from here on
    uint32_t whiteColor;
    uint32_t textColor;
    uint32_t tickColor;
    uint32_t lineColor;
    uint32_t plotColor;
    uint32_t backColor;
    uint32_t axisColor;

    static ThemeChart FromFields(const int32_t (&f)[18]) {
        ThemeChart t;
        std::memcpy(&t, f, sizeof t);
        return t;
    }
    bool operator==(const ThemeChart&) const = default;
};
static_assert(sizeof(ThemeChart) == 72);
static_assert(offsetof(ThemeChart, blackColor) == 40);
static_assert(offsetof(ThemeChart, axisColor) == 68);

// The panel section of a design: fifteen int32 fields.
struct ThemePanel {
    int32_t textureOn;
    int32_t textShadow;
    int32_t textureOpacity;
    int32_t noise;
    int32_t texturePicture;
    uint32_t textureKey;
    int32_t bevelOn;
    uint32_t labelColor;
    uint32_t editTextColor;
    uint32_t editBackColor;
    uint32_t boxColor1;
    uint32_t boxColor2;
    uint32_t listTextColor;
    uint32_t listBackColor;
    uint32_t backColor;

    static ThemePanel FromFields(const int32_t (&f)[15]) {
        ThemePanel t;
        std::memcpy(&t, f, sizeof t);
        return t;
    }
    bool operator==(const ThemePanel&) const = default;
};
static_assert(sizeof(ThemePanel) == 60);
static_assert(offsetof(ThemePanel, backColor) == 56);

// A sensible default look before a design is loaded.
ThemeChart DefaultThemeChart();
ThemePanel DefaultThemePanel();
