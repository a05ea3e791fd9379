#pragma once
// The container of every data file of the program. A disk file is
//   "FQ00" + payload                                   (plain), or
//   "FQ01" + codec parameters + blocks + trailer       (compressed, scrambled),
// where the payload begins with header items (an optional password digest, then
// an end tag) and the compressed form ends with a SHA-1 digest that is checked,
// together with every block, before any payload byte is handed out.
// A path beginning with '|' names an in-memory file of g_pMemFileTable holding the
// bare payload. Paths are UTF-16 with '\' separators.
#include "shared/datafile/LzHuffCodec.h"
#include "shared/datafile/ReplaceFile.h"
#include "shared/datafile/Sha1.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The form of a new disk file: compressed and scrambled ("FQ01") or plain ("FQ00").
enum class DataFileForm : int { Plain = 0, Compressed = 1 };

// The program's general compression option (compressed until its settings say
// otherwise). Writers never change it: one with a rule of its own (edit-prohibited
// files are always compressed, a book follows its own choice) passes the form it
// chose to OpenWrite, so saves on different threads cannot disturb each other.
void SetDefaultDataFileForm(DataFileForm form);
DataFileForm DefaultDataFileForm();

// Last-error codes of CDataFile::OpenRead.
constexpr int32_t DFERR_OPEN = -1;     // no path, cannot open, or no such memory file
constexpr int32_t DFERR_FORMAT = -2;   // foreign, truncated or malformed
constexpr int32_t DFERR_DIGEST = -3;   // the stored digest does not match
constexpr int32_t DFERR_PASSWORD = -4; // protected, and no or another password given

// Header item tags.
constexpr uint8_t DFTAG_PASSWORD = 2; // followed by the 20-byte password digest
constexpr uint8_t DFTAG_END = 3;

// Block sizes: saved games use the small one, every other file kind the large one.
constexpr int32_t kDataFileBlockSize = 0x100000;
constexpr int32_t kDataFileSmallBlockSize = 0x10000;
// Codec parameters the reader accepts (the writer uses 14 and 1024).
constexpr int32_t kDataFileMinWindowBits = 12;
constexpr int32_t kDataFileMaxWindowBits = 15;
constexpr int32_t kDataFileMinMaxMatch = 256;
constexpr int32_t kDataFileMaxMaxMatch = 32768;
constexpr int32_t kDataFileMinBlockSize = 0x8000;
constexpr int32_t kDataFileMaxBlockSize = 0x400000;

class CDataFile {
public:
    CDataFile();
    ~CDataFile();
    CDataFile(const CDataFile&) = delete;
    CDataFile& operator=(const CDataFile&) = delete;

    // Call before OpenWrite or OpenRead; a null or empty text changes nothing.
    void SetPassword(const char16_t* text);

    // A disk file is written under a temporary name and replaces the target only
    // when Close succeeds. blockSize must lie in the range the reader accepts; form
    // is the disk file's (a memory file always holds the bare payload).
    bool OpenWrite(const char16_t* path, int32_t blockSize, DataFileForm form = DefaultDataFileForm());
    // The count on success, 0 after a failure (from then on Close reports false);
    // for a memory file the bytes stored.
    int32_t Write(const void* bytes, int32_t count);
    // True when the file was completely written (or read).
    bool Close();

    // True when the payload is ready for Read; otherwise GetLastError tells why.
    bool OpenRead(const char16_t* path);
    // Payload bytes copied; fewer than asked at the end.
    int32_t Read(void* buffer, int32_t count);

    int32_t GetLastError() const { return m_lastError; }
    // Reading: payload length from the trailer (compressed) or the memory file's
    // size; writing: bytes given to Write so far, header items included.
    int64_t GetPayloadLength() const { return m_payloadLength; }

    // Copies a plain file into a new data file / a data file's payload into a plain
    // file.
    bool PackFile(const char16_t* source, const char16_t* target);
    bool UnpackFile(const char16_t* source, const char16_t* target);

private:
    void ResetState();
    void FailWrite();
    bool WriteRaw(const void* bytes, size_t count);
    bool WriteDigested(const void* bytes, size_t count);
    size_t ReadRaw(void* buffer, size_t count);
    bool EncodeBlock(int32_t tokenCount);
    bool FailRead(int32_t error);
    bool ReadCodecParams(bool checking);
    int32_t CheckCompressed(const uint8_t magic[4]);
    // Reads the next block's bit count and coded bytes (digesting them when
    // checking): 1 a block, 0 the end of blocks, a DFERR_* code otherwise.
    int32_t ReadCodedBlock(bool checking, int32_t& bits);
    // Decodes the block in m_coded into the page; false when it is malformed.
    bool DecodeCodedBlock(int32_t bits, int32_t& units);
    bool ReadBlock();
    int32_t ReadHeaderItems();

    int32_t m_scrambled = 0;
    int64_t m_payloadLength = 0;
    int32_t m_lastError = 0;
    uint8_t m_passwordDigest[CSha1::kDigestSize] = {};
    bool m_passwordSet = false;
    int32_t m_largestTokenCount = 0;
    bool m_memoryFile = false;
    int32_t m_memorySlot = -1;
    bool m_writing = false;
    bool m_endOfBlocks = false;
    int32_t m_blockSize = 0;
    int32_t m_blockFill = 0;
    std::vector<uint16_t> m_tokens;
    std::vector<uint8_t> m_page;
    int32_t m_pageAvailable = 0;
    int32_t m_pagePosition = 0;
    uint8_t m_key = 0;
    std::FILE* m_stream = nullptr; // reading
    CReplaceFile m_out;            // writing
    CSha1 m_digest;
    CLzHuffCodec m_codec;

    bool m_open = false;
    bool m_failed = false;  // writing: a write failed
    int32_t m_maxMatch = 0; // reading: the file's codec parameters
    int32_t m_windowBits = 0;
    std::vector<uint8_t> m_coded; // one coded block
    std::u16string m_memoryName;
};

// True when the disk file opens for reading or the memory file exists.
bool DataFileExists(const char16_t* path);
// True when the disk file was deleted or the memory file existed.
bool DataFileDelete(const char16_t* path);
