// Writes the seed inputs of the fuzz targets with the system's own writers:
//   fuzz_seed_writer <seeds folder>
// Each target's seeds go to <seeds folder>/<target>/. Run it again after a
// record format changes, and commit what it writes.
#include "FuzzSupport.h"

#include "game/desktoplink/AppProfiles.h"
#include "game/document/HybridSettingsFile.h"
#include "platform/base/CodePage.h"
#include "shared/audio/WaveBytes.h"
#include "shared/datafile/DataFile.h"
#include "shared/datafile/LzHuffCodec.h"
#include "shared/distsearch/NetPacket.h"
#include "shared/distsearch/WorkerProtocol.h"
#include "shared/engine/EvalProfile.h"
#include "shared/engine/EvalProfileFile.h"
#include "shared/engine/ReversiBoard.h"
#include "shared/engine/ReversiEngine.h"
#include "shared/engine/ReversiHash.h"
#include "shared/engine/SearchRecords.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
// Set once by main, before the first writer runs; Put joins the target's folder and the seed's
// name to it.
fs::path g_root;

// Creates the target's folder on first use and replaces a seed of the same name. The one check
// after the write also catches a failed open, since writing to a stream that did not open fails
// too.
void Put(const char* target, const char* name, const void* bytes, size_t size) {
    fs::create_directories(g_root / target);
    std::ofstream out(g_root / target / name, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}
// Takes the length from the string, so seeds with zero bytes inside are written whole.
void Put(const char* target, const char* name, const std::string& bytes) {
    Put(target, name, bytes.data(), bytes.size());
}

// Reads through stream buffer iterators, which skip no white space, so binary files come back byte
// for byte. A file that cannot be opened gives an empty string.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A data file of the given payload written by CDataFile, as its disk bytes.
std::string DataFileBytes(const std::string& payload, int compression, const char16_t* password) {
    const std::string path = fuzz::ScratchFolder() + "/seed.dat";
    const std::u16string wide = platform::Utf8ToUtf16(path);
    // The form is a setting of the whole process, not of one CDataFile, so it is saved here and
    // put back below; otherwise later writers would save in the form of the last seed.
    const DataFileForm saved = DefaultDataFileForm();
    SetDefaultDataFileForm(static_cast<DataFileForm>(compression));
    CDataFile f;
    if (password) f.SetPassword(password);
    // The tests run in order: open, write the whole payload, close. The file is read back only
    // after a successful Close, and a short write count ends the program instead of leaving a
    // partial seed.
    if (!f.OpenWrite(wide.c_str(), kDataFileMinBlockSize) ||
        f.Write(payload.data(), static_cast<int32_t>(payload.size())) != static_cast<int32_t>(payload.size()) ||
        !f.Close())
        std::exit(1);
    SetDefaultDataFileForm(saved);
    return FileBytes(path);
}

// Saves one text in several data file forms, then gives the codec's target bare compressed blocks
// with no data file around them.
void WriteDataFileSeeds() {
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + " of a data file payload\n";
    Put("datafile", "plain.dat", DataFileBytes(text, 0, nullptr));
    Put("datafile", "compressed.dat", DataFileBytes(text, 1, nullptr));
    Put("datafile", "password.dat", DataFileBytes(text, 1, u"fuzz"));
    Put("datafile", "empty.dat", DataFileBytes("", 1, nullptr));

    const std::vector<uint8_t> block = LzHuffCompress(text.data(), text.size());
    Put("lzhuffcodec", "text.lzh", block.data(), block.size());
    // One byte repeated 3000 times, in contrast to the varied lines of the text above.
    const std::string zeros(3000, '\0');
    const std::vector<uint8_t> runs = LzHuffCompress(zeros.data(), zeros.size());
    Put("lzhuffcodec", "zeros.lzh", runs.data(), runs.size());
    Put("lzhuffcodec", "plain.txt", text.substr(0, 500));
}

void WriteProfileSeeds() {
    // The built-in profile with its first pattern only, so that the seed stays small.
    constexpr int kSlot = 2;
    // The writer works on the shared profile slot itself, so the slot keeps the changed pattern
    // count and time after the function returns.
    ResetEvalProfile(kSlot);
    EvalProfile& p = g_EvalProfiles[kSlot];
    p.patternCount = 1;
    // A constant instead of the clock, so this field is the same on every run.
    p.header.modifiedTime = 1234567890;
    const std::string path = fuzz::ScratchFolder() + "/seed.zke";
    const std::u16string wide = platform::Utf8ToUtf16(path);
    if (SaveEvalProfile(kSlot, wide.c_str(), nullptr, 1) != 1) std::exit(1);
    Put("evalprofile", "one-pattern.zke", FileBytes(path));
    // Uncompressed, so that changed bytes reach the profile's own fields; without
    // patterns, as the weights of one would make the seed large.
    p.patternCount = 0;
    // The first profile was saved in the form in force until now. Only the second save needs the
    // plain form, and the old one is restored right after it.
    const DataFileForm saved = DefaultDataFileForm();
    SetDefaultDataFileForm(DataFileForm::Plain);
    if (SaveEvalProfile(kSlot, wide.c_str(), nullptr, 1) != 1) std::exit(1);
    SetDefaultDataFileForm(saved);
    // Both saves use the same path, so the first file's bytes had to be stored with Put before the
    // second save replaced them.
    Put("evalprofile", "no-pattern-plain.zke", FileBytes(path));
}

void WritePositionSeeds() {
    // Two move lists, one in capitals and one in small letters, each ended by a newline because
    // the target splits its input there.
    Put("positionline", "moves.txt", "F5D6C3D3C4F4F6F3E6E7\nf5f6e6f4\n");
    std::ifstream in(KS_SOURCE_DIR "/tests/data/endgame/fforum-1-19.obf");
    std::string line, boards;
    // Keeps the 64 squares, the space and the side to move, 66 characters in all, and drops
    // whatever follows them on the line. Fewer than three lines in the file simply give fewer
    // boards.
    for (int i = 0; i < 3 && std::getline(in, line); ++i) boards += line.substr(0, 66) + "\n";
    Put("positionline", "boards.txt", boards);
    // Only the first line is a full board. The second has 16 dots and a small letter for the side,
    // the third a single star with a tab before the side.
    Put("positionline", "mixed.txt",
        "---------------------------OX------XO--------------------------- X\n"
        "........ ........ x\n*\tO\n");
}

// Builds one datagram as it would travel: the header's bytes as they lie in memory, then the
// payload, then the checksum written into the finished whole.
std::string Datagram(int32_t source, int32_t dest, uint32_t number, uint32_t sequence, uint16_t type, int32_t value,
                     const std::string& payload) {
    NetPacketHeader h;
    InitNetHeader(h, source, dest, number, 47000, type, value);
    h.sequence = sequence;
    std::string d(reinterpret_cast<const char*>(&h), sizeof h);
    d += payload;
    // Must stay the last step, since it runs over header and payload together; bytes changed or
    // cut off afterwards no longer match the stamp.
    StampNetChecksum(reinterpret_cast<uint8_t*>(d.data()), d.size());
    return d;
}

void WriteDatagramSeeds() {
    // Zeroed first, so the texts copied in below are followed by zeros and fields not set here
    // have a fixed value.
    NetConnectInfo info{};
    info.kind = NET_KIND_COMPUTER;
    info.port = 47000;
    info.session = 5;
    std::strcpy(info.hostHandle, "host");
    std::strcpy(info.community, "fuzz");
    std::strcpy(info.handle, "peer");
    std::strcpy(info.profile, "profile");
    const std::string connect =
        Datagram(5, 0, 0, 0, NCPKT_CONNECT, 0, std::string(reinterpret_cast<const char*>(&info), sizeof info));
    // Puts a control byte before the datagram and appends both as one record, so a single seed can
    // hold a series of datagrams.
    auto record = [](std::string& out, uint8_t how, const std::string& datagram) {
        fuzz::AppendRecord(out, std::string(1, static_cast<char>(how)) + datagram);
    };
    std::string seed;
    record(seed, 0, connect);
    Put("datagram", "connect.bin", seed);

    // Starts from the connect record, so the datagrams that follow come from a source, 5, that has
    // already introduced itself. The fragments seed does the same.
    std::string message = seed;
    // The value passed, 100, equals the payload's length.
    record(message, 0, Datagram(5, 0, 1, 1, 1028 | NCPKT_HAS_DATA | NCPKT_ACK_REQUESTED, 100, std::string(100, 'm')));
    record(message, 0, Datagram(5, 0, 0, 0, NCPKT_ACK, 1, ""));
    record(message, 0, Datagram(5, 0, 0, 0, NCPKT_ALIVE, 0, ""));
    record(message, 0, Datagram(5, 0, 0, 0, NCPKT_DISCONNECT, 0, ""));
    Put("datagram", "message.bin", message);

    std::string fragments = seed;
    // A message of 20000 bytes in two pieces: the first is filled to kNetMaxPayload and the second
    // holds the remainder. The limit must stay below 20000, or the remainder's length would go
    // negative.
    record(fragments, 0, Datagram(5, 0, 2, 1, 1029 | NCPKT_HAS_DATA, 20000, std::string(kNetMaxPayload, 'a')));
    record(fragments, 0,
           Datagram(5, 0, 2, 2, NCPKT_FRAGMENT | NCPKT_HAS_DATA, 0x00020001, std::string(20000 - kNetMaxPayload, 'b')));
    Put("datagram", "fragments.bin", fragments);

    std::string bad;
    record(bad, 1, connect.substr(0, 40)); // checksum left as cut
    // The control byte packs two numbers, 2 in the low two bits and 50 in the six above: 2 + 200 =
    // 202, which still fits in one byte.
    record(bad, 2 | (50 << 2), Datagram(0, 0, 0, 0, NCPKT_STATUS, 0, ""));
    Put("datagram", "odd.bin", bad);
}

void WriteTaskSeeds() {
    // A midgame position (every second disc of a test endgame taken away).
    std::ifstream in(KS_SOURCE_DIR "/tests/data/endgame/fforum-1-19.obf");
    std::string line;
    std::getline(in, line);
    BoardCells cells{};
    // Stops after the 64 squares, so the side to move at the end of the line is not taken for a
    // disc.
    for (int i = 0, kept = 0; i < 64 && i < static_cast<int>(line.size()); ++i) {
        if (line[i] == '-') continue;
        // kept counts discs, not squares, so empty squares do not disturb the alternation: of
        // "XO-X" the first X and the last X stay and the O goes. Any character other than 'X' and
        // '-' counts as white.
        if (kept++ % 2 == 0) cells[i] = line[i] == 'X' ? COLOR_BLACK : COLOR_WHITE;
    }
    // The engine turns the board into a game record, the form in which a task carries its
    // position.
    CReversiEngine engine;
    engine.SetPosition(cells, COLOR_BLACK);
    GameRecord record;
    engine.GetMoveHistory(record);

    // Fills what the three tasks have in common; kind and settings come from the caller, and
    // further changes are made to the returned copy.
    auto task = [&](int kind, const EngineSettings& settings) {
        WorkerTask t{};
        t.progressMode = 1;
        t.priorityIndex = 3;
        t.kind = kind;
        t.taskId = 5;
        t.serial = 42;
        SetTaskSettings(t, settings);
        // Copies as many bytes as the task's field holds, so the record must be at least that
        // long.
        std::memcpy(t.position, record.data(), sizeof t.position);
        t.alpha = -1000000;
        t.beta = 1000000;
        return t;
    };
    // The first byte tells the kinds of input apart: 0 for a task, 1 for a packed moves result, 2
    // for packed progress lines.
    auto put = [](const char* name, uint8_t selector, const void* bytes, size_t size) {
        std::string s(1, static_cast<char>(selector));
        s.append(static_cast<const char*>(bytes), size);
        Put("workertask", name, s);
    };
    WorkerTask best = task(SEARCH_BEST_MOVE, EngineSettings{{3, 8, 6, -1, 0, 0, 0, 0, 0, 30, 64, 64}});
    put("best-move.task", 0, &best, sizeof best);
    WorkerTask noisy = task(SEARCH_MOVE_VALUES, EngineSettings{{2, 0, 0, 70, 0, 0, 0, 20, 20, 30, 64, 64}});
    put("move-values-noise.task", 0, &noisy, sizeof noisy);
    WorkerTask one = task(SEARCH_POSITION_VALUE, EngineSettings{{3, 0, 0, -1, 0, 0, 0, 0, 0, 30, 64, 64}});
    SetTaskMove(one, 19, -2000);
    one.splitFlag = 1;
    put("position-value.task", 0, &one, sizeof one);

    // Tag 5 and the 42 passed when packing repeat the taskId and serial of the tasks above, and
    // the progress lines below use the same pair. count must agree with the number of squares and
    // values filled in.
    SearchResult result{};
    result.kind = SEARCH_MOVE_VALUES;
    result.tag = 5;
    result.count = 2;
    result.squares[0] = 19;
    result.values[0] = 3000;
    result.squares[1] = 20;
    result.values[1] = -1000;
    // Sized for the largest block; only the length returned by the packing call goes into the
    // seed. The progress buffer is handled the same way.
    std::vector<uint8_t> packed(kMovesResultBlockBytes);
    const int length = PackMovesResult(result, 42, packed.data());
    put("moves-result.bin", 1, packed.data(), static_cast<size_t>(length));

    ProgressLine lines[2] = {MakeProgressLine(0, 1, 19, 500), MakeProgressLine(2, 18, 20, -500)};
    std::vector<uint8_t> progress(kMaxPackedProgressBytes);
    const int n = PackProgressLines(lines, 2, 5, 42, progress.data());
    put("progress.bin", 2, progress.data(), static_cast<size_t>(n));
}

// Each seed is the raw byte stream of a connection, so several requests may follow one another in
// it.
void WriteHttpSeeds() {
    Put("httpboardimage", "get.txt", "GET /board.png?size=2 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    Put("httpboardimage", "conditional.txt",
        "GET /board.gif HTTP/1.1\r\nIf-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n"
        "HEAD /missing.png HTTP/1.1\r\n\r\n");
    // The body "name=value&" is exactly the 11 bytes announced, so the next request starts
    // directly after the '&' with no line break between.
    Put("httpboardimage", "post.txt",
        "POST /form.html HTTP/1.1\r\nContent-Length: 11\r\nContent-Type: text/plain\r\n\r\nname=value&"
        "GET /private.html HTTP/1.1\r\nAuthorization: Basic dXNlcjpwYXNz\r\n\r\n");
    // An unknown method together with a length too large for a signed 64-bit integer.
    Put("httpboardimage", "bad.txt", "BREW /pot HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n");

    // Ends with its own line break, so one more "\r\n" after it closes the header block.
    const std::string auth = "Authorization: Basic YWRtaW46cGE1NQ==\r\n"; // admin:pa55
    Put("httpworkeradmin", "status.txt", "GET /status.html HTTP/1.1\r\n" + auth + "\r\n");
    Put("httpworkeradmin", "unauthorized.txt", "GET /index.html HTTP/1.1\r\n\r\n");
    Put("httpworkeradmin", "log.txt",
        "GET /log.html?LOGVIEWERCMD=1&page=2 HTTP/1.1\r\n" + auth +
            "If-Modified-Since: Sun, 06 Nov 1994 08:49:37 GMT\r\n\r\n");
    const std::string form = "cmd=AddAllowList&addr=192.168.1.0&mask=255.255.255.0&retaddr=access.html&token=x";
    // The length is computed from the form, so the two still agree when the form's text is edited.
    Put("httpworkeradmin", "command.txt",
        "POST /cmd HTTP/1.1\r\n" + auth + "Content-Length: " + std::to_string(form.size()) + "\r\n\r\n" + form);
    // Asks for the same path twice, first with plain dots and then with the dots percent-encoded,
    // %2e being '.'.
    Put("httpworkeradmin", "traversal.txt",
        "GET /../ZKWorker.conf HTTP/1.1\r\n" + auth +
            "\r\n"
            "GET /%2e%2e/ZKWorker.conf HTTP/1.1\r\n" +
            auth + "\r\n");
}
// The hybrid settings file as the game program saves it.
void WriteHybridSeeds() {
    const std::string path = fuzz::ScratchFolder() + "/HybridSetup.bin";
    HybridSettings settings = HybridSettings::Defaults();
    if (!SaveHybridSettings(path, settings)) std::exit(1);
    Put("hybridsettings", "defaults.bin", FileBytes(path));
    // Alternates values near the top of the 32-bit range with negative ones: index 0 gives
    // 2147483647, 1 gives -1000, 2 gives 2147483645 and 23 gives -23000.
    for (int i = 0; i < 24; ++i) settings[i] = i % 2 ? -1000 * i : 0x7FFFFFFF - i;
    if (!SaveHybridSettings(path, settings)) std::exit(1);
    Put("hybridsettings", "extremes.bin", FileBytes(path));
    // The first 10 bytes of the extremes file, as the second save has replaced the defaults at
    // this path.
    Put("hybridsettings", "short.bin", FileBytes(path).substr(0, 10));
}

// Cache files of the smallest table (the size the fuzz target allocates): empty,
// and with counted and uncounted entries of two generations.
void WriteSearchCacheSeeds() {
    const std::string path = fuzz::ScratchFolder() + "/ZKCache.bin";
    const std::u16string wide = platform::Utf8ToUtf16(path);
    CReversiHash table;
    // Saved before anything is stored, which makes the seed of an empty table.
    if (table.Allocate(1024) == 0 || table.SaveCache(wide) != 1) std::exit(1);
    Put("searchcache", "empty.bin", FileBytes(path));
    for (int round = 0; round < 2; ++round) {
        const int generation = table.NewGeneration(static_cast<uint8_t>(round + 1), 7);
        // Starts at 1, so neither key is zero. The product wraps modulo 2^64, which is well
        // defined for unsigned numbers and spreads the keys.
        for (uint64_t k = 1; k <= 12; ++k) {
            HashEntry* e = nullptr;
            // The second key is k in the first round and 2k in the second, so the rounds store
            // different positions under equal first keys. Odd k are the counted entries, six in
            // each round.
            table.Probe(k * 0x9E3779B97F4A7C15ull, k << round, &e, generation | (k % 2 ? kHashTagCount : 0));
            // The table is small, so a probe may yield no entry to fill; that position is left
            // out.
            if (!e) continue;
            // The keys must be the ones just probed, or a later search for the position would not
            // recognise the entry.
            e->StoreKeys(k * 0x9E3779B97F4A7C15ull, k << round);
            e->StoreDepth(static_cast<uint8_t>(k + 10));
            e->StoreGeneration(static_cast<uint8_t>(generation));
            e->owner = static_cast<uint8_t>(round + 1);
            e->upper = static_cast<int16_t>(k * 100);
            // k is unsigned, so it is cast to int before the minus sign; k = 12 gives bounds of
            // -1200 and 1200.
            e->lower = static_cast<int16_t>(-static_cast<int>(k) * 100);
            e->moves[0] = static_cast<uint8_t>(k);
            e->moves[1] = kHashNoMove;
            // The probe hands out the entry claimed. It is released before the table is saved,
            // because the search cache target stops on a loaded entry that is still marked busy.
            e->Release();
        }
    }
    if (table.SaveCache(wide) != 1) std::exit(1);
    Put("searchcache", "filled.bin", FileBytes(path));
}

// Solver command lines, one argument per record.
void WriteSolverCommandLineSeeds() {
    // in.txt, ZKSolver.conf and dir are names the command line target sets up in its scratch
    // folder, while missing.conf is not among them. The last comment ends in a three-byte UTF-8
    // character.
    const std::vector<std::vector<std::string>> lines = {
        {"-f", "in.txt"},
        {"-m", "w", "-a", "-c", "a comment", "-g", "ZKSolver.conf", "-f", "in.txt", "-o", "out.txt"},
        {"-m", "24", "-n", "-f", "-"},
        {"-f", "dir"},
        {"-g", "missing.conf", "-f", "in.txt"},
        {"/Info"},
        {"-c", std::string(300, 'x') + "\xE3\x81\x82", "-f", "in.txt"},
    };
    // Matched to the command lines by position, so a new line needs its name at the same place
    // here.
    const char* names[] = {"input.args",   "all-options.args", "stdin.args",       "folder.args",
                           "missing.args", "info.args",        "long-comment.args"};
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string out;
        // One record per argument keeps arguments with spaces, such as "a comment", in one piece.
        for (const std::string& arg : lines[i]) fuzz::AppendRecord(out, arg);
        Put("solvercommandline", names[i], out);
    }
}

} // namespace

