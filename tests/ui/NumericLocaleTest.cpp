#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ui/DecimalExchange.h"
#include "platform/ui/UiApplication.h"
#include "tests/support/TempFolder.h"

namespace {

// A locale that writes a decimal comma, made in a folder of the test's own; empty
// when this machine has no locale sources to make it from.
std::string MakeCommaLocale(const std::string& folder) {
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return {};
    const std::string command = "localedef -i de_DE -f UTF-8 '" + folder + "/de_DE.UTF-8' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(folder + "/de_DE.UTF-8")) return {};
    return "de_DE.UTF-8";
}

// The toolkit sets the locale from the environment when the application starts;
// a user whose language writes a decimal comma still has scores read and written
// with a point.
TEST(NumericLocale, TheApplicationKeepsTheDecimalPointUnderACommaLocale) {
    testsupport::TempFolder folder;
    const std::string name = MakeCommaLocale(folder.Path());
    if (name.empty()) GTEST_SKIP() << "no locale sources to make a comma locale from";
    const char* oldPath = std::getenv("LOCPATH");
    const std::string keptPath = oldPath ? oldPath : "";
    setenv("LOCPATH", folder.Path().c_str(), 1);
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    ASSERT_NE(std::setlocale(LC_NUMERIC, name.c_str()), nullptr);
    ASSERT_STREQ(std::localeconv()->decimal_point, ",");

    ui::UiApplication again; // as the program starts its application
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
    double value = 0;
    EXPECT_TRUE(ui::ParseLeadingDecimal(u"1.5", value));
    EXPECT_DOUBLE_EQ(value, 1.5);
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 2.25);
    EXPECT_STREQ(text, "2.2");

    std::setlocale(LC_NUMERIC, before.c_str());
    if (oldPath)
        setenv("LOCPATH", keptPath.c_str(), 1);
    else
        unsetenv("LOCPATH");
}

} // namespace
