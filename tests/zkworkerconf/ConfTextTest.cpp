#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "ZKWorker/ZKWorkerConf/ConfText.h"
#include "ZKWorker/ZKWorkerConf/ServiceManager.h"

TEST(ConfText, HoursMinutesSeconds) {
    EXPECT_EQ(FormatHms(59), u"0:00:59");
    EXPECT_EQ(FormatHms(3725), u"1:02:05");
    EXPECT_EQ(FormatHms(36000), u"10:00:00");
    EXPECT_EQ(FormatHoursMinutesSeconds(3725), u"1時間2分5秒");
}

TEST(ConfText, NodeCountsAndSpeeds) {
    struct Case {
        double nodes;
        std::u16string text;
    };
    const Case cases[] = {{999, u"999"},        {1500, u"1.50kn"},   {12345, u"12.3kn"},
                          {1234567, u"1.23Mn"}, {2.5e10, u"25.0Gn"}, {3e13, u"30.0Tn"}};
    for (const Case& c : cases) EXPECT_EQ(FormatNodeCount(c.nodes), c.text) << c.nodes;
    EXPECT_EQ(FormatSpeed(999, 1, 0), u"999n/sec");
    EXPECT_EQ(FormatSpeed(2400, 1, 0), u"2kn/sec");
    EXPECT_EQ(FormatSpeed(5000, 0, 900), u"0n/sec") << "no busy seconds: speed 0";
}

TEST(ConfText, TaskKinds) {
    struct Case {
        const char* name;
        int kind, preparation, empties;
        std::u16string text;
    };
    const Case cases[] = {
        {"look-ahead deeper than the empties", 12, 0, 8, u"先読み(8手)"},
        {"look-ahead", 6, 0, 30, u"先読み(6手)"},
        {"win/loss/draw", SEARCHKIND_WLD, 0, 20, u"勝敗読み(20手)"},
        {"win/loss/draw preparation", SEARCHKIND_WLD, 3, 20, u"勝敗準備(20手)"},
        {"exact", SEARCHKIND_EXACT, 0, 18, u"完全読み(18手)"},
        {"exact preparation", SEARCHKIND_EXACT, 1, 18, u"完全準備(18手)"},
    };
    for (const Case& c : cases) {
        ServiceTaskInfo t{};
        t.workKind = c.kind;
        t.preparation = c.preparation;
        t.emptySquares = c.empties;
        EXPECT_EQ(FormatTaskKind(t), c.text) << c.name;
    }
}

TEST(ConfText, AddressesTimesAndOrder) {
    EXPECT_EQ(FormatAddress(0x0100A8C0), u"192.168.0.1");
    EXPECT_EQ(FormatLocalTime(u"%Y年%#m月%#d日 %#H:%#M:%#S", 0), u"1970年1月1日 0:0:0");
    EXPECT_EQ(FormatLocalTime(u"%Y年%#m月%#d日 %#H:%M:%S", 3600 * 9 + 65), u"1970年1月1日 9:01:05");
    EXPECT_LT(CompareUnits(u"10.0.0.10", u"10.0.0.9"), 0) << "text order, not numeric";
    EXPECT_LT(CompareUnits(u"ab", u"abc"), 0);
    EXPECT_GT(CompareUnits(u"\uFF21", u"Z"), 0) << "code units compare unsigned";
    EXPECT_EQ(FormatText(u"%s::%dへ", {std::u16string(u"host"), 54321}), u"host::54321へ");
}

TEST(SystemdUnit, StatesAndUnitText) {
    EXPECT_EQ(SystemdServiceManager::MapState("not-found", "inactive"), ServiceState::NotInstalled);
    EXPECT_EQ(SystemdServiceManager::MapState("loaded", "active"), ServiceState::Running);
    EXPECT_EQ(SystemdServiceManager::MapState("loaded", "activating"), ServiceState::StartPending);
    EXPECT_EQ(SystemdServiceManager::MapState("loaded", "deactivating"), ServiceState::StopPending);
    EXPECT_EQ(SystemdServiceManager::MapState("loaded", "failed"), ServiceState::Stopped);
    EXPECT_EQ(SystemdServiceManager::MapState("loaded", "maintenance"), ServiceState::Unknown);
    std::string unit = SystemdServiceManager::UnitText("/opt/zk \"w\"/ZKWorker", "Remote Evaluator");
    EXPECT_NE(unit.find("ExecStart=\"/opt/zk \\\"w\\\"/ZKWorker\"\n"), std::string::npos) << unit;
    EXPECT_NE(unit.find("WantedBy=multi-user.target"), std::string::npos);
}

TEST(SystemdUnit, TheUtilityWritesTheHardenedUnitTheInstallShips) {
    const std::string unit = SystemdServiceManager::UnitText("/usr/lib/zkworker/ZKWorker", "遠隔評価 100%");
    for (const char* line :
         {"ExecStart=\"/usr/lib/zkworker/ZKWorker\"\n", "Description=ZKWorker - 遠隔評価 100%%\n", "DynamicUser=yes\n",
          "StateDirectory=zkworker\n", "ProtectSystem=strict\n", "ProtectHome=yes\n", "PrivateTmp=yes\n",
          "NoNewPrivileges=yes\n", "CapabilityBoundingSet=\n", "ExecReload=kill -HUP $MAINPID\n", "LimitNICE=-10\n"})
        EXPECT_NE(unit.find(line), std::string::npos) << line << "\n" << unit;
    EXPECT_EQ(unit.find("@ZKWORKER_"), std::string::npos) << unit;
    EXPECT_EQ(unit.find("\nAmbientCapabilities="), std::string::npos) << "no capability unless asked for";
}

// In a child with the unit's nice limit and no capability at all (the unit's own user),
// the result of lowering its nice value to the service's highest level, -10: 0 when
// allowed, 1 when refused, 2 when this test cannot set up such a child.
static int RaiseToHighestUnderTheUnit(const std::string& unit) {
    rlim_t limit = 0; // what systemd leaves without LimitNICE=
    const size_t at = unit.find("\nLimitNICE=");
    if (at != std::string::npos) {
        const std::string value = unit.substr(at + 11, unit.find('\n', at + 1) - at - 11);
        const int n = std::stoi(value);
        limit = static_cast<rlim_t>(value[0] == '-' || value[0] == '+' ? 20 - n : n);
    }
    const pid_t pid = ::fork();
    if (pid < 0) return 2;
    if (pid == 0) {
        const rlimit nice{limit, limit};
        if (::setrlimit(RLIMIT_NICE, &nice) != 0) ::_exit(2);
        // Root leaves every capability behind with its user id.
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                                 ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(2);
        ::_exit(::setpriority(PRIO_PROCESS, 0, -10) == 0 ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 2;
    return WEXITSTATUS(status);
}

TEST(SystemdUnit, TheServiceUserMayRunTasksAtTheHighestLevel) {
    const std::string unit = SystemdServiceManager::UnitText("/usr/lib/zkworker/ZKWorker", "Remote Evaluator");
    const int got = RaiseToHighestUnderTheUnit(unit);
    if (got == 2) GTEST_SKIP() << "raising a nice limit needs root here";
    EXPECT_EQ(got, 0) << "levels 4 and 5 would run as normal\n" << unit;
}
