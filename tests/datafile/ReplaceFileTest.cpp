/*
 * Checks the saving of new bytes over an existing path against a real folder on disk. Save runs
 * the whole sequence of Open, Write and Commit, and each test then looks at what is left: the
 * bytes, the permission bits, the file type and any stray temporary. Two tests cover saves that
 * must succeed, over files of various modes and through symbolic links. The other two cover saves
 * that must be refused and leave the target as it was.
 */
#include "shared/datafile/ReplaceFile.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// A file that cannot be opened reads as an empty string, so it fails a comparison with expected
// content.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is closed on return, so the bytes are on file before a test changes the mode or saves
// over them.
void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The steps run in order and the first failure skips the rest, so a refused Open never reaches
// Commit. True means that the commit itself succeeded.
bool Save(const std::string& target, const std::string& bytes) {
    CReplaceFile out;
    return out.Open(target) && out.Write(bytes.data(), bytes.size()) && out.Commit();
}

// Counts entries whose name ends in '~', each comparison adding 0 or 1. Subfolders are not
// searched, so a test that uses one has to ask for it separately.
int TemporariesBeside(const std::string& folder) {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) n += e.path().string().back() == '~';
    return n;
}

TEST(ReplaceFileTest, SavingKeepsTheModeOfWhatItReplaces) {
    // A newly created file gets one mode from the umask, so several different modes show that the
    // old file's mode is really carried over.
    const mode_t modes[] = {0600, 0640, 0644, 0755};
    for (mode_t mode : modes) {
        testsupport::TempFolder dir("replacefile");
        const std::string target = dir.File("settings.bin");
        WriteBytes(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(Save(target, "new")) << std::oct << mode;
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        // The mask drops the file type but keeps the set-id and sticky bits, so none of those may
        // appear either.
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(ReadBytes(target), "new");
    }
}

// A save over a file its user made read-only is refused, as opening it for
// writing is, and the file keeps its bytes. Root may write any file, so as root
// the save runs in a child that has become an ordinary user.
TEST(ReplaceFileTest, AReadOnlyFileIsNotReplaced) {
    testsupport::TempFolder dir("replacefile");
    const std::string target = dir.File("game.zkg");
    WriteBytes(target, "old");
    const bool root = ::geteuid() == 0;
    if (root) {
        // The folder stays open to the other user, so only the file's mode can refuse.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
        // The file is given to the user the child will become, so that its own owner is the one
        // refused.
        ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    bool saved = false;
    if (!root) {
        saved = Save(target, "new");
    } else {
        // Only the child gives up root; the parent keeps its rights for the checks that follow.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // Groups go first and the user last, since without root the process could no longer change
        // its groups. _exit ends the child at once, so it never runs on into the rest of the test.
        // Its status is 0 for a refused save, 1 for a completed one and 2 if it could not change
        // user.
        if (pid == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                ::setresuid(65534, 65534, 65534) != 0)
                ::_exit(2);
            ::_exit(Save(target, "new") ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // A child ended by a signal has no exit status to read, and must not pass for a refused
        // save.
        ASSERT_TRUE(WIFEXITED(status));
        ASSERT_NE(WEXITSTATUS(status), 2) << "could not become another user";
        saved = WEXITSTATUS(status) == 1;
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadBytes(target), "old");
    EXPECT_EQ(TemporariesBeside(dir.Path()), 0);
}

TEST(ReplaceFileTest, SavingThroughALinkReplacesTheFileItNames) {
    testsupport::TempFolder dir("replacefile");
    std::filesystem::create_directory(dir.File("real"));
    const std::string real = dir.File("real/data.bin");
    WriteBytes(real, "old");
    ASSERT_EQ(::chmod(real.c_str(), 0600), 0);
    // A relative link to a relative link: each is read from the folder it lies in.
    ASSERT_EQ(::symlink("real/data.bin", dir.File("hop").c_str()), 0);
    // The chain is link.bin to hop to real/data.bin, so the save has to follow two links to reach
    // the file.
    ASSERT_EQ(::symlink("hop", dir.File("link.bin").c_str()), 0);
    ASSERT_TRUE(Save(dir.File("link.bin"), "new"));

    struct stat st {};
    // lstat looks at the link itself. Had the new file been moved onto the link's own path, a
    // regular file would be found here.
    ASSERT_EQ(::lstat(dir.File("link.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(dir.File("hop").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::lstat(real.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadBytes(real), "new");
    // A temporary could lie beside the link or beside the real file, so both folders are searched.
    EXPECT_EQ(TemporariesBeside(dir.Path()) + TemporariesBeside(dir.File("real")), 0);

    // A link to a file not made yet makes it there.
    ASSERT_EQ(::symlink("real/later.bin", dir.File("later.bin").c_str()), 0);
    // The link dangles at this point; the save must create the file in real and keep the link.
    ASSERT_TRUE(Save(dir.File("later.bin"), "made"));
    EXPECT_EQ(ReadBytes(dir.File("real/later.bin")), "made");
    ASSERT_EQ(::lstat(dir.File("later.bin").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(ReplaceFileTest, WhatIsNoRegularFileIsNeverReplaced) {
    testsupport::TempFolder dir("replacefile");
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("fifo", dir.File("to-fifo").c_str()), 0);
    std::filesystem::create_directory(dir.File("folder"));
    // symlink does not need its target to exist, which lets the two links point at each other and
    // never reach a file.
    ASSERT_EQ(::symlink("loop-b", dir.File("loop-a").c_str()), 0);
    ASSERT_EQ(::symlink("loop-a", dir.File("loop-b").c_str()), 0);
    // target is the path saved to and kept the path inspected afterwards. They differ for the link
    // to a fifo, where the fifo behind the link is what must survive.
    struct Row {
        const char* name;
        const char* target;
        const char* kept; // what must still be there, as it was
        mode_t type;
    };
    const Row rows[] = {
        {"fifo", "fifo", "fifo", S_IFIFO},
        {"link to a fifo", "to-fifo", "fifo", S_IFIFO},
        {"folder", "folder", "folder", S_IFDIR},
        {"link loop", "loop-a", "loop-a", S_IFLNK},
    };
    for (const Row& r : rows) {
        // Opening a fifo for writing normally waits for a reader, and there is none here, so a
        // save that simply opened it would hang.
        EXPECT_FALSE(Save(dir.File(r.target), "bytes")) << r.name;
        struct stat st {};
        // stat would fail on the link loop, so the entry itself is examined.
        ASSERT_EQ(::lstat(dir.File(r.kept).c_str(), &st), 0) << r.name;
        EXPECT_EQ(st.st_mode & S_IFMT, r.type) << r.name;
    }
    EXPECT_EQ(TemporariesBeside(dir.Path()), 0);
}

} // namespace
