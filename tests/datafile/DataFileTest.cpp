/*
 * Drives CDataFile through real files in a temporary directory and through an in-memory table,
 * checking both the payload that comes back and the bytes stored. The fixture's helpers write and
 * read generated payloads, while free functions undo the scrambling, map the regions of a stored
 * image and rebuild it, so the layout is judged apart from the class. A damaged image with a
 * matching digest needs a fixed order: unscramble, edit, recompute the digest, scramble, save. The
 * default form and the memory table are process-wide, so the fixture swaps them before a test and
 * restores them afterwards.
 */
#include "shared/datafile/DataFile.h"

#include "shared/datafile/MemFileTable.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// The lower limit for a block size: one less is refused by OpenWrite and by OpenRead. Using it
// keeps payloads of several blocks down to tens of kilobytes.
constexpr int32_t kSmallestBlock = 0x8000;

// Builds 24-byte records: a counter, a 14-bit value mixed from it, and a name that repeats every
// 53 records. Neighbouring records are alike but not equal, which gives a coder short matches
// among literals. The result is cut to exactly n bytes, possibly inside a record.
Bytes Records(size_t n) {
    Bytes v;
    for (uint32_t i = 0; v.size() < n; ++i) {
        uint8_t rec[24] = {};
        std::memcpy(rec, &i, 4);
        // The multiplication wraps modulo 2^32 and the shift keeps the top 14 bits, so the value
        // stays below 16384.
        uint32_t x = (i * 2654435761u) >> 18;
        std::memcpy(rec + 4, &x, 4);
        std::snprintf(reinterpret_cast<char*>(rec + 8), 16, "name%u", i % 53);
        v.insert(v.end(), rec, rec + sizeof rec);
    }
    v.resize(n);
    return v;
}

// Long runs broken now and then, so that matches run across block boundaries,
// mixed with records.
Bytes Payload(size_t n) {
    Bytes v(n);
    Bytes rec = Records(n);
    // Stretches of 4096 bytes alternate, starting with the zero run. In a zero stretch each
    // multiple of 1500 holds its quotient: byte 1500 is 1 and byte 3000 is 2, but byte 4500 lies
    // in the second stretch and comes from the records.
    for (size_t i = 0; i < n; ++i) v[i] = (i / 4096) % 2 ? rec[i] : static_cast<uint8_t>(i % 1500 == 0 ? i / 1500 : 0);
    return v;
}

// A file that cannot be opened gives an empty vector, so callers that index into the result check
// its size or know that the file exists.
Bytes LoadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void SaveFile(const fs::path& p, const Bytes& b) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// The running-XOR of every byte after the magic, written out independently.
Bytes Unscramble(const Bytes& stored) {
    Bytes plain = stored;
    uint8_t key = 0x5D;
    for (size_t i = 4; i < plain.size(); ++i) {
        plain[i] = static_cast<uint8_t>(stored[i] ^ key);
        // The next key comes from the stored byte, not the plain one. With the seed 0x5D, a plain
        // 14 is stored as 0x53, and the key for the byte after it is 0x53 + 0x3B = 0x8E. One
        // changed stored byte therefore alters only its own plain byte and the next.
        key = static_cast<uint8_t>(stored[i] + 0x3B);
    }
    return plain;
}

// The inverse of Unscramble. The key follows the byte just produced, so a change to one plain byte
// alters the stored bytes from there to the end; edits are made on the plain image and the whole
// of it is scrambled again.
Bytes Scramble(const Bytes& plain) {
    Bytes stored = plain;
    uint8_t key = 0x5D;
    for (size_t i = 4; i < stored.size(); ++i) {
        stored[i] = static_cast<uint8_t>(plain[i] ^ key);
        key = static_cast<uint8_t>(stored[i] + 0x3B);
    }
    return stored;
}

// Recomputes the digest of a plain "FQ01" image, as a forger would.
void Redigest(Bytes& plain) {
    CSha1 sha;
    // The digest covers the unscrambled bytes, magic included, up to its own 20 bytes at the end.
    // The image must already have room for those 20 bytes.
    sha.Input(plain.data(), plain.size() - 20);
    sha.Result(plain.data() + plain.size() - 20);
}

