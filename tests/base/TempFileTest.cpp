#include "platform/base/TempFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace {

class TempFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        char path[] = "/tmp/tempfileXXXXXX";
        ASSERT_TRUE(::mkdtemp(path));
        dir_ = path;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string File(const std::string& name) const { return dir_ + "/" + name; }
    void Touch(const std::string& name) const { std::fclose(std::fopen(File(name).c_str(), "wb")); }
    std::string dir_;
};

TEST_F(TempFileTest, CreatedNamesAreTheOnesCleanupRemoves) {
    std::string a, b;
    const int fa = platform::CreateTemporaryBeside(File("data.bin"), a, true);
    const int fb = platform::CreateTemporaryBeside(File("data.bin"), b, false);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    ::close(fa);
    ::close(fb);
    EXPECT_NE(a, b);
    struct stat st {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(platform::RemoveAbandonedTemporaries(File("data.bin")), 2);
    EXPECT_FALSE(std::filesystem::exists(a));
    EXPECT_FALSE(std::filesystem::exists(b));
}

TEST_F(TempFileTest, CleanupTakesOnlyThatTargetsTemporaries) {
    struct Row {
        const char* name;
        bool removed;
    };
    const Row rows[] = {
        {"data.bin.Ab12Cd~", true},   {"data.bin.000000~", true},  {"data.bin", false},
        {"data.bin.Ab12Cd", false},   {"data.bin.Ab1~", false},    {"data.bin.Ab12Cde~", false},
        {"data.bin.Ab-2Cd~", false},  {"data.binXAb12Cd~", false}, {"other.bin.Ab12Cd~", false},
        {"xdata.bin.Ab12Cd~", false},
    };
    for (const Row& r : rows) Touch(r.name);
    int expected = 0;
    for (const Row& r : rows) expected += r.removed;
    EXPECT_EQ(platform::RemoveAbandonedTemporaries(File("data.bin")), expected);
    for (const Row& r : rows) EXPECT_EQ(std::filesystem::exists(File(r.name)), !r.removed) << r.name;
    EXPECT_EQ(platform::RemoveAbandonedTemporaries(File("missing/data.bin")), 0);
}

} // namespace
