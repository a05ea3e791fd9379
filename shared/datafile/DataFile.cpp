/*
 * Writes and reads data files in a plain or a compressed form, and passes paths that begin with
 * '|' to the in-memory file table. An object is used as OpenWrite, Write, Close or as OpenRead,
 * Read, Close. Compressed output runs through the LZ window into m_tokens, is coded by
 * EncodeBlock, added to a SHA-1 digest, scrambled and written; reading undoes these steps and
 * serves bytes from m_page. A compressed file is gone through twice on opening, first to check it
 * and then to read it. A disk target is replaced only when Close commits it.
 */
#include "shared/datafile/DataFile.h"

#include "platform/base/Path.h"
#include "shared/datafile/MemFileTable.h"
#include "shared/datafile/TextConvert.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
// Relaxed order is enough because the value stands alone and publishes no other data.
std::atomic<DataFileForm> g_defaultForm{DataFileForm::Compressed};
} // namespace

void SetDefaultDataFileForm(DataFileForm form) { g_defaultForm.store(form, std::memory_order_relaxed); }

DataFileForm DefaultDataFileForm() { return g_defaultForm.load(std::memory_order_relaxed); }

namespace {
// Reader and writer must share this seed and step; with other values, existing compressed files
// could not be read.
constexpr uint8_t kKeySeed = 0x5D;
constexpr uint8_t kKeyStep = 0x3B;
constexpr uint8_t kMagicPlain[4] = {'F', 'Q', '0', '0'};
constexpr uint8_t kMagicCompressed[4] = {'F', 'Q', '0', '1'};
constexpr size_t kCopyChunk = 65536;

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

bool IsMemoryPath(const char16_t* path) { return path && path[0] == u'|'; }

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

FilePtr OpenForReading(const char16_t* path) {
    const std::string native = platform::NativePath(path);
    std::error_code ec;
    if (std::filesystem::is_directory(native, ec)) return nullptr; // opens, but is no file
    return FilePtr(std::fopen(native.c_str(), "rb"));
}
} // namespace

CDataFile::CDataFile() { m_digest.Reset(); }

CDataFile::~CDataFile() { ResetState(); }

// Leaves m_writing, m_lastError and the password untouched: the password has to survive the reset
// that begins an open, and the error has to stay readable after a failed one.
void CDataFile::ResetState() {
    if (m_stream) {
        std::fclose(m_stream);
        m_stream = nullptr;
    }
    m_out.Abandon(); // a file never closed is never finished: the target stays as it was
    m_open = false;
    m_failed = false;
    m_memoryFile = false;
    m_memorySlot = -1;
    m_scrambled = 0;
    m_payloadLength = 0;
    m_largestTokenCount = 0;
    m_endOfBlocks = false;
    m_blockFill = 0;
    m_pageAvailable = 0;
    m_pagePosition = 0;
    m_tokens = {};
    m_page = {};
    m_coded = {};
    m_memoryName.clear();
}

// Call this before opening. Null or empty text changes nothing, so an earlier password stays in
// force. Only the SHA-1 of the converted text is kept, so the same text must convert to the same
// bytes when writing and reading.
void CDataFile::SetPassword(const char16_t* text) {
    if (!text || !*text) return;
    const char* ansi = WideToAnsi(text);
    CSha1 sha;
    sha.Input(ansi, std::strlen(ansi));
    sha.Result(m_passwordDigest);
    m_passwordSet = true;
}

// ---- writing ----

bool CDataFile::WriteRaw(const void* bytes, size_t count) {
    if (!m_scrambled) return m_out.Write(bytes, count);
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    uint8_t buf[4096];
    while (count > 0) {
        const size_t take = std::min(count, sizeof buf);
        // The next key comes from the scrambled byte, which the reader also sees. Key 0x5D and
        // byte 0x12 store 0x4F, and the next key is 0x4F + 0x3B = 0x8A. The order and number of
        // bytes therefore matter, but not how they are split into calls.
        for (size_t i = 0; i < take; ++i) {
            buf[i] = static_cast<uint8_t>(in[i] ^ m_key);
            m_key = static_cast<uint8_t>(buf[i] + kKeyStep);
        }
        if (!m_out.Write(buf, take)) return false;
        in += take;
        count -= take;
    }
    return true;
}

// The digest takes the bytes before scrambling, matching the check pass, which feeds it after
// unscrambling.
bool CDataFile::WriteDigested(const void* bytes, size_t count) {
    m_digest.Input(bytes, count);
    return WriteRaw(bytes, count);
}