uint32_t Le32(const Bytes& b, size_t at) {
    // The top byte is widened before the shift because shifting a promoted int by 24 could run
    // into the sign bit. Nothing checks the bounds: four bytes must exist from at onwards.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
// Appends the low byte first, so 0x8000 becomes 00 80 00 00, the order that Le32 reads.
void PutLe32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A named half-open byte range. Scrambling keeps every byte in its place, so offsets found in the
// plain image also hold in the stored file.
struct Region {
    std::string name;
    size_t begin, end; // in the file
};

// The regions of an "FQ01" image: codec parameters, each block's length field and
// data, the end of blocks, the trailer fields, the digest.
std::vector<Region> Regions(const Bytes& plain) {
    std::vector<Region> r;
    r.push_back({"codec parameters", 4, 11});
    size_t pos = 11;
    for (int block = 0;; ++block) {
        // The length field counts bits while the data fills whole bytes: 17 bits take 3 bytes. A
        // length of zero ends the list, so the walk relies on a well-formed image.
        uint32_t bits = Le32(plain, pos);
        if (bits == 0) break;
        r.push_back({"length of block " + std::to_string(block), pos, pos + 4});
        r.push_back({"data of block " + std::to_string(block), pos + 4, pos + 4 + (bits + 7) / 8});
        pos += 4 + (bits + 7) / 8;
    }
    // These four regions close the list in this order, which lets tests reach them from the back:
    // the last is the digest, the second last the payload length and the third last the largest
    // token count.
    r.push_back({"end of blocks", pos, pos + 4});
    r.push_back({"largest token count", pos + 4, pos + 8});
    r.push_back({"payload length", pos + 8, pos + 12});
    r.push_back({"digest", pos + 12, pos + 32});
    return r;
}

// Gives each test its own directory, its own empty memory table and the compressed form as the
// default, whatever an earlier test left behind.
class DataFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/datafile-test-XXXXXX";
        // mkdtemp writes the generated name over the X characters, so the template has to be a
        // writable array and not a literal pointer.
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_savedCompression = DefaultDataFileForm();
        SetDefaultDataFileForm(DataFileForm::Compressed);
        m_savedTable = g_pMemFileTable;
        g_pMemFileTable = &m_table;
    }
    void TearDown() override {
        SetDefaultDataFileForm(m_savedCompression);
        g_pMemFileTable = m_savedTable;
        // The error_code overload keeps a failed removal from throwing out of the teardown.
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // Program-style path: UTF-16 with '\' separators.
    std::u16string Path(const std::string& name) const {
        // Characters are widened one at a time, which is right for the ASCII names used here. A
        // backslash already present in a name passes through unchanged.
        std::u16string p;
        for (char c : (m_dir / name).string()) p += c == '/' ? u'\\' : static_cast<char16_t>(c);
        return p;
    }
    fs::path Native(const std::string& name) const { return m_dir / name; }

    // True only if opening, each write and the final Close succeed. Close counts as well, because
    // a save can still fail there.
    bool Write(const std::u16string& path, const Bytes& payload, int32_t blockSize = kDataFileBlockSize,
               const char16_t* password = nullptr) {
        CDataFile f;
        f.SetPassword(password);
        if (!f.OpenWrite(path.c_str(), blockSize)) return false;
        // Uneven pieces exercise the block cutting inside one Write.
        size_t done = 0;
        // The pieces grow as 1, 8, 43, 218, 1093 and so on, the last one cut to what remains. An
        // empty payload skips the loop and leaves a file with header items alone.
        for (size_t piece = 1; done < payload.size(); piece = piece * 5 + 3) {
            int32_t n = static_cast<int32_t>(std::min(piece, payload.size() - done));
            if (f.Write(payload.data() + done, n) != n) return false;
            done += static_cast<size_t>(n);
        }
        return f.Close();
    }

    // The payload, or the error code in error.
    bool Read(const std::u16string& path, Bytes& payload, int32_t& error, const char16_t* password = nullptr,
              int32_t chunk = 65536) {
        CDataFile f;
        // The password has to be known before OpenRead, since a mismatch is reported by the open
        // itself.
        f.SetPassword(password);
        payload.clear();
        if (!f.OpenRead(path.c_str())) {
            error = f.GetLastError();
            uint8_t probe;
            EXPECT_EQ(f.Read(&probe, 1), 0); // nothing is handed out after a refusal
            return false;
        }
        error = 0;
        // The chunk size is what each Read asks for, so callers can make reads end inside blocks
        // or step byte by byte.
        Bytes buf(static_cast<size_t>(chunk));
        for (;;) {
            int32_t n = f.Read(buf.data(), chunk);
            if (n <= 0) break;
            payload.insert(payload.end(), buf.begin(), buf.begin() + n);
        }
        // Running out of payload is not an error: the last Read returns 0 and the code stays 0.
        EXPECT_EQ(f.GetLastError(), 0);
        return f.Close();
    }

    // Holds nothing but what a test creates, so counting its entries reveals leftover temporary
    // files.
    fs::path m_dir;
    DataFileForm m_savedCompression = DataFileForm::Compressed;
    CMemFileTable* m_savedTable = nullptr;
    // A new fixture object is built for each test, so the slots and pages used by one test are
    // free again in the next.
    CMemFileTable m_table;
};

// Pins the smallest compressed image byte by byte. Even without caller data there is one block,
// because the end tag of the header is coded as payload.
TEST_F(DataFileTest, EmptyCompressedFileLayout) {
    ASSERT_TRUE(Write(Path("empty.dat"), {}));
    const Bytes stored = LoadFile(Native("empty.dat"));
    // Magic 4, parameters 7, end of blocks 4, trailer and digest 32 make 47 bytes with no block; a
    // real file must be longer.
    ASSERT_GT(stored.size(), 4u + 7 + 4 + 12 + 20);
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + 4), "FQ01");
    EXPECT_EQ(stored[4], 14 ^ 0x5D); // the first scrambled byte uses the seed
    const Bytes plain = Unscramble(stored);
    // The parameters read as window bits 14, a maximum match of 0x0400 = 1024 and a block size of
    // 0x00100000, each low byte first.
    EXPECT_EQ(Bytes(plain.begin() + 4, plain.begin() + 11), (Bytes{14, 0x00, 0x04, 0x00, 0x00, 0x10, 0x00}));

    const uint32_t bits = Le32(plain, 11);
    const size_t blockEnd = 15 + (bits + 7) / 8;
    // An exact size rules out padding or extra fields between the block, the 12 bytes that follow
    // it and the digest.
    ASSERT_EQ(plain.size(), blockEnd + 12 + 20);
    EXPECT_EQ(Le32(plain, blockEnd), 0u);     // end of blocks
    EXPECT_EQ(Le32(plain, blockEnd + 4), 1u); // largest token count
    EXPECT_EQ(Le32(plain, blockEnd + 8), 1u); // payload length: DFTAG_END alone

    CLzHuffCodec codec;
    std::vector<uint16_t> units(16);
    // The return value is the number of units decoded. A unit below 256 is one literal byte, so
    // the tag alone gives exactly one unit.
    ASSERT_EQ(codec.DecodeTokenBlock(plain.data() + 15, bits, 1024, units.data(), 16), 1);
    EXPECT_EQ(units[0], DFTAG_END);

    uint8_t digest[20];
    CSha1 sha;
    sha.Input(plain.data(), plain.size() - 20);
    sha.Result(digest);
    EXPECT_EQ(0, std::memcmp(digest, plain.data() + plain.size() - 20, 20));

    Bytes payload;
    int32_t error;
    EXPECT_TRUE(Read(Path("empty.dat"), payload, error));
    EXPECT_TRUE(payload.empty());
}

