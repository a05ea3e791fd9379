#pragma once
// Small helpers shared by the document's file readers and writers: little-endian
// byte building and bounds-checked reading of a payload held in memory, fixed-width
// ANSI text fields, the 16-byte file magic, whole-payload reads and writes through
// the data-file container, atomic replacement of raw files and CRLF text.
//
// Readers load the whole payload (capped) and parse it from memory, so a short or
// hostile file can only make a read fail, never read past what is there.
#include "platform/base/AnsiField.h"
#include "shared/engine/BoardTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace docfile {

// ---- fixed fields -------------------------------------------------------------

// Text as ANSI (CP932) into a field of size bytes, cut on a character boundary and
// zero-filled; a field back up to its first NUL (or its whole size) as UTF-16.
using platform::AnsiField;
using platform::PutAnsiField;
// Copies text into a fixed UTF-16 array, cut to leave room for the terminator.
void CopyWide(char16_t* field, size_t capacity, std::u16string_view text);
// A UTF-16 field up to its first NUL, at most capacity units.
std::u16string WideField(const char16_t* field, size_t capacity);

// Writes a magic text zero-padded to 16 bytes (at most 15 characters of it).
void PutMagic(uint8_t* out, const char* magic);
// The stored magic with its 16th byte taken as NUL, compared as a string.
bool MagicMatches(const uint8_t* stored, const char* magic);
// The 16 stored bytes compared as a NUL-terminated string: the terminator must
// come within them, so a 16th byte that is not NUL refuses the magic.
bool MagicMatchesWhole(const uint8_t* stored, const char* magic);

int32_t GetI32(const uint8_t* p);
void PutI32(uint8_t* p, int32_t v);

// True when every cell is 0, 1 or 2 (what the board accepts).
bool ValidCells(const BoardCells& cells);

// ---- payloads -----------------------------------------------------------------

class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v);
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void I32(int32_t v);
    void Bytes(const void* p, size_t n);
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    // The text as a fixed ANSI field of width bytes (PutAnsiField).
    void Ansi(std::u16string_view text, size_t width);
    // The 15 characters of magic and a NUL.
    void Magic(const char* magic);
    const std::vector<uint8_t>& Data() const { return bytes_; }
    std::vector<uint8_t>& Data() { return bytes_; }
    size_t Size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// Every getter returns false once the data is exhausted and stays false afterwards.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const std::vector<uint8_t>& v) : data_(v.data()), size_(v.size()) {}
    bool U8(uint8_t& v);
    bool U16(uint16_t& v);
    bool I16(int16_t& v);
    bool I32(int32_t& v);
    bool Bytes(void* out, size_t n);
    bool Skip(size_t n);
    // A fixed field of width bytes read as CP932 text up to its first NUL (or the
    // whole field when it has none).
    bool Ansi(size_t width, std::u16string& out);
    // Reads 16 bytes and compares them with magic (MagicMatches: the 16th byte
    // is not looked at).
    bool Magic(const char* magic);
    // Reads 16 bytes and compares them whole (MagicMatchesWhole).
    bool MagicWhole(const char* magic);
    // A pointer to the next n bytes, consumed; null when fewer remain.
    const uint8_t* Take(size_t n);
    size_t Remaining() const { return ok_ ? size_ - pos_ : 0; }
    size_t Position() const { return pos_; }
    bool Ok() const { return ok_; }
    bool AtEnd() const { return ok_ && pos_ == size_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Payload caps: the largest payload any document file may have, before anything is
// allocated for its contents.
constexpr size_t kMaxDocumentPayload = 64u << 20;

// Result of a whole-payload read.
enum class ReadStatus { Ok, Missing, Damaged, Protected, TooLarge };

// Asked for an edit password when a file is protected: true with the text when the
// user gave one.
using PasswordPrompt = std::function<bool(std::u16string& password)>;

// Reads the payload of a data file (disk or '|' memory file). password may be null.
// A payload longer than maxBytes gives TooLarge; out is empty on every failure.
ReadStatus ReadDataFilePayload(const std::u16string& path, const char16_t* password, size_t maxBytes,
                               std::vector<uint8_t>& out);
// The first count bytes of a file's payload (fewer when it is shorter), read
// without the rest, which may be of any length: enough to tell the file's kind.
ReadStatus ReadDataFileHead(const std::u16string& path, size_t count, std::vector<uint8_t>& out);
// As above, but when the file is protected asks askPassword once (it returns false
// when the user gives none) and opens again with the answer, stored in password.
ReadStatus ReadDataFileAsking(const std::u16string& path, size_t maxBytes, const PasswordPrompt& askPassword,
                              std::u16string& password, std::vector<uint8_t>& out);
// Writes payload as a data file (a null or empty password leaves it unprotected);
// disk files are replaced only on success. When forceCompressed is set the file is
// compressed whatever the general option says.
bool WriteDataFilePayload(const std::u16string& path, const std::vector<uint8_t>& payload, int32_t blockSize,
                          const char16_t* password, bool forceCompressed);

// ---- raw and text files -------------------------------------------------------

// Writes bytes to a native path through a temporary file in the same folder,
// flushed to the device and renamed over the target; the old file stays on failure.
bool SaveFileAtomically(const std::string& nativePath, const void* bytes, size_t size);

// Line ends of text exchange files: a lone LF becomes CR LF, a CR LF already
// present stays as it is, so a line never ends in CR CR LF. Other CRs are kept.
std::string ToCrlf(std::string_view text);
// Drops every CR, so CRLF and LF read alike.
std::string StripCr(std::string_view text);

// Writes text (ToCrlf) as the file path, atomically (SaveFileAtomically).
bool WriteTextFile(const char16_t* path, std::string_view text);

// Reads a whole file of at most maxBytes; false when it cannot be read or is longer.
bool ReadWholeFile(const char16_t* path, size_t maxBytes, std::string& out);

// Hands out the lines of a text one by one, without their line end (LF, with any
// CR before it dropped).
class TextLineReader {
public:
    explicit TextLineReader(std::string_view text) : text_(text) {}
    // The line's length, -1 at the end of the text, -2 for a line longer than
    // maxLength (the reader then stands after that line).
    int Next(std::string& line, size_t maxLength = 1023);

private:
    std::string_view text_;
    size_t pos_ = 0;
};

// The longest text file any record reader accepts: far above the largest record.
constexpr size_t kMaxRecordTextBytes = 4u << 20;

} // namespace docfile
