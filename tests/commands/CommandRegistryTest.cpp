// The command table: menus built in the program's order with sub-menus and
// separators where they were registered, short names and prompts, accelerators
// from the menu texts, and commands whose window is not built yet.
#include <gtest/gtest.h>

#include "game/commands/CommandRegistry.h"

using commands::CommandRegistry;

namespace {

// Prints one level of a menu as its item texts joined by '|'. An entry with id 0 becomes "-" only
// when it has no popup; a sub-menu entry shows its text whatever its id. Deeper levels are read by
// calling this again on an item's popup.
std::u16string Titles(const ui::CMenu& menu) {
    std::u16string out;
    for (const auto& item : menu.Items()) {
        if (!out.empty()) out += u'|';
        out += item.id == 0 && !item.popup ? u"-" : item.text;
    }
    return out;
}

} // namespace

TEST(CommandRegistry, BuildsTopMenusInProgramOrderWithSubMenusAndSeparators) {
    CommandRegistry r;
    int ran = 0;
    // The top menus are registered as help, tools, file, the reverse of the order expected on the
    // bar, so a bar that merely followed registration would fail.
    r.Add({100, u"ヘルプ(&H)", u"バージョン情報(&A)...", u"\nバージョン情報"}, [&] { ++ran; });
    // The path is split at its slashes, which puts this item two sub-menus below ツール(&T). The
    // slash in the text of item 103 stays as it is, because it belongs to the item's text and not
    // to its path.
    r.Add({101, u"ツール(&T)/入出力(&I)/盤面入力(&A)", u"貼り付け(&P)\tCtrl+V", u"盤面を貼り付けます\n盤面の貼り付け"},
          [&] { ++ran; });
    r.AddSeparator(u"ファイル(&F)"); // nothing above it: dropped
    r.Add({102, u"ファイル(&F)", u"対局を開く(&O)...\tCtrl+O", u"保存された対局データを読み込みます\n対局を開く"},
          [&] { ++ran; });
    r.AddSeparator(u"ファイル(&F)");
    r.AddSeparator(u"ファイル(&F)"); // a second one in a row: dropped
    r.AddUnavailable({103, u"ファイル(&F)", u"ネットワーク接続/切断(&N)...", u"\nネットワーク接続/切断"});

    ui::CMenu bar;
    std::vector<std::unique_ptr<ui::CMenu>> owned;
    r.BuildMenuBar(bar, owned);
    // Empty top menus are left out.
    EXPECT_EQ(Titles(bar), u"ファイル(&F)|ツール(&T)|ヘルプ(&H)");
    EXPECT_EQ(Titles(*bar.Items()[0].popup), u"対局を開く(&O)...\tCtrl+O|-|ネットワーク接続/切断(&N)...");
    const ui::CMenu& tools = *bar.Items()[1].popup;
    ASSERT_EQ(Titles(tools), u"入出力(&I)");
    EXPECT_EQ(Titles(*tools.Items()[0].popup->Items()[0].popup), u"貼り付け(&P)\tCtrl+V");

    // One string carries both texts: the prompt stands before the newline and the short name after
    // it. An unknown id gives an empty name.
    EXPECT_EQ(r.ShortName(102), u"対局を開く");
    EXPECT_EQ(r.Prompt(102), u"保存された対局データを読み込みます");
    EXPECT_EQ(r.ShortName(999), u"");
    const auto keys = r.Accelerators();
    ASSERT_EQ(keys.size(), 2u);
    // The key is what follows the tab in the menu text, so the two items without a tab add no
    // entry. 101 comes before 102 although the file menu stands first on the bar.
    EXPECT_EQ(keys[0], std::make_pair(101, std::u16string(u"Ctrl+V")));
    EXPECT_EQ(keys[1], std::make_pair(102, std::u16string(u"Ctrl+O")));

    // The three handlers share one counter, so a final count of 1 also shows that building the
    // menus ran none of them.
    EXPECT_TRUE(r.Execute(101));
    EXPECT_FALSE(r.Execute(103)); // not built: never runs
    EXPECT_FALSE(r.Execute(999));
    EXPECT_EQ(ran, 1);
}

