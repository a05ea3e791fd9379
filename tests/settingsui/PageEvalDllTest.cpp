/*
 * Drives the settings page for external evaluation modules, and the trial a script or shared
 * object must pass before its functions join the profile. A page test shows a real property sheet:
 * Run queues a handler, the handler calls the test body once the sheet is open, and OK then closes
 * the sheet. A dialog or message box that a click opens has to be queued before that click, since
 * nobody is there to answer it. The tests share evaluation profile 0, the module list and the
 * modal script, so the fixture resets them around each test. Results are read from the page's
 * controls, the recorded messages and g_EvalProfiles[0].
 */
#include <gtest/gtest.h>

#include <fstream>

#include "game/settingsui/ModuleTrial.h"
#include "game/settingsui/PageEvalDll.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ModalScript.h"
#include "shared/engine/EvalModule.h"
#include "shared/engine/EvalProfile.h"
#include "tests/support/TempFolder.h"

using namespace settingsui;
using namespace ui;
using D = CPageEvalDll;

namespace {

// The folder comes from a macro set at build time, so "good" gives <folder>/trialmod_good.so. The
// modules have to be built before these tests can pass.
std::u16string SharedObject(const char* variant) {
    return platform::Utf8ToUtf16(std::string(KS_TRIAL_MODULE_DIR) + "/trialmod_" + variant + ".so");
}

// Names S0, S1 and S2 for 0 to 2 and returns nothing from 3 on, which ends the list of functions.
// A module made from it therefore adds exactly three rows, the number the page tests count on.
constexpr const char* kGoodScript = "function GetFuncName(n) { if (n < 3) return 'S' + n; }\n"
                                    "function GetEvalPoint(n, board) { return board[0] + n; }\n";

class PageEvalDllTest : public testing::Test {
protected:
    // The modal script and the message list are shared by the tests, so leftovers from one that
    // stopped halfway are dropped before the next begins.
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
        SetEvalModuleFolder(platform::Utf8ToUtf16(folder_.Path()));
        RemoveAllEvalModules(0);
        ResetEvalProfile(0);
    }
    // An unscripted modal means the page opened a box the test did not expect; a pending handler
    // means an expected box never came. Either one fails the test even if its own checks passed.
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
        RemoveAllEvalModules(0);
        ResetEvalProfile(0);
    }
    // The stream is a temporary, so it is flushed and closed at the end of its statement, before
    // the path is handed out for loading.
    std::u16string Script(const char* name, const std::string& text) {
        std::ofstream(folder_.File(name), std::ios::binary) << text;
        return folder_.Wide(name);
    }
    // Module functions stand after the built-in rows of the profile, so the surplus over
    // kBuiltinFeatureRows is what the modules have added.
    static int ModuleRows() { return g_EvalProfiles[0].featureCount - kBuiltinFeatureRows; }
    // Runs the page in a sheet of its own with body inside, then OK; the change level.
    int Run(const std::function<void(D&)>& body) {
        D page;
        page.initialDir = platform::Utf8ToUtf16(folder_.Path());
        page.setInitialDir = [this](const std::u16string& folder) { remembered_ = folder; };
        CPropertySheet sheet(u"評価方式の設定");
        sheet.AddPage(&page);
        // Queued before DoModal, which does not return until the sheet ends. Capturing by
        // reference is sound because the handler runs inside that call, while page and body still
        // exist.
        test::PushModal([&](CWnd& w) {
            auto& s = static_cast<CPropertySheet&>(w);
            body(static_cast<D&>(*s.GetPage(0)));
            s.PressButton(IDOK);
        });
        sheet.DoModal();
        return page.changeLevel;
    }
    // Chooses files in the module file dialog with the filter of kind (1 to 3);
    // messages: how many message boxes to answer after it.
    static void Choose(D& page, std::vector<std::u16string> files, int kind, int messages = 0) {
        // The values are captured by copy, and the handler runs during the click at the end. Queue
        // order matters: the file dialog comes first, then one answer for each message box.
        test::PushModal([=](CWnd& w) {
            auto& f = static_cast<CMyFileDialog&>(w);
            EXPECT_EQ(f.title, u"追加 - 外部関数");
            f.filterIndex = kind;
            f.SetChosen(files);
            f.EndDialog(IDOK);
        });
        for (int i = 0; i < messages; ++i) test::PushModalResult(IDOK);
        page.ClickButton(D::IDC_ADD_MODULE);
    }

    testsupport::TempFolder folder_{"ks_evalsheet_"};
    std::u16string remembered_;
};