// The object stays open but marked as failed, so later Write calls return 0 and Close returns
// false. The window must not be fed any more, because its token buffer is emptied here.
void CDataFile::FailWrite() {
    m_out.Abandon();
    m_failed = true;
    m_tokens = {};
}

bool CDataFile::OpenWrite(const char16_t* path, int32_t blockSize, DataFileForm form) {
    ResetState();
    m_writing = true;
    if (!path || !*path) return false;
    // Memory files hold the bare payload: no magic, no header tags, no password and no
    // compression.
    if (IsMemoryPath(path)) {
        if (!g_pMemFileTable) return false;
        m_memoryFile = true;
        m_memoryName = path;
        m_memorySlot = g_pMemFileTable->Create(path);
        if (m_memorySlot < 0) return false;
        m_open = true;
        return true;
    }
    // A block size the reader would refuse makes a file nobody can read back.
    if (blockSize < kDataFileMinBlockSize || blockSize > kDataFileMaxBlockSize) return false;
    m_blockSize = blockSize;
    if (!m_out.Open(platform::NativePath(path))) return false;
    const bool compressed = form == DataFileForm::Compressed;
    m_key = kKeySeed;
    m_digest.Reset();
    m_scrambled = 0; // the magic is never scrambled
    if (!m_out.Write(compressed ? kMagicCompressed : kMagicPlain, 4)) {
        FailWrite();
        return false;
    }
    if (compressed) {
        // Scrambling has to be on before the parameters go out, so the key chain starts at the
        // first byte after the magic. The magic itself is still part of the digest.
        m_scrambled = 1;
        m_digest.Input(kMagicCompressed, 4);
        uint8_t params[7];
        // Seven bytes: window bits, maximum match in 16 bits and block size in 32 bits, low byte
        // first. The reader sets up its decoder from them.
        params[0] = static_cast<uint8_t>(CLzWindow::kEncoderWindowBits);
        params[1] = static_cast<uint8_t>(CLzWindow::kEncoderMaxMatch & 0xFF);
        params[2] = static_cast<uint8_t>(CLzWindow::kEncoderMaxMatch >> 8);
        PutLe32(params + 3, static_cast<uint32_t>(blockSize));
        if (!WriteDigested(params, sizeof params)) {
            FailWrite();
            return false;
        }
        // One block consumes at most block size + maximum match - 1 bytes, each
        // giving at most one unit.
        m_tokens.assign(static_cast<size_t>(blockSize) * 2, 0);
        // The window writes its tokens straight into this buffer, so m_tokens must not be resized
        // while the file is being written.
        m_codec.Window().InitEncoder(m_tokens.data());
        m_blockFill = 0;
        m_largestTokenCount = 0;
    }
    // Write refuses a file that is not open, and the header items below go through Write. They are
    // thus compressed like data and count towards the payload length.
    m_open = true;
    if (m_passwordSet) {
        Write(&DFTAG_PASSWORD, 1);
        Write(m_passwordDigest, sizeof m_passwordDigest);
    }
    Write(&DFTAG_END, 1);
    // The results of the Write calls above are not looked at one by one, since a failure in any of
    // them sets m_failed.
    if (m_failed) {
        ResetState();
        return false;
    }
    return true;
}

// A block is stored as its length in bits, then the coded bytes. The window's match statistics are
// read before its token count is reset for the next block.
bool CDataFile::EncodeBlock(int32_t tokenCount) {
    CLzWindow& w = m_codec.Window();
    const int64_t bits = CLzHuffCodec::EncodeTokens(m_tokens.data(), tokenCount, w.LargestMatchLength(),
                                                    w.LargestSourceOffset() >> 8, m_coded);
    w.ResetTokenCount();
    if (bits < 0) return false;
    uint8_t le[4];
    PutLe32(le, static_cast<uint32_t>(bits));
    return WriteDigested(le, 4) && WriteDigested(m_coded.data(), m_coded.size());
}