TEST(CommandRegistry, ARegistrationAgainReplacesHandlerAndPlace) {
    CommandRegistry r;
    int which = 0;
    r.AddUnavailable({7, u"設定(&S)", u"オプション(&O)...", u"\nオプション"});
    r.Add({7, u"管理(&M)", u"オプション(&O)...", u"\nオプション"}, [&] { which = 2; });
    ui::CMenu bar;
    std::vector<std::unique_ptr<ui::CMenu>> owned;
    r.BuildMenuBar(bar, owned);
    // Id 7 was the one command under 設定(&S). Once it moves to 管理(&M) the old top menu is empty and
    // drops off the bar.
    EXPECT_EQ(Titles(bar), u"管理(&M)");
    EXPECT_TRUE(r.Execute(7));
    EXPECT_EQ(which, 2);
    EXPECT_EQ(r.Ids().size(), 1u);
}

TEST(CommandRegistry, AnswersWithTheRuleACommandWasRegisteredWith) {
    using commands::CommandState;
    using commands::CommandUpdate;
    namespace rules = commands::rules;
    CommandRegistry r;
    r.Add({1, u"対局(&G)", u"新規対局(&N)", u"\n新規対局", rules::StoppedOnly}, [] {});
    r.Add({2, u"対局(&G)", u"ヒント(&H)", u"\nヒント"}, [] {}); // no rule: no entry
    r.AddUnavailable({3, u"対局(&G)", u"コメント(&T)...", u"\nコメント", rules::NetworkGameOn});
    r.AddHidden(4, u"\nレベル2", rules::PopupPlayerLevel(1), [] {});
    // A second registration takes the new rule, or drops the old one.
    r.Add({5, u"表示(&V)", u"操作パネル(&P)", u"\n操作パネル", rules::StoppedOnly}, [] {});
    r.Add({5, u"表示(&V)", u"操作パネル(&P)", u"\n操作パネル", rules::PanelShown}, [] {});
    r.Add({6, u"表示(&V)", u"棋譜(&K)", u"\n棋譜", rules::StoppedOnly}, [] {});
    r.Add({6, u"表示(&V)", u"棋譜(&K)", u"\n棋譜"}, [] {});

    // An empty enable or check means the rule says nothing about that side. entry is false where
    // no update comes back at all, for a command without a rule or an unknown id.
    struct Row {
        const char* name;
        int id;
        std::optional<bool> enable, check;
        bool entry = true;
    };
    // The fields are chosen so that the rules under test answer true: the panel is shown, the
    // popup level matches the 1 given to PopupPlayerLevel, and net play is neither idle nor
    // watching.
    CommandState s; // stopped, menus on
    s.panel = true;
    s.netPlayIdleOrWatching = false;
    s.popupPlayerLevel = 1;
    const Row rows[] = {
        {"rule given with the item", 1, true, std::nullopt},
        {"item without a rule", 2, std::nullopt, std::nullopt, false},
        {"unavailable item keeps its rule", 3, true, std::nullopt},
        {"hidden command with a rule", 4, std::nullopt, true},
        {"replaced rule", 5, true, true},
        {"rule dropped by the second registration", 6, std::nullopt, std::nullopt, false},
        {"unknown id", 99, std::nullopt, std::nullopt, false},
    };
    for (const Row& row : rows) {
        CommandState state = s;
        const std::optional<CommandUpdate> u = commands::UpdateCommand(r, row.id, state);
        ASSERT_EQ(u.has_value(), row.entry) << row.name;
        if (!u) continue;
        EXPECT_EQ(u->enable, row.enable) << row.name;
        EXPECT_EQ(u->check, row.check) << row.name;
    }
}