TEST_F(PageEvalDllTest, TheTrialNamesWhatIsWrongWithAModule) {
    struct Case {
        const char* name;
        std::u16string path;
        int kind;
        std::u16string message; // empty: passes
        // The modules that never return get a short limit; the others one long
        // enough for a slow machine (a crash report under a sanitizer takes time).
        uint32_t limitMs = 60000;
    } cases[] = {
        {"good script", Script("good.js", kGoodScript), EVALMOD_JSCRIPT, u""},
        {"good shared object", SharedObject("good"), EVALMOD_DLL, u""},
        {"no GetEvalPoint in a shared object", SharedObject("noevalpoint"), EVALMOD_DLL,
         u"GetEvalPoint関数が定義されていません"},
        {"no name for 0", SharedObject("nonames"), EVALMOD_DLL, u"GetFuncName関数が有効な関数名を返していません"},
        {"not a shared object", Script("plain.so", "text"), EVALMOD_DLL,
         u"ダイナミックリンクライブラリとして読み込めません"},
        {"a shared object that never returns", SharedObject("loops"), EVALMOD_DLL,
         u"関数から制御が戻りません。暴走または無限ループの可能性があります。", 300},
        {"a shared object that crashes", SharedObject("crashes"), EVALMOD_DLL, u"追加処理中に問題が発生しました"},
        {"a script that never returns",
         Script("loop.js", "function GetFuncName(n) { if (n < 1) return 'L'; }\n"
                           "function GetEvalPoint(n, b) { for (;;) {} }\n"),
         EVALMOD_JSCRIPT, u"関数から制御が戻りません。暴走または無限ループの可能性があります。", 300},
        {"no GetFuncName", Script("nofunc.js", "function GetEvalPoint(n, b) { return 0; }\n"), EVALMOD_JSCRIPT,
         u"GetFuncName関数が定義されていません"},
        {"128 names", Script("many.js", "function GetFuncName(n) { return 'F' + n; }\n"), EVALMOD_JSCRIPT,
         u"GetFuncName関数が最大数を超えた番号まで関数名を返しています"},
        {"no script engine for VBScript", Script("old.vbs", "Function GetFuncName(n)\nEnd Function\n"),
         EVALMOD_VBSCRIPT, u"スクリプトエンジンが使用できません"},
    };
    // The order of the checks shows in the "128 names" row: its script has no GetEvalPoint either,
    // yet the message expected is the one about too many names. That script names whatever number
    // it is asked for, so only the upper limit ends the listing.
    for (const Case& c : cases) EXPECT_EQ(TryEvalModule(c.path, c.kind, c.limitMs), c.message) << c.name;

    // The interpreter reports the line of a syntax error but no column, so the
    // message is its description, which names the line.
    const std::u16string syntax =
        TryEvalModule(Script("syntax.js", "// one\n// two\nfunction (\n"), EVALMOD_JSCRIPT, 60000);
    EXPECT_EQ(syntax.rfind(u"SyntaxError", 0), 0u) << platform::Utf16ToUtf8(syntax);
    EXPECT_NE(syntax.find(u"line 3"), std::u16string::npos) << platform::Utf16ToUtf8(syntax);
}