// The form a writer passes decides its file, whatever the general option says, and
// passing one leaves the option as it was.
TEST_F(DataFileTest, FormArgumentDecidesTheFile) {
    struct Row {
        const char* name;
        DataFileForm option;
        DataFileForm form;
        const char* magic;
    } rows[] = {
        {"plain under a compressing option", DataFileForm::Compressed, DataFileForm::Plain, "FQ00"},
        {"compressed under a plain option", DataFileForm::Plain, DataFileForm::Compressed, "FQ01"},
        {"plain under a plain option", DataFileForm::Plain, DataFileForm::Plain, "FQ00"},
        {"compressed under a compressing option", DataFileForm::Compressed, DataFileForm::Compressed, "FQ01"},
    };
    // The rows share one file name, so from the second on a row also replaces a file of another or
    // the same form.
    for (const Row& r : rows) {
        SetDefaultDataFileForm(r.option);
        CDataFile f;
        ASSERT_TRUE(f.OpenWrite(Path("form.dat").c_str(), kDataFileBlockSize, r.form)) << r.name;
        ASSERT_EQ(f.Write("xyz", 3), 3) << r.name;
        ASSERT_TRUE(f.Close()) << r.name;
        const Bytes bytes = LoadFile(Native("form.dat"));
        ASSERT_GE(bytes.size(), 4u) << r.name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), r.magic) << r.name;
        EXPECT_EQ(DefaultDataFileForm(), r.option) << r.name;
        Bytes payload;
        int32_t error;
        ASSERT_TRUE(Read(Path("form.dat"), payload, error)) << r.name;
        EXPECT_EQ(payload, (Bytes{'x', 'y', 'z'})) << r.name;
    }
}

TEST_F(DataFileTest, PlainFileLayout) {
    SetDefaultDataFileForm(DataFileForm::Plain);
    ASSERT_TRUE(Write(Path("empty.dat"), {}));
    // The plain form is just the magic and the end tag: no scrambling, no lengths and no digest.
    EXPECT_EQ(LoadFile(Native("empty.dat")), (Bytes{'F', 'Q', '0', '0', 3}));
    ASSERT_TRUE(Write(Path("abc.dat"), {'a', 'b', 'c'}));
    EXPECT_EQ(LoadFile(Native("abc.dat")), (Bytes{'F', 'Q', '0', '0', 3, 'a', 'b', 'c'}));
    SetDefaultDataFileForm(DataFileForm::Compressed); // the form is fixed when the file is written
    Bytes payload;
    int32_t error;
    ASSERT_TRUE(Read(Path("abc.dat"), payload, error));
    EXPECT_EQ(payload, (Bytes{'a', 'b', 'c'}));
}

// The end tag occupies the first payload byte, so 32767 caller bytes fill a block of 32768 exactly
// and one more byte opens a second block.
TEST_F(DataFileTest, PayloadsAroundOneTwoAndThreeBlocks) {
    struct Case {
        const char* name;
        size_t size;
    } cases[] = {
        {"one block less one", 1 * kSmallestBlock - 2}, {"one block", 1 * kSmallestBlock - 1},
        {"one block plus one", 1 * kSmallestBlock},     {"two blocks", 2 * kSmallestBlock - 1},
        {"two blocks plus one", 2 * kSmallestBlock},    {"three blocks", 3 * kSmallestBlock - 1},
        {"three blocks plus one", 3 * kSmallestBlock},  {"three blocks and a half", 3 * kSmallestBlock + 16000},
    };
    // Sizes count the caller's bytes; the header item DFTAG_END adds one payload byte.
    for (const Case& c : cases) {
        const Bytes data = Payload(c.size);
        ASSERT_TRUE(Write(Path("blocks.dat"), data, kSmallestBlock)) << c.name;
        // 777 does not divide the block size, so some of those reads take bytes from two blocks.
        for (int32_t chunk : {65536, 777, 1}) {
            // Reading byte by byte is kept to the three sizes around one block, which holds down
            // the running time.
            if (chunk == 1 && c.size > kSmallestBlock + 10) continue;
            Bytes back;
            int32_t error;
            ASSERT_TRUE(Read(Path("blocks.dat"), back, error, nullptr, chunk)) << c.name << " error " << error;
            EXPECT_TRUE(back == data) << c.name << " chunk " << chunk;
        }
        CDataFile f;
        ASSERT_TRUE(f.OpenRead(Path("blocks.dat").c_str()));
        EXPECT_EQ(f.GetPayloadLength(), static_cast<int64_t>(c.size) + 1) << c.name;
    }
}

TEST_F(DataFileTest, ReadPastTheEndReturnsTheRestThenZero) {
    // The two values select the forms in turn, so the same end-of-data behaviour is demanded of
    // both.
    for (int compression : {1, 0}) {
        SetDefaultDataFileForm(static_cast<DataFileForm>(compression));
        ASSERT_TRUE(Write(Path("short.dat"), {1, 2, 3, 4, 5}));
        CDataFile f;
        ASSERT_TRUE(f.OpenRead(Path("short.dat").c_str()));
        uint8_t buf[16];
        EXPECT_EQ(f.Read(buf, 3), 3);
        EXPECT_EQ(f.Read(buf, 16), 2);
        // The second call starts again at the front of the buffer: bytes 4 and 5 land in slots 0
        // and 1, and the rest of the buffer is not delivered data.
        EXPECT_EQ(buf[1], 5);
        EXPECT_EQ(f.Read(buf, 16), 0);
        EXPECT_TRUE(f.Close());
    }
}

