// The enabled and checked state of every command the program registers, in every
// play state and for every switch the rules read, against a recorded table
// (tests/data/commands/update-golden.txt). A change to a rule, to the id a rule is
// registered with, or to the set of commands shows here as the ids and states that
// answer differently.
//
// KS_WRITE_COMMAND_GOLDEN=1 rewrites the table from the program as it stands.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/kestrivandole/ProgramCommandTable.h"

namespace {

using commands::CommandState;

const std::string kGoldenPath = std::string(KS_TEST_DATA_DIR) + "/commands/update-golden.txt";

struct NamedState {
    std::string name;
    CommandState state;
};

// The states of the table: every play state with the menus on and off, crossed
// with each group of related fields.
std::vector<NamedState> TableStates() {
    std::vector<NamedState> groups;
    auto boolName = [](const char* field, bool v) { return std::string(field) + "=" + (v ? "1" : "0"); };

    // Moves and sides to move.
    for (int moves : {0, 1, 2})
        for (int view : {0, 1, 2})
            for (int doc : {0, 1, 2}) {
                CommandState s;
                s.movesPlayed = moves, s.viewSideToMove = view, s.docSideToMove = doc;
                groups.push_back(
                    {"moves=" + std::to_string(moves) + " view=" + std::to_string(view) + " doc=" + std::to_string(doc),
                     s});
            }
    // The game and its jobs.
    for (int bits = 0; bits < 16; ++bits) {
        CommandState s;
        s.gameRunning = bits & 1, s.netPlayIdleOrWatching = bits & 2, s.jobRunning = bits & 4,
        s.networkPlayerInGame = bits & 8;
        groups.push_back({boolName("running", s.gameRunning) + " " + boolName("netIdle", s.netPlayIdleOrWatching) +
                              " " + boolName("job", s.jobRunning) + " " + boolName("netPlayer", s.networkPlayerInGame),
                          s});
    }
    // The network windows.
    for (int bits = 0; bits < 32; ++bits) {
        CommandState s;
        s.netConnected = bits & 1, s.netPanelVisible = bits & 2, s.eventLogVisible = bits & 4,
        s.savedNetPanelShown = bits & 8, s.savedEventLogShown = bits & 16;
        groups.push_back({boolName("connected", s.netConnected) + " " + boolName("netPanel", s.netPanelVisible) + " " +
                              boolName("log", s.eventLogVisible) + " " + boolName("savedPanel", s.savedNetPanelShown) +
                              " " + boolName("savedLog", s.savedEventLogShown),
                          s});
    }
    // The bar flags against the bars as shown.
    const uint32_t barBits[] = {commands::BAR_FULL_SCREEN, commands::BAR_MAIN_MENU, commands::BAR_TOOL_BAR,
                                commands::BAR_STATUS_BAR, commands::BAR_EXT_BAR};
    for (int bits = 0; bits < 128; ++bits) {
        CommandState s;
        s.barFlags = 0;
        for (int i = 0; i < 5; ++i)
            if (bits & (1 << i)) s.barFlags |= barBits[i];
        s.extBarVisible = bits & 32, s.toolBarVisible = bits & 64;
        char flags[16];
        std::snprintf(flags, sizeof flags, "%03x", static_cast<unsigned>(s.barFlags));
        groups.push_back({std::string("bars=") + flags + " " + boolName("extShown", s.extBarVisible) + " " +
                              boolName("toolShown", s.toolBarVisible),
                          s});
    }
    // The switches shown as marks.
    for (int bits = 0; bits < 128; ++bits) {
        CommandState s;
        s.panel = bits & 1, s.pointChart = bits & 2, s.sound = bits & 4, s.voice = bits & 8, s.autoDatabase = bits & 16,
        s.autoBook = bits & 32, s.autoLearn = bits & 64;
        groups.push_back({"switches=" + std::to_string(bits), s});
    }
    // The start options.
    for (int start = 0; start < 4; ++start) {
        CommandState s;
        s.startOptions = static_cast<uint8_t>(start);
        groups.push_back({"start=" + std::to_string(start), s});
    }
    // Connecting as a computer player.
    for (int bits = 0; bits < 8; ++bits)
        for (int computers : {0, 1, 2}) {
            CommandState s;
            s.connectAsComputer = bits & 1, s.answerPlayerIsComputer = bits & 2, s.netConnected = bits & 4;
            s.computerPlayerCount = computers;
            groups.push_back({boolName("asComputer", s.connectAsComputer) + " " +
                                  boolName("answerComputer", s.answerPlayerIsComputer) + " " +
                                  boolName("connected", s.netConnected) + " computers=" + std::to_string(computers),
                              s});
        }
    // The level of the player under a popup.
    for (int level = -1; level <= 5; ++level) {
        CommandState s;
        s.popupPlayerLevel = level;
        groups.push_back({"level=" + std::to_string(level), s});
    }

    std::vector<NamedState> states;
    for (const NamedState& g : groups)
        for (int play = gameplay::PLAY_STOPPED; play <= gameplay::PLAY_BOARD_INPUT; ++play)
            for (bool menus : {true, false}) {
                NamedState n = g;
                n.state.playState = play;
                n.state.menusOn = menus;
                n.name = "play=" + std::to_string(play) + " " + boolName("menus", menus) + " " + g.name;
                states.push_back(std::move(n));
            }
    return states;
}

// One answer as a token: '-' without an entry, otherwise a letter for the
// enable/check pair (each empty, false or true), followed by the changed fields
// in braces when the answer wrote into the state.
std::string Token(const std::optional<commands::CommandUpdate>& u, const CommandState& before,
                  const CommandState& after) {
    if (!u) return "-";
    auto level = [](const std::optional<bool>& v) { return v ? (*v ? 2 : 1) : 0; };
    std::string t(1, static_cast<char>('a' + level(u->enable) * 3 + level(u->check)));
    if (after.barFlags != before.barFlags || after.connectAsComputer != before.connectAsComputer) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "{%x,%d}", static_cast<unsigned>(after.barFlags),
                      after.connectAsComputer ? 1 : 0);
        t += buf;
    }
    return t;
}

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    for (size_t i = 0; i < line.size();) {
        size_t end = i + 1;
        if (end < line.size() && line[end] == '{') end = line.find('}', end) + 1;
        out.push_back(line.substr(i, end - i));
        i = end;
    }
    return out;
}

