/*
 * Reads the text configuration into token lists and turns them into checked settings.
 * ReadSolverLine and SplitConfTokens feed the SolverConf constructor; its lookups then scan the
 * stored lines from the top on each call, with no index. TakeSolverSettings asks for the keys in a
 * fixed sequence and stops at the first error, so that sequence decides which message the user
 * sees. WriteDefaultSolverConf produces a file meant to pass those same checks, which ties its key
 * spellings to the ones looked up here.
 */
#include "ZKSolver/SolverConf.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

SolverLine ReadSolverLine(std::FILE* file, std::string& text) {
    text.clear();
    // Tells an empty line from the end of the file: a bare line feed gives kLine with empty text,
    // while an end with nothing read gives kEnd.
    bool any = false;
    for (;;) {
        const int c = std::fgetc(file);
        if (c == EOF || c == 0xFF) return any ? SolverLine::kLine : SolverLine::kEnd;
        any = true;
        if (c == '\n') return SolverLine::kLine;
        if (c == '\r') continue;
        // A line of exactly 1023 characters still passes; the 1024th gives kTooLong, with the
        // first 1023 left in text.
        if (text.size() >= kMaxSolverLine) return SolverLine::kTooLong;
        text.push_back(static_cast<char>(c));
    }
}

namespace {

constexpr size_t kMaxTokens = 128;

bool IsConfSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

bool SameKey(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Folds ASCII letters by hand, so the result does not depend on the locale.
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// The rules of %d: optional white space and sign, then at least one digit. Values
// beyond int32 saturate so that they fail every range check.
bool ScanDecimal(const std::string& text, int32_t& value) {
    const char* p = text.c_str();
    while (IsConfSpace(*p)) ++p;
    const char* digits = p;
    if (*digits == '+' || *digits == '-') ++digits;
    if (*digits < '0' || *digits > '9') return false;
    errno = 0;
    // strtoll saturates by itself beyond 64 bits, and the two clamps narrow the result:
    // 99999999999 becomes 2147483647.
    long long v = std::strtoll(p, nullptr, 10);
    if (v > INT32_MAX) v = INT32_MAX;
    if (v < INT32_MIN) v = INT32_MIN;
    value = static_cast<int32_t>(v);
    return true;
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The rules of %x: optional white space, sign and 0x prefix, then hex digits; the
// value keeps its low 32 bits as the runtime's unsigned conversion does.
bool ScanHex(const std::string& text, uint32_t& value) {
    const char* p = text.c_str();
    while (IsConfSpace(*p)) ++p;
    const char* q = p;
    if (*q == '+' || *q == '-') ++q;
    // The prefix is skipped only when a hex digit follows it. "0x1F" reads as 31, while "0x" alone
    // still counts as the digit 0.
    if (q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && IsHexDigit(q[2])) q += 2;
    if (!IsHexDigit(*q)) return false;
    // A sign wraps around: "-1" becomes ffffffff after the cut to 32 bits.
    value = static_cast<uint32_t>(std::strtoull(p, nullptr, 16));
    return true;
}

} // namespace

// One pass with two flags: quoted makes white space ordinary, building records that the current
// token has content. The text a"b c"d gives the three tokens a, b c and d. A quote left open
// simply runs to the end of the line.
std::vector<std::string> SplitConfTokens(std::string_view line) {
    std::vector<std::string> tokens;
    std::string current;
    bool building = false;
    bool quoted = false;
    auto finish = [&] {
        // Runs of separators add no empty tokens because building is false between them. Tokens
        // past the limit are dropped without an error.
        if (building && tokens.size() < kMaxTokens) tokens.push_back(current);
        current.clear();
        building = false;
    };
    for (char c : line) {
        if (c == '"') {
            // A quote ends the token being built and is itself dropped: "" builds
            // nothing, so a key whose value is "" has no value.
            finish();
            quoted = !quoted;
        } else if (!quoted && IsConfSpace(c)) {
            finish();
        } else {
            current.push_back(c);
            building = true;
        }
    }
    finish();
    return tokens;
}

SolverConf::SolverConf(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file) return;
    // Reading ends at the first result that is not kLine, so an overlong line and all lines after
    // it are not stored. Blank lines are stored as empty lists and count in LineCount.
    std::string line;
    while (ReadSolverLine(file, line) == SolverLine::kLine) lines_.push_back(SplitConfTokens(line));
    std::fclose(file);
}

bool SolverConf::GetNthLine(std::string_view key, int n, std::vector<std::string>& tokens) const {
    int seen = 0;
    for (const auto& line : lines_) {
        // The empty test must come first, since line[0] does not exist for a blank line.
        if (line.empty() || !SameKey(line[0], key)) continue;
        if (++seen == n) {
            tokens = line;
            return true;
        }
    }
    return false;
}

int SolverConf::GetString(std::string_view key, std::string& value, size_t size) const {
    for (const auto& line : lines_) {
        if (line.size() < 2 || !SameKey(line[0], key)) continue;
        // size counts a terminator as a character buffer would: 32 keeps at most 31 bytes. The cut
        // is by bytes and is still reported as success.
        value = line[1].substr(0, size > 0 ? size - 1 : 0);
        return 1;
    }
    return 0;
}

int SolverConf::GetInt(std::string_view key, int32_t& value) const {
    for (const auto& line : lines_) {
        if (line.size() < 2 || !SameKey(line[0], key)) continue;
        // ScanDecimal writes value only on success, so a failed lookup leaves the caller's
        // variable as it was.
        if (ScanDecimal(line[1], value)) return 1;
    }
    return 0;
}

int SolverConf::GetHex(std::string_view key, int n, uint32_t& value) const {
    for (const auto& line : lines_) {
        // Token 0 is the key, so asking for n = 4 needs a line of at least five tokens. Shorter
        // lines are passed over like lines with another key.
        if (line.size() < static_cast<size_t>(n) + 1 || !SameKey(line[0], key)) continue;
        if (ScanHex(line[static_cast<size_t>(n)], value)) return 1;
    }
    return 0;
}

namespace {

// The path limit of the file system rather than the 259 characters of the old
// platform: a longer path cut short would silently name another file.
constexpr size_t kCachePathBytes = 4096;
// These sizes include a terminator, so 31, 63 and 127 bytes are kept.
constexpr size_t kMyNameBytes = 32;
constexpr size_t kMyProfileBytes = 64;
constexpr size_t kAddressBytes = 128;

// Ties a key to the settings member it fills and to its inclusive bounds. The range inside the key
// text is just part of the name to match; low and high are what is tested, so a change of range
// must touch both.
struct IntKey {
    const char* key;
    int32_t SolverSettings::*field;
    int32_t low;
    int32_t high;
};

// The integer keys are split into several tables because other kinds of keys are checked between
// them; merging the tables would change which error is reported first.
const IntKey kFirstInts[] = {
    {"Priority(0..5):", &SolverSettings::priority, 0, 5},
    {"ThreadNum(0..32):", &SolverSettings::threadNum, 0, 32},
    {"HyperThread(0/1):", &SolverSettings::hyperThread, 0, 1},
};
const IntKey kCacheInts[] = {
    {"CacheClear(0/1):", &SolverSettings::cacheClear, 0, 1},
    {"CacheSave(0/1):", &SolverSettings::cacheSave, 0, 1},
};
const IntKey kTraceInts[] = {
    {"ProbeCutAccuracy(-1/0..100):", &SolverSettings::probeCutAccuracy, -1, 100},
    {"TraceLevel(0/1):", &SolverSettings::traceLevel, 0, 1},
    {"OutputBoard(0/1/2/3):", &SolverSettings::outputBoard, 0, 3},
    {"OutputPerformance(0/1/2/3):", &SolverSettings::outputPerformance, 0, 3},
    {"OutputTrace(0/1/2/3):", &SolverSettings::outputTrace, 0, 3},
};
const IntKey kNetworkInts[] = {
    {"Network_ConnectWaitSec(0..60):", &SolverSettings::connectWaitSec, 0, 60},
    {"Network_AliveCheckSec(0..3600):", &SolverSettings::aliveCheckSec, 0, 3600},
    {"Network_SendTimeOutSec(0..60):", &SolverSettings::sendTimeOutSec, 0, 60},
    {"Network_SendRetryNum(0..10):", &SolverSettings::sendRetryNum, 0, 10},
    {"Network_WorkerUpdate(0/1):", &SolverSettings::workerUpdate, 0, 1},
};

// Each line carries four values, so entry k fills affinityWorkers[4k] to affinityWorkers[4k + 3].
const char* const kWorkerKeys[8] = {
    "Affinity_Worker00_03:", "Affinity_Worker04_07:", "Affinity_Worker08_11:", "Affinity_Worker12_15:",
    "Affinity_Worker16_19:", "Affinity_Worker20_23:", "Affinity_Worker24_27:", "Affinity_Worker28_31:",
};

std::string Missing(const char* key) { return std::string("Configuration File Error. [") + key + " is illegal]\n"; }

std::string OutOfRange(const char* key) {
    return std::string("Configuration File Error. [Value of ") + key + " is illegal]\n";
}

// 0, or the exit code with message set.
template <size_t N>
int TakeInts(const SolverConf& conf, const IntKey (&keys)[N], SolverSettings& settings, std::string& message) {
    for (const IntKey& k : keys) {
        int32_t v = 0;
        if (!conf.GetInt(k.key, v)) {
            message = Missing(k.key);
            return -2;
        }
        if (v < k.low || v > k.high) {
            message = OutOfRange(k.key);
            return -1;
        }
        // Stored only after the range check, through the member pointer of the row. Rows before a
        // failing one have already been written.
        settings.*k.field = v;
    }
    return 0;
}

} // namespace

int TakeSolverSettings(const SolverConf& conf, SolverSettings& settings, std::string& message) {
    // Starts from zeroed settings so that nothing is left from an earlier call. After an error the
    // struct is partly filled.
    settings = SolverSettings{};
    // The constructor does not report a file that fails to open; it shows up here as zero lines,
    // just like an empty file.
    if (conf.LineCount() == 0) {
        message = "Configuration File Error.\n";
        return -2;
    }
    if (int rc = TakeInts(conf, kFirstInts, settings, message)) return rc;

    {
        // The second spelling is tried only when the first yields no number. key follows the
        // spelling in use so that the message names it; both share the limit of 4096.
        const char* key = "CacheSize(0..4096):";
        int32_t v = 0;
        if (!conf.GetInt(key, v)) {
            key = "CacheSize(0..512):";
            if (!conf.GetInt(key, v)) {
                message = Missing(key);
                return -2;
            }
        }
        if (v < 0 || v > 4096) {
            message = OutOfRange(key);
            return -1;
        }
        settings.cacheSize = v;
    }
    if (int rc = TakeInts(conf, kCacheInts, settings, message)) return rc;
    // An empty pair of quotes makes no token, so a CachePath: line holding just that counts as
    // missing and ends with -2.
    if (!conf.GetString("CachePath:", settings.cachePath, kCachePathBytes)) {
        message = Missing("CachePath:");
        return -2;
    }
    if (int rc = TakeInts(conf, kTraceInts, settings, message)) return rc;
    if (!conf.GetString("Network_MyName:", settings.networkMyName, kMyNameBytes)) {
        message = Missing("Network_MyName:");
        return -2;
    }
    if (!conf.GetString("Network_MyProfile:", settings.networkMyProfile, kMyProfileBytes)) {
        message = Missing("Network_MyProfile:");
        return -2;
    }
    {
        // A table of one row, so that the port gets the same checks and messages as the other
        // integers at this place in the order.
        const IntKey port[] = {{"Network_MyPort(0..65535):", &SolverSettings::networkMyPort, 0, 65535}};
        if (int rc = TakeInts(conf, port, settings, message)) return rc;
    }

    // Every destination line counts, in file order, up to the first that does not read.
    std::vector<std::string> tokens;
    // If the first and third lines are good but the second has port 0, only the first is kept. An
    // own port of 0 is accepted above, a destination port of 0 is not.
    for (int n = 1; n <= kMaxSolverDestinations; ++n) {
        if (!conf.GetNthLine("Network_ConnectAddress:", n, tokens) || tokens.size() < 3) break;
        int32_t port = 0;
        if (tokens[1].empty() || !ScanDecimal(tokens[2], port) || port < 1 || port > 65535) break;
        // A longer address is cut to its first 127 bytes, as the names above are cut to their buffers.
        settings.destinations.push_back({tokens[1].substr(0, kAddressBytes - 1), port});
    }
    if (settings.destinations.empty()) {
        message = Missing("Network_ConnectAddress:");
        return -2;
    }
    if (int rc = TakeInts(conf, kNetworkInts, settings, message)) return rc;

    // The affinity block is optional: if the mode does not read, the keys after it are not looked
    // at and their settings stay 0. Once the mode reads, each of them becomes required.
    int32_t mode = 0;
    if (conf.GetInt("Affinity_Mode(0..4):", mode)) {
        settings.affinityMode = mode;
        if (!conf.GetInt("Affinity_Physical(0/1):", settings.affinityPhysical)) {
            message = Missing("Affinity_Physical(0/1):");
            return -2;
        }
        if (!conf.GetHex("Affinity_Control:", 1, settings.affinityControl)) {
            message = Missing("Affinity_Control:");
            return -2;
        }
        // k picks the line and j the value on it: k = 2, j = 1 takes the second value of
        // "Affinity_Worker08_11:" into element 9.
        for (int k = 0; k < 8; ++k)
            for (int j = 0; j < 4; ++j)
                if (!conf.GetHex(kWorkerKeys[k], j + 1, settings.affinityWorkers[4 * k + j])) {
                    message = Missing(kWorkerKeys[k]);
                    return -2;
                }
    }
    message.clear();
    return 0;
}

int WriteDefaultSolverConf(const std::string& path, const std::string& cachePath, int threadCount) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return 0;
    // Keeps the number inside the range the reader accepts: 64 processors are written as 32.
    if (threadCount > 32) threadCount = 32;
    if (threadCount < 0) threadCount = 0;
    std::fprintf(f, "%s 3\n", "Priority(0..5):");
    std::fprintf(f, "%s %d\n", "ThreadNum(0..32):", threadCount);
    std::fprintf(f, "%s 0\n", "HyperThread(0/1):");
    std::fprintf(f, "%s 128\n", "CacheSize(0..4096):");
    std::fprintf(f, "%s 1\n", "CacheClear(0/1):");
    std::fprintf(f, "%s 0\n", "CacheSave(0/1):");
    // The quotes keep a path with blanks together as one token when it is read back.
    std::fprintf(f, "%s \"%s\"\n", "CachePath:", cachePath.c_str());
    std::fprintf(f, "%s 90\n", "ProbeCutAccuracy(-1/0..100):");
    std::fprintf(f, "%s 0\n", "TraceLevel(0/1):");
    std::fprintf(f, "%s 3\n", "OutputBoard(0/1/2/3):");
    std::fprintf(f, "%s 3\n", "OutputPerformance(0/1/2/3):");
    std::fprintf(f, "%s 0\n", "OutputTrace(0/1/2/3):");
    std::fprintf(f, "%s ZKSolver\n", "Network_MyName:");
    std::fprintf(f, "%s \"Endgame Solver for Reversi\"\n", "Network_MyProfile:");
    std::fprintf(f, "%s 54320\n", "Network_MyPort(0..65535):");
    // At least one destination must be present, or TakeSolverSettings refuses the file.
    std::fprintf(f, "%s 255.255.255.255 54322\n", "Network_ConnectAddress:");
    std::fprintf(f, "%s 2\n", "Network_ConnectWaitSec(0..60):");
    std::fprintf(f, "%s 10\n", "Network_AliveCheckSec(0..3600):");
    std::fprintf(f, "%s 5\n", "Network_SendTimeOutSec(0..60):");
    std::fprintf(f, "%s 1\n", "Network_SendRetryNum(0..10):");
    std::fprintf(f, "%s 0\n", "Network_WorkerUpdate(0/1):");
    std::fprintf(f, "%s 0\n", "Affinity_Mode(0..4):");
    std::fprintf(f, "%s 0\n", "Affinity_Physical(0/1):");
    std::fprintf(f, "%s ffffffff\n", "Affinity_Control:");
    for (const char* key : kWorkerKeys) std::fprintf(f, "%s ffffffff ffffffff ffffffff ffffffff\n", key);
    // The error flag has to be read before fclose ends the stream. fclose is checked as well,
    // because buffered text may fail to reach the disk only then.
    const bool ok = !std::ferror(f);
    return std::fclose(f) == 0 && ok ? 1 : 0;
}
