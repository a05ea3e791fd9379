#pragma once
// ThemeRecord: the design (look and sounds) of the game program, and the design
// file that carries it with the design's own sounds and pictures. Those live in
// the in-memory files of data-path rows 4 to 22 ("|Boot.dat" ... "|Back.dat").
#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "shared/datafile/MemFileTable.h"

static_assert(std::endian::native == std::endian::little, "records are stored in host order");

constexpr int kThemeSoundEvents = 12;
constexpr int kThemeSpeechItems = 14;

struct ThemeRecord {
    char16_t name[32];                        // 0x000
    char16_t author[64];                      // 0x040
    int32_t savedTime;                        // 0x0C0 seconds since 1970
    int32_t editable;                         // 0x0C4 0: always written compressed and scrambled
    int32_t frame[16];                        // 0x0C8 ThemeFrame
    int32_t board[12];                        // 0x108 ThemeBoard
    int32_t piece[18];                        // 0x138 ThemePiece
    int32_t mess[12];                         // 0x180 ThemeMess
    int32_t chart[18];                        // 0x1B0 ThemeChart
    int32_t panel[15];                        // 0x1F8 ThemePanel
    int32_t system[22];                       // 0x234 ThemeSystem
    int32_t sound[kThemeSoundEvents];         // 0x28C 0 own sound, k built-in sound k
    int32_t playMode[kThemeSoundEvents];      // 0x2BC
    char16_t testVoice[128];                  // 0x2EC
    char16_t textsJa[kThemeSpeechItems][128]; // 0x3EC
    char16_t textsEn[kThemeSpeechItems][128]; // 0x11EC
};
static_assert(sizeof(ThemeRecord) == 8172);
static_assert(offsetof(ThemeRecord, savedTime) == 0x0C0);
static_assert(offsetof(ThemeRecord, frame) == 0x0C8);
static_assert(offsetof(ThemeRecord, board) == 0x108);
static_assert(offsetof(ThemeRecord, piece) == 0x138);
static_assert(offsetof(ThemeRecord, mess) == 0x180);
static_assert(offsetof(ThemeRecord, chart) == 0x1B0);
static_assert(offsetof(ThemeRecord, panel) == 0x1F8);
static_assert(offsetof(ThemeRecord, system) == 0x234);
static_assert(offsetof(ThemeRecord, sound) == 0x28C);
static_assert(offsetof(ThemeRecord, playMode) == 0x2BC);
static_assert(offsetof(ThemeRecord, testVoice) == 0x2EC);
static_assert(offsetof(ThemeRecord, textsJa) == 0x3EC);
static_assert(offsetof(ThemeRecord, textsEn) == 0x11EC);

constexpr size_t kThemeFileRecordSize = 4364;
constexpr size_t kThemeFileHeaderSize = 16 + kThemeFileRecordSize; // 4,380
// What a design file may hold: one embedded sound or picture, and the whole
// payload. The readers (start-up and import) refuse anything larger, and the
// writer refuses to write it, so a saved design always reads back. The embedded
// files live in the in-memory files, whose pool holds 32 MiB in all: an entry may
// take all of it (pictures are kept as 24-bit BMP at their own size, 10.5 MiB for
// 2560x1440, 23.7 MiB for 3840x2160), and the payload's bound stays above
// whatever the pool can hold.
constexpr int32_t kMaxThemeEntryBytes =
    CMemFileTable::kPageSize * CMemFileTable::kPagesPerChunk * CMemFileTable::kMaxChunks;
constexpr size_t kMaxThemeFilePayload = 40u << 20;
static_assert(kMaxThemeFilePayload >= kThemeFileHeaderSize + 19 * 8 + size_t(kMaxThemeEntryBytes),
              "every design the memory files can hold must read back");

void DefaultThemeRecord(ThemeRecord& record, int32_t now = static_cast<int32_t>(std::time(nullptr)));

// The rows whose memory files a design with this record embeds, in file order.
std::vector<int> ThemeEmbeddedRows(const ThemeRecord& record);

struct ThemeEntry {
    int row;
    std::vector<uint8_t> bytes;
};

// The payload of a design file; the entries are the memory files' contents.
std::vector<uint8_t> BuildThemePayload(const ThemeRecord& record, const std::vector<ThemeEntry>& entries);
// Parses a payload without changing anything outside its results. Only entries for
// the rows the record itself embeds, in the writer's order and each once, are
// accepted; anything else makes the file unreadable.
bool ParseThemePayload(const std::vector<uint8_t>& payload, ThemeRecord& record, std::vector<ThemeEntry>& entries);

// Writes the live design and its memory files; 1 on success, 0 on failure. A
// design the readers would refuse (an entry or the whole payload over its bound)
// is not written at all: the file on disk stays as it was.
int SaveThemeFile(const std::u16string& path, const char16_t* password, const ThemeRecord& record);
// The start-up read: 1, or 0 after setting the defaults. Memory files are
// replaced only by a completely read design.
int ReadThemeFile(const std::u16string& path, ThemeRecord& record);
// A design file the user chose: read into a temporary (asking askPassword once for
// a protected file); on success it becomes the live design, its memory files are
// installed and the standard design file is written anew. On failure nothing
// changes. 1 or 0.
int LoadThemeFile(const std::u16string& path, const std::u16string& standardPath,
                  const std::function<bool(std::u16string&)>& askPassword, ThemeRecord& record);
// The second half of LoadThemeFile, for a payload read elsewhere (a worker thread):
// parses it and, when it holds together, first calls beforeInstall (the memory
// files of the design being replaced go there), then installs the memory files,
// makes the record live and writes the standard design file anew (also when it
// is the file read, once that was read with a password: protectedFile). 1 or 0;
// a payload that does not parse changes nothing.
int CommitThemePayload(const std::vector<uint8_t>& payload, const std::u16string& path,
                       const std::u16string& standardPath, bool protectedFile,
                       const std::function<void()>& beforeInstall, ThemeRecord& record);

// The design's memory files (its own sounds and pictures, rows 4 to 22) byte for
// byte as they stood when the backup was taken. The choosers of an open design
// sheet store into them at their OK; a sheet that is cancelled puts them back,
// so that nothing it stored reaches a later save of the design.
class ThemeMemoryFilesBackup {
public:
    ThemeMemoryFilesBackup();
    // Puts back every file that differs from the backup (one that did not exist is
    // removed); true when any did. False as well when the memory files are gone.
    bool Restore() const;

private:
    struct File {
        bool present = false;
        std::vector<uint8_t> bytes;
    };
    static File Read(int row);
    std::vector<File> files_; // from row 4 on
};