namespace {

// A WAV file: the 44-byte header of plain PCM, or the extensible header when
// extensible, then the samples (a rising ramp).
std::string WaveBytes(uint32_t channels, uint32_t rate, uint32_t bits, uint32_t frames, bool extensible) {
    // Size of the samples in bytes: 64 stereo frames of 16 bits give 64 * 2 * 16 / 8 = 256.
    const uint32_t data = frames * channels * bits / 8;
    std::string out;
    if (!extensible) {
        uint8_t h[44];
        wavebytes::PutPcmHeader(h, channels, rate, bits, data);
        out.assign(reinterpret_cast<const char*>(h), sizeof h);
    } else {
        uint8_t h[68];
        // The RIFF size counts everything after its own first 8 bytes: 68 + data - 8 = data + 60.
        // The format chunk is 40 bytes long and 0xFFFE marks it as extensible.
        wavebytes::PutRiffFmt(h, data + 60, 40, 0xFFFE, channels, rate, bits * channels * rate / 8, bits * channels / 8,
                              bits);
        // The extension's length: 2 bytes of valid bits, 4 of channel mask and 16 of sub-format
        // make 22.
        wavebytes::PutLe16(h + 36, 22);
        wavebytes::PutLe16(h + 38, bits);
        // The speaker mask: 3 is front left and right, 4 is front centre for a single channel.
        wavebytes::PutLe32(h + 40, channels == 2 ? 3 : 4);
        std::memcpy(h + 44, wavebytes::kPcmSubFormat, 16);
        std::memcpy(h + 60, "data", 4);
        wavebytes::PutLe32(h + 64, data);
        out.assign(reinterpret_cast<const char*>(h), sizeof h);
    }
    // The cast keeps the low 8 bits, so the ramp starts again after 252: the next value, 259,
    // becomes 3.
    for (uint32_t i = 0; i < data; ++i) out.push_back(static_cast<char>(i * 7));
    return out;
}

// The first byte of these targets' inputs picks the reader (see their sources).
void WriteWaveSeeds() {
    const std::string stereo16 = WaveBytes(2, 22050, 16, 64, false);
    const std::string mono8 = WaveBytes(1, 8000, 8, 100, false);
    const std::string ext24 = WaveBytes(2, 44100, 24, 32, true);
    Put("gamewave", "plain-stereo16.bin", "\x01" + stereo16);
    Put("gamewave", "plain-mono8.bin", "\x01" + mono8);
    Put("gamewave", "plain-extensible24.bin", "\x01" + ext24);
    // Keeps the 44-byte header and 56 of the 256 sample bytes, so the header announces more than
    // is there. The cut falls between frames, at 14 frames of 4 bytes.
    Put("gamewave", "plain-cut.bin", "\x01" + stereo16.substr(0, 100));
    // The zero byte is built by count, because a "\0" literal would be read as an empty text and
    // the selector would be lost.
    Put("gamewave", "datafile-stereo16.bin", std::string(1, '\0') + DataFileBytes(stereo16, 1, nullptr));
    Put("editorwave", "image-stereo16.bin", "\x01" + stereo16);
    Put("editorwave", "image-extensible24.bin", "\x01" + ext24);
    Put("editorwave", "file-mono8.bin", std::string(1, '\0') + mono8);
    Put("editorwave", "file-extensible24.bin", std::string(1, '\0') + ext24);
    // One byte more than the cut above: 57 sample bytes, so the data ends inside a frame.
    Put("editorwave", "file-cut.bin", std::string(1, '\0') + stereo16.substr(0, 101));
}

} // namespace

