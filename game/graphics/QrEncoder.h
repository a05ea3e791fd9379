#pragma once
// QR code symbols (ISO/IEC 18004, versions 1 to 40) at error-correction level M. The
// text is split into numeric, alphanumeric, 8-bit and kanji segments by a heuristic
// of this encoder's own; the smallest version that holds the bits is used and the
// mask with the lowest penalty (lowest number on ties) is chosen.
//
// The object is large (the 177 x 177 matrix): allocate it on the heap.
#include <cstdint>
#include <utility>
#include <vector>

constexpr int32_t QR_MAX_DATA_BITS = 23648;
constexpr int32_t QR_MAX_SEGMENTS = 2956;

enum QrMode : uint8_t {
    QRMODE_NUMERIC = 0,
    QRMODE_ALNUM = 1,
    QRMODE_8BIT = 2,
    QRMODE_KANJI = 3,
};

struct QrSegment {
    uint8_t mode;
    int32_t length; // bytes (a kanji character is two)
};

class CQrEncoder {
public:
    // Nonzero on success; then size and IsDark describe the symbol. A length below 1
    // means the text ends at its NUL.
    int32_t Encode(const char* text, int32_t length);
    // The version Encode would choose, 0 when nothing fits.
    int32_t FindVersion(const char* text, int32_t length);

    int32_t Size() const { return size_; }
    int32_t Version() const { return version_; }
    int32_t Mask() const { return mask_; }
    bool IsDark(int32_t x, int32_t y) const { return module_[x][y] != 0; }

    // Segmentation for one version group (0: versions 1-9, 1: 10-26, 2: 27-40); the
    // stream's bit count, or -1 when it does not fit the limits.
    int32_t BuildSegments(const uint8_t* text, int32_t length, int32_t group);
    const std::vector<QrSegment>& Segments() const { return segments_; }
    static int32_t GetSegmentBits(int32_t mode, int32_t length, int32_t group);
    static bool IsKanji(uint8_t first, uint8_t second);
    static int32_t KanjiValue(uint8_t first, uint8_t second);
    static int32_t AlphanumericValue(uint8_t c);

    // Public tables and checks.
    static int32_t DataCodewordsM(int32_t version);
    static uint32_t FormatBits(int32_t levelBits, int32_t mask);
    static uint32_t VersionBits(int32_t version);
    // The generator polynomial of ecCount codewords as exponents of alpha (leading
    // term left out).
    static std::vector<int32_t> GeneratorExponents(int32_t ecCount);
    // Penalty of the current matrix.
    int32_t CountPenalty() const;

private:
    bool AppendBits(uint32_t value, int32_t count);
    int32_t VersionForBits(int32_t bits, int32_t group) const;
    void ComputeCodewords();
    void PlaceModules();
    void PlaceFunctionPatterns();
    void PlaceFinderPattern(int32_t x, int32_t y);
    void PlaceAlignmentPattern(int32_t x, int32_t y);
    void PlaceVersionInfo();
    void PlaceCodewords();
    void ApplyMask(int32_t mask);
    void PlaceFormatInfo(int32_t mask);
    void SetFunction(int32_t x, int32_t y, bool dark);
    bool DarkAt(int32_t x, int32_t y) const;

    int32_t level_ = 1;
    int32_t version_ = 0;
    int32_t mask_ = -1;
    int32_t size_ = 0;
    uint8_t module_[177][177];
    int32_t dataBits_ = 0;
    std::vector<uint8_t> data_;
    std::vector<QrSegment> segments_;
    std::vector<uint8_t> codewords_;
};
