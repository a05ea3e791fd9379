/*
 * Runs the HTML page export from its options dialog through the save dialog to the written page
 * and the start of a browser. Handlers queued in the order the windows open play the user, and the
 * browser start is replaced by a function that records its arguments. The fixture keeps the
 * options and the game information between runs, so tests can see what survives a Cancel. The
 * return value tells whether a page was written; a browser that cannot be started is reported but
 * does not turn it into a failure.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "DocumentDialogsTestSupport.h"
#include "game/document/DataPaths.h"
#include "game/document/ui/HtmlPageCommand.h"
#include "platform/base/Path.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ModalScript.h"

using namespace ui;
namespace fs = std::filesystem;

namespace {

class HtmlPageCommandTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
        // The template used with game information, and the only one provided, so a run with that
        // switch off cannot make a page. It has one placeholder for text that needs escaping and
        // one for the colour.
        WriteAll(paths.GetNativePath(DATAPATH_HTML, 15), "<h1>%%ZKBMPGAME_BPLAYER%%</h1>%%ZKBMPGAME_PAGECOLOR%%");
        WriteAll(paths.GetNativePath(DATAPATH_HTML, 0), "gif");
        dirs.ResetInitialDirs(paths.Folders());
    }
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // Takes the place of the user in the save dialog: the choice is set in the program's own path
    // form and the dialog is ended directly. The path is captured by value because the handler
    // runs later, inside Run.
    void ScriptSave(const std::string& native) {
        test::PushModal([native](CWnd& w) {
            auto& f = static_cast<CMyFileDialog&>(w);
            f.SetChosen({platform::ProgramPath(native)});
            f.EndDialog(IDOK);
        });
    }
    // Builds a new context for each call, so a test can change browser or startWorks right up to
    // the call. The launcher only records the argument list and returns startWorks, so no process
    // is started.
    bool Run() {
        HtmlExportContext context{paths, dirs, 5, browser, [this](const std::vector<std::string>& argv) {
                                      started.push_back(argv);
                                      return startWorks;
                                  }};
        return RunHtmlPageExport(u"棋譜出力(HTMLページ)", options, info, {}, context);
    }

    TempDir dir;
    DataPaths paths{
        DataPaths::FoldersUnder(dir.File("prog/"), dir.File("docs/"), dir.File("config/"), dir.File("share/"))};
    InitialDirTable dirs;
    HtmlPageOptions options;
    HtmlGameInfo info;
    std::u16string browser;
    bool startWorks = true;
    std::vector<std::vector<std::string>> started;
};

TEST_F(HtmlPageCommandTest, WritesTheEscapedPageAndOpensIt) {
    browser = u"xdg-open";
    info.black = u"<script>x</script>";
    // The handlers are consumed in this order: the options dialog, the game information opened by
    // its edit button while it is still open, and the save dialog after its OK.
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgHtmlBmpOption&>(w);
        d.ClickButton(CDlgHtmlBmpOption::IDC_GAME_INFO);
        d.ClickButton(CDlgHtmlBmpOption::IDC_EDIT_INFO);
        d.CheckDlgButton(CDlgHtmlBmpOption::IDC_OPEN_AFTER, 1);
        d.Item<CColorSwatch>(CDlgHtmlBmpOption::IDC_COLOR).SetColor(0x0000FF); // red as the colour picker gives it
        d.ClickButton(IDOK);
    });
    // The game information, opened from the page's dialog.
    test::PushModal([](CWnd& w) {
        auto& g = static_cast<CDlgHtmlGameInfo&>(w);
        EXPECT_EQ(g.GetDlgItemText(CDlgHtmlGameInfo::IDC_BLACK), u"<script>x</script>");
        g.ClickButton(IDOK);
    });
    // The space in the folder name is there for the URL check below, which expects it as %20.
    const std::string page = dir.File("out dir/page.html");
    fs::create_directories(dir.File("out dir"));
    ScriptSave(page);
    ASSERT_TRUE(Run());
    // The player's name must come out as text and not as markup. The colour went in as 0x0000FF
    // with red in the low byte and appears as RRGGBB, so red is FF0000.
    EXPECT_EQ(ReadAll(page), "<h1>&lt;script&gt;x&lt;/script&gt;</h1>FF0000");
    EXPECT_EQ(options.pageColor, 0xFF0000u);
    EXPECT_TRUE(fs::exists(dir.File("out dir/ZKGameData/black.gif")));
    ASSERT_EQ(started.size(), 1u);
    // The page's URL is one separate argument after the program, so its characters do not pass
    // through a shell command line.
    EXPECT_EQ(started[0], (std::vector<std::string>{"xdg-open", FileUrl(page)}));
    EXPECT_NE(started[0][1].find("out%20dir/page.html"), std::string::npos);
    // The folder of the saved page is remembered under entry 5, the one Run passes in the context.
    EXPECT_EQ(fs::path(platform::NativePath(dirs.GetInitialDir(5))), fs::path(dir.File("out dir")));
}

TEST_F(HtmlPageCommandTest, BrowserFailureIsReportedAndThePageStays) {
    browser = u"/usr/bin/my-browser";
    startWorks = false;
    options.openAfter = true;
    options.gameInfo = true; // the template the fixture wrote
    test::PushModal([](CWnd& w) { static_cast<CDlgHtmlBmpOption&>(w).ClickButton(IDOK); });
    ScriptSave(dir.File("p.html"));
    // Queued third, after the options and the save dialog: it answers the message about the
    // browser, which comes only once the page is written.
    test::PushModalResult(IDOK);
    // Still true although the browser did not start, because the page itself was made.
    ASSERT_TRUE(Run());
    EXPECT_EQ(started.at(0).at(0), "/usr/bin/my-browser");
    ASSERT_EQ(test::ShownMessages().size(), 1u);
    EXPECT_EQ(test::ShownMessages()[0].text, u"Webブラウザの起動に失敗しました");
    EXPECT_EQ(test::ShownMessages()[0].caption, u"棋譜出力(HTMLページ)");
    EXPECT_TRUE(fs::exists(dir.File("p.html")));
}

TEST_F(HtmlPageCommandTest, PageThatCannotBeMadeIsReported) {
    struct Case {
        const char* name;
        bool gameInfo; // only the template of game information exists
        std::string page;
        std::u16string warning;
    } const cases[] = {
        {"no template", false, dir.File("a.html"),
         u"HTMLページのテンプレートを読み込めないため、ページを作成できませんでした"},
        {"page not written", true, dir.File("blocked/b.html"), u"ファイルを保存できませんでした"},
    };
    // A regular file stands where the second case needs a folder, so the page's folder cannot be
    // made and the write fails.
    WriteAll(dir.File("blocked"), "a file where the page's folder would be");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ShownMessages().clear();
        options.openAfter = true;
        // Capturing c by reference works because the handler is used up by Run within the same
        // pass of the loop.
        test::PushModal([&c](CWnd& w) {
            auto& d = static_cast<CDlgHtmlBmpOption&>(w);
            // Sets the switch to a definite state instead of clicking it, because options keeps
            // its values from the previous case and a click would only toggle them.
            d.CheckDlgButton(CDlgHtmlBmpOption::IDC_GAME_INFO, c.gameInfo ? 1 : 0);
            d.ClickButton(IDOK);
        });
        // Needed in both cases: the file name is asked for even when the template turns out to be
        // missing.
        ScriptSave(c.page);
        test::PushModalResult(IDOK);
        EXPECT_FALSE(Run());
        ASSERT_EQ(test::ShownMessages().size(), 1u);
        EXPECT_EQ(test::ShownMessages()[0].text, c.warning);
        EXPECT_EQ(test::ShownMessages()[0].caption, u"棋譜出力(HTMLページ)");
        EXPECT_FALSE(fs::exists(c.page));
    }
    EXPECT_TRUE(started.empty()) << "no browser for a page that is not there";
}

TEST_F(HtmlPageCommandTest, CancelWritesNothing) {
    test::PushModal([](CWnd& w) { static_cast<CDlgHtmlBmpOption&>(w).ClickButton(IDCANCEL); });
    EXPECT_FALSE(Run());
    test::PushModal([](CWnd& w) { static_cast<CDlgHtmlBmpOption&>(w).ClickButton(IDOK); });
    // The second run gets past the options and is cancelled in the save dialog, so both places
    // where the user can back out are covered.
    test::PushModal([](CWnd& w) { static_cast<CMyFileDialog&>(w).EndDialog(IDCANCEL); });
    EXPECT_FALSE(Run());
    EXPECT_TRUE(started.empty());
}

TEST_F(HtmlPageCommandTest, ResourceFolderOutsideThePageFolderIsRefused) {
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgHtmlBmpOption&>(w);
        // Climbs out of the page's folder, so OK shows a message and keeps the dialog open.
        d.SetDlgItemText(CDlgHtmlBmpOption::IDC_RES_FOLDER, u"../elsewhere");
        d.ClickButton(IDOK);
        EXPECT_FALSE(d.HasEnded());
        d.ClickButton(IDCANCEL);
    });
    test::PushModalResult(IDOK);
    EXPECT_FALSE(Run());
    // After the Cancel the option still has its default, so the refused text was not taken over.
    EXPECT_EQ(options.resourceFolder, u"ZKGameData");
}

// The texts' limits, and the game information behind "編集(&M)": enabled only
// with the switch on; what its OK takes over stays even when the page's dialog
// is cancelled, while its Cancel changes nothing.
TEST_F(HtmlPageCommandTest, TextLimitsAndTheGameInformationDialog) {
    info.black = u"黒";
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgHtmlBmpOption&>(w);
        struct Limit {
            int id;
            size_t chars;
        };
        for (const Limit& l : {Limit{CDlgHtmlBmpOption::IDC_TITLE, 1023}, Limit{CDlgHtmlBmpOption::IDC_FOOTER, 1023},
                               Limit{CDlgHtmlBmpOption::IDC_RES_FOLDER, 63}}) {
            SCOPED_TRACE(l.id);
            // Five characters too many: 1028 are cut to 1023, and 68 to 63 for the folder.
            d.SetDlgItemText(l.id, std::u16string(l.chars + 5, u'a'));
            EXPECT_EQ(d.GetDlgItemText(l.id).size(), l.chars);
        }
        EXPECT_FALSE(d.GetDlgItem(CDlgHtmlBmpOption::IDC_EDIT_INFO)->IsWindowEnabled());
        d.ClickButton(CDlgHtmlBmpOption::IDC_GAME_INFO);
        EXPECT_TRUE(d.GetDlgItem(CDlgHtmlBmpOption::IDC_EDIT_INFO)->IsWindowEnabled());
        // Cancelled: nothing taken over.
        test::PushModal([](CWnd& g) {
            auto& gi = static_cast<CDlgHtmlGameInfo&>(g);
            gi.SetDlgItemText(CDlgHtmlGameInfo::IDC_BLACK, u"捨てる");
            gi.ClickButton(IDCANCEL);
        });
        d.ClickButton(CDlgHtmlBmpOption::IDC_EDIT_INFO);
        // Runs on the second opening and finds the original name, which shows that the text typed
        // before the Cancel was dropped. Its own OK then stores the note.
        test::PushModal([](CWnd& g) {
            auto& gi = static_cast<CDlgHtmlGameInfo&>(g);
            EXPECT_EQ(gi.GetDlgItemText(CDlgHtmlGameInfo::IDC_BLACK), u"黒");
            gi.SetDlgItemText(CDlgHtmlGameInfo::IDC_NOTE, std::u16string(1030, u'n'));
            EXPECT_EQ(gi.GetDlgItemText(CDlgHtmlGameInfo::IDC_NOTE).size(), 1023u);
            gi.SetDlgItemText(CDlgHtmlGameInfo::IDC_NOTE, u"名局");
            gi.ClickButton(IDOK);
        });
        d.ClickButton(CDlgHtmlBmpOption::IDC_EDIT_INFO);
        // Switches the game information off again. Each click takes the controls over, which is
        // why options.gameInfo is false at the end even though the dialog is cancelled.
        d.ClickButton(CDlgHtmlBmpOption::IDC_GAME_INFO);
        EXPECT_FALSE(d.GetDlgItem(CDlgHtmlBmpOption::IDC_EDIT_INFO)->IsWindowEnabled());
        d.ClickButton(IDCANCEL);
    });
    EXPECT_FALSE(Run());
    // The inner OK wrote to info directly, so the outer Cancel has nothing left to undo.
    EXPECT_EQ(info.note, u"名局");
    EXPECT_EQ(info.black, u"黒");
    EXPECT_FALSE(options.gameInfo);
}

// A new page's options: the caption the command gives, the page colour 0xB0B080
// and the page opened after it is made.
TEST_F(HtmlPageCommandTest, OpensWithTheCommandsCaptionAndTheDefaults) {
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgHtmlBmpOption&>(w);
        EXPECT_EQ(d.GetWindowText(), u"棋譜出力(HTMLページ)");
        EXPECT_EQ(d.Item<CColorSwatch>(CDlgHtmlBmpOption::IDC_COLOR).GetColor(), 0x80B0B0u) << "0xB0B080 as 0xBBGGRR";
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgHtmlBmpOption::IDC_OPEN_AFTER), 1);
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgHtmlBmpOption::IDC_EVAL_INFO), 0);
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgHtmlBmpOption::IDC_GAME_INFO), 0);
        EXPECT_EQ(d.GetDlgItemText(CDlgHtmlBmpOption::IDC_TITLE), u"リバーシ対局棋譜");
        EXPECT_EQ(d.GetDlgItemText(CDlgHtmlBmpOption::IDC_RES_FOLDER), u"ZKGameData");
        d.ClickButton(IDCANCEL);
    });
    EXPECT_FALSE(Run());
    // The swatch holds the bytes in reverse order, so this also shows that the stored colour was
    // not overwritten with the swapped form.
    EXPECT_EQ(options.pageColor, 0xB0B080u);
    EXPECT_TRUE(options.openAfter);
}

// A click on the game information switch takes every control over at once: a
// Cancel afterwards keeps them; what is changed after the click is not kept.
TEST_F(HtmlPageCommandTest, GameInformationSwitchKeepsTheControlsThroughCancel) {
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgHtmlBmpOption&>(w);
        d.SetDlgItemText(CDlgHtmlBmpOption::IDC_TITLE, u"名局集");
        d.SetDlgItemText(CDlgHtmlBmpOption::IDC_FOOTER, u"足");
        d.SetDlgItemText(CDlgHtmlBmpOption::IDC_RES_FOLDER, u"Res");
        d.CheckDlgButton(CDlgHtmlBmpOption::IDC_EVAL_INFO, 1);
        d.CheckDlgButton(CDlgHtmlBmpOption::IDC_OPEN_AFTER, 0);
        // The dividing line of the test: what is set above is stored by this click, and the footer
        // changed below it is lost with the Cancel.
        d.ClickButton(CDlgHtmlBmpOption::IDC_GAME_INFO);
        d.SetDlgItemText(CDlgHtmlBmpOption::IDC_FOOTER, u"後から");
        d.ClickButton(IDCANCEL);
    });
    EXPECT_FALSE(Run());
    EXPECT_EQ(options.title, u"名局集");
    EXPECT_EQ(options.footer, u"足");
    EXPECT_EQ(options.resourceFolder, u"Res");
    EXPECT_TRUE(options.evalInfo);
    EXPECT_TRUE(options.gameInfo);
    EXPECT_FALSE(options.openAfter);

    // The next showing shows them.
    test::PushModal([](CWnd& w) {
        auto& d = static_cast<CDlgHtmlBmpOption&>(w);
        EXPECT_EQ(d.GetDlgItemText(CDlgHtmlBmpOption::IDC_TITLE), u"名局集");
        EXPECT_EQ(d.IsDlgButtonChecked(CDlgHtmlBmpOption::IDC_GAME_INFO), 1);
        EXPECT_TRUE(d.GetDlgItem(CDlgHtmlBmpOption::IDC_EDIT_INFO)->IsWindowEnabled());
        d.ClickButton(IDCANCEL);
    });
    EXPECT_FALSE(Run());
}

// Opening the page without a registered browser: the page is written and the
// user is told where to register one; nothing is started.
TEST_F(HtmlPageCommandTest, NoBrowserRegisteredIsReportedAfterThePageIsWritten) {
    options.gameInfo = true; // the template the fixture wrote
    // The opening switch is not touched: it is on by default, which is what leads to the message.
    // No browser is set in this test.
    test::PushModal([](CWnd& w) { static_cast<CDlgHtmlBmpOption&>(w).ClickButton(IDOK); });
    ScriptSave(dir.File("q.html"));
    test::PushModalResult(IDOK);
    // A missing browser does not make the export fail; the message is shown in addition to the
    // written page.
    ASSERT_TRUE(Run());
    EXPECT_TRUE(fs::exists(dir.File("q.html")));
    EXPECT_TRUE(started.empty());
    ASSERT_EQ(test::ShownMessages().size(), 1u);
    EXPECT_EQ(test::ShownMessages()[0].text,
              u"ヘルパーアプリケーションが未登録です。オプションのヘルパータグで登録して下さい。");
}

} // namespace