std::optional<commands::CommandUpdate> Answer(const commands::CommandRegistry& registry, int id, CommandState& s) {
    return commands::UpdateCommand(registry, id, s);
}

// The ids of the table: every registered id.
std::set<int> TableIds(const commands::CommandRegistry& registry) {
    const std::vector<int> ids = registry.Ids();
    return {ids.begin(), ids.end()};
}

// Each id's answers over the states, one token per state.
std::map<int, std::string> Answers(const commands::CommandRegistry& registry, const std::set<int>& ids,
                                   const std::vector<NamedState>& states) {
    std::map<int, std::string> out;
    for (int id : ids) {
        std::string line;
        for (const NamedState& n : states) {
            CommandState s = n.state;
            const auto u = Answer(registry, id, s);
            line += Token(u, n.state, s);
        }
        out[id] = line;
    }
    return out;
}

// The file: a count of states, then per distinct answer line the ids that
// answer so and the line.
void WriteGolden(const std::map<int, std::string>& answers, size_t stateCount) {
    std::map<std::string, std::vector<int>> byLine;
    for (const auto& [id, line] : answers) byLine[line].push_back(id);
    std::ofstream out(kGoldenPath, std::ios::trunc);
    out << "# Enabled/checked answers of the command table; written by CommandTableGoldenTest.\n"
           "# '-' no entry; a..i = enable (none, off, on) x 3 + check (none, off, on);\n"
           "# {flags,asComputer} the state the answer wrote back.\n";
    out << "states " << stateCount << "\n";
    for (const auto& [line, ids] : byLine) {
        out << "ids";
        for (int id : ids) out << ' ' << id;
        out << "\n" << line << "\n";
    }
}

bool ReadGolden(std::map<int, std::string>& answers, size_t& stateCount) {
    std::ifstream in(kGoldenPath);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "states") {
            words >> stateCount;
        } else if (head == "ids") {
            std::vector<int> ids;
            for (int id; words >> id;) ids.push_back(id);
            std::string tokens;
            if (!std::getline(in, tokens)) return false;
            for (int id : ids) answers[id] = tokens;
        } else {
            return false;
        }
    }
    return true;
}

class CommandTableGolden : public ProgramCommandTable {};

TEST_F(CommandTableGolden, EveryCommandAnswersAsRecorded) {
    const commands::CommandRegistry& registry = Registry();
    const std::vector<NamedState> states = TableStates();
    const std::map<int, std::string> now = Answers(registry, TableIds(registry), states);

    if (const char* write = std::getenv("KS_WRITE_COMMAND_GOLDEN"); write && *write == '1') {
        WriteGolden(now, states.size());
        GTEST_SKIP() << "rewrote " << kGoldenPath;
    }

    std::map<int, std::string> golden;
    size_t goldenStates = 0;
    ASSERT_TRUE(ReadGolden(golden, goldenStates)) << kGoldenPath;
    ASSERT_EQ(goldenStates, states.size()) << "the states of the table changed; rewrite the table";

    std::set<int> ids;
    for (const auto& [id, line] : golden) ids.insert(id);
    for (const auto& [id, line] : now) ids.insert(id);
    int reported = 0;
    for (int id : ids) {
        const auto g = golden.find(id);
        const auto n = now.find(id);
        if (g == golden.end() || n == now.end()) {
            ADD_FAILURE() << "command " << id << (g == golden.end() ? " is new to the table" : " is no longer known");
            continue;
        }
        const std::vector<std::string> want = Tokens(g->second);
        const std::vector<std::string> got = Tokens(n->second);
        ASSERT_EQ(want.size(), states.size()) << "command " << id;
        ASSERT_EQ(got.size(), states.size()) << "command " << id;
        for (size_t i = 0; i < states.size(); ++i) {
            if (want[i] == got[i]) continue;
            if (++reported <= 40)
                ADD_FAILURE() << "command " << id << " in state [" << states[i].name << "]: recorded " << want[i]
                              << ", now " << got[i];
        }
    }
    EXPECT_EQ(reported, 0) << "answers that differ from the recorded table";
}

} // namespace
