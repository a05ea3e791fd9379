#include "ZKWorker/WorkerSettings.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace {

std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

AccessRule Rule(int32_t type, const char16_t* text) {
    AccessRule r;
    r.type = type;
    for (int i = 0; text[i] && i < 63; ++i) r.parameter[i] = text[i];
    return r;
}

TEST(WorkerSettingsTest, RoundTripKeepsEveryFieldAndEntry) {
    TestFolder dir;
    WorkerSettings s;
    SetDefaultWorkerSettings(s);
    s.record.conUpdate = 1;
    s.SetAffinityMask(0x0001000Cu);
    SetSettingsText(s.record.workerName, sizeof s.record.workerName, "W\x83\x8f-1"); // CP932 text
    SetSettingsText(s.record.serverPassword, sizeof s.record.serverPassword, "secret");
    s.record.webPort = 8081;
    s.record.logFlags[LOG_DATERR] = 0;
    s.lists[LIST_PASSIVE_ALLOW].push_back(Rule(ACCESS_NETWORK, u"192.168.1.0/255.255.255.0"));
    s.lists[LIST_PASSIVE_DENY].push_back(Rule(ACCESS_HANDLE, u"ワーカー"));
    s.lists[LIST_WEB_ALLOW].push_back(Rule(ACCESS_ALL, u""));
    s.lists[LIST_WEB_DENY].push_back(Rule(ACCESS_IP_ADDRESS, u"10.0.0.1"));
    s.lists[LIST_WEB_DENY].push_back(Rule(ACCESS_IP_ADDRESS, u"10.0.0.2"));
    ASSERT_EQ(WriteWorkerSettings(dir.File("ZKWorker.conf"), s), 1);

    std::string bytes = ReadBytes(dir.File("ZKWorker.conf"));
    ASSERT_EQ(bytes.size(), 528u + 5 * 68);
    EXPECT_EQ(std::memcmp(bytes.data() + 0x200, "\x01\0\0\0\x01\0\0\0\x01\0\0\0\x02\0\0\0", 16), 0);
    // The handle is stored in the ANSI code page.
    EXPECT_EQ(std::string(bytes.data() + 528 + 68 + 4), "\x83\x8f\x81\x5b\x83\x4a\x81\x5b");
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("ZKWorker.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    WorkerSettings back;
    ASSERT_EQ(ReadWorkerSettings(dir.File("ZKWorker.conf"), back, true), 1);
    EXPECT_EQ(std::memcmp(&back.record, &s.record, 0x200), 0);
    for (int l = 0; l < LIST_COUNT; ++l) {
        ASSERT_EQ(back.lists[l].size(), s.lists[l].size());
        for (size_t i = 0; i < s.lists[l].size(); ++i) {
            EXPECT_EQ(back.lists[l][i].type, s.lists[l][i].type);
            EXPECT_EQ(std::u16string(back.lists[l][i].parameter), std::u16string(s.lists[l][i].parameter));
        }
    }
}

TEST(WorkerSettingsTest, EntryTextOf63BytesFillsItsField) {
    TestFolder dir;
    WorkerSettings s;
    SetDefaultWorkerSettings(s);
    std::u16string long63(63, u'a');
    s.lists[LIST_PASSIVE_ALLOW].push_back(Rule(ACCESS_COMMUNITY, long63.c_str()));
    // 40 double-byte characters do not fit: cut on a character boundary.
    std::u16string wide(40, u'あ');
    s.lists[LIST_PASSIVE_ALLOW].push_back(Rule(ACCESS_COMMUNITY, wide.c_str()));
    ASSERT_EQ(WriteWorkerSettings(dir.File("c"), s), 1);
    std::string bytes = ReadBytes(dir.File("c"));
    EXPECT_EQ(std::string(bytes.data() + 528 + 4, 63), std::string(63, 'a'));
    EXPECT_EQ(bytes[528 + 4 + 63], '\0');
    WorkerSettings back;
    ASSERT_EQ(ReadWorkerSettings(dir.File("c"), back, true), 1);
    EXPECT_EQ(std::u16string(back.lists[0][1].parameter), std::u16string(31, u'あ'));
}

TEST(WorkerSettingsTest, ReadingEdgeCases) {
    WorkerSettings defaults;
    SetDefaultWorkerSettings(defaults);
    std::string record(reinterpret_cast<const char*>(&defaults.record), 528);
    auto withCounts = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        std::string r = record;
        int32_t counts[4] = {a, b, c, d};
        std::memcpy(r.data() + 0x200, counts, 16);
        return r;
    };
    std::string zeroMask = record;
    std::memset(zeroMask.data() + 0x006, 0, 2);
    std::memset(zeroMask.data() + 0x00E, 0, 2);
    std::string halfMask = record;
    std::memset(halfMask.data() + 0x006, 0, 2);

    struct Row {
        const char* name;
        std::string bytes;
        int result;
        SettingsReadResult why;
        bool fallback; // the record became ServiceFallbackSettings
        uint32_t mask;
    } rows[] = {
        {"exactly 528 bytes", record, 1, SettingsReadResult::Ok, false, 0xFFFFFFFF},
        {"zero mask means all", zeroMask, 1, SettingsReadResult::Ok, false, 0xFFFFFFFF},
        {"half zero mask kept", halfMask, 1, SettingsReadResult::Ok, false, 0x0000FFFF},
        {"short record", record.substr(0, 300), 0, SettingsReadResult::ShortRecord, true, 0xFFFFFFFF},
        {"list 3 short", withCounts(1, 1, 1, 0) + std::string(68 * 2 + 10, '\0'), 0, SettingsReadResult::ShortList,
         true, 0xFFFFFFFF},
        {"count beyond the client's tables", withCounts(1025, 0, 0, 0), 0, SettingsReadResult::BadCount, true,
         0xFFFFFFFF},
        {"negative count", withCounts(0, -1, 0, 0), 0, SettingsReadResult::BadCount, true, 0xFFFFFFFF},
    };
    for (const Row& r : rows) {
        TestFolder dir;
        WriteBytes(dir.File("c"), r.bytes);
        WorkerSettings s;
        SetDefaultWorkerSettings(s);
        s.lists[0].push_back(Rule(ACCESS_ALL, u""));
        SettingsReadResult why;
        EXPECT_EQ(ReadWorkerSettings(dir.File("c"), s, true, &why), r.result) << r.name;
        EXPECT_EQ(why, r.why) << r.name;
        EXPECT_EQ(s.AffinityMask(), r.mask) << r.name;
        for (int l = 0; l < LIST_COUNT; ++l) EXPECT_TRUE(s.lists[l].empty()) << r.name;
        if (r.fallback) {
            EXPECT_EQ(s.record.eventLog, 1) << r.name;
            EXPECT_EQ(s.record.serverPort, 54323) << r.name;
            EXPECT_EQ(GetSettingsText(s.record.profile, 64), "Remote Evaluator for Reversi") << r.name;
        } else {
            EXPECT_EQ(s.record.serverPort, 54321) << r.name;
        }
    }
}

