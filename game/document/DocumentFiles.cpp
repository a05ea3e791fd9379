/*
 * Supplies the building blocks for the program's document files: fixed-width fields, little-endian
 * payloads, whole container files and plain text files. A writer fills a ByteWriter and passes its
 * bytes to WriteDataFilePayload; a reader gets them back from ReadDataFilePayload and walks them
 * with a ByteReader. The container work is left to CDataFile, whose errors are turned into
 * ReadStatus values. Text goes through the CRLF helpers and SaveFileAtomically on its way out, and
 * through TextLineReader when it is taken apart again.
 */
#include "game/document/DocumentFiles.h"

#include "platform/base/Path.h"
#include "shared/datafile/DataFile.h"
#include "shared/datafile/ReplaceFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace docfile {

// ---- fixed fields -------------------------------------------------------------

void CopyWide(char16_t* field, size_t capacity, std::u16string_view text) {
    // Without this test capacity - 1 would wrap to a huge number. Otherwise a field of 128 keeps
    // at most 127 characters and a NUL. The text must not lie inside the field, which is cleared
    // before the copy.
    if (capacity == 0) return;
    const size_t n = std::min(text.size(), capacity - 1);
    std::fill(field, field + capacity, u'\0');
    std::copy_n(text.data(), n, field);
}

// A field filled to its last character has no NUL; the result is then capacity long and nothing
// beyond the field is read.
std::u16string WideField(const char16_t* field, size_t capacity) {
    return std::u16string(field, static_cast<size_t>(std::find(field, field + capacity, u'\0') - field));
}

// At most 15 characters are copied, so the sixteenth byte is always NUL.
void PutMagic(uint8_t* out, const char* magic) {
    std::memset(out, 0, 16);
    std::memcpy(out, magic, std::min<size_t>(std::strlen(magic), 15));
}

// Ignores the sixteenth stored byte, unlike MagicMatchesWhole: a 15-character magic followed by a
// non-zero byte matches here but not there.
bool MagicMatches(const uint8_t* stored, const char* magic) {
    char text[16];
    std::memcpy(text, stored, 15);
    text[15] = 0;
    return std::strcmp(text, magic) == 0;
}

// The search for a NUL must come first, since it keeps strcmp within the 16 stored bytes.
bool MagicMatchesWhole(const uint8_t* stored, const char* magic) {
    return std::memchr(stored, 0, 16) != nullptr && std::strcmp(reinterpret_cast<const char*>(stored), magic) == 0;
}

