// WAV files and memory images of the clip editor: the headers written, what the
// reader accepts and refuses, damaged files, and saves that must not lose the old file.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "ClipFixtures.h"
#include "Sondravelin/core/Clip.h"
#include "tests/support/TempFolder.h"

using namespace sondra;

namespace {

// Shifting the value out low byte first gives the little-endian order of WAV fields whatever the
// byte order of the host.
void PutLe32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
void PutLe16(std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
}
void Tag(std::vector<uint8_t>& v, const char* t) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(t[i]));
}
// Does no bounds check: the caller must know that at + 3 is inside v. Each byte is widened to
// uint32_t before its shift, since a byte of 0x80 or more shifted by 24 as an int would reach the
// sign bit.
uint32_t Le32At(const std::vector<uint8_t>& v, size_t at) {
    return uint32_t(v[at]) | uint32_t(v[at + 1]) << 8 | uint32_t(v[at + 2]) << 16 | uint32_t(v[at + 3]) << 24;
}

struct FmtSpec {
    uint16_t tag = 1, channels = 2;
    uint32_t rate = 44100;
    uint16_t bits = 16;
    uint32_t length = 16; // of the fmt chunk
};

// RIFF/WAVE with a fmt chunk, optional extra chunks before "data", and the data.
std::vector<uint8_t> Riff(const FmtSpec& f, const std::vector<std::vector<uint8_t>>& extra,
                          const std::vector<uint8_t>& data, uint32_t dataField) {
    std::vector<uint8_t> v;
    Tag(v, "RIFF");
    PutLe32(v, 0); // never checked
    Tag(v, "WAVE");
    Tag(v, "fmt ");
    PutLe32(v, f.length);
    std::vector<uint8_t> body;
    PutLe16(body, f.tag);
    PutLe16(body, f.channels);
    PutLe32(body, f.rate);
    // Bytes per second: 44100 * 2 * 16 / 8 = 176400 for the default spec. The next field is the
    // bytes of one frame, here 4.
    PutLe32(body, f.rate * f.channels * f.bits / 8);
    PutLe16(body, uint16_t(f.channels * f.bits / 8));
    PutLe16(body, f.bits);
    // The fields above make 16 bytes. A length of 14 cuts off the bits field and a longer one adds
    // zeros, so the chunk really has the size it declares and the next chunk starts where a reader
    // expects it.
    body.resize(f.length, 0);
    v.insert(v.end(), body.begin(), body.end());
    for (const auto& chunk : extra) v.insert(v.end(), chunk.begin(), chunk.end());
    Tag(v, "data");
    // Kept apart from data.size() so that a test can declare more data than follows.
    PutLe32(v, dataField);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

std::vector<uint8_t> Chunk(const char* id, uint32_t length) {
    std::vector<uint8_t> c;
    Tag(c, id);
    PutLe32(c, length);
    // Header, body and, for an odd length, one pad byte that the length field does not count:
    // length 3 gives 8 + 3 + 1 = 12 bytes.
    c.resize(8 + length + (length & 1), 'x');
    return c;
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file can be read straight after.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened comes back as an empty vector, so callers notice it through their
// size checks.
std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

} // namespace

TEST(WaveFile, HeadersForZeroFramesAndAfterAShortFrame) {
    // Room for the 44-byte header and two 16-bit stereo frames.
    std::vector<uint8_t> image(44 + 8);
    CWave wave;
    wave.SetFormat(2, 44100, 16);
    ASSERT_EQ(wave.OpenMemory(image.data(), image.size(), WAVEMODE_WRITE_MEMORY), 0);
    // The RIFF length leaves out its own 8 bytes of tag and length: 44 - 8 = 36 without data. Both
    // fields are read before any Write, so opening must already have put a complete header in
    // place.
    EXPECT_EQ(Le32At(image, 4), 36u);
    EXPECT_EQ(Le32At(image, 40), 0u);
    // 7 bytes of 16-bit stereo count as one frame; the header claims 4 bytes.
    const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    // The return value counts all the bytes taken, while frameCount counts whole frames only: 7 /
    // 4 = 1.
    EXPECT_EQ(wave.Write(seven, 7), 7);
    EXPECT_EQ(wave.frameCount, 1);
    EXPECT_TRUE(wave.Close());
    EXPECT_EQ(Le32At(image, 40), 4u);
    EXPECT_EQ(Le32At(image, 4), 40u);
    EXPECT_EQ(std::memcmp(image.data(), "RIFF", 4), 0);
    // A write past the image's end is refused, not made.
    ASSERT_EQ(wave.OpenMemory(image.data(), image.size(), WAVEMODE_WRITE_MEMORY), 0);
    // 16 bytes against 8 of room. The expected 0 means that not even the part that fits is
    // written, and the frame count starts again from 0 after the reopening.
    uint8_t big[16] = {};
    EXPECT_EQ(wave.Write(big, 16), 0);
    EXPECT_EQ(wave.frameCount, 0);
}

TEST(WaveFile, ExtensibleMonoRoundTripCarriesMaskThree) {
    testsupport::TempFolder dir("sondra_wave_");
    Clip clip = sondratest::MakeClip16(1, 22050, 100, [](int i, int) { return i * 100 - 5000; });
    ASSERT_TRUE(SaveWave(dir.File("e.wav"), clip, true));
    auto bytes = ReadFile(dir.File("e.wav"));
    // 12 bytes of RIFF header, 8 + 40 of fmt chunk and 8 of data header make 68; 100 mono frames
    // of 2 bytes make 200.
    ASSERT_EQ(bytes.size(), 68u + 200u);
    EXPECT_EQ(Le32At(bytes, 16), 40u);
    EXPECT_EQ(bytes[20] | bytes[21] << 8, 0xFFFE);
    // With the 40-byte fmt chunk, offset 40 holds the channel mask; in the plain 44-byte header
    // the data length stands there.
    EXPECT_EQ(Le32At(bytes, 40), 3u);
    Clip back;
    ASSERT_EQ(LoadWave(dir.File("e.wav"), back), LoadResult::Ok);
    EXPECT_EQ(back.format, clip.format);
    EXPECT_EQ(back.samples, clip.samples);
}

TEST(WaveFile, ReaderAcceptsAndRefuses) {
    const std::vector<uint8_t> four = {1, 0, 2, 0};
    struct Row {
        const char* name;
        std::vector<uint8_t> file;
        bool accepted;
    };
    FmtSpec pcm;
    FmtSpec ieee = pcm;
    ieee.tag = 3;
    ieee.bits = 32;
    FmtSpec three = pcm;
    // Its row passes 6 bytes, one whole frame of three 16-bit samples, so the data length gives no
    // reason for a refusal.
    three.channels = 3;
    FmtSpec twelve = pcm;
    twelve.bits = 12;
    FmtSpec shortFmt = pcm;
    shortFmt.length = 14;
    const std::vector<Row> rows = {
        {"plain", Riff(pcm, {}, four, 4), true},
        {"LIST between fmt and data", Riff(pcm, {Chunk("LIST", 26)}, four, 4), true},
        {"odd chunk with its pad byte", Riff(pcm, {Chunk("junk", 3)}, four, 4), true},
        {"chunk of 65,536 bytes", Riff(pcm, {Chunk("big ", 65536)}, four, 4), true},
        {"chunk of 65,537 bytes", Riff(pcm, {Chunk("big ", 65537)}, four, 4), false},
        {"negative chunk length", Riff(pcm, {Chunk("neg ", 0)}, four, 4), false},
        {"IEEE float", Riff(ieee, {}, four, 4), false},
        {"three channels", Riff(three, {}, std::vector<uint8_t>(6), 6), false},
        {"twelve bits", Riff(twelve, {}, four, 4), false},
        {"fmt shorter than 16 bytes", Riff(shortFmt, {}, four, 4), false},
        {"truncated header", {'R', 'I', 'F', 'F', 0, 0}, false},
    };
    for (const Row& row : rows) {
        std::vector<uint8_t> file = row.file;
        if (std::string(row.name) == "negative chunk length") {
            // Its length field reads as -2 when taken as signed: it must be refused.
            const size_t at = 12 + 8 + 16 + 4;
            // The empty chunk follows 12 + 8 + 16 = 36 bytes, so after its 4-byte id the length
            // field is at 40 to 43. Low byte first, FE FF FF FF is 0xFFFFFFFE.
            file[at] = 0xFE;
            file[at + 1] = file[at + 2] = file[at + 3] = 0xFF;
        }
        // A new CWave for each row, so that no state from one image reaches the next.
        CWave wave;
        std::vector<uint8_t> image = file;
        const int result = wave.OpenMemory(image.data(), image.size(), WAVEMODE_READ_MEMORY);
        EXPECT_EQ(result == 0, row.accepted) << row.name;
    }
}

TEST(WaveFile, ExtensibleWithOtherContainerOrMaskIsRefused) {
    Clip clip = sondratest::MakeClip16(2, 8000, 4, [](int, int) { return 1; });
    auto image = MakeWavImage(clip, 0, clip.Length(), true);
    Clip back;
    // The untouched image must be read first: only then do the refusals below come from the one
    // byte each copy changes.
    ASSERT_TRUE(ReadWavImage(image.data(), image.size(), back));
    auto badMask = image;
    badMask[40] = 4;
    EXPECT_FALSE(ReadWavImage(badMask.data(), badMask.size(), back));
    auto validBits = image;
    // The fmt body starts at 20 and the valid bits are 18 bytes into it. The container stays at 16
    // bits.
    validBits[38] = 12; // valid bits differ from the container
    EXPECT_FALSE(ReadWavImage(validBits.data(), validBits.size(), back));
}

TEST(WaveFile, DataLengthBeyondTheFileComesFromTheFile) {
    testsupport::TempFolder dir("sondra_wave_");
    const std::vector<uint8_t> data = {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0};
    // The first two values are negative when taken as signed 32-bit numbers; 100 is an ordinary
    // length that is merely larger than the 12 bytes present.
    for (uint32_t field : {0x80000000u, 0xFFFFFFFFu, 100u}) {
        WriteFile(dir.File("d.wav"), Riff(FmtSpec{}, {}, data, field));
        Clip clip;
        const LoadResult r = LoadWave(dir.File("d.wav"), clip);
        // The header promised more than the file holds: the clip holds what is there.
        EXPECT_EQ(r, LoadResult::Short) << field;
        // Length() counts bytes, not frames: these are three frames of 4 bytes.
        EXPECT_EQ(clip.Length(), 12) << field;
        EXPECT_EQ(clip.samples, data) << field;
    }
}

TEST(WaveFile, FilesWithOddDataAreReadAndWrittenPadded) {
    testsupport::TempFolder dir("sondra_wave_");
    Clip mono8;
    mono8.format = {1, 8000, 8};
    mono8.samples = {128, 130, 126};
    ASSERT_TRUE(SaveWave(dir.File("o.wav"), mono8, false));
    auto bytes = ReadFile(dir.File("o.wav"));
    EXPECT_EQ(bytes.size(), 44u + 4u); // the pad byte
    // The length field leaves the pad byte out, which is how the reader gets back three samples
    // and not four.
    EXPECT_EQ(Le32At(bytes, 40), 3u);
    Clip back;
    ASSERT_EQ(LoadWave(dir.File("o.wav"), back), LoadResult::Ok);
    EXPECT_EQ(back.samples, mono8.samples);
}

TEST(WaveFile, FailedSaveKeepsTheOldFile) {
    testsupport::TempFolder dir("sondra_wave_");
    Clip clip = sondratest::MakeClip16(2, 8000, 10, [](int i, int) { return i; });
    // A target that is a folder is never replaced.
    std::filesystem::create_directory(dir.File("folder.wav"));
    EXPECT_FALSE(SaveWave(dir.File("folder.wav"), clip, false));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.wav")));
    // A save into a folder that does not exist fails and creates nothing.
    EXPECT_FALSE(SaveWave(dir.File("none/x.wav"), clip, false));
    // A good save replaces the file whole and leaves no temporary behind.
    WriteFile(dir.File("a.wav"), {'o', 'l', 'd'});
    ASSERT_TRUE(SaveWave(dir.File("a.wav"), clip, false));
    // 10 stereo frames of 4 bytes after the header; nothing of the three old bytes remains.
    EXPECT_EQ(ReadFile(dir.File("a.wav")).size(), 44u + 40u);
    int files = 0;
    // Counts regular files only, so folder.wav is left out and a.wav must be the single one. A
    // leftover of the failed saves in this folder would be counted too.
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) files += e.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST(WaveFile, UnreadableFilesLeaveTheClipAlone) {
    testsupport::TempFolder dir("sondra_wave_");
    Clip clip = sondratest::MakeClip16(2, 8000, 10, [](int i, int) { return i; });
    // LoadWave fills the clip passed to it, so the comparison needs a copy made beforehand.
    const Clip before = clip;
    WriteFile(dir.File("bad.wav"), {'R', 'I', 'F', 'F', 1, 2, 3});
    EXPECT_EQ(LoadWave(dir.File("bad.wav"), clip), LoadResult::Unreadable);
    EXPECT_EQ(LoadWave(dir.File("missing.wav"), clip), LoadResult::Unreadable);
    EXPECT_EQ(clip.samples, before.samples);
}

TEST(WaveFile, ClipboardImageRoundTripAtEveryDepth) {
    for (int bits : {8, 16, 24, 32}) {
        Clip clip;
        clip.format = {2, 11025, bits};
        clip.samples.resize(size_t(clip.format.Block()) * 50);
        // The values wrap at 256, and as 7 is odd they run through all 256 before repeating: a
        // range cut at a slightly wrong offset would not match.
        for (size_t i = 0; i < clip.samples.size(); ++i) clip.samples[i] = uint8_t(i * 7);
        // The range is in bytes with the end left out, and both edges are multiples of Block(): at
        // 16 bits, frames 10 to 19 are bytes 40 to 79. Only the 24-bit round uses the extensible
        // header.
        auto image = MakeWavImage(clip, clip.format.Block() * 10, clip.format.Block() * 20, bits == 24);
        Clip back;
        ASSERT_TRUE(ReadWavImage(image.data(), image.size(), back)) << bits;
        EXPECT_EQ(back.format, clip.format);
        EXPECT_EQ(back.samples, std::vector<uint8_t>(clip.samples.begin() + clip.format.Block() * 10,
                                                     clip.samples.begin() + clip.format.Block() * 20));
    }
}