// Returns count on success and 0 on failure; a memory file may also take a part.
int32_t CDataFile::Write(const void* bytes, int32_t count) {
    if (!m_open || !m_writing || m_failed || !bytes || count <= 0) return 0;
    if (m_memoryFile) {
        const int32_t stored = g_pMemFileTable ? g_pMemFileTable->Write(m_memorySlot, bytes, count) : 0;
        m_payloadLength += stored;
        // A short store makes the whole file a failure: further writes are refused and Close
        // removes it.
        if (stored < count) m_failed = true;
        return stored;
    }
    if (m_scrambled && m_payloadLength + count > static_cast<int64_t>(UINT32_MAX)) {
        FailWrite(); // the trailer could not state the length
        return 0;
    }
    m_payloadLength += count;
    if (!m_scrambled) {
        if (!WriteRaw(bytes, static_cast<size_t>(count))) {
            FailWrite();
            return 0;
        }
        return count;
    }
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    int32_t left = count;
    CLzWindow& w = m_codec.Window();
    while (left > 0) {
        // The comparison is strict, so a block that becomes exactly full is coded at once. With a
        // block size of 65536 and 60000 bytes in it, writing 10000 feeds 5536, codes the block,
        // and leaves 4464 in the next one.
        if (m_blockFill + left < m_blockSize) {
            w.Feed(p, left);
            m_blockFill += left;
            break;
        }
        const int32_t take = m_blockSize - m_blockFill;
        const int32_t tokens = w.Feed(p, take);
        p += take;
        left -= take;
        m_largestTokenCount = std::max(m_largestTokenCount, tokens);
        // Blocks without tokens are not written; a zero bit count is what the reader takes for the
        // end of the blocks.
        if (tokens > 0 && !EncodeBlock(tokens)) {
            FailWrite();
            return 0;
        }
        m_blockFill = 0;
    }
    return count;
}

bool CDataFile::Close() {
    // Closing again repeats the outcome of the first Close.
    if (!m_open) return !m_failed;
    m_open = false;
    if (m_memoryFile) {
        const bool ok = !(m_writing && m_failed);
        // A short memory file must not pass for a complete one.
        if (!ok && g_pMemFileTable) g_pMemFileTable->Remove(m_memoryName.c_str());
        // ResetState clears the length, so it is put back afterwards and can still be queried on
        // the closed file.
        const int64_t length = m_payloadLength;
        ResetState();
        m_payloadLength = length;
        m_failed = !ok;
        return ok;
    }
    if (!m_writing) {
        ResetState();
        return true;
    }
    if (m_failed) return false;
    bool ok = true;
    if (m_scrambled) {
        CLzWindow& w = m_codec.Window();
        // The window may still hold input it has not turned into tokens; it has to come out before
        // the end mark.
        const int32_t tokens = w.Flush();
        m_largestTokenCount = std::max(m_largestTokenCount, tokens);
        if (tokens > 0) ok = EncodeBlock(tokens);
        // The zero is the end mark in place of a bit count. The largest token count and the
        // payload length follow, for the reader to compare with what it decodes.
        uint8_t trailer[12];
        PutLe32(trailer, 0);
        PutLe32(trailer + 4, static_cast<uint32_t>(m_largestTokenCount));
        PutLe32(trailer + 8, static_cast<uint32_t>(m_payloadLength));
        ok = ok && WriteDigested(trailer, sizeof trailer);
        uint8_t digest[CSha1::kDigestSize];
        // The digest is taken after the trailer has gone in, so it covers that too. It is then
        // written with WriteRaw, as it cannot include itself.
        m_digest.Result(digest);
        ok = ok && WriteRaw(digest, sizeof digest);
    }
    // Commit runs only if every earlier step worked; otherwise the ResetState below abandons the
    // output and the old target remains.
    ok = ok && m_out.Commit();
    const int64_t written = m_payloadLength;
    ResetState();
    m_payloadLength = written;
    m_failed = !ok;
    return ok;
}

// ---- reading ----

size_t CDataFile::ReadRaw(void* buffer, size_t count) {
    if (!m_stream || count == 0) return 0;
    uint8_t* p = static_cast<uint8_t*>(buffer);
    const size_t got = std::fread(p, 1, count, m_stream);
    if (m_scrambled)
        for (size_t i = 0; i < got; ++i) {
            // The stored byte is saved before it is overwritten because the next key is derived
            // from it: 0x4F under key 0x5D gives back 0x12, and the key moves on to 0x8A.
            const uint8_t stored = p[i];
            p[i] = static_cast<uint8_t>(stored ^ m_key);
            m_key = static_cast<uint8_t>(stored + kKeyStep);
        }
    return got;
}

bool CDataFile::FailRead(int32_t error) {
    ResetState();
    m_lastError = error;
    return false;
}

