#pragma once
// The solver's text configuration "ZKSolver.conf": one key and value per line, keys
// carrying their range in the key text ("Priority(0..5):"). SolverConf holds the
// lines and answers lookups; TakeSolverSettings checks every key in a fixed order and
// fills SolverSettings; WriteDefaultSolverConf writes a complete file of defaults.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// One line of a solver text file (configuration or positions): up to a line feed,
// carriage returns dropped, the byte 0xFF taken as the end of the file.
enum class SolverLine {
    kLine,    // text holds the line (also a last line without a line feed)
    kEnd,     // end of file and nothing read
    kTooLong, // the line reached kMaxSolverLine characters; reading stops here
};
constexpr size_t kMaxSolverLine = 1023;
SolverLine ReadSolverLine(std::FILE* file, std::string& text);

// Splits a line into tokens: blanks, tabs, CR, LF, VT and FF separate tokens outside
// double quotes; a double quote switches quoting and ends the token being built.
// At most 128 tokens.
std::vector<std::string> SplitConfTokens(std::string_view line);

class SolverConf {
public:
    // Reads the file; one that does not open gives no lines.
    explicit SolverConf(const std::string& path);

    int LineCount() const { return static_cast<int>(lines_.size()); }

    // Lookups by key (case-insensitive, whole key). A line without a value token
    // never matches. 1 on success, 0 when no line qualifies.
    int GetString(std::string_view key, std::string& value, size_t size) const;
    // %d rules: optional blanks and sign, the leading digits count. A line whose value
    // does not read is passed over and later lines are tried.
    int GetInt(std::string_view key, int32_t& value) const;
    // %x rules on token n + 1 (n from 1): an optional 0x prefix is accepted.
    int GetHex(std::string_view key, int n, uint32_t& value) const;
    // Tokens of the n-th line (from 1) whose key matches; false when there is none.
    bool GetNthLine(std::string_view key, int n, std::vector<std::string>& tokens) const;

private:
    std::vector<std::vector<std::string>> lines_; // tokens of each stored line
};

struct SolverDestination {
    std::string address;
    int32_t port = 0;
};

constexpr int kMaxSolverDestinations = 128;

// Settings of a run, as taken from the configuration.
struct SolverSettings {
    int32_t priority = 0;
    int32_t threadNum = 0;
    int32_t hyperThread = 0;
    int32_t cacheSize = 0;
    int32_t cacheClear = 0;
    int32_t cacheSave = 0;
    std::string cachePath;
    int32_t probeCutAccuracy = 0;
    int32_t traceLevel = 0;
    int32_t outputBoard = 0;
    int32_t outputPerformance = 0;
    int32_t outputTrace = 0;
    std::string networkMyName;
    std::string networkMyProfile;
    int32_t networkMyPort = 0;
    std::vector<SolverDestination> destinations;
    int32_t connectWaitSec = 0;
    int32_t aliveCheckSec = 0;
    int32_t sendTimeOutSec = 0;
    int32_t sendRetryNum = 0;
    int32_t workerUpdate = 0;
    int32_t affinityMode = 0;
    int32_t affinityPhysical = 0;
    uint32_t affinityControl = 0;
    uint32_t affinityWorkers[32] = {};
};

// Fills settings from conf. Returns 0, or the exit code of the first error (-2 a key
// missing or unreadable, or no lines; -1 a value out of range) with the console line
// to print in message.
int TakeSolverSettings(const SolverConf& conf, SolverSettings& settings, std::string& message);

// Writes a complete file with every key and its default. cachePath is the default
// cache file; threadCount the processor count (at most 32 is written). 1, or 0 when
// the file cannot be written.
int WriteDefaultSolverConf(const std::string& path, const std::string& cachePath, int threadCount);