TEST_F(DataFileTest, CorruptionOfEachRegionIsRefusedBeforeAnyPayload) {
    // With the tag the payload is 70537 bytes, which needs three blocks of 32768.
    const Bytes data = Payload(2 * kSmallestBlock + 5000);
    ASSERT_TRUE(Write(Path("good.dat"), data, kSmallestBlock));
    const Bytes good = LoadFile(Native("good.dat"));
    const std::vector<Region> regions = Regions(Unscramble(good));
    // Each block adds two regions to five fixed ones. Two blocks would give 9, so at least 10
    // proves that there are three.
    ASSERT_GE(regions.size(), 10u); // at least three blocks
    for (const Region& r : regions) {
        // The first, middle and last byte of each region are tried, each with its lowest and its
        // highest bit flipped.
        for (size_t at : {r.begin, (r.begin + r.end) / 2, r.end - 1}) {
            for (uint8_t flip : {0x01, 0x80}) {
                Bytes bad = good;
                // The flip is made in the stored bytes, so it also disturbs the plain byte after
                // it by way of the key.
                bad[at] ^= flip;
                SaveFile(Native("bad.dat"), bad);
                Bytes payload;
                int32_t error = 0;
                EXPECT_FALSE(Read(Path("bad.dat"), payload, error)) << r.name << " at " << at;
                if (r.name == "digest") {
                    // Damage inside the digest leaves the structure intact, so only the digest
                    // comparison can fail. Elsewhere the damaged structure may be noticed first,
                    // and either code is accepted.
                    EXPECT_EQ(error, DFERR_DIGEST) << at;
                } else {
                    EXPECT_TRUE(error == DFERR_DIGEST || error == DFERR_FORMAT) << r.name << " error " << error;
                }
            }
        }
    }
    // Bytes after the digest are not part of the file's content.
    Bytes longer = good;
    longer.push_back(0);
    SaveFile(Native("longer.dat"), longer);
    Bytes payload;
    int32_t error;
    EXPECT_TRUE(Read(Path("longer.dat"), payload, error));
}

TEST_F(DataFileTest, TruncatedFilesAreRefused) {
    ASSERT_TRUE(Write(Path("good.dat"), Payload(kSmallestBlock + 100), kSmallestBlock));
    const Bytes good = LoadFile(Native("good.dat"));
    // Lengths go up by one for the first 64 and by 97 after that, returning to single steps when a
    // jump lands fewer than 64 bytes from the end. The full length is never tried.
    for (size_t len = 0; len < good.size(); len += len < 64 || good.size() - len < 64 ? 1 : 97) {
        SaveFile(Native("cut.dat"), Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(len)));
        Bytes payload;
        int32_t error = 0;
        EXPECT_FALSE(Read(Path("cut.dat"), payload, error)) << len;
        // A shortened file has to be reported as malformed, not as a digest mismatch, wherever the
        // cut falls.
        EXPECT_EQ(error, DFERR_FORMAT) << len;
    }
}

