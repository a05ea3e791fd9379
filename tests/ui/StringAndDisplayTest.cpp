#include <gtest/gtest.h>

#include "platform/ui/DarkMode.h"
#include "platform/ui/Display.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/InputDialog.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/StringTable.h"
#include "platform/ui/UiApplication.h"

using namespace ui;

TEST(StringTable, FieldsAreSplitAtSemicolonsAndHighIndexesGiveTheLastField) {
    EXPECT_EQ(std::u16string(LoadStringField(469, 0)), u"パスワードを入力して下さい");
    EXPECT_EQ(std::u16string(LoadStringField(469, 1)), u"入力(&P)");
    EXPECT_EQ(std::u16string(LoadStringField(468, 5)), u"設定(&P)");
    EXPECT_EQ(std::u16string(LoadStringField(470, 0)), u"パスワード入力") << "a text without ';' is one field";
    EXPECT_EQ(std::u16string(LoadStringField(999999, 0)), u"") << "a missing id is an empty text";
}

TEST(StringTable, TheNinthFieldLoadReusesTheFirstBuffer) {
    const char16_t* first = LoadStringField(267, 0);
    EXPECT_EQ(std::u16string(first), u"使用許可");
    for (int i = 0; i < 7; ++i) LoadStringField(267, 1);
    EXPECT_EQ(std::u16string(first), u"使用許可") << "eight slots: still intact after seven more";
    LoadStringField(267, 1);
    EXPECT_EQ(std::u16string(first), u"使用禁止");
}

TEST(StringTable, CommandNamesAndNewlineSplit) {
    char16_t name[256];
    GetCommandName(57601, name);
    EXPECT_EQ(std::u16string(name), u"対局を開く");
    GetCommandName(470, name);
    EXPECT_EQ(std::u16string(name), u"") << "no line feed: no short name";
    std::u16string a, b;
    SplitTextAtNewline(u"一行目\n二行目\n三", a, b);
    EXPECT_EQ(a, u"一行目");
    EXPECT_EQ(b, u"二行目\n三");
    SplitTextAtNewline(u"", a, b);
    EXPECT_TRUE(a.empty() && b.empty());
}

TEST(StringTable, LabelTextIsCutBeforeTheFirstParenthesis) {
    const DialogTemplate t{0,
                           u"",
                           100,
                           40,
                           9,
                           {{Ctl::Button, 10, u"参照(&1)", 0, 0, 40, 14},
                            {Ctl::Static, 11, u"名称", 0, 20, 40, 8},
                            {Ctl::Static, 12, u"(なし)", 0, 30, 40, 8}}};
    CDialog dlg(&t);
    test::ClearModalScript();
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDialog&>(w);
        EXPECT_EQ(std::u16string(GetLabelText(d.GetDlgItem(10))), u"参照");
        EXPECT_EQ(std::u16string(GetLabelText(d.GetDlgItem(11))), u"名称");
        EXPECT_EQ(std::u16string(GetLabelText(d.GetDlgItem(12))), u"");
        d.EndDialog(IDOK);
    });
    dlg.DoModal();
}

namespace {
// Answers the next input dialog with text (or cancels when cancel is set).
void AnswerInput(std::u16string text, bool cancel = false) {
    test::PushModal([text, cancel](CWnd& w) {
        auto& d = static_cast<CDialog&>(w);
        if (cancel) {
            d.ClickButton(IDCANCEL);
            return;
        }
        d.SetDlgItemText(CInputDialog::kEditId, text);
        d.ClickButton(IDOK);
    });
}
} // namespace

TEST(EditPassword, MismatchAsksAgainAndAnEmptyFirstEntryMeansNoPassword) {
    test::ClearModalScript();
    SetPasswordProtection(true);
    AnswerInput(u"abc");
    AnswerInput(u"abd");
    test::PushModalResult(IDOK); // the mismatch message
    AnswerInput(u"");
    std::u16string out = u"old";
    EXPECT_TRUE(AskEditPassword(1, out, nullptr));
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(test::ShownMessages().size(), 1u);
    EXPECT_EQ(test::ShownMessages()[0].text, u"パスワードが違います。設定をやり直して下さい。");

    AnswerInput(u"pw");
    AnswerInput(u"pw");
    EXPECT_TRUE(AskEditPassword(1, out, nullptr));
    EXPECT_EQ(out, u"pw");

    AnswerInput(u"pw");
    AnswerInput(u"", true);
    EXPECT_FALSE(AskEditPassword(1, out, nullptr)) << "cancelling the confirmation abandons the save";

    SetPasswordProtection(false);
    EXPECT_TRUE(AskEditPassword(1, out, nullptr)) << "protection off: no question at all";
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(test::PendingModalHandlers(), 0u);
    EXPECT_EQ(test::UnscriptedModalCount(), 0);
}

