// The dialog that puts a command on the extended tool bar.
#include <gtest/gtest.h>

#include <string>

#include "game/settingsui/DlgSetExBar.h"
#include "platform/ui/ModalScript.h"

namespace {

// 57610, the fourth slot's command, has no case here and gets the "?" name.
std::u16string NameOf(int id) {
    switch (id) {
    case 33350: return u"オプションの読み込み";
    case 32884: return u"デザインの読み込み";
    case 32891: return u"ネットワーク接続/切断";
    case 32776: return u"新規対局";
    default: return u"?";
    }
}

// The initializer fills four slots and zeroes the other 22, so a button count of 4 covers just the
// filled ones.
const uint16_t kSlots[26] = {33350, 32884, 32891, 57610};

} // namespace

TEST(DlgSetExBar, ListsTheButtonsAndShowsBothAssignments) {
    using ui::CComboBox;
    // 32776 is the command to be placed; its name is expected in IDC_NEW, while IDC_CURRENT
    // follows the button selected in the list.
    settingsui::CDlgSetExBar dialog(4, 32776, kSlots, NameOf);
    std::u16string newText, firstCurrent, thirdCurrent;
    int entries = 0;
    std::u16string lastEntry;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = static_cast<settingsui::CDlgSetExBar&>(w);
        auto& list = d.Item<CComboBox>(settingsui::CDlgSetExBar::IDC_BUTTONS);
        entries = list.GetCount();
        lastEntry = list.GetLBText(entries - 1);
        newText = d.GetDlgItemText(settingsui::CDlgSetExBar::IDC_NEW);
        firstCurrent = d.GetDlgItemText(settingsui::CDlgSetExBar::IDC_CURRENT);
        // Index 2 is the third button, holding 32891. The current text must change at the choice,
        // and OK must then report 2 from Chosen().
        list.Choose(2);
        thirdCurrent = d.GetDlgItemText(settingsui::CDlgSetExBar::IDC_CURRENT);
        d.ClickButton(ui::IDOK);
    });
    EXPECT_EQ(dialog.DoModal(), ui::IDOK);
    EXPECT_EQ(entries, 4);
    EXPECT_EQ(lastEntry, u"ボタンD");
    EXPECT_EQ(newText, u"新規対局");
    EXPECT_EQ(firstCurrent, u"オプションの読み込み");
    EXPECT_EQ(thirdCurrent, u"ネットワーク接続/切断");
    EXPECT_EQ(dialog.Chosen(), 2);
}

TEST(DlgSetExBar, CancelAndAnEmptyBarChooseNothing) {
    settingsui::CDlgSetExBar cancelled(4, 32776, kSlots, NameOf);
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDCANCEL); });
    EXPECT_EQ(cancelled.DoModal(), ui::IDCANCEL);
    // -1 stands for no button, since 0 is a valid choice.
    EXPECT_EQ(cancelled.Chosen(), -1);

    // With no buttons OK assigns nothing (and nothing outside the 26 slots).
    settingsui::CDlgSetExBar empty(0, 32776, kSlots, NameOf);
    ui::test::PushModal([](ui::CWnd& w) { static_cast<ui::CDialog&>(w).ClickButton(ui::IDOK); });
    EXPECT_EQ(empty.DoModal(), ui::IDOK);
    EXPECT_EQ(empty.Chosen(), -1);
    // A count of 40 is cut to the 26 slots, which keeps the list from indexing past the end of the
    // array.
    settingsui::CDlgSetExBar tooMany(40, 32776, kSlots, NameOf);
    int entries = 0;
    ui::test::PushModal([&](ui::CWnd& w) {
        auto& d = static_cast<settingsui::CDlgSetExBar&>(w);
        entries = d.Item<ui::CComboBox>(settingsui::CDlgSetExBar::IDC_BUTTONS).GetCount();
        d.ClickButton(ui::IDCANCEL);
    });
    tooMany.DoModal();
    EXPECT_EQ(entries, 26);
}
