#pragma once
// GIF89a writer for 32-bit pictures: builds a colour table of 2 to 256 entries by one
// of four strategies (grey levels, a fixed table, optimal bottom-up merging of colour
// buckets, fine top-down splitting of colour clusters), optionally restricted to
// web-safe colours, maps the pixels onto it (optionally with error diffusion),
// compresses them with GIF's variable-width LZW and writes the file.
//
// Colour words here have red in the low byte (0x00BBGGRR, like COLORREF); table
// entries carry 0x80 in the top byte, image pixels' top bytes are ignored.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

enum GifPaletteMode : int32_t {
    GIF_PALETTE_OPTIMAL = 0,
    GIF_PALETTE_FINE = 1,
    GIF_PALETTE_FIXED = 2,
    GIF_PALETTE_GRAY = 3,
};

struct GifColorTable {
    int32_t bits = 0;  // 0: no table
    int32_t count = 0; // 2^bits
    // 0: level cube (index through levelMap), 1: nearest-colour search,
    // 2: nearest-colour search whose dithering first divides every channel by 3.
    int32_t kind = 1;
    std::vector<uint32_t> entries;
    std::vector<uint8_t> levelMap; // kind 0: nearest cube level of each channel value
};

struct GifFrame {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t transparentIndex = -1;
    uint8_t flags = 0; // graphic-control packed field (disposal, user input)
    int32_t interlace = 0;
    int32_t delay = 0; // hundredths of a second
    GifColorTable localTable;
    std::vector<uint8_t> pixels; // width x height indices, rows top to bottom
};

class CGifEncoder {
public:
    static constexpr int32_t kMaxFrames = 1024;

    CGifEncoder();
    ~CGifEncoder();
    CGifEncoder(const CGifEncoder&) = delete;
    CGifEncoder& operator=(const CGifEncoder&) = delete;

    int32_t AddFrame();
    void ClearFrames();
    int32_t FrameCount() const { return static_cast<int32_t>(frames_.size()); }
    GifFrame& Frame(int32_t index) { return *frames_[static_cast<size_t>(index)]; }

    // Each (re)creates the global table with 2^bits entries, bits 1 to 8; the result
    // is the number of colours defined.
    int32_t MakeGrayColorTable(int32_t bits);
    int32_t MakeDefaultColorTable(int32_t bits, bool webSafe);
    int32_t MakeOptimalColorTable(const uint32_t* pixels, int32_t width, int32_t height, int32_t bits, bool webSafe);
    int32_t MakeFineColorTable(const uint32_t* pixels, int32_t width, int32_t height, int32_t bits, bool webSafe);

    // Fills the first frame's index pixels.
    void SetImage(const uint32_t* pixels, int32_t width, int32_t height, bool dither, bool interlace);
    int32_t FindColorIndex(uint32_t color, const GifColorTable& table) const;

    // 0 on success; -1 when the file cannot be written completely (nothing is left
    // under the name then).
    int32_t Save(const char16_t* path);
    // The whole file as bytes.
    std::vector<uint8_t> Encode();

    // LZW code stream of the indices (codes packed least significant bit first).
    static std::vector<uint8_t> LzwEncode(const uint8_t* indices, size_t count, int32_t minimumCodeSize);
    static void WriteSubBlocks(const uint8_t* data, size_t length, std::vector<uint8_t>& out);
    // Rows in interlaced order: 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ....
    static std::vector<uint8_t> InterlaceRows(const std::vector<uint8_t>& pixels, int32_t width, int32_t height);

    static uint32_t WebSafeIndex(uint32_t color);
    static const std::vector<uint32_t>& WebSafePalette();

    void AppendLog(const char* line);
    void AppendLogFormat(const char* format, int32_t a, int32_t b = 0);

    // Set directly by the caller.
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    int32_t backgroundIndex = 0;
    std::optional<std::string> comment;
    int32_t loopCount = -1; // -1: no loop extension; 0: endless
    int32_t logging = 0;

    const GifColorTable& GlobalTable() const { return global_; }
    const std::string& Log() const { return log_; }

private:
    void ResetGlobal(int32_t bits, int32_t kind);
    // Clears the global table for a reduction strategy and logs its heading; the goal.
    int32_t StartReduction(int32_t bits, const char* title);
    int32_t BuildFixedTable(GifColorTable& table, int32_t bits, bool webSafe) const;
    // Web-safe restriction and supplementation of the first `used` entries.
    void ApplyWebSafe(const uint32_t* pixels, size_t count, int32_t used);

    GifColorTable global_;
    std::vector<std::unique_ptr<GifFrame>> frames_;
    std::string log_;
};