TEST_F(PageEvalDllTest, FilesAreAddedUntilOneFailsAndAModuleGoesWithAllItsFunctions) {
    const std::u16string first = Script("first.js", kGoodScript);
    const std::u16string bad = Script("bad.js", "function GetEvalPoint(n, b) { return 0; }\n");
    const std::u16string third = Script("third.js", kGoodScript);
    const int level = Run([&](D& p) {
        EXPECT_FALSE(p.GetDlgItem(D::IDC_TARGET)->IsWindowEnabled()) << "no module yet";
        for (int id : {D::IDC_DELETE_MODULE, D::IDC_ADD, D::IDC_DELETE, D::IDC_CHANGE, D::IDC_SPLIT})
            EXPECT_FALSE(p.GetDlgItem(id)->IsWindowEnabled()) << id;

        // One message answers for three files because adding stops at bad.js. third.js would pass
        // the trial, so going on after the failure would give six rows instead of three.
        Choose(p, {first, bad, third}, EVALMOD_JSCRIPT, 1); // the second file's message
        // A failing ASSERT inside a lambda leaves only the lambda. Run still presses OK
        // afterwards, so the sheet closes and the test does not hang.
        ASSERT_EQ(test::ShownMessages().size(), 1u);
        EXPECT_EQ(test::ShownMessages().back().text, u"GetFuncName関数が定義されていません");
        EXPECT_EQ(ModuleRows(), 3) << "the first file only";
        auto& target = p.Item<CComboBox>(D::IDC_TARGET);
        ASSERT_EQ(target.GetCount(), 3);
        EXPECT_EQ(target.GetCurSel(), 0);
        EXPECT_EQ(target.GetLBText(2), u"S2");
        EXPECT_EQ(p.GetDlgItemText(D::IDC_KIND), u"Jスクリプト");
        EXPECT_EQ(p.GetDlgItemText(D::IDC_MODULE), u"0");
        target.Choose(2);
        EXPECT_EQ(p.GetDlgItemText(D::IDC_FUNCTION), u"2");
        auto& ranges = p.Item<CComboBox>(D::IDC_RANGE);
        EXPECT_EQ(ranges.GetLBText(0), u"局面1-60");
        EXPECT_FALSE(p.GetDlgItem(D::IDC_ADD)->IsWindowEnabled()) << "a new function covers the whole game";
        test::PushModal([&p](CWnd& w) {
            auto& d = static_cast<CDialog&>(w);
            EXPECT_EQ(&w, static_cast<CWnd*>(&p.Divide())) << "the page's own";
            d.SetDlgItemInt(1417, 30);
            d.ClickButton(IDOK);
        });
        p.ClickButton(D::IDC_SPLIT);
        EXPECT_EQ(ranges.GetCount(), 2);
        // The selected function S2 is the third module row, hence the offset 2. Splitting 1-60 by
        // 30 gives two ranges, and moves are stored from 0, so the first ends at 29 and is shown
        // as 30.
        EXPECT_EQ(g_EvalProfiles[0].features[kBuiltinFeatureRows + 2].stageTo[0], 29);
        // Deleting one half leaves its moves uncovered, which is what makes adding a range
        // possible again.
        p.ClickButton(D::IDC_DELETE);
        EXPECT_TRUE(p.GetDlgItem(D::IDC_ADD)->IsWindowEnabled());

        // A shared object chosen with the third filter.
        Choose(p, {SharedObject("good")}, EVALMOD_DLL);
        EXPECT_EQ(ModuleRows(), 6);
        // Rows 0 to 2 still belong to the script, so the new module begins at 3.
        EXPECT_EQ(target.GetCurSel(), 3) << "the first function of the added module";
        EXPECT_EQ(p.GetDlgItemText(D::IDC_KIND), u"ダイナミックリンクライブラリ");

        // The middle function is chosen on purpose: deleting S1 has to take S0 and S2 along,
        // bringing six rows down to three.
        target.Choose(1);
        test::PushModalResult(IDOK);
        p.ClickButton(D::IDC_DELETE_MODULE);
        EXPECT_EQ(test::ShownMessages().back().text,
                  u"「S1」を削除します。同一モジュール内の関数は同時に削除されます。");
        EXPECT_EQ(test::ShownMessages().back().caption, u"削除 - 外部関数");
        EXPECT_EQ(ModuleRows(), 3) << "all three functions of the script";
        // With the script gone, the functions of the shared object move up to the front of the
        // list.
        EXPECT_EQ(target.GetLBText(0), u"Trial0");
        test::PushModalResult(IDOK);
        p.ClickButton(D::IDC_DELETE_MODULE);
        EXPECT_EQ(ModuleRows(), 0);
        EXPECT_FALSE(p.GetDlgItem(D::IDC_TARGET)->IsWindowEnabled());
        EXPECT_FALSE(p.GetDlgItem(D::IDC_DELETE_MODULE)->IsWindowEnabled());
        EXPECT_EQ(p.GetDlgItemText(D::IDC_KIND), u"");
    });
    EXPECT_EQ(level, 1);
    // The scripts came from the temporary folder, but the shared object was chosen after them, so
    // its folder is the one handed to setInitialDir last.
    EXPECT_EQ(remembered_, platform::Utf8ToUtf16(KS_TRIAL_MODULE_DIR)) << "the folder of the last choice";
}

TEST_F(PageEvalDllTest, AFirstFileThatFailsLeavesThePageAsItWasButCountsAsAChange) {
    const int level = Run([&](D& p) {
        // The trial here is started by the page, with the page's own time limit and not the 300 ms
        // given in the table above. The one message answered is the report that the module did not
        // return.
        Choose(p, {SharedObject("loops")}, EVALMOD_DLL, 1);
        ASSERT_EQ(test::ShownMessages().size(), 1u);
        EXPECT_EQ(test::ShownMessages().back().text,
                  u"関数から制御が戻りません。暴走または無限ループの可能性があります。");
        EXPECT_EQ(ModuleRows(), 0);
        // The page still works: the next file goes in.
        Choose(p, {Script("ok.js", kGoodScript)}, EVALMOD_JSCRIPT);
        // Three rows mean that the module given up on left nothing behind, neither a row nor a
        // state that blocks the next addition.
        EXPECT_EQ(ModuleRows(), 3);
    });
    EXPECT_EQ(level, 1);
}

} // namespace
