/*
 * Opens the whole options sheet on a default record and works its pages as a user would, then
 * compares the working copy with the live record. Run builds a new sheet for each opening, lets a
 * handler act inside DoModal and hands back the result and the copy. The sheet never writes the
 * live record; what does outlast it goes through the context, such as the last page and the
 * cleared history. Handlers reach a page by making it active, must queue answers before any step
 * that opens a message, and must end the sheet themselves.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstring>
#include <string>

#include "game/document/GameHistory.h"
#include "game/document/Player.h"
#include "game/settingsui/OptionsSheet.h"
#include "game/settingsui/SheetGeometry.h"
#include "platform/ui/Controls.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ModalScript.h"
#include "platform/ui/UiTypes.h"

using namespace settingsui;
using namespace ui;

namespace {

// Holds the record, the context and the objects that the context points to, so that they outlive
// each sheet opened by Run. A case changes these members before Run to set up what the sheet will
// find.
class OptionsSheetTest : public testing::Test {
protected:
    void SetUp() override {
        test::ClearModalScript();
        test::ShownMessages().clear();
        DefaultOptionRecord(record, u"/opt/Sondravelin", u"Voice A");
        DefaultOptionHuman(human);
        // Reads the member when called rather than copying it now, so a case can still empty the
        // list before it opens the sheet.
        context.listVoices = [this] { return voices; };
        // In the display page's list these follow a first entry that stands for no chosen mode, so
        // mode i sits at index i + 1.
        context.displayModes = {{1024, 768, 32, 60}, {1920, 1080, 32, 60}};
        context.human = &human;
        context.history = &history;
        // Seven entries with five commands among them: the popup title and the separator must not
        // be offered as buttons. The texts carry the mnemonics, dots and shortcut that the command
        // list has to strip.
        context.menu = [] {
            return std::vector<MenuCommandEntry>{
                {u"ファイル(&F)", 0, true, false},
                {u"対局を開く(&O)...\tCtrl+O", 57601, false, false},
                {u"", 0, false, true},
                {u"オプションの読み込み(&L)...", 33350, false, false},
                {u"デザインの読み込み(&D)...", 32884, false, false},
                {u"ネットワーク接続/切断(&N)", 32891, false, false},
                {u"Webページをチェック(&W)", 57610, false, false},
            };
        };
        // The part before the line break is the description and the part after it the tool tip.
        // Other ids return a text without a break.
        context.commandText = [](int id) -> std::u16string {
            return id == 33350 ? u"保存されたオプション設定を読み込みます\nオプションの読み込み" : u"説明だけ";
        };
        context.lastPage = &lastPage;
    }
    // Fails a case whose script did not fit: a window nobody answered, or an answer nobody asked
    // for.
    void TearDown() override {
        EXPECT_EQ(test::UnscriptedModalCount(), 0);
        EXPECT_EQ(test::PendingModalHandlers(), 0u);
    }
    // Runs the sheet with body inside it; returns the result and the working copy.
    intptr_t Run(const std::function<void(CPropertySheet&)>& body, OptionRecord* out = nullptr) {
        COptionsSheet sheet(u"オプション", record, context);
        test::PushModal([&](CWnd& w) { body(static_cast<CPropertySheet&>(w)); });
        const intptr_t r = sheet.DoModal();
        // Copied after a cancel too, so a case can check what the working copy held then.
        if (out) *out = sheet.Working();
        return r;
    }
    // Changing pages makes the current one check its fields, so this fails while that page holds a
    // refused value. EXPECT is used because ASSERT cannot appear in a function that returns a
    // value.
    static CPropertyPage& Page(CPropertySheet& s, int index) {
        EXPECT_TRUE(s.SetActivePage(index));
        return *s.GetPage(index);
    }

    OptionRecord record{};
    CPlayerHuman human;
    GameHistory history;
    std::vector<std::u16string> voices = {u"Voice A", u"Voice B"};
    int32_t lastPage = 0;
    OptionsSheetContext context;
};

// Each row makes one change and tests it with a predicate on the record. Several of them pin how a
// control maps to its stored form, such as the rotation slider, where position 0 stores the
// interval 50.
TEST_F(OptionsSheetTest, OneChangePerPageReachesTheWorkingCopyOnOk) {
    struct Row {
        const char* name;
        int page;
        std::function<void(CPropertyPage&)> change;
        std::function<bool(const OptionRecord&)> changed;
    } rows[] = {
        {"sound switch", PAGE_SOUND, [](CPropertyPage& p) { p.CheckDlgButton(1202, 0); },
         [](const OptionRecord& r) { return r.soundEvents[8] == 0; }},
        {"sound number", PAGE_SOUND, [](CPropertyPage& p) { p.SetDlgItemText(1174, u"75"); },
         [](const OptionRecord& r) { return r.cheerAtLeast == 75; }},
        {"voice greeting minute", PAGE_VOICE, [](CPropertyPage& p) { p.SetDlgItemText(1424, u"30"); },
         [](const OptionRecord& r) { return r.greetings[5] == 30; }},
        {"voice name", PAGE_VOICE, [](CPropertyPage& p) { p.Item<CComboBox>(optid::VOICE_NAME).Choose(1); },
         [](const OptionRecord& r) { return std::u16string(r.voiceName) == u"Voice B"; }},
        {"display animation kind", PAGE_VISUAL, [](CPropertyPage& p) { p.CheckRadioButton(1691, 1693, 1693); },
         [](const OptionRecord& r) { return r.animationStyle == 2; }},
        {"display mode", PAGE_VISUAL, [](CPropertyPage& p) { p.Item<CComboBox>(optid::VISUAL_MODE).Choose(2); },
         [](const OptionRecord& r) {
             // Choice 2 is the second mode of the context, since choice 0 stands for none; size,
             // depth and rate are stored together.
             return r.displayMode[0] == 1920 && r.displayMode[1] == 1080 && r.displayMode[2] == 32 &&
                    r.displayMode[3] == 60;
         }},
        {"rotation slider reversed", PAGE_VISUAL,
         [](CPropertyPage& p) { p.Item<CSliderCtrl>(optid::VISUAL_ROTATION).SetPos(0); },
         [](const OptionRecord& r) { return r.flipInterval == 50; }},
        {"hint lookahead range packed", PAGE_HINT,
         [](CPropertyPage& p) {
             // The two fields share one value, with the second in the high byte: 3 << 8 | 12 =
             // 780.
             p.SetDlgItemText(1573, u"12");
             p.SetDlgItemText(1574, u"3");
         },
         [](const OptionRecord& r) { return r.hintDepth == (3 << 8 | 12); }},
        {"hint panel kinds", PAGE_HINT,
         [](CPropertyPage& p) {
             // Each side stores its index plus one, left in the high byte: choices 0 and 1 give
             // 0x0102. A zero byte is thereby left to mean that nothing is selected.
             p.Item<CComboBox>(optid::HINT_PANEL_LEFT).Choose(0);
             p.Item<CComboBox>(optid::HINT_PANEL_RIGHT).Choose(1);
         },
         [](const OptionRecord& r) { return r.panelValues == 0x0102; }},
        {"hint information automatic", PAGE_HINT,
         [](CPropertyPage& p) {
             // The choice goes into the low byte and the automatic flag is 0x100, which gives
             // 0x103.
             p.Item<CComboBox>(optid::HINT_INFO).Choose(3);
             p.CheckDlgButton(optid::HINT_INFO_AUTO, 1);
         },
         [](const OptionRecord& r) { return r.infoShown == 0x103; }},
        {"game computer limit fitted", PAGE_GAME,
         [](CPropertyPage& p) {
             // The limit has to be switched on first, as the fit box is disabled without it.
             p.ClickButton(optid::GAME_COMPUTER_LIMIT);
             p.ClickButton(optid::GAME_FIT);
         },
         [](const OptionRecord& r) { return r.limitComputerTime == kComputerLimitFit; }},
        {"game resume mode", PAGE_GAME, [](CPropertyPage& p) { p.CheckRadioButton(2191, 2193, 2193); },
         [](const OptionRecord& r) { return r.resumeMode == 2; }},
        {"bar key mode", PAGE_BAR, [](CPropertyPage& p) { p.Item<CComboBox>(optid::BAR_KEYS).Choose(3); },
         [](const OptionRecord& r) { return r.keyMode == 3; }},
        {"system cache above the spin", PAGE_SYSTEM,
         [](CPropertyPage& p) { p.SetDlgItemText(optid::SYS_CACHE, u"600"); },
         [](const OptionRecord& r) { return r.cacheMb == 600; }},
        {"system priority", PAGE_SYSTEM, [](CPropertyPage& p) { p.Item<CComboBox>(optid::SYS_PRIORITY).Choose(5); },
         [](const OptionRecord& r) { return r.priorityIndex == 5; }},
        {"helper picture editor", PAGE_HELPER,
         [](CPropertyPage& p) { p.SetDlgItemText(optid::HELPER_PAINT, u"/usr/bin/gimp"); },
         [](const OptionRecord& r) { return std::u16string(r.paintProgram) == u"/usr/bin/gimp"; }},
    };
    for (const Row& r : rows) {
        OptionRecord out{};
        EXPECT_EQ(Run(
                      [&](CPropertySheet& s) {
                          r.change(Page(s, r.page));
                          s.PressButton(IDOK);
                      },
                      &out),
                  IDOK)
            << r.name;
        EXPECT_TRUE(r.changed(out)) << r.name;
        // Run on the untouched record, the predicate must fail. This also proves that the row's
        // value differs from the default, without which the check above would pass with no change
        // at all.
        EXPECT_FALSE(r.changed(record)) << r.name << ": the live record is the caller's to replace";
    }
}

// A helper program is chosen among the files that may be run (they carry no
// extension here); the chosen path lands in the field.
TEST_F(OptionsSheetTest, HelperProgramsAreChosenAmongRunnableFiles) {
    const struct {
        int button, edit;
    } helpers[] = {{optid::HELPER_BROWSE_BROWSER, optid::HELPER_BROWSER},
                   {optid::HELPER_BROWSE_PAINT, optid::HELPER_PAINT},
                   {optid::HELPER_BROWSE_SOUND, optid::HELPER_SOUND}};
    Run([&](CPropertySheet& s) {
        CPropertyPage& page = Page(s, PAGE_HELPER);
        for (const auto& h : helpers) {
            SCOPED_TRACE(h.button);
            // The sheet's own handler is already running, so this one is taken by the file dialog
            // that the click opens.
            test::PushModal([](CWnd& w) {
                auto& d = static_cast<CMyFileDialog&>(w);
                // The executable filter is the first one, and the dialog must open with that
                // filter selected.
                EXPECT_EQ(d.executableFilter, 1);
                EXPECT_EQ(d.filterIndex, 1);
                d.SetChosen({u"/usr/bin/helper-program"});
                d.EndDialog(IDOK);
            });
            page.ClickButton(h.button);
            EXPECT_EQ(page.GetDlgItemText(h.edit), u"/usr/bin/helper-program");
        }
        s.PressButton(IDCANCEL);
    });
}

// Every page's header icon follows the page's width, and so does the local
// player's face on the system page, at the usual size and in a larger sheet.
TEST_F(OptionsSheetTest, HeaderIconAndFaceFollowThePageWidth) {
    Run([&](CPropertySheet& s) {
        for (int index = 0; index < kOptionPageCount; ++index) {
            CPropertyPage& page = Page(s, index);
            // The sheet is made larger in both directions, keeping the page's shape.
            const QSize first = page.Widget()->size();
            for (int width : {first.width(), 617, 822}) {
                SCOPED_TRACE(std::to_string(index) + " " + std::to_string(width));
                // Multiplies before dividing; the integer quotient width / first.width() would
                // lose the fraction and distort the shape.
                page.Widget()->resize(width, first.height() * width / first.width());
                const QRect icon = page.GetDlgItem(optid::HEADER_ICON)->Widget()->geometry();
                // Right and bottom are computed from the size because QRect::right() and bottom()
                // lie one pixel short of left + width and top + height, while Rect holds the full
                // sums.
                EXPECT_EQ((Rect{icon.left(), icon.top(), icon.left() + icon.width(), icon.top() + icon.height()}),
                          HeaderIconRect(width));
                // qobject_cast gives null when the widget is not a QLabel, and the assertion stops
                // before the pixmap is read.
                const auto* iconLabel = qobject_cast<const QLabel*>(page.GetDlgItem(optid::HEADER_ICON)->Widget());
                ASSERT_NE(iconLabel, nullptr);
                EXPECT_EQ(iconLabel->pixmap().size(), icon.size()) << "the picture fills the icon";
                if (index != PAGE_SYSTEM) continue;
                const QWidget* holder = page.GetDlgItem(optid::SYS_PICTURE)->Widget();
                // Finds the face by position: childAt returns the visible child at a point in page
                // coordinates, here one pixel inside the holder's corner.
                const QWidget* face = page.Widget()->childAt(holder->geometry().topLeft() + QPoint(1, 1));
                ASSERT_NE(face, nullptr);
                const int side = PagePreviewSide(width, 64);
                EXPECT_EQ(face->size(), QSize(side, side));
                // The name beside it stays clear of it.
                EXPECT_GT(page.GetDlgItem(optid::SYS_HANDLE)->Widget()->geometry().left(), face->geometry().right());
            }
        }
        s.PressButton(IDCANCEL);
    });
}

TEST_F(OptionsSheetTest, CancelChangesNothingButRemembersThePage) {
    OptionRecord out{};
    EXPECT_EQ(Run(
                  [&](CPropertySheet& s) {
                      // The values typed are acceptable ones, so each page lets go and the sheet
                      // reaches the system page before the cancel.
                      Page(s, PAGE_SOUND).SetDlgItemText(1174, u"12");
                      Page(s, PAGE_HINT).CheckDlgButton(1700, 1);
                      Page(s, PAGE_SYSTEM);
                      s.PressButton(IDCANCEL);
                  },
                  &out),
              IDCANCEL);
    EXPECT_EQ(lastPage, PAGE_SYSTEM);
    // The next opening starts at that page.
    int startedAt = -1;
    // A second sheet is built here, so the page can only come from lastPage, which the context
    // points to.
    Run([&](CPropertySheet& s) {
        startedAt = s.GetActiveIndex();
        s.PressButton(IDCANCEL);
    });
    EXPECT_EQ(startedAt, PAGE_SYSTEM);
}

// Most rows sit just past a limit, such as hour 24 or 33 threads; the last two hold no number at
// all. Each must block both leaving the page and OK.
TEST_F(OptionsSheetTest, RefusedValuesKeepTheSheetOpenOnTheirPage) {
    struct Row {
        const char* name;
        int page;
        int id;
        const char16_t* text;
    } rows[] = {
        {"sound seconds 0", PAGE_SOUND, 1666, u"0"},
        {"greeting hour 24", PAGE_VOICE, 1679, u"24"},
        {"notice 10000 ms", PAGE_VISUAL, 1684, u"10000"},
        {"lookahead from 61", PAGE_HINT, 1573, u"61"},
        {"exact to -1", PAGE_HINT, 1578, u"-1"},
        {"games 0", PAGE_GAME, optid::GAME_COUNT, u"0"},
        {"cache 4097", PAGE_SYSTEM, optid::SYS_CACHE, u"4097"},
        {"threads 33", PAGE_SYSTEM, optid::SYS_THREADS, u"33"},
        {"days 0", PAGE_SYSTEM, optid::SYS_DAYS, u"0"},
        {"empty number", PAGE_GAME, optid::GAME_HUMAN_MINUTES, u""},
        {"not a number", PAGE_SOUND, 1175, u"abc"},
    };
    for (const Row& r : rows) {
        bool stayed = false;
        int activePage = -1, failed = 0;
        OptionRecord out{};
        const intptr_t result = Run(
            [&](CPropertySheet& s) {
                // Two refusals follow, one for the page change and one for OK, and each opens its
                // own message, so both answers are queued up front.
                test::PushModalResult(IDOK); // the refusal's message, on leaving the page
                test::PushModalResult(IDOK); // and on OK
                Page(s, r.page).SetDlgItemText(r.id, r.text);
                // The target has to differ from the row's page, or no leaving would take place;
                // sound rows therefore go to the helper page.
                s.SetActivePage(r.page == PAGE_SOUND ? PAGE_HELPER : PAGE_SOUND); // leaving is refused too
                s.PressButton(IDOK);
                stayed = s.GetActiveIndex() == r.page;
                activePage = s.GetActiveIndex();
                failed = s.GetPage(r.page)->FailedControl();
                // Cancel must work even with the bad value still in its field.
                s.PressButton(IDCANCEL);
            },
            &out);
        // Keeps an answer left unused by this row from being taken by a message in the next.
        test::ClearModalScript();
        EXPECT_EQ(result, IDCANCEL) << r.name;
        EXPECT_TRUE(stayed) << r.name << " active " << activePage;
        EXPECT_EQ(failed, r.id) << r.name;
        // Compares the whole record byte by byte, so a refused page may not have stored its other
        // fields either.
        EXPECT_EQ(std::memcmp(&out, &record, sizeof out), 0) << r.name;
    }
}

TEST_F(OptionsSheetTest, StoredValuesTheControlsCannotShowOpenAtTheFirstChoice) {
    // Ten bytes are the four characters and the terminator, two bytes each. No installed voice has
    // this name.
    std::memcpy(record.voiceName, u"Gone", 10);
    // This mode is not in the context's list, so the page falls back to the first entry and OK
    // stores -1 in all four numbers.
    record.displayMode[0] = 640;
    record.displayMode[1] = 480;
    record.displayMode[2] = 16;
    record.displayMode[3] = 60;
    // Opens as a limit without fit, and OK stores kComputerLimitOn.
    record.limitComputerTime = 1;
    // Zero selects nothing in the panel lists, and OK must write it back as zero rather than turn
    // it into a first choice.
    record.panelValues = 0;
    OptionRecord out{};
    Run(
        [&](CPropertySheet& s) {
            EXPECT_EQ(Page(s, PAGE_VOICE).Item<CComboBox>(optid::VOICE_NAME).GetCurSel(), 0);
            CPropertyPage& visual = Page(s, PAGE_VISUAL);
            EXPECT_EQ(visual.Item<CComboBox>(optid::VISUAL_MODE).GetCurSel(), 0);
            EXPECT_EQ(visual.Item<CComboBox>(optid::VISUAL_MODE).GetLBText(1), u"1024x768 32bit 60Hz");
            CPropertyPage& game = Page(s, PAGE_GAME);
            EXPECT_EQ(game.IsDlgButtonChecked(optid::GAME_COMPUTER_LIMIT), 1);
            EXPECT_EQ(game.IsDlgButtonChecked(optid::GAME_FIT), 0);
            EXPECT_EQ(Page(s, PAGE_HINT).Item<CComboBox>(optid::HINT_PANEL_LEFT).GetCurSel(), -1);
            s.PressButton(IDOK);
        },
        &out);
    EXPECT_EQ(std::u16string(out.voiceName), u"Voice A");
    for (int v : out.displayMode) EXPECT_EQ(v, -1);
    EXPECT_EQ(out.limitComputerTime, kComputerLimitOn);
    EXPECT_EQ(out.panelValues, 0);
}

TEST_F(OptionsSheetTest, NoVoiceInstalledStoresAnEmptyName) {
    // Done before Run, because the voice page asks the context for the list. The default record
    // still names Voice A, so the empty name at the end shows that it was overwritten.
    voices.clear();
    OptionRecord out{};
    Run(
        [&](CPropertySheet& s) {
            Page(s, PAGE_VOICE);
            s.PressButton(IDOK);
        },
        &out);
    EXPECT_EQ(out.voiceName[0], u'\0');
}

TEST_F(OptionsSheetTest, GameSwitchesEnableTheirValuesAndKeepFit) {
    Run([&](CPropertySheet& s) {
        CPropertyPage& p = Page(s, PAGE_GAME);
        EXPECT_FALSE(p.GetDlgItem(optid::GAME_COMPUTER_MINUTES)->IsWindowEnabled());
        EXPECT_FALSE(p.GetDlgItem(optid::GAME_FIT)->IsWindowEnabled());
        p.ClickButton(optid::GAME_COMPUTER_LIMIT);
        p.ClickButton(optid::GAME_FIT);
        EXPECT_TRUE(p.GetDlgItem(optid::GAME_COMPUTER_MINUTES)->IsWindowEnabled());
        // Switching the limit off disables the fit box but must leave its check mark alone, so the
        // user's choice returns with the limit.
        p.ClickButton(optid::GAME_COMPUTER_LIMIT);
        EXPECT_FALSE(p.GetDlgItem(optid::GAME_FIT)->IsWindowEnabled());
        p.ClickButton(optid::GAME_COMPUTER_LIMIT);
        EXPECT_EQ(p.IsDlgButtonChecked(optid::GAME_FIT), 1) << "fit survives switching the limit off and on";
        EXPECT_FALSE(p.GetDlgItem(optid::GAME_COUNT)->IsWindowEnabled());
        p.ClickButton(optid::GAME_SERIES);
        EXPECT_TRUE(p.GetDlgItem(optid::GAME_COUNT)->IsWindowEnabled());
        s.PressButton(IDCANCEL);
    });
}

TEST_F(OptionsSheetTest, ThreadCountRules) {
    record.threadsFollowCpus = 0;
    record.threads = 4;
    // Starts with the option set, so the drop to one thread has something to clear.
    record.hyperThreading = 1;
    OptionRecord out{};
    Run(
        [&](CPropertySheet& s) {
            CPropertyPage& p = Page(s, PAGE_SYSTEM);
            EXPECT_TRUE(p.GetDlgItem(optid::SYS_HTT)->IsWindowEnabled());
            // The rule acts as the text changes, with no need to leave the field: one thread
            // clears and disables the box, and two enable it without restoring the mark.
            p.SetDlgItemText(optid::SYS_THREADS, u"1");
            EXPECT_EQ(p.IsDlgButtonChecked(optid::SYS_HTT), 0);
            EXPECT_FALSE(p.GetDlgItem(optid::SYS_HTT)->IsWindowEnabled());
            p.SetDlgItemText(optid::SYS_THREADS, u"2");
            EXPECT_TRUE(p.GetDlgItem(optid::SYS_HTT)->IsWindowEnabled());
            EXPECT_EQ(p.IsDlgButtonChecked(optid::SYS_HTT), 0) << "enabled again, not set";
            p.ClickButton(optid::SYS_LOGICAL);
            EXPECT_FALSE(p.GetDlgItem(optid::SYS_THREADS)->IsWindowEnabled());
            s.PressButton(IDOK);
        },
        &out);
    // The count stays stored although its field is disabled, so it is there again when the
    // processor setting is switched off.
    EXPECT_EQ(out.threads, 2);
    EXPECT_EQ(out.hyperThreading, 0);
    EXPECT_EQ(out.threadsFollowCpus, 1);
}

// A refused entry, in another field or in the count itself, is reported while the
// count is typed, and the rule for "HTTに最適化" goes on with the count as typed;
// what was typed in the other fields stays.
TEST_F(OptionsSheetTest, ThreadCountRuleGoesOnAfterARefusal) {
    // Only a count of 1 disables the box. In the last two rows it starts disabled, and 33 and 0
    // enable it even though both are refused as counts. In the first row the message concerns the
    // days, whose range is 1 to 9999, while the typed count of 1 still takes effect.
    const struct {
        const char* name;
        int32_t threadsBefore;
        const char16_t* days;
        const char16_t* threads;
        std::u16string message;
        int httChecked;
        bool httEnabled;
    } rows[] = {
        {"days 0, count 1", 4, u"0", u"1", u"1 から 9999 までの整数を入力してください。", 0, false},
        {"count 33", 1, u"7", u"33", u"1 から 32 までの整数を入力してください。", 0, true},
        {"count 0", 1, u"7", u"0", u"1 から 32 までの整数を入力してください。", 0, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        test::ClearModalScript();
        record.threadsFollowCpus = 0;
        record.threads = r.threadsBefore;
        // One thread and a set option would contradict the page's rule, so that start has it off.
        record.hyperThreading = r.threadsBefore == 1 ? 0 : 1;
        record.historyDays = 7;
        Run([&](CPropertySheet& s) {
            CPropertyPage& p = Page(s, PAGE_SYSTEM);
            EXPECT_EQ(p.GetDlgItem(optid::SYS_HTT)->IsWindowEnabled(), r.threadsBefore != 1);
            p.SetDlgItemText(optid::SYS_DAYS, r.days);
            // Queued only now: typing the days opens no message. Typing the count is what checks
            // the page and reports the bad entry.
            test::PushModalResult(IDOK);
            p.SetDlgItemText(optid::SYS_THREADS, r.threads);
            ASSERT_EQ(test::ShownMessages().size(), 1u);
            EXPECT_EQ(test::ShownMessages().back().text, r.message);
            EXPECT_EQ(p.IsDlgButtonChecked(optid::SYS_HTT), r.httChecked);
            EXPECT_EQ(p.GetDlgItem(optid::SYS_HTT)->IsWindowEnabled(), r.httEnabled);
            // Neither field is reset to its stored value by the refusal.
            EXPECT_EQ(p.GetDlgItemText(optid::SYS_DAYS), r.days);
            EXPECT_EQ(p.GetDlgItemText(optid::SYS_THREADS), r.threads);
            s.PressButton(IDCANCEL);
        });
    }
}

TEST_F(OptionsSheetTest, ClearingTheHistoryIsImmediateAndSurvivesCancel) {
    // A single quality byte is enough for both entries, which differ only in their last argument.
    const uint8_t quality[1] = {0};
    AddGameHistoryEntry(history, 1, 0, u"相手", 1, 0, quality, 1000);
    AddGameHistoryEntry(history, 1, 0, u"相手", 1, 0, quality, 1001);
    struct Row {
        const char* name;
        int answer;
        size_t left;
    } rows[] = {{"no keeps them", IDNO, 2}, {"yes clears at once", IDYES, 0}, {"empty asks again", IDYES, 0}};
    for (const Row& r : rows) {
        // 99 matches no row, so the check fails if the handler never gets this far.
        size_t during = 99;
        Run([&](CPropertySheet& s) {
            test::PushModalResult(r.answer);
            Page(s, PAGE_SYSTEM).ClickButton(optid::SYS_CLEAR_HISTORY);
            // Taken before the cancel, to show that clearing does not wait for OK; the count after
            // Run shows that the cancel does not bring the entries back.
            during = history.entries.size();
            s.PressButton(IDCANCEL);
        });
        EXPECT_EQ(during, r.left) << r.name;
        EXPECT_EQ(history.entries.size(), r.left) << r.name;
        ASSERT_FALSE(test::ShownMessages().empty());
        EXPECT_NE(test::ShownMessages().back().text.find(u"戦歴は"), std::u16string::npos) << r.name;
    }
}

TEST_F(OptionsSheetTest, CommandBarCountKeepsIdsAndClearsSeparators) {
    record.buttonCount = 10;
    // All ten separators start set, which makes those cleared by the shorter count stand out.
    for (int i = 0; i < 10; ++i) record.separators[i] = 1;
    // Slot 5 lies beyond the count of 3 used below, so its id shows whether cut slots keep their
    // commands.
    record.commandIds[5] = 32891;
    OptionRecord out{};
    Run(
        [&](CPropertySheet& s) {
            CPropertyPage& p = Page(s, PAGE_BAR);
            auto& target = p.Item<CComboBox>(optid::BAR_TARGET);
            EXPECT_EQ(target.GetCount(), 10);
            EXPECT_EQ(target.GetLBText(0), u"ボタンA");
            EXPECT_EQ(
                p.Item<CComboBox>(optid::BAR_COMMAND).GetLBText(p.Item<CComboBox>(optid::BAR_COMMAND).GetCurSel()),
                u"オプションの読み込み");
            EXPECT_EQ(p.GetDlgItemText(optid::BAR_DESCRIPTION), u"保存されたオプション設定を読み込みます");
            EXPECT_EQ(p.GetDlgItemText(optid::BAR_TOOLTIP), u"オプションの読み込み");
            EXPECT_EQ(p.Item<CComboBox>(optid::BAR_COMMAND).GetCount(), 5) << "no popups, no separators";
            p.SetDlgItemText(optid::BAR_COUNT, u"3");
            // Setting the text does not by itself rebuild the button list; the notification that
            // the field lost the focus does, so it is sent by hand.
            p.OnCommand(optid::BAR_COUNT, EN_KILLFOCUS);
            EXPECT_EQ(target.GetCount(), 3);
            p.SetDlgItemText(optid::BAR_COUNT, u"10");
            p.OnCommand(optid::BAR_COUNT, EN_KILLFOCUS);
            // Slot 5 was cut at 3 and came back at 10. Its command is still 32891, but its
            // separator has been cleared.
            target.Choose(5);
            EXPECT_EQ(p.IsDlgButtonChecked(optid::BAR_SEPARATOR), 0);
            EXPECT_EQ(
                p.Item<CComboBox>(optid::BAR_COMMAND).GetLBText(p.Item<CComboBox>(optid::BAR_COMMAND).GetCurSel()),
                u"ネットワーク接続/切断");
            target.Choose(4);
            p.Item<CComboBox>(optid::BAR_COMMAND).Choose(4); // Webページをチェック
            // The separator of slot 4 was cleared by the cut, so this click sets it.
            p.ClickButton(optid::BAR_SEPARATOR);
            s.PressButton(IDOK);
        },
        &out);
    EXPECT_EQ(out.buttonCount, 10);
    // Slots 0 to 2 were never cut and keep their separators, slot 4 got its own back by the click,
    // and slots 3 and 5 to 9 stay cleared.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out.separators[i], i < 3 || i == 4 ? 1 : 0) << i;
    EXPECT_EQ(out.commandIds[5], 32891);
    EXPECT_EQ(out.commandIds[4], 57610);
}

TEST_F(OptionsSheetTest, RefusedButtonCountChangesNothing) {
    OptionRecord out{};
    Run(
        [&](CPropertySheet& s) {
            test::PushModalResult(IDOK);
            CPropertyPage& p = Page(s, PAGE_BAR);
            // One more than the 26 slots. The refusal's message opens when the focus is lost, so
            // its answer is queued before, and the list of buttons must keep its length.
            p.SetDlgItemText(optid::BAR_COUNT, u"27");
            p.OnCommand(optid::BAR_COUNT, EN_KILLFOCUS);
            EXPECT_EQ(p.Item<CComboBox>(optid::BAR_TARGET).GetCount(), record.buttonCount);
            // A count within range replaces the refused one, so that OK can close the sheet.
            p.SetDlgItemText(optid::BAR_COUNT, u"4");
            s.PressButton(IDOK);
        },
        &out);
    EXPECT_EQ(out.buttonCount, record.buttonCount);
}

} // namespace