TEST_F(DataFileTest, ForeignAndMissingFiles) {
    struct Case {
        const char* name;
        Bytes content;
        int32_t error;
    } cases[] = {
        {"empty", {}, DFERR_FORMAT},
        {"three bytes", {'F', 'Q', '0'}, DFERR_FORMAT},
        {"zip", {'P', 'K', 3, 4, 20, 0, 0, 0}, DFERR_FORMAT},
        {"other version", {'F', 'Q', '0', '2', 3}, DFERR_FORMAT},
        {"plain without end tag", {'F', 'Q', '0', '0', 7, 9}, DFERR_FORMAT},
        {"compressed magic only", {'F', 'Q', '0', '1'}, DFERR_FORMAT},
    };
    // A wrong magic, a short magic and a header that runs out before its end tag all give the same
    // format error.
    for (const Case& c : cases) {
        SaveFile(Native("foreign.dat"), c.content);
        Bytes payload;
        int32_t error = 0;
        EXPECT_FALSE(Read(Path("foreign.dat"), payload, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
    Bytes payload;
    int32_t error = 0;
    EXPECT_FALSE(Read(Path("missing.dat"), payload, error));
    EXPECT_EQ(error, DFERR_OPEN);
    fs::create_directory(Native("folder"));
    EXPECT_FALSE(Read(Path("folder"), payload, error));
    EXPECT_EQ(error, DFERR_OPEN);
    // A folder does not count as a data file, although something by that name exists.
    EXPECT_FALSE(DataFileExists(Path("folder").c_str()));
    EXPECT_FALSE(Read(u"", payload, error));
    EXPECT_EQ(error, DFERR_OPEN);
    CDataFile f;
    EXPECT_FALSE(f.OpenRead(nullptr));
    EXPECT_EQ(f.GetLastError(), DFERR_OPEN);
    // A leading bar selects the memory table, which is empty here, so the name is looked up and
    // not found.
    EXPECT_FALSE(Read(u"|no such memory file", payload, error));
    EXPECT_EQ(error, DFERR_OPEN);
}

TEST_F(DataFileTest, UnknownHeaderTagsAreSkipped) {
    // The bytes 7, 0 and 200 are tags without a meaning to the reader, each skipped as a single
    // byte. The 3 ends the header, and only what follows it is payload.
    SaveFile(Native("tags.dat"), {'F', 'Q', '0', '0', 7, 0, 200, 3, 'o', 'k'});
    Bytes payload;
    int32_t error;
    ASSERT_TRUE(Read(Path("tags.dat"), payload, error));
    EXPECT_EQ(payload, (Bytes{'o', 'k'}));
}

// A file whose digest matches but whose codec parameters, blocks or trailer are
// wrong: what a forger or a faulty writer produces.
Bytes BuildCompressed(int windowBits, int maxMatch, uint32_t blockSize, const std::vector<uint16_t>& units,
                      int32_t largestMatch = 0, int32_t offsetHigh = 0) {
    // Builds a one-block image without going through CDataFile, so parameters and units can take
    // values that a writer would not produce. The digest is always made to match, which leaves the
    // structural checks as the only reason for a refusal.
    Bytes plain = {'F',
                   'Q',
                   '0',
                   '1',
                   static_cast<uint8_t>(windowBits),
                   static_cast<uint8_t>(maxMatch & 0xFF),
                   static_cast<uint8_t>(maxMatch >> 8)};
    PutLe32(plain, blockSize);
    Bytes coded;
    // The largest match and the offset's high byte are passed on unchecked. They are stored in the
    // first three bytes of the block, so a caller can make a block announce more than the file's
    // parameters allow.
    const int64_t bits =
        CLzHuffCodec::EncodeTokens(units.data(), static_cast<int32_t>(units.size()), largestMatch, offsetHigh, coded);
    PutLe32(plain, static_cast<uint32_t>(bits));
    plain.insert(plain.end(), coded.begin(), coded.end());
    PutLe32(plain, 0);
    // With a single block, its unit count is also the largest one.
    PutLe32(plain, static_cast<uint32_t>(units.size()));
    uint32_t produced = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        // A unit below 256 yields one byte. A larger one is a match of that value less 253, so 256
        // yields 3 bytes and 553 yields 300, and the unit after it is the offset, which yields
        // nothing and is skipped.
        if (units[i] < 256) {
            ++produced;
        } else {
            produced += units[i] - 253u;
            ++i;
        }
    }
    PutLe32(plain, produced);
    // Reserves the 20 bytes that Redigest fills. The digest must be computed before scrambling,
    // because it covers plain bytes.
    plain.resize(plain.size() + 20);
    Redigest(plain);
    return Scramble(plain);
}

TEST_F(DataFileTest, CodecParameterBounds) {
    const std::vector<uint16_t> units = {DFTAG_END, 'h', 'i'};
    // Each limit is tried on both sides. Accepted are window bits 12 to 15, a maximum match of 256
    // to 32768 and a block size of 0x8000 to 0x400000.
    struct Case {
        const char* name;
        int windowBits;
        int maxMatch;
        uint32_t blockSize;
        bool accepted;
    } cases[] = {
        {"as written", 14, 1024, 0x100000, true},
        {"window bits 11", 11, 1024, 0x100000, false},
        {"window bits 12", 12, 1024, 0x100000, true},
        {"window bits 15", 15, 1024, 0x100000, true},
        {"window bits 16", 16, 1024, 0x100000, false},
        {"maximum match 255", 14, 255, 0x100000, false},
        {"maximum match 256", 14, 256, 0x100000, true},
        {"maximum match 32768", 14, 32768, 0x100000, true}, // no history: literals only
        {"maximum match 32769", 14, 32769, 0x100000, false},
        {"block size 0x7FFF", 14, 1024, 0x7FFF, false},
        {"block size 0x8000", 14, 1024, 0x8000, true},
        {"block size 0x400000", 14, 1024, 0x400000, true},
        {"block size 0x400001", 14, 1024, 0x400001, false},
    };
    for (const Case& c : cases) {
        SaveFile(Native("params.dat"), BuildCompressed(c.windowBits, c.maxMatch, c.blockSize, units));
        Bytes payload;
        int32_t error = 0;
        EXPECT_EQ(Read(Path("params.dat"), payload, error), c.accepted) << c.name;
        if (c.accepted) {
            // The tag belongs to the header, so two of the three units reach the caller.
            EXPECT_EQ(payload, (Bytes{'h', 'i'})) << c.name;
        } else {
            EXPECT_EQ(error, DFERR_FORMAT) << c.name;
        }
    }
}

TEST_F(DataFileTest, ForgedFilesWithMatchingDigestAreRefused) {
    // In the first case the offset 16384 equals the full size of a 14-bit window, and its high
    // byte is 64. In the second the block announces 300 while the file's parameters allow 256.
    struct Case {
        const char* name;
        Bytes file;
    } cases[] = {
        // A match whose source lies outside the window.
        {"offset beyond the window", BuildCompressed(14, 1024, 0x8000, {DFTAG_END, 256, 16384}, 3, 64)},
        // A block announcing matches longer than the file's maximum.
        {"match longer than the maximum", BuildCompressed(14, 256, 0x8000, {DFTAG_END, 300 + 253, 5}, 300, 0)},
        // Without DFTAG_END the header never ends.
        {"no end tag", BuildCompressed(14, 1024, 0x8000, {'a', 'b'})},
    };
    for (const Case& c : cases) {
        SaveFile(Native("forged.dat"), c.file);
        Bytes payload;
        int32_t error = 0;
        EXPECT_FALSE(Read(Path("forged.dat"), payload, error)) << c.name;
        EXPECT_EQ(error, DFERR_FORMAT) << c.name;
    }

    ASSERT_TRUE(Write(Path("good.dat"), Payload(5000)));
    const Bytes plain = Unscramble(LoadFile(Native("good.dat")));
    const std::vector<Region> regions = Regions(plain);
    // A change to the low byte of one trailer field. The payload length is 5001 or 0x1389, so one
    // more or one less needs no carry into the next byte.
    struct Edit {
        const char* name;
        size_t at;
        int delta;
    } edits[] = {
        {"payload length one more", regions[regions.size() - 2].begin, 1},
        {"payload length one less", regions[regions.size() - 2].begin, -1},
        {"largest token count too small", regions[regions.size() - 3].begin, -1},
    };
    for (const Edit& e : edits) {
        Bytes forged = plain;
        forged[e.at] = static_cast<uint8_t>(forged[e.at] + e.delta);
        // Without a fresh digest the edit would be caught as a digest mismatch and the trailer
        // checks would go untested.
        Redigest(forged);
        SaveFile(Native("forged.dat"), Scramble(forged));
        Bytes payload;
        int32_t error = 0;
        EXPECT_FALSE(Read(Path("forged.dat"), payload, error)) << e.name;
        EXPECT_EQ(error, DFERR_FORMAT) << e.name;
    }
}

// Damaged blocks behind a recomputed digest: refused, or (when the damage still
// decodes) read to exactly their stated length; never out of bounds (ASan build).
TEST_F(DataFileTest, MutatedBlocksBehindValidDigestNeverMisbehave) {
    ASSERT_TRUE(Write(Path("good.dat"), Payload(kSmallestBlock + 3000), kSmallestBlock));
    const Bytes plain = Unscramble(LoadFile(Native("good.dat")));
    const std::vector<Region> regions = Regions(plain);
    std::mt19937 rng(99);
    int refused = 0;
    for (int iter = 0; iter < 300; ++iter) {
        Bytes forged = plain;
        // The index runs from 1, past the codec parameters, to the last block's data, stopping
        // before the four closing regions. Two blocks give nine regions, so indices 1 to 4 are
        // drawn.
        const Region& r = regions[1 + rng() % (regions.size() - 5)]; // block lengths and data
        // One to three bits are flipped. Two flips may hit the same bit and cancel, so an image
        // can come out unchanged and be read normally.
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) {
            size_t at = r.begin + rng() % (r.end - r.begin);
            forged[at] = static_cast<uint8_t>(forged[at] ^ (1u << (rng() % 8)));
        }
        Redigest(forged);
        SaveFile(Native("forged.dat"), Scramble(forged));
        CDataFile f;
        if (!f.OpenRead(Path("forged.dat").c_str())) {
            EXPECT_EQ(f.GetLastError(), DFERR_FORMAT);
            ++refused;
            continue;
        }
        Bytes buf(1 << 17);
        int64_t total = 0;
        for (int32_t n; (n = f.Read(buf.data(), static_cast<int32_t>(buf.size()))) > 0;) total += n;
        // The stated length includes the end tag, which Read does not hand out.
        EXPECT_EQ(total + 1, f.GetPayloadLength());
    }
    // More than two thirds of the images must be refused, so a reader that quietly accepted damage
    // would not pass. The seed is fixed, which keeps the images the same from run to run.
    EXPECT_GT(refused, 200);
}

TEST_F(DataFileTest, RandomFilesAreRefused) {
    std::mt19937 rng(5);
    for (int iter = 0; iter < 200; ++iter) {
        Bytes b = {'F', 'Q', '0', '1'};
        size_t n = rng() % 400;
        for (size_t i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(rng()));
        // Every second image gets valid parameters, 14, 1024 and a block size of 0x10000, so that
        // reading goes on to the blocks and does not stop at the parameters.
        if (iter % 2) { // plausible parameters, random blocks
            Bytes plain = Unscramble(b);
            if (plain.size() >= 11) {
                plain[4] = 14;
                plain[5] = 0;
                plain[6] = 4;
                plain[7] = plain[8] = plain[10] = 0;
                plain[9] = 1;
                // Clears the top byte of the first block's length, which keeps it below 2^24 bits.
                if (plain.size() >= 15) plain[14] = 0;
                // The edits were made on the plain image, so it has to be scrambled again before
                // it is stored.
                b = Scramble(plain);
            }
        }
        SaveFile(Native("random.dat"), b);
        Bytes payload;
        int32_t error = 0;
        EXPECT_FALSE(Read(Path("random.dat"), payload, error));
        EXPECT_TRUE(error == DFERR_FORMAT || error == DFERR_DIGEST) << error;
    }
}

TEST_F(DataFileTest, Passwords) {
    const Bytes data = {'s', 'e', 'c', 'r', 'e', 't'};
    for (int compression : {1, 0}) {
        SetDefaultDataFileForm(static_cast<DataFileForm>(compression));
        ASSERT_TRUE(Write(Path("locked.dat"), data, kDataFileBlockSize, u"open sesame"));
        ASSERT_TRUE(Write(Path("open.dat"), data));
        // A protected file opens only with the same text, and an empty password counts as none.
        // For an unprotected file a given password is ignored.
        struct Case {
            const char* name;
            const char* file;
            const char16_t* password;
            int32_t error;
        } cases[] = {
            {"same password", "locked.dat", u"open sesame", 0},
            {"other password", "locked.dat", u"open sesame!", DFERR_PASSWORD},
            {"no password", "locked.dat", nullptr, DFERR_PASSWORD},
            {"empty password is none", "locked.dat", u"", DFERR_PASSWORD},
            {"unprotected file, password given", "open.dat", u"anything", 0},
        };
        for (const Case& c : cases) {
            Bytes payload;
            int32_t error = 0;
            EXPECT_EQ(Read(Path(c.file), payload, error, c.password), c.error == 0) << c.name;
            EXPECT_EQ(error, c.error) << c.name << " compression " << compression;
            if (c.error == 0) {
                EXPECT_EQ(payload, data) << c.name;
            }
        }
    }
}

// The password is converted to CP932 before it is hashed, so a digest of the UTF-16 units would
// not match. The plain form is used because its header can be compared directly.
TEST_F(DataFileTest, PasswordDigestIsOfTheAnsiText) {
    SetDefaultDataFileForm(DataFileForm::Plain);
    ASSERT_TRUE(Write(Path("jp.dat"), {'x'}, kDataFileBlockSize, u"パス"));
    // "パス" in CP932 is 83 70 83 58.
    const uint8_t ansi[] = {0x83, 0x70, 0x83, 0x58};
    uint8_t digest[20];
    CSha1 sha;
    sha.Input(ansi, sizeof ansi);
    sha.Result(digest);
    // The password item is its tag followed by the 20 digest bytes, and it stands before the end
    // tag.
    Bytes expected = {'F', 'Q', '0', '0', DFTAG_PASSWORD};
    expected.insert(expected.end(), digest, digest + 20);
    expected.push_back(DFTAG_END);
    expected.push_back('x');
    EXPECT_EQ(LoadFile(Native("jp.dat")), expected);
}

TEST_F(DataFileTest, MemoryFiles) {
    // A memory file holds the caller's bytes and nothing else, so its stated length is 40000 and
    // not one more as for a file on disk.
    const Bytes data = Payload(40000);
    ASSERT_TRUE(Write(u"|Board.dat", data));
    int slot = m_table.Find(u"|Board.dat");
    ASSERT_GE(slot, 0);
    EXPECT_EQ(m_table.GetSize(slot), 40000); // the bare payload: no magic, no header items
    Bytes raw(40000);
    m_table.Read(slot, raw.data(), 40000);
    EXPECT_TRUE(raw == data);

    CDataFile f;
    ASSERT_TRUE(f.OpenRead(u"|Board.dat"));
    EXPECT_EQ(f.GetPayloadLength(), 40000);
    EXPECT_EQ(f.GetLastError(), 0);
    EXPECT_TRUE(f.Close());

    EXPECT_TRUE(DataFileExists(u"|Board.dat"));
    // Names in the memory table are matched by exact case.
    EXPECT_FALSE(DataFileExists(u"|board.dat"));
    EXPECT_TRUE(DataFileDelete(u"|Board.dat"));
    // The second deletion finds nothing and has to say so.
    EXPECT_FALSE(DataFileDelete(u"|Board.dat"));
    EXPECT_FALSE(DataFileExists(u"|Board.dat"));
}

TEST_F(DataFileTest, MemoryFileWithoutFreeSlotOrPagesFails) {
    // Each slot gets a name of its own from one character, U+0100 plus the index, until the table
    // has none left.
    for (int i = 0; i < CMemFileTable::kSlotCount; ++i)
        ASSERT_GE(m_table.Create((u"|fill" + std::u16string(1, static_cast<char16_t>(0x100 + i))).c_str()), 0);
    CDataFile f;
    EXPECT_FALSE(f.OpenWrite(u"|new", kDataFileBlockSize));
    // Writing after a failed open takes no bytes.
    EXPECT_EQ(f.Write("x", 1), 0);
    // Frees the slots again, so that the next part runs out of pages and not of slots.
    for (int i = 0; i < CMemFileTable::kSlotCount; ++i)
        m_table.Remove((u"|fill" + std::u16string(1, static_cast<char16_t>(0x100 + i))).c_str());

    // More than the page pool holds: the short write is reported and the partial
    // file does not survive as if complete.
    CDataFile big;
    ASSERT_TRUE(big.OpenWrite(u"|big", kDataFileBlockSize));
    Bytes chunk(1 << 20, 7);
    int32_t last = 0;
    // Offers up to 40 pieces of 1 MiB and stops at the first one not taken whole. The check after
    // the loop fails if all 40 fit.
    for (int i = 0; i < 40 && (last = big.Write(chunk.data(), 1 << 20)) == (1 << 20); ++i) {}
    EXPECT_LT(last, 1 << 20);
    EXPECT_FALSE(big.Close());
    EXPECT_FALSE(DataFileExists(u"|big"));
}

TEST_F(DataFileTest, NoMemoryTableMeansNoMemoryFiles) {
    // TearDown puts the earlier table back, so the test need not restore it.
    g_pMemFileTable = nullptr;
    CDataFile f;
    EXPECT_FALSE(f.OpenWrite(u"|x", kDataFileBlockSize));
    EXPECT_FALSE(f.OpenRead(u"|x"));
    EXPECT_EQ(f.GetLastError(), DFERR_OPEN);
    EXPECT_FALSE(DataFileExists(u"|x"));
    EXPECT_FALSE(DataFileDelete(u"|x"));
}

TEST_F(DataFileTest, ExistsAndDeleteReportTheTruth) {
    EXPECT_FALSE(DataFileExists(Path("gone.dat").c_str()));
    EXPECT_FALSE(DataFileDelete(Path("gone.dat").c_str()));
    ASSERT_TRUE(Write(Path("here.dat"), {1}));
    EXPECT_TRUE(DataFileExists(Path("here.dat").c_str()));
    EXPECT_TRUE(DataFileDelete(Path("here.dat").c_str()));
    EXPECT_FALSE(DataFileExists(Path("here.dat").c_str()));
    EXPECT_FALSE(DataFileExists(nullptr));
}

// Counts the direct entries of a folder, subfolders included, without descending into them.
size_t FileCount(const fs::path& dir) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST_F(DataFileTest, FailedWriteReportsFailureAndKeepsThePreviousFile) {
    const Bytes old = {'o', 'l', 'd'};
    for (int compression : {1, 0}) {
        SetDefaultDataFileForm(static_cast<DataFileForm>(compression));
        ASSERT_TRUE(Write(Path("save.dat"), old));
        const Bytes before = LoadFile(Native("save.dat"));

        // The file size limit makes the device refuse the writes part way.
        struct sigaction ignore = {}, previous = {};
        // Exceeding the file size limit raises SIGXFSZ, which ends the process by default. When it
        // is ignored, the write fails with an error instead, and that error is what the test
        // needs.
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGXFSZ, &ignore, &previous);
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit small = saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the process may raise
        // the soft one again.
        small.rlim_cur = 200000;
        setrlimit(RLIMIT_FSIZE, &small);
        Bytes big(3000000);
        std::mt19937 rng(1);
        // Random bytes hardly compress, so the compressed form also passes the limit of 200000
        // bytes.
        for (auto& b : big) b = static_cast<uint8_t>(rng());
        CDataFile f;
        bool opened = f.OpenWrite(Path("save.dat").c_str(), kDataFileBlockSize);
        int32_t written = 0;
        for (int i = 0; opened && i < 3; ++i) written += f.Write(big.data() + i * 1000000, 1000000);
        // Close runs while the limit is still in force, because data held back until then must
        // fail too.
        const bool closed = opened && f.Close();
        // No assertion that returns early stands between setting the limit and lifting it, so the
        // tests that follow are not left with it.
        setrlimit(RLIMIT_FSIZE, &saved);
        sigaction(SIGXFSZ, &previous, nullptr);

        EXPECT_TRUE(opened);
        EXPECT_LT(written, 3000000);
        EXPECT_FALSE(closed) << "compression " << compression;
        EXPECT_EQ(LoadFile(Native("save.dat")), before);
        EXPECT_EQ(FileCount(m_dir), 1u); // no temporary file left behind
        Bytes payload;
        int32_t error;
        ASSERT_TRUE(Read(Path("save.dat"), payload, error));
        EXPECT_EQ(payload, old);
    }
}