// Runs once in each pass. The check pass feeds the digest and records the values; the read pass
// demands the same values again.
bool CDataFile::ReadCodecParams(bool checking) {
    uint8_t params[7];
    if (ReadRaw(params, sizeof params) != sizeof params) return false;
    if (checking) m_digest.Input(params, sizeof params);
    const int32_t windowBits = params[0];
    const int32_t maxMatch = static_cast<int32_t>(params[1] | (params[2] << 8));
    const uint32_t blockSize = GetLe32(params + 3);
    // These limits come before the page is allocated, so damaged parameters cannot ask for an
    // arbitrary amount of memory.
    if (windowBits < kDataFileMinWindowBits || windowBits > kDataFileMaxWindowBits || maxMatch < kDataFileMinMaxMatch ||
        maxMatch > kDataFileMaxMaxMatch || blockSize < static_cast<uint32_t>(kDataFileMinBlockSize) ||
        blockSize > static_cast<uint32_t>(kDataFileMaxBlockSize))
        return false;
    if (!checking &&
        (windowBits != m_windowBits || maxMatch != m_maxMatch || static_cast<int32_t>(blockSize) != m_blockSize))
        return false; // the file changed between the passes
    m_windowBits = windowBits;
    m_maxMatch = maxMatch;
    m_blockSize = static_cast<int32_t>(blockSize);
    // One block decodes to at most block size + maximum match - 1 bytes.
    const int32_t pageSize = m_blockSize + m_maxMatch;
    m_page.assign(static_cast<size_t>(pageSize), 0);
    m_codec.Window().InitDecoder(m_page.data(), pageSize, m_windowBits, m_maxMatch);
    // The check pass leaves the bytes of its last decoded block counted here; without this reset,
    // Read would hand those out first.
    m_pageAvailable = 0;
    m_pagePosition = 0;
    m_endOfBlocks = false;
    return true;
}

// Returns 1 for a block in m_coded, 0 for the end mark and DFERR_FORMAT for a truncated or
// impossible one.
int32_t CDataFile::ReadCodedBlock(bool checking, int32_t& bits) {
    uint8_t le[4];
    if (ReadRaw(le, 4) != 4) return DFERR_FORMAT;
    if (checking) m_digest.Input(le, 4);
    bits = static_cast<int32_t>(GetLe32(le));
    if (bits == 0) return 0;
    // Rounds up to whole bytes, so 13 bits take 2. The sum is done in 64 bits because a count
    // close to the 32-bit limit would overflow.
    const int64_t bytes = (static_cast<int64_t>(bits) + 7) / 8;
    // Counts of 2^31 or more have turned negative by now. The size limit is applied before the
    // buffer grows.
    if (bits < 0 || bytes > 4 * static_cast<int64_t>(m_blockSize)) return DFERR_FORMAT;
    m_coded.resize(static_cast<size_t>(bytes));
    if (ReadRaw(m_coded.data(), m_coded.size()) != m_coded.size()) return DFERR_FORMAT;
    if (checking) m_digest.Input(m_coded.data(), m_coded.size());
    return 1;
}

bool CDataFile::DecodeCodedBlock(int32_t bits, int32_t& units) {
    // Every unit costs at least one bit, so the bit count bounds the units too.
    const int32_t capacity = std::min(2 * m_blockSize, bits);
    if (m_tokens.size() < static_cast<size_t>(capacity)) m_tokens.resize(static_cast<size_t>(capacity));
    units = m_codec.DecodeTokenBlock(m_coded.data(), bits, m_maxMatch, m_tokens.data(), capacity);
    if (units < 0) return false;
    CLzWindow& w = m_codec.Window();
    // Decoded bytes start at the front of m_page again, so the previous block must be used up
    // first; Read calls for a new one only when nothing is available.
    w.ResetProduced();
    const int32_t produced = w.DecodeTokens(m_tokens.data(), units);
    if (produced < 0) return false;
    m_pageAvailable = produced;
    m_pagePosition = 0;
    return true;
}

