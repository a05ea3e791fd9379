#include <gtest/gtest.h>

#include "platform/base/ProgramStart.h"

TEST(ProgramStart, StartsFromPathAndReportsMissingPrograms) {
    EXPECT_TRUE(platform::StartProgram({"true", "a; rm -rf x", "$(false)"}));
    EXPECT_FALSE(platform::StartProgram({"/nonexistent/program"}));
    EXPECT_FALSE(platform::StartProgram({"no-such-program-anywhere"}));
    EXPECT_FALSE(platform::StartProgram({}));
}
