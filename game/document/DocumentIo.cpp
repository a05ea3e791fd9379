#include "game/document/DocumentIo.h"

#include "platform/base/CodePage.h"
#include "platform/base/Path.h"
#include "shared/datafile/DataFile.h"
#include "shared/datafile/ReplaceFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace document {

void PutAnsiField(char* field, size_t size, std::u16string_view text)
{
    std::memset(field, 0, size);
    if (size == 0) return;
    platform::Utf16ToAnsi(text, field, size);
}

std::u16string GetAnsiField(const char* field, size_t size)
{
    size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    return platform::AnsiToUtf16(std::string_view(field, n));
}

std::u16string_view WideField(const char16_t* field, size_t size)
{
    size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    return std::u16string_view(field, n);
}

void PutMagic(uint8_t* out, const char* magic)
{
    std::memset(out, 0, 16);
    std::memcpy(out, magic, std::min<size_t>(std::strlen(magic), 15));
}

bool MagicMatches(const uint8_t* stored, const char* magic)
{
    char text[16];
    std::memcpy(text, stored, 15);
    text[15] = 0;
    return std::strcmp(text, magic) == 0;
}

bool ValidCells(const BoardCells& cells)
{
    for (uint8_t c : cells.cell)
        if (c > 2) return false;
    return true;
}

void PayloadWriter::Bytes(const void* data, size_t count)
{
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + count);
}

void PayloadWriter::I16(int16_t v)
{
    const auto u = static_cast<uint16_t>(v);
    bytes_.push_back(static_cast<uint8_t>(u));
    bytes_.push_back(static_cast<uint8_t>(u >> 8));
}

void PayloadWriter::I32(int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

bool PayloadReader::Bytes(void* out, size_t count)
{
    if (!ok_ || count > size_ - pos_) {
        ok_ = false;
        return false;
    }
    if (count) std::memcpy(out, data_ + pos_, count);
    pos_ += count;
    return true;
}

bool PayloadReader::U8(uint8_t& v)
{
    return Bytes(&v, 1);
}

bool PayloadReader::I16(int16_t& v)
{
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = static_cast<int16_t>(static_cast<uint16_t>(b[0] | b[1] << 8));
    return true;
}

bool PayloadReader::I32(int32_t& v)
{
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                             static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24);
    return true;
}

bool WriteDataFilePayload(const char16_t* path, const char16_t* password, int32_t blockSize,
                          const std::vector<uint8_t>& payload)
{
    CDataFile file;
    file.SetPassword(password);
    if (!file.OpenWrite(path, blockSize)) return false;
    // The container writes one Write call as one run; keep calls within int32.
    size_t done = 0;
    while (done < payload.size()) {
        const auto chunk = static_cast<int32_t>(std::min<size_t>(payload.size() - done, 1u << 20));
        if (file.Write(payload.data() + done, chunk) != chunk) return false; // abandoned: old file stays
        done += static_cast<size_t>(chunk);
    }
    return file.Close();
}

namespace {

int32_t ReadOpened(CDataFile& file, size_t maxBytes, std::vector<uint8_t>& out)
{
    out.clear();
    uint8_t buffer[65536];
    for (;;) {
        const int32_t got = file.Read(buffer, sizeof buffer);
        if (got <= 0) break;
        if (out.size() + static_cast<size_t>(got) > maxBytes) {
            out.clear();
            file.Close();
            return DFERR_FORMAT;
        }
        out.insert(out.end(), buffer, buffer + got);
        if (got < static_cast<int32_t>(sizeof buffer)) break;
    }
    if (!file.Close()) {
        out.clear();
        return file.GetLastError() ? file.GetLastError() : DFERR_FORMAT;
    }
    return 0;
}

} // namespace

int32_t ReadDataFilePayload(const char16_t* path, size_t maxBytes, std::vector<uint8_t>& out,
                            const PasswordPrompt& prompt)
{
    out.clear();
    auto file = std::make_unique<CDataFile>();
    if (file->OpenRead(path)) return ReadOpened(*file, maxBytes, out);
    const int32_t error = file->GetLastError();
    if (error != DFERR_PASSWORD || !prompt) return error ? error : DFERR_OPEN;
    std::u16string password;
    if (!prompt(password) || password.empty()) return DFERR_PASSWORD;
    file = std::make_unique<CDataFile>();
    file->SetPassword(password.c_str());
    if (file->OpenRead(path)) return ReadOpened(*file, maxBytes, out);
    return file->GetLastError() ? file->GetLastError() : DFERR_OPEN;
}

bool WriteTextFile(const char16_t* path, std::string_view text)
{
    std::string body;
    body.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) body.push_back('\r');
        body.push_back(text[i]);
    }
    CReplaceFile out;
    if (!out.Open(platform::NativePath(path))) return false;
    if (!out.Write(body.data(), body.size())) return false;
    return out.Commit();
}

bool ReadWholeFile(const char16_t* path, size_t maxBytes, std::string& out)
{
    out.clear();
    std::FILE* f = std::fopen(platform::NativePath(path).c_str(), "rb");
    if (!f) return false;
    char buffer[65536];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(buffer, 1, sizeof buffer, f);
        if (got == 0) {
            ok = !std::ferror(f);
            break;
        }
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

int TextLineReader::Next(std::string& line, size_t maxLength)
{
    line.clear();
    if (pos_ >= text_.size()) return -1;
    size_t end = text_.find('\n', pos_);
    const size_t next = end == std::string_view::npos ? text_.size() : end + 1;
    if (end == std::string_view::npos) end = text_.size();
    std::string_view raw = text_.substr(pos_, end - pos_);
    pos_ = next;
    // Drop every CR of the line end (a line written twice through a text-mode
    // writer may carry more than one).
    while (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.size() > maxLength) return -2;
    line.assign(raw);
    return static_cast<int>(line.size());
}

} // namespace document