TEST_F(DataFileTest, UnfinishedOrUnplaceableSavesLeaveNoTrace) {
    ASSERT_TRUE(Write(Path("save.dat"), {'o', 'l', 'd'}));
    const Bytes before = LoadFile(Native("save.dat"));
    {
        CDataFile f;
        ASSERT_TRUE(f.OpenWrite(Path("save.dat").c_str(), kDataFileBlockSize));
        f.Write("new", 3);
    } // destroyed without Close
    EXPECT_EQ(LoadFile(Native("save.dat")), before);
    EXPECT_EQ(FileCount(m_dir), 1u);

    fs::create_directory(Native("folder.dat"));
    CDataFile f;
    // A folder is never replaced by a file: refused before anything is written.
    EXPECT_FALSE(f.OpenWrite(Path("folder.dat").c_str(), kDataFileBlockSize));
    EXPECT_TRUE(fs::is_directory(Native("folder.dat")));
    // The two entries are the saved file and the folder.
    EXPECT_EQ(FileCount(m_dir), 2u);

    CDataFile g;
    // A missing parent folder is not created for the caller; the open fails.
    EXPECT_FALSE(g.OpenWrite(Path("no such folder\\x.dat").c_str(), kDataFileBlockSize));
    // One below and one above the allowed block sizes, neither of which may leave a file behind.
    EXPECT_FALSE(g.OpenWrite(Path("x.dat").c_str(), kSmallestBlock - 1));
    EXPECT_FALSE(g.OpenWrite(Path("x.dat").c_str(), kDataFileMaxBlockSize + 1));
    EXPECT_FALSE(g.OpenWrite(nullptr, kDataFileBlockSize));
    EXPECT_FALSE(fs::exists(Native("x.dat")));
}