// The check pass: the whole file is read, its digest compared, and every block
// decoded (the decoded bytes are discarded), so that a damaged or malformed file
// is refused before any payload byte is handed out.
int32_t CDataFile::CheckCompressed(const uint8_t magic[4]) {
    m_scrambled = 1;
    m_digest.Reset();
    m_digest.Input(magic, 4);
    m_key = kKeySeed;
    if (!ReadCodecParams(true)) return DFERR_FORMAT;
    bool malformed = false; // a damaged block is reported as such only when the digest matches
    int64_t total = 0;
    int32_t largestUnits = 0;
    for (;;) {
        int32_t bits = 0;
        const int32_t r = ReadCodedBlock(true, bits);
        if (r < 0) return r;
        if (r == 0) break;
        int32_t units = 0;
        // After one bad block the rest are still read, to complete the digest, but no longer
        // decoded, since the window's contents can no longer be relied on.
        if (!malformed && DecodeCodedBlock(bits, units)) {
            total += m_pageAvailable;
            largestUnits = std::max(largestUnits, units);
        } else {
            malformed = true;
        }
    }
    // Eight bytes, not the twelve that Close writes: ReadCodedBlock has already consumed and
    // digested the zero end mark.
    uint8_t trailer[8];
    if (ReadRaw(trailer, sizeof trailer) != sizeof trailer) return DFERR_FORMAT;
    m_digest.Input(trailer, sizeof trailer);
    uint8_t stored[CSha1::kDigestSize], computed[CSha1::kDigestSize];
    if (ReadRaw(stored, sizeof stored) != sizeof stored) return DFERR_FORMAT;
    m_digest.Result(computed);
    // The digest is judged first, so damage is reported as DFERR_DIGEST, and DFERR_FORMAT is left
    // for files whose digest matches but whose contents do not add up.
    if (std::memcmp(stored, computed, sizeof stored) != 0) return DFERR_DIGEST;
    const int32_t largest = static_cast<int32_t>(GetLe32(trailer));
    const uint32_t payload = GetLe32(trailer + 4);
    if (malformed || largest < largestUnits || total != static_cast<int64_t>(payload)) return DFERR_FORMAT;
    m_largestTokenCount = largest;
    m_payloadLength = payload;
    return 0;
}

bool CDataFile::ReadBlock() {
    if (m_endOfBlocks) return false;
    int32_t bits = 0, units = 0;
    const int32_t r = ReadCodedBlock(false, bits);
    if (r == 1 && DecodeCodedBlock(bits, units) && units <= m_largestTokenCount) return true;
    // Set for a regular end as well as for an error, so that a later Read does not take the
    // trailer for another block. m_lastError tells the two apart.
    m_endOfBlocks = true;
    if (r != 0) m_lastError = DFERR_FORMAT; // only if the file changed after it was checked
    return false;
}

// Takes the tags off the front of the payload, so the caller's first Read starts at the real data.
// A file with a password tag needs the matching password; a password set for a file without the
// tag is not an error.
int32_t CDataFile::ReadHeaderItems() {
    for (;;) {
        uint8_t tag = 0;
        if (Read(&tag, 1) != 1) return DFERR_FORMAT;
        if (tag == DFTAG_END) return 0;
        if (tag == DFTAG_PASSWORD) {
            uint8_t digest[CSha1::kDigestSize];
            if (Read(digest, sizeof digest) != sizeof digest) return DFERR_FORMAT;
            if (!m_passwordSet || std::memcmp(digest, m_passwordDigest, sizeof digest) != 0) return DFERR_PASSWORD;
        }
        // Any other tag is a single byte to skip.
    }
}

bool CDataFile::OpenRead(const char16_t* path) {
    ResetState();
    m_writing = false;
    m_lastError = 0;
    if (!path || !*path) return FailRead(DFERR_OPEN);
    if (IsMemoryPath(path)) {
        const int32_t slot = g_pMemFileTable ? g_pMemFileTable->Find(path) : -1;
        if (slot < 0) return FailRead(DFERR_OPEN);
        m_memoryFile = true;
        m_memoryName = path;
        m_memorySlot = slot;
        m_payloadLength = g_pMemFileTable->GetSize(slot);
        m_open = true;
        return true;
    }
    m_stream = OpenForReading(path).release();
    if (!m_stream) return FailRead(DFERR_OPEN);
    uint8_t magic[4];
    if (std::fread(magic, 1, 4, m_stream) != 4) return FailRead(DFERR_FORMAT);
    const bool compressed = std::memcmp(magic, kMagicCompressed, 4) == 0;
    if (compressed) {
        const int32_t err = CheckCompressed(magic);
        if (err != 0) return FailRead(err);
    } else if (std::memcmp(magic, kMagicPlain, 4) != 0) {
        return FailRead(DFERR_FORMAT);
    }
    // The read pass goes over the same open file, so it reads the bytes just checked.
    m_scrambled = 0;
    uint8_t again[4];
    if (std::fseek(m_stream, 0, SEEK_SET) != 0) return FailRead(DFERR_OPEN);
    if (std::fread(again, 1, 4, m_stream) != 4 || std::memcmp(again, magic, 4) != 0) return FailRead(DFERR_FORMAT);
    if (compressed) {
        m_scrambled = 1;
        // Reading starts over after the magic, so the key chain has to restart from the seed too.
        m_key = kKeySeed;
        if (!ReadCodecParams(false)) return FailRead(DFERR_FORMAT);
    }
    // ReadHeaderItems uses Read, which needs an open file; if it fails, FailRead closes the file
    // again.
    m_open = true;
    const int32_t err = ReadHeaderItems();
    if (err != 0) return FailRead(err);
    return true;
}