TEST(WorkerSettingsTest, MissingFileGivesFallbackAndIsNotCreated) {
    TestFolder dir;
    WorkerSettings s;
    SettingsReadResult why;
    EXPECT_EQ(ReadWorkerSettings(dir.File("none"), s, true, &why), 0);
    EXPECT_EQ(why, SettingsReadResult::Missing);
    EXPECT_EQ(s.record.useConNum, 0);
    EXPECT_EQ(s.record.workerPort, 54322);
    EXPECT_EQ(GetSettingsText(s.record.workerName, 32), "ZKWorker");
    EXPECT_NE(::access(dir.File("none").c_str(), F_OK), 0);
}

TEST(WorkerSettingsTest, FailedWriteLeavesTheOldFile) {
    TestFolder dir;
    WorkerSettings s;
    SetDefaultWorkerSettings(s);
    ASSERT_EQ(WriteWorkerSettings(dir.File("c"), s), 1);
    std::string before = ReadBytes(dir.File("c"));
    EXPECT_EQ(WriteWorkerSettings(dir.File("no/such/folder/c"), s), 0);
    s.lists[0].resize(kMaxAccessListEntries + 1);
    EXPECT_EQ(WriteWorkerSettings(dir.File("c"), s), 0);
    EXPECT_EQ(ReadBytes(dir.File("c")), before);
}