// PackFile turns an ordinary file into a data file and UnpackFile turns it back, each taking the
// source first and the target second.
TEST_F(DataFileTest, PackAndUnpack) {
    const Bytes plain = Payload(300000);
    SaveFile(Native("plain.bin"), plain);
    CDataFile packer;
    ASSERT_TRUE(packer.PackFile(Path("plain.bin").c_str(), Path("packed.dat").c_str()));
    CDataFile unpacker;
    ASSERT_TRUE(unpacker.UnpackFile(Path("packed.dat").c_str(), Path("unpacked.bin").c_str()));
    EXPECT_TRUE(LoadFile(Native("unpacked.bin")) == plain);

    // A damaged data file leaves an existing target untouched.
    Bytes damaged = LoadFile(Native("packed.dat"));
    // One flipped bit in the middle is enough for a refusal, which must come before the target is
    // replaced.
    damaged[damaged.size() / 2] ^= 0x10;
    SaveFile(Native("damaged.dat"), damaged);
    SaveFile(Native("target.bin"), {'k', 'e', 'e', 'p'});
    CDataFile third;
    EXPECT_FALSE(third.UnpackFile(Path("damaged.dat").c_str(), Path("target.bin").c_str()));
    EXPECT_EQ(LoadFile(Native("target.bin")), (Bytes{'k', 'e', 'e', 'p'}));
    CDataFile fourth;
    EXPECT_FALSE(fourth.PackFile(Path("missing.bin").c_str(), Path("p.dat").c_str()));
    // A missing source must not leave an empty data file under the target's name.
    EXPECT_FALSE(fs::exists(Native("p.dat")));
}

