// The application-wide key filter: each press and each release of a key is offered
// to the filters once, whether it comes straight to a widget or through the window
// system (a window first, then forwarded to its focus widget).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <functional>
#include <utility>
#include <vector>

#include "platform/ui/KeyFilter.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/WindowMessages.h"
#include "tests/support/UiInput.h"

namespace {

TEST(KeyFilter, EachPressAndReleaseIsOfferedOnce) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    layout->addWidget(edit);
    window.show();
    uitest::Activate(&window);
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit->hasFocus());

    std::vector<std::pair<unsigned, int>> offered;
    const int handle = ui::AddKeyFilter([&](const ui::KeyMessage& m) {
        offered.emplace_back(m.msg, m.vk);
        return false;
    });
    // Both ways build each key event on the stack, so that a release can lie where
    // its press lay.
    const struct {
        const char* name;
        std::function<void(Qt::Key)> click;
    } ways[] = {
        {"straight to the widget", [&](Qt::Key key) { QTest::keyClick(edit, key); }},
        {"through the window system", [&](Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }},
    };
    const std::vector<std::pair<unsigned, int>> expected = {
        {ui::WM_KEYDOWN, ui::VK_MENU}, {ui::WM_KEYUP, ui::VK_MENU}, {ui::WM_KEYDOWN, 'X'},
        {ui::WM_KEYUP, 'X'},           {ui::WM_KEYDOWN, 'X'},       {ui::WM_KEYUP, 'X'},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        offered.clear();
        way.click(Qt::Key_Alt);
        way.click(Qt::Key_X);
        way.click(Qt::Key_X);
        EXPECT_EQ(offered, expected);
    }
    ui::RemoveKeyFilter(handle);
}

// A key through the window system names the focus widget's window in its press and
// in its release alike.
TEST(KeyFilter, PressAndReleaseNameTheFocusWidgetsWindow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* edit = new QLineEdit(&window);
    edit->setProperty("ks_hwnd", 4242u);
    layout->addWidget(edit);
    window.show();
    uitest::Activate(&window);
    edit->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(edit->hasFocus());
    std::vector<std::pair<unsigned, ui::HWND>> offered;
    const int handle = ui::AddKeyFilter([&](const ui::KeyMessage& m) {
        if (m.vk == ui::VK_APPS) offered.emplace_back(m.msg, m.hwnd);
        return false;
    });
    QTest::keyClick(window.windowHandle(), Qt::Key_Menu);
    const std::vector<std::pair<unsigned, ui::HWND>> expected = {{ui::WM_KEYDOWN, ui::HWND(4242u)},
                                                                  {ui::WM_KEYUP, ui::HWND(4242u)}};
    EXPECT_EQ(offered, expected);
    ui::RemoveKeyFilter(handle);
}

} // namespace
