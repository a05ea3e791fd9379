#pragma once
// The program's command table: for every command id (CommandIds.h) its menu
// place, menu text, prompt and short name, its enabling rule, its handler and
// (optionally) its own update handler. Each command family registers its
// commands here; the menu bar, the accelerators from the menu texts, the routing
// of WM_COMMAND and the enabled and checked states are all built from the table,
// so a family never edits the frame.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "game/commands/CommandIds.h"
#include "game/commands/CommandUpdate.h"
#include "platform/ui/Menu.h"

namespace commands {

struct CommandDef {
    int id = 0;
    // The pop-up path of the item, levels separated by '/': u"ファイル(&F)" or
    // u"ツール(&T)/入出力(&I)/盤面入力(&A)".
    std::u16string_view menuPath;
    // The text as the menu shows it, u"\t" before the accelerator.
    std::u16string_view menuText;
    // The prompt, a line feed, the short name.
    std::u16string_view stringText;
    // When the command is enabled and checked (rules:: in CommandUpdate.h);
    // empty: no rule, the command is enabled with the menus.
    CommandRule rule = {};
};

class CommandRegistry {
public:
    using Handler = std::function<void()>;
    using Updater = std::function<void(ui::CCmdUI&)>;

    struct Entry {
        int id = 0;
        std::u16string menuPath;
        std::u16string menuText;
        std::u16string stringText;
        CommandRule rule; // empty: no entry of its own
        Handler handler;  // empty: shown but always disabled (its window is not built yet)
        Updater update;   // empty: the rule decides
    };

    // Adds a command. A second registration of the same id replaces the first
    // (menu place included).
    void Add(const CommandDef& def, Handler handler, Updater update = {});
    // A command whose window belongs to a part of the program that is not built:
    // it shows in its menu, grayed.
    void AddUnavailable(const CommandDef& def);
    // A separator after the items registered so far in that pop-up.
    void AddSeparator(std::u16string_view menuPath);
    // A command that has no menu item (tool-bar buttons, popups, accelerators).
    void AddHidden(int id, std::u16string_view stringText, Handler handler, Updater update = {});
    void AddHidden(int id, std::u16string_view stringText, CommandRule rule, Handler handler);

    const Entry* Find(int id) const;
    bool Has(int id) const { return Find(id) != nullptr; }
    // The text after the first line feed of the command string, at most 255
    // characters; empty for an unknown id.
    std::u16string ShortName(int id) const;
    // The status-bar help: the text before the first line feed.
    std::u16string Prompt(int id) const;
    // Runs the handler; false when the id is unknown or unavailable.
    bool Execute(int id) const;

    // Builds the menu bar: the top pop-ups in the program's order (File, Game,
    // View, Settings, Tools, Manage, Help, then any other in registration order),
    // sub-menus and items in registration order. The pop-ups built are kept in
    // owned (they must live as long as the bar).
    void BuildMenuBar(ui::CMenu& bar, std::vector<std::unique_ptr<ui::CMenu>>& owned) const;
    // The accelerators written after the tab of the menu texts ("Ctrl+O").
    std::vector<std::pair<int, std::u16string>> Accelerators() const;
    // Every registered id, in registration order.
    std::vector<int> Ids() const;

private:
    struct Slot {
        std::u16string menuPath;
        int id = 0; // 0: separator
    };
    Entry* FindMutable(int id);

    std::vector<Entry> entries_;
    std::vector<Slot> layout_;
};

// The answer of the rule id was registered with; empty for an unknown id or a
// command without a rule. The rule may write back into state (see CommandRule).
std::optional<CommandUpdate> UpdateCommand(const CommandRegistry& registry, int id, CommandState& state);

} // namespace commands