// The data files the programs ship, all written by this container.
std::vector<fs::path> ShippedDataFiles() {
    // Goes up two levels from the test data folder to a sibling named data: from root/tests/data
    // this gives root/data.
    const fs::path shipped = fs::path(KS_TEST_DATA_DIR).parent_path().parent_path() / "data";
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(shipped)) {
        if (!entry.is_regular_file()) continue;
        const Bytes stored = LoadFile(entry.path());
        // Only the compressed form is collected; plain data files and other files in the folder
        // are passed over.
        if (stored.size() >= 4 && std::memcmp(stored.data(), "FQ01", 4) == 0) files.push_back(entry.path());
    }
    // Directory iteration has no fixed order, so sorting makes the files come up in the same order
    // on each run.
    std::sort(files.begin(), files.end());
    return files;
}

// Every block of a shipped file decodes and codes again to the very bits stored.
TEST_F(DataFileTest, ShippedFilesBlocksCodeAgainBitForBit) {
    const std::vector<fs::path> files = ShippedDataFiles();
    // Guards against passing with nothing to check, should the folder be empty or the wrong one.
    EXPECT_GT(files.size(), 50u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const Bytes plain = Unscramble(LoadFile(file));
        const int32_t maxMatch = plain[5] | (plain[6] << 8);
        const int32_t blockSize = static_cast<int32_t>(Le32(plain, 7));
        // The coder can only reproduce the files if they were written with its own window and
        // match limits, so these are checked first.
        ASSERT_EQ(plain[4], CLzWindow::kEncoderWindowBits);
        ASSERT_EQ(maxMatch, CLzWindow::kEncoderMaxMatch);
        std::vector<uint16_t> units(2 * static_cast<size_t>(blockSize));
        CLzHuffCodec codec;
        // The loop has no condition of its own: it ends at the zero length that closes the blocks,
        // and each length field is checked to lie inside the image before it is read.
        for (size_t pos = 11;;) {
            ASSERT_LE(pos + 4, plain.size());
            const uint32_t bits = Le32(plain, pos);
            pos += 4;
            if (bits == 0) break;
            const Bytes block(plain.begin() + static_cast<std::ptrdiff_t>(pos),
                              plain.begin() + static_cast<std::ptrdiff_t>(pos + (bits + 7) / 8));
            pos += block.size();
            const int32_t n = codec.DecodeTokenBlock(block.data(), bits, maxMatch, units.data(),
                                                     static_cast<int32_t>(units.size()));
            ASSERT_GE(n, 0);
            Bytes again;
            // The first two bytes of a block, low byte first, give its largest match and the third
            // gives the offset's high byte. They are handed back to the encoder, since both are
            // inputs to the coding and stored with it.
            const int64_t againBits =
                CLzHuffCodec::EncodeTokens(units.data(), n, block[0] | (block[1] << 8), block[2], again);
            // The bit count is compared as well as the bytes, because blocks of 17 and 18 bits
            // both fill three bytes.
            EXPECT_EQ(againBits, static_cast<int64_t>(bits));
            EXPECT_TRUE(again == block);
        }
    }
}

// A shipped file read and written again comes out byte for byte the same.
TEST_F(DataFileTest, ShippedFilesReadAndWrittenAgainAreByteIdentical) {
    const std::vector<fs::path> files = ShippedDataFiles();
    EXPECT_GT(files.size(), 50u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const Bytes stored = LoadFile(file);
        // Works on a copy in the test's own folder, so the shipped file is not touched.
        fs::copy_file(file, Native("shipped.dat"), fs::copy_options::overwrite_existing);
        Bytes payload;
        int32_t error = 0;
        ASSERT_TRUE(Read(Path("shipped.dat"), payload, error)) << error;
        // The block size is taken from offset 7 of the original's plain image, because another
        // size would cut the payload at other places and change the stored bytes.
        ASSERT_TRUE(Write(Path("rewritten.dat"), payload, static_cast<int32_t>(Le32(Unscramble(stored), 7))));
        EXPECT_TRUE(LoadFile(Native("rewritten.dat")) == stored);
    }
}

} // namespace