namespace {

// The desktop link's registered programs: the first byte picks the reader (0 the
// payload, 1 the whole data file).
void WriteAppProfileSeeds() {
    // Starts from the program's initial list, so the registered payload holds those profiles as
    // well as the one built here.
    std::vector<desktoplink::AutoAppProfile> list = desktoplink::InitialProfiles();
    desktoplink::AutoAppProfile p;
    p.name = u"リバーシ";
    p.windowTitle = u"Reversi Program";
    p.windowWidth = 480;
    p.windowHeight = 520;
    p.boardRect = {40, 60, 440, 460};
    p.firstColor = 0x101010;
    p.secondColor = 0xF0F0F0;
    p.boardColor = 0x408000;
    p.repeatGames = 1;
    p.waitDisplay = 3;
    p.clickWait = 200;
    desktoplink::AutoAppAction click;
    click.delay = 500;
    click.message = 513;
    click.kind = desktoplink::ACTION_MOUSE;
    click.windowTitle = u"パス";
    click.windowRect = {100, 100, 300, 200};
    click.matchFlags = desktoplink::MATCH_CAPTION | desktoplink::MATCH_SIZE;
    click.x = 40;
    click.y = 20;
    desktoplink::AutoAppAction key;
    key.delay = 300;
    key.message = 256;
    key.kind = desktoplink::ACTION_KEY;
    key.x = 13;
    key.y = 28;
    // Left at its default values; it is the last action of both lists below.
    desktoplink::AutoAppAction end;
    p.humanPassActions = {click, end};
    p.repeatActions = {key, click, end};
    // The list takes a copy, so every field of p has to be set before this line.
    list.push_back(p);
    // Asks for the initial profiles afresh, since list now contains p as well.
    const std::vector<uint8_t> initial = desktoplink::EncodeProfiles(desktoplink::InitialProfiles());
    const std::vector<uint8_t> registered = desktoplink::EncodeProfiles(list);
    const std::string initialBytes(initial.begin(), initial.end()), registeredBytes(registered.begin(), registered.end());
    Put("appprofiles", "payload-initial.bin", std::string(1, '\0') + initialBytes);
    Put("appprofiles", "payload-registered.bin", std::string(1, '\0') + registeredBytes);
    // Drops the last 100 bytes. The payload must be longer than that, as the size is unsigned and
    // the subtraction would wrap.
    Put("appprofiles", "payload-cut.bin", std::string(1, '\0') + registeredBytes.substr(0, registeredBytes.size() - 100));
    // The same payload inside a compressed data file, hence the other selector byte.
    Put("appprofiles", "file-registered.bin", "\x01" + DataFileBytes(registeredBytes, 1, nullptr));
}

} // namespace

// Returns 2 for a wrong call; a writer that fails ends the program with 1 on the spot, leaving the
// seeds written so far in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SEEDS_FOLDER\n", argv[0]);
        return 2;
    }
    g_root = argv[1];
    // The board tables and the engine are set up before the writers, some of which work with
    // profiles, positions and tasks.
    CReversiBoard::InitTables();
    EngineStartup(nullptr, u"", nullptr);
    WriteDataFileSeeds();
    WriteProfileSeeds();
    WritePositionSeeds();
    WriteDatagramSeeds();
    WriteTaskSeeds();
    WriteHttpSeeds();
    WriteHybridSeeds();
    WriteSearchCacheSeeds();
    WriteSolverCommandLineSeeds();
    WriteWaveSeeds();
    WriteAppProfileSeeds();
    return 0;
}