// A result below count means the data ended or a block failed. If 3000 bytes are left in the page
// and 4096 are wanted, those 3000 are copied, the next block is decoded and 1096 more follow.
int32_t CDataFile::Read(void* buffer, int32_t count) {
    if (!m_open || m_writing || !buffer || count <= 0) return 0;
    if (m_memoryFile) return g_pMemFileTable ? g_pMemFileTable->Read(m_memorySlot, buffer, count) : 0;
    if (!m_scrambled) return static_cast<int32_t>(ReadRaw(buffer, static_cast<size_t>(count)));
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < count) {
        if (m_pageAvailable == 0) {
            if (!ReadBlock()) break;
            // Goes round again instead of copying, because a block may decode to no bytes.
            continue;
        }
        const int32_t take = std::min(count - done, m_pageAvailable);
        std::memcpy(out + done, m_page.data() + m_pagePosition, static_cast<size_t>(take));
        done += take;
        m_pagePosition += take;
        m_pageAvailable -= take;
    }
    return done;
}

// ---- whole-file helpers ----

bool CDataFile::PackFile(const char16_t* source, const char16_t* target) {
    if (!source || !*source || IsMemoryPath(source)) return false;
    // The source is opened before the target, so a missing source leaves the target alone.
    FilePtr in = OpenForReading(source);
    if (!in) return false;
    if (!OpenWrite(target, kDataFileBlockSize)) return false;
    std::vector<uint8_t> buf(kCopyChunk);
    for (;;) {
        const size_t got = std::fread(buf.data(), 1, buf.size(), in.get());
        if (got > 0 && Write(buf.data(), static_cast<int32_t>(got)) != static_cast<int32_t>(got)) break;
        // A short read means either the end or an error, and ferror decides. A source of exactly
        // 131072 bytes takes two full reads and a third of zero bytes, which leads to Close.
        if (got < buf.size()) {
            if (std::ferror(in.get())) break;
            return Close();
        }
    }
    ResetState(); // abandons the unfinished target
    return false;
}

bool CDataFile::UnpackFile(const char16_t* source, const char16_t* target) {
    if (!target || !*target || IsMemoryPath(target)) return false;
    CReplaceFile out;
    if (!out.Open(platform::NativePath(target))) return false;
    if (!OpenRead(source)) return false;
    std::vector<uint8_t> buf(kCopyChunk);
    for (;;) {
        const int32_t got = Read(buf.data(), static_cast<int32_t>(buf.size()));
        if (got <= 0) break;
        if (!out.Write(buf.data(), static_cast<size_t>(got))) {
            Close();
            return false;
        }
    }
    // Read also returns 0 when a compressed block fails, so m_lastError decides whether the copy
    // is whole; an incomplete one is not committed.
    const bool complete = m_lastError == 0;
    Close();
    return complete && out.Commit();
}

// Tests by opening for reading, so a directory or an unreadable file counts as missing. The
// contents are not examined.
bool DataFileExists(const char16_t* path) {
    if (!path || !*path) return false;
    if (IsMemoryPath(path)) return g_pMemFileTable && g_pMemFileTable->Find(path) >= 0;
    return static_cast<bool>(OpenForReading(path));
}

bool DataFileDelete(const char16_t* path) {
    if (!path || !*path) return false;
    if (IsMemoryPath(path)) return g_pMemFileTable && g_pMemFileTable->Remove(path);
    return std::remove(platform::NativePath(path).c_str()) == 0;
}
