// The mark of the profiles file this installation wrote: it holds for the bytes
// written and for that place only, and another installation's key does not make it.
#include "game/desktoplink/ui/ProfileSeal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "tests/support/TempFolder.h"

namespace desktoplink {
namespace {

void Write(const std::string& path, const std::string& bytes) {
    // Truncating means a second call on the same path leaves only the new bytes, and the stream
    // closes on return, so they are written out before the seal reads them.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Widens byte by byte, which is right only for ASCII paths.
std::u16string Wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(ProfileSealTest, OnlyTheBytesWrittenHereAtTheirPlaceCarryTheMark) {
    testsupport::TempFolder dir("desktoplink_seal_");
    const std::string file = dir.File("profiles.zka"), copy = dir.File("copy.zka");
    const ProfileSeal seal(dir.File("settings"));
    const ProfileSeal other(dir.File("elsewhere"));
    // The explicit length keeps the zero byte; without it the string would stop after two bytes.
    Write(file, std::string("\x01\x02\x00\x03", 4));

    EXPECT_FALSE(seal.WrittenHere(Wide(file))) << "nothing marked yet";
    ASSERT_TRUE(seal.Mark(Wide(file)));
    EXPECT_TRUE(seal.WrittenHere(Wide(file)));
    EXPECT_FALSE(other.WrittenHere(Wide(file))) << "another installation's key";

    struct stat st {};
    ASSERT_EQ(::stat((dir.File("settings") + "/link-profiles.key").c_str(), &st), 0);
    // The mask covers the group and other bits: 0600 gives 0 and passes, 0640 gives 040 and fails.
    EXPECT_EQ(st.st_mode & 0077, 0u) << "the key is the user's alone";

    Write(copy, std::string("\x01\x02\x00\x03", 4));
    EXPECT_FALSE(seal.WrittenHere(Wide(copy))) << "the same bytes at another place";
    // Only the last byte differs, so comparing lengths would not notice the change.
    Write(file, std::string("\x01\x02\x00\x04", 4));
    EXPECT_FALSE(seal.WrittenHere(Wide(file))) << "changed after it was written";
    ASSERT_TRUE(seal.Mark(Wide(file)));
    EXPECT_TRUE(seal.WrittenHere(Wide(file)));
    EXPECT_FALSE(seal.WrittenHere(Wide(dir.File("missing.zka"))));
}

} // namespace
} // namespace desktoplink