TEST(WorkerSettingsTest, SavingRespectsWhatItReplaces) {
    TestFolder dir;
    WorkerSettings s;
    SetDefaultWorkerSettings(s);
    // An operator's 0640 file (readable by the service's group) stays so.
    WriteBytes(dir.File("ZKWorker.conf"), "old");
    ASSERT_EQ(::chmod(dir.File("ZKWorker.conf").c_str(), 0640), 0);
    ASSERT_EQ(WriteWorkerSettings(dir.File("ZKWorker.conf"), s), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.File("ZKWorker.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    // A settings file kept elsewhere behind a link: the link stays.
    ASSERT_EQ(::symlink("ZKWorker.conf", dir.File("linked.conf").c_str()), 0);
    SetSettingsText(s.record.workerName, sizeof s.record.workerName, "linked");
    ASSERT_EQ(WriteWorkerSettings(dir.File("linked.conf"), s), 1);
    ASSERT_EQ(::lstat(dir.File("linked.conf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    WorkerSettings back;
    ASSERT_EQ(ReadWorkerSettings(dir.File("ZKWorker.conf"), back, true), 1);
    EXPECT_STREQ(back.record.workerName, "linked");

    ASSERT_EQ(::mkfifo(dir.File("fifo.conf").c_str(), 0600), 0);
    EXPECT_EQ(WriteWorkerSettings(dir.File("fifo.conf"), s), 0);
    ASSERT_EQ(::lstat(dir.File("fifo.conf").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The service's state folder does not exist before its first start: the first
// settings written there make it, private.
TEST(WorkerSettingsTest, AMissingFolderIsMadeForANewFile) {
    TestFolder dir;
    WorkerSettings s;
    SetDefaultWorkerSettings(s);
    SetSettingsText(s.record.workerName, sizeof s.record.workerName, "fresh");
    ASSERT_EQ(WriteWorkerSettings(dir.File("state/ZKWorker.conf"), s), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(dir.File("state").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(dir.File("state/ZKWorker.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    WorkerSettings back;
    ASSERT_EQ(ReadWorkerSettings(dir.File("state/ZKWorker.conf"), back, true), 1);
    EXPECT_STREQ(back.record.workerName, "fresh");
}

// Root writing into the folder of the service's own user: a new file is handed to
// the folder's owner, so the service can read it; an existing file keeps its owner.
TEST(WorkerSettingsTest, ANewFileBelongsToTheFoldersOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    constexpr uid_t kServiceUser = 61234, kOtherUser = 61236;
    constexpr gid_t kServiceGroup = 61235, kOtherGroup = 61237;
    TestFolder dir;
    const std::string state = dir.File("state");
    ASSERT_EQ(::mkdir(state.c_str(), 0700), 0);
    ASSERT_EQ(::chown(state.c_str(), kServiceUser, kServiceGroup), 0);
    WorkerSettings s;
    SetDefaultWorkerSettings(s);
    const std::string conf = state + "/ZKWorker.conf";
    ASSERT_EQ(WriteWorkerSettings(conf, s), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kServiceUser);
    EXPECT_EQ(st.st_gid, kServiceGroup);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    ASSERT_EQ(::chown(conf.c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(WriteWorkerSettings(conf, s), 1);
    ASSERT_EQ(::lstat(conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUser);
    EXPECT_EQ(st.st_gid, kOtherGroup);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // A link planted by the folder's user is no file of the folder: the file it
    // leads to is made in no new folder and given to no one.
    const std::string elsewhere = dir.File("elsewhere");
    ASSERT_EQ(::mkdir(elsewhere.c_str(), 0700), 0);
    ASSERT_EQ(::chown(elsewhere.c_str(), kOtherUser, kOtherGroup), 0);
    const std::string planted = state + "/Planted.conf";
    ASSERT_EQ(::symlink((elsewhere + "/missing/new.conf").c_str(), planted.c_str()), 0);
    EXPECT_EQ(WriteWorkerSettings(planted, s), 0);
    EXPECT_NE(::lstat((elsewhere + "/missing").c_str(), &st), 0);
    ASSERT_EQ(::unlink(planted.c_str()), 0);
    ASSERT_EQ(::symlink((elsewhere + "/new.conf").c_str(), planted.c_str()), 0);
    ASSERT_EQ(WriteWorkerSettings(planted, s), 1);
    ASSERT_EQ(::lstat((elsewhere + "/new.conf").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

} // namespace
