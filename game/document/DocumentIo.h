#pragma once
// Small building blocks of the document's files: fixed ANSI fields, 16-byte magics,
// little-endian payload writing and bounded reading, whole data-file payloads, and
// text files with CR LF line ends written through a temporary file.
#include "shared/engine/BoardTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace document {

// ---- fixed fields -------------------------------------------------------------

// Text as ANSI (CP932) into a field of size bytes: cut on a character boundary so
// that the terminator always fits, and zero-filled after it.
void PutAnsiField(char* field, size_t size, std::u16string_view text);
// A field up to its first NUL (or its whole size when it has none) as UTF-16.
std::u16string GetAnsiField(const char* field, size_t size);

// A UTF-16 field up to its first NUL, at most size units.
std::u16string_view WideField(const char16_t* field, size_t size);

// Writes a magic text zero-padded to 16 bytes.
void PutMagic(uint8_t* out, const char* magic);
// The stored magic with its 16th byte forced to NUL, compared as a string.
bool MagicMatches(const uint8_t* stored, const char* magic);

// True when every cell is 0, 1 or 2 (what the board accepts).
bool ValidCells(const BoardCells& cells);

// ---- payloads -----------------------------------------------------------------

class PayloadWriter {
public:
    void Bytes(const void* data, size_t count);
    void U8(uint8_t v) { bytes_.push_back(v); }
    void I16(int16_t v);
    void I32(int32_t v);
    std::vector<uint8_t>& Data() { return bytes_; }
    const std::vector<uint8_t>& Data() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// Reads from a byte range; every read past the end fails and leaves Ok() false.
class PayloadReader {
public:
    PayloadReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Bytes(void* out, size_t count);
    bool U8(uint8_t& v);
    bool I16(int16_t& v);
    bool I32(int32_t& v);
    bool Ok() const { return ok_; }
    size_t Remaining() const { return size_ - pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Asked for an edit password when a file is protected: true with the text when the
// user gave one.
using PasswordPrompt = std::function<bool(std::u16string& password)>;

// Writes payload as a data file (a null or empty password leaves it unprotected).
// The container replaces the old file only once everything was written.
bool WriteDataFilePayload(const char16_t* path, const char16_t* password, int32_t blockSize,
                          const std::vector<uint8_t>& payload);

// Reads a data file's whole payload, at most maxBytes (a longer payload fails).
// A protected file asks prompt (when given) once. Returns 0 on success, else the
// container's error code (DFERR_*), or DFERR_FORMAT for an over-long payload.
int32_t ReadDataFilePayload(const char16_t* path, size_t maxBytes, std::vector<uint8_t>& out,
                            const PasswordPrompt& prompt = nullptr);

// ---- text files ---------------------------------------------------------------

// Writes text as a file with CR LF line ends: a lone LF becomes CR LF, a CR LF
// already present stays as it is, so a line never ends in CR CR LF. The file is
// written under a temporary name and renamed over path when complete.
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

} // namespace document