// Built from single bytes, so p needs no alignment. The shifts are unsigned to keep a high top
// byte out of the sign bit: FE FF FF FF gives -2.
int32_t GetI32(const uint8_t* p) {
    return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

void PutI32(uint8_t* p, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// A cell may hold 0, 1 or 2; one larger value rejects the whole board.
bool ValidCells(const BoardCells& cells) {
    for (uint8_t c : cells.cell)
        if (c > 2) return false;
    return true;
}

// ---- payloads -----------------------------------------------------------------

void ByteWriter::U16(uint16_t v) {
    // Low byte first, as ByteReader::U16 expects: 0x1234 is stored as 34 12.
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::I32(int32_t v) {
    const size_t at = bytes_.size();
    bytes_.resize(at + 4);
    PutI32(bytes_.data() + at, v);
}

// The source must not lie in the writer's own buffer, which may move while it grows.
void ByteWriter::Bytes(const void* p, size_t n) {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes_.insert(bytes_.end(), b, b + n);
}

// Takes up exactly width bytes whatever the text's length, so the reader can step from field to
// field without a stored length.
void ByteWriter::Ansi(std::u16string_view text, size_t width) {
    const size_t at = bytes_.size();
    bytes_.resize(at + width, 0);
    PutAnsiField(reinterpret_cast<char*>(bytes_.data() + at), width, text);
}

void ByteWriter::Magic(const char* magic) {
    uint8_t field[16];
    PutMagic(field, magic);
    Bytes(field, sizeof field);
}

// Every read passes through here. The test subtracts because pos_ + n could wrap for a huge n.
// With 2 bytes left, a request for 4 fails and clears ok_, and from then on even a request that
// would fit is refused. The returned pointer leads into the source data, not to a copy.
const uint8_t* ByteReader::Take(size_t n) {
    if (!ok_ || size_ - pos_ < n) {
        ok_ = false;
        return nullptr;
    }
    const uint8_t* p = data_ + pos_;
    pos_ += n;
    return p;
}

// On failure v keeps its old value, as it does in the other number readers.
bool ByteReader::U8(uint8_t& v) {
    const uint8_t* p = Take(1);
    if (p) v = *p;
    return p != nullptr;
}

bool ByteReader::U16(uint16_t& v) {
    const uint8_t* p = Take(2);
    if (p) v = static_cast<uint16_t>(p[0] | p[1] << 8);
    return p != nullptr;
}

bool ByteReader::I16(int16_t& v) {
    uint16_t u = 0;
    if (!U16(u)) return false;
    v = static_cast<int16_t>(u);
    return true;
}

bool ByteReader::I32(int32_t& v) {
    const uint8_t* p = Take(4);
    if (p) v = GetI32(p);
    return p != nullptr;
}

bool ByteReader::Bytes(void* out, size_t n) {
    const uint8_t* p = Take(n);
    if (p && n) std::memcpy(out, p, n);
    return p != nullptr;
}

bool ByteReader::Skip(size_t n) { return Take(n) != nullptr; }

bool ByteReader::Ansi(size_t width, std::u16string& out) {
    const uint8_t* p = Take(width);
    if (!p) return false;
    out = AnsiField(reinterpret_cast<const char*>(p), width);
    return true;
}

// Sixteen bytes are consumed even when the magic does not match.
bool ByteReader::Magic(const char* magic) {
    const uint8_t* p = Take(16);
    return p && MagicMatches(p, magic);
}

bool ByteReader::MagicWhole(const char* magic) {
    const uint8_t* p = Take(16);
    return p && MagicMatchesWhole(p, magic);
}

// Reads the whole payload or leaves out empty with a status telling why. The password has to be
// set before OpenRead.
ReadStatus ReadDataFilePayload(const std::u16string& path, const char16_t* password, size_t maxBytes,
                               std::vector<uint8_t>& out) {
    out.clear();
    CDataFile file;
    if (password && *password) file.SetPassword(password);
    if (!file.OpenRead(path.c_str())) {
        switch (file.GetLastError()) {
        case DFERR_OPEN: return ReadStatus::Missing;
        case DFERR_PASSWORD: return ReadStatus::Protected;
        default: return ReadStatus::Damaged;
        }
    }
    // The container's announced length counts its header items too, so only what
    // is read decides; the reading stops one chunk past the cap.
    constexpr int32_t kChunk = 65536;
    for (;;) {
        const size_t at = out.size();
        // The test is "greater than", so a payload of exactly maxBytes passes. With a cap of
        // 100,000 the second chunk brings a larger file to at most 131,072 bytes and the loop
        // stops.
        if (at > maxBytes) break;
        out.resize(at + kChunk);
        const int32_t got = file.Read(out.data() + at, kChunk);
        out.resize(at + static_cast<size_t>(std::max(got, 0)));
        // A short or negative count ends the loop; whether that was the end of the file or an
        // error is decided by Close below.
        if (got < kChunk) break;
    }
    if (out.size() > maxBytes) {
        out.clear();
        file.Close();
        return ReadStatus::TooLarge;
    }
    if (!file.Close()) {
        out.clear();
        return ReadStatus::Damaged;
    }
    return ReadStatus::Ok;
}

// Ok says only that the file opened. A short file gives fewer than count bytes, so the caller must
// check the size of out.
ReadStatus ReadDataFileHead(const std::u16string& path, size_t count, std::vector<uint8_t>& out) {
    out.clear();
    CDataFile file;
    if (!file.OpenRead(path.c_str())) {
        switch (file.GetLastError()) {
        case DFERR_OPEN: return ReadStatus::Missing;
        case DFERR_PASSWORD: return ReadStatus::Protected;
        default: return ReadStatus::Damaged;
        }
    }
    out.resize(count);
    const int32_t got = count ? file.Read(out.data(), static_cast<int32_t>(count)) : 0;
    out.resize(static_cast<size_t>(std::max(got, 0)));
    file.Close();
    return ReadStatus::Ok;
}

// Tries without a password first and asks at most once. Cancelling or an empty answer stays
// Protected, and password is filled only if the given one opened the file.
ReadStatus ReadDataFileAsking(const std::u16string& path, size_t maxBytes, const PasswordPrompt& askPassword,
                              std::u16string& password, std::vector<uint8_t>& out) {
    password.clear();
    ReadStatus s = ReadDataFilePayload(path, nullptr, maxBytes, out);
    if (s != ReadStatus::Protected || !askPassword) return s;
    std::u16string given;
    if (!askPassword(given) || given.empty()) return ReadStatus::Protected;
    s = ReadDataFilePayload(path, given.c_str(), maxBytes, out);
    if (s == ReadStatus::Ok) password = given;
    return s;
}

bool WriteDataFilePayload(const std::u16string& path, const std::vector<uint8_t>& payload, int32_t blockSize,
                          const char16_t* password, bool forceCompressed) {
    bool ok;
    {
        CDataFile file;
        if (password && *password) file.SetPassword(password);
        const DataFileForm form = forceCompressed ? DataFileForm::Compressed : DefaultDataFileForm();
        ok = file.OpenWrite(path.c_str(), blockSize, form);
        // The container takes an int32 count per Write: hand it the payload in runs.
        for (size_t done = 0; ok && done < payload.size();) {
            // Runs of at most 1 MiB: a payload of 2.5 MiB goes out as 1, 1 and 0.5.
            const auto chunk = static_cast<int32_t>(std::min<size_t>(payload.size() - done, 1u << 20));
            ok = file.Write(payload.data() + done, chunk) == chunk;
            done += static_cast<size_t>(chunk);
        }
        // After a failed Write, Close reports false and keeps the old file.
        ok = file.Close() && ok;
    }
    return ok;
}

// ---- raw and text files -------------------------------------------------------

bool SaveFileAtomically(const std::string& nativePath, const void* bytes, size_t size) {
    CReplaceFile out;
    // Commit is reached only when both the opening and the complete write succeeded.
    return out.Open(nativePath) && out.Write(bytes, size) && out.Commit();
}

// Adds a CR only where a line feed lacks one, so text that already has CRLF passes unchanged and a
// second pass does nothing.
std::string ToCrlf(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out.push_back('\r');
        out.push_back(text[i]);
    }
    return out;
}

// Removes every CR, also one in the middle of a line.
std::string StripCr(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

bool WriteTextFile(const char16_t* path, std::string_view text) {
    const std::string body = ToCrlf(text);
    return SaveFileAtomically(platform::NativePath(path), body.data(), body.size());
}

bool ReadWholeFile(const char16_t* path, size_t maxBytes, std::string& out) {
    out.clear();
    std::FILE* f = std::fopen(platform::NativePath(path).c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, f);
        // A count of 0 means either the end or an error, and only ferror tells them apart.
        if (got == 0) {
            ok = !std::ferror(f);
            break;
        }
        // Checked before appending, so out never grows past maxBytes; a file of exactly that size
        // is accepted.
        if (out.size() + got > maxBytes) {
            ok = false;
            break;
        }
        out.append(buffer, got);
    }
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

// Returns the line's length, 0 for a blank line, -1 at the end and -2 for a line that is too long.
// For "ab", CR, CR, LF, "cd" the calls give 2, 2 and -1; a line feed at the very end adds no empty
// line.
int TextLineReader::Next(std::string& line, size_t maxLength) {
    line.clear();
    if (pos_ >= text_.size()) return -1;
    size_t end = text_.find('\n', pos_);
    const size_t next = end == std::string_view::npos ? text_.size() : end + 1;
    if (end == std::string_view::npos) end = text_.size();
    std::string_view raw = text_.substr(pos_, end - pos_);
    // Moved on before the length test, so after -2 the next call continues with the following
    // line.
    pos_ = next;
    // Drop every CR of the line end (a line written twice through a text-mode
    // writer may carry more than one).
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.size() > maxLength) return -2;
    line.assign(raw);
    return static_cast<int>(line.size());
}

} // namespace docfile