TEST(EditPassword, EnterModeReturnsTheTextOrFalseOnCancel) {
    test::ClearModalScript();
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDialog&>(w);
        EXPECT_EQ(d.GetWindowText(), u"パスワード入力");
        EXPECT_EQ(d.GetDlgItemText(CInputDialog::kLabelId), u"入力(&P)") << "the edit's label";
        EXPECT_EQ(d.GetDlgItemText(IDOK), u"OK");
        d.SetDlgItemText(CInputDialog::kEditId, u"秘密");
        d.ClickButton(IDOK);
    });
    std::u16string out;
    EXPECT_TRUE(AskEditPassword(0, out, nullptr));
    EXPECT_EQ(out, u"秘密");
    AnswerInput(u"", true);
    EXPECT_FALSE(AskEditPassword(0, out, nullptr));
}

TEST(Monitors, RectanglesOnAndOffMonitors) {
    MonitorList list;
    list.Set({{0, 0, 1920, 1080}, {2000, 0, 3280, 1024}});
    struct Case {
        const char* name;
        int x, y, w, h;
        BOOL on;
    };
    const Case cases[] = {
        {"inside", 10, 10, 100, 100, TRUE},
        {"touching the right edge", 1820, 0, 100, 100, TRUE},
        {"one pixel over", 1821, 0, 100, 100, FALSE},
        {"spanning two monitors", 1900, 0, 200, 100, FALSE},
        {"second monitor", 2000, 24, 1280, 1000, TRUE},
    };
    for (const Case& c : cases) EXPECT_EQ(list.IsRectOnMonitor(c.x, c.y, c.w, c.h), c.on) << c.name;
    const Rect desktop{0, 0, 800, 600};
    EXPECT_EQ(list.MonitorRectAt({1900, 0, 2020, 100}, desktop), desktop) << "centre in the gap";
    EXPECT_EQ(list.MonitorRectAt({2100, 100, 2300, 300}, desktop), (Rect{2000, 0, 3280, 1024}));
    EXPECT_EQ(list.VirtualScreenRect(), (Rect{0, 0, 3280, 1080}));
    std::vector<Rect> many(20, Rect{0, 0, 10, 10});
    list.Set(many);
    EXPECT_EQ(list.Monitors().size(), 16u);
}

// Windows on no X display (the offscreen platform): only the mode in use is known.
TEST(Monitors, WithoutAnXDisplayModesCannotBeChangedButRestoringSucceeds) {
    EXPECT_FALSE(SetDisplayMode(1024, 768, 32, 60));
    EXPECT_TRUE(SetDisplayMode(-1, 0, 0, 0));
    EXPECT_EQ(DisplayModeSwitchState(), DisplayModeSwitching::NoXDisplay);
    EXPECT_NE(DisplayModeSwitchNote(DisplayModeSwitchState()), u"");
}

TEST(DarkMode, ReadOncePerProcessAndMissingMeansLight) {
    int reads = 0;
    ResetDarkModeForTest([&](int& v) {
        ++reads;
        v = 0;
        return true;
    });
    EXPECT_TRUE(IsDarkMode());
    EXPECT_TRUE(IsDarkMode());
    EXPECT_EQ(reads, 1);
    ResetDarkModeForTest([](int&) { return false; });
    EXPECT_FALSE(IsDarkMode());
    ResetDarkModeForTest([](int& v) {
        v = 1;
        return true;
    });
    EXPECT_FALSE(IsDarkMode());
    ResetDarkModeForTest([](int&) { return false; });
}

TEST(FileDialog, FiltersNeedTheFinalBarsAndBecomeQtFilters) {
    std::vector<std::u16string> f;
    ASSERT_TRUE(CMyFileDialog::ConvertFilter(u"対局 (*.zkg)|*.zkg|All Files (*.*)|*.*||", f));
    EXPECT_EQ(f, (std::vector<std::u16string>{u"対局 (*.zkg)", u"All Files (*.*)"}));
    ASSERT_TRUE(CMyFileDialog::ConvertFilter(u"画像|*.bmp;*.png||", f));
    EXPECT_EQ(f, (std::vector<std::u16string>{u"画像 (*.bmp *.png)"}));
    EXPECT_FALSE(CMyFileDialog::ConvertFilter(u"対局 (*.zkg)|*.zkg", f));
    CMyFileDialog bad(true, u"zkg", u"", OFN_HIDEREADONLY, u"対局|*.zkg");
    EXPECT_EQ(bad.DoModal(), IDCANCEL);
}

TEST(FileDialog, MultipleSelectionIsHandedOutPathByPath) {
    test::ClearModalScript();
    CMyFileDialog dlg(true, u"", u"", OFN_ALLOWMULTISELECT, u"All Files (*.*)|*.*||");
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CMyFileDialog&>(w);
        d.SetChosen({u"/data/一.zkd", u"/data/b.zkd", u"/data/c.zkd"});
        d.EndDialog(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    std::vector<std::u16string> got;
    for (uintptr_t pos = dlg.GetStartPosition(); pos;) got.push_back(dlg.GetNextPathName(pos));
    EXPECT_EQ(got, (std::vector<std::u16string>{u"/data/一.zkd", u"/data/b.zkd", u"/data/c.zkd"}));
    EXPECT_EQ(dlg.GetFolder(), u"/data");
    // A file chosen in the root keeps the root as its folder.
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CMyFileDialog&>(w);
        d.SetChosen({u"/top.zkd"});
        d.EndDialog(IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetFolder(), u"/");
}
