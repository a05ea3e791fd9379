/*
 * Keeps the commands in two lists: the entries, looked up by id, and the menu layout, a sequence
 * of path and id slots. Registration fills both, though a command without a menu path gets no
 * slot. Building the menu bar replays the slots into a temporary tree of pop-ups, then walks that
 * tree to fill the real menus, taking the texts from the entries. A command has to be registered
 * before the bar is built to appear in it.
 */
#include "game/commands/CommandRegistry.h"

#include <algorithm>
#include <map>

namespace commands {

namespace {

// Paths are matched against these titles as whole strings, so a menuPath has to spell its first
// level exactly like this, ampersand part included; any other spelling opens a further pop-up
// after these.
constexpr std::u16string_view kTopOrder[] = {u"ファイル(&F)", u"対局(&G)", u"表示(&V)",  u"設定(&S)",
                                             u"ツール(&T)",   u"管理(&M)", u"ヘルプ(&H)"};

// Cuts at each slash and drops empty parts: u"A//B/" gives A and B. An empty path gives no parts,
// which leaves BuildMenuBar at the root.
std::vector<std::u16string> SplitPath(std::u16string_view path) {
    std::vector<std::u16string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find(u'/', start);
        const size_t end = slash == std::u16string_view::npos ? path.size() : slash;
        if (end > start) parts.emplace_back(path.substr(start, end - start));
        if (slash == std::u16string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// A pop-up being assembled: its own items in order, each an id, a separator or a
// child pop-up.
struct Node {
    std::u16string title;
    struct Item {
        int id = 0;
        bool separator = false;
        Node* child = nullptr;
    };
    std::vector<Item> items;
    // Held through pointers so that the raw child pointers in items stay valid when this vector
    // grows.
    std::vector<std::unique_ptr<Node>> children;

    Node* Child(const std::u16string& name) {
        for (auto& c : children)
            if (c->title == name) return c.get();
        // The first path that names a pop-up fixes its place among the items; later paths find it
        // by title and reuse it.
        children.push_back(std::make_unique<Node>());
        children.back()->title = name;
        items.push_back({0, false, children.back().get()});
        return children.back().get();
    }
};

} // namespace

void CommandRegistry::Add(const CommandDef& def, Handler handler, Updater update) {
    // A replaced entry keeps its position in entries_, and with it its place in Ids() and
    // Accelerators().
    if (Entry* e = FindMutable(def.id)) {
        e->menuText = def.menuText;
        e->stringText = def.stringText;
        e->rule = def.rule;
        e->handler = std::move(handler);
        e->update = std::move(update);
        // With an unchanged path the slot stays where it is. With a new one the old slot goes and
        // another is added at the end, so the item lands behind those already registered there; an
        // empty new path leaves the command without a menu item.
        if (e->menuPath != def.menuPath) {
            layout_.erase(std::remove_if(layout_.begin(), layout_.end(), [&](const Slot& s) { return s.id == def.id; }),
                          layout_.end());
            e->menuPath = def.menuPath;
            if (!def.menuPath.empty()) layout_.push_back({e->menuPath, def.id});
        }
        return;
    }
    Entry e;
    e.id = def.id;
    e.menuPath = def.menuPath;
    e.menuText = def.menuText;
    e.stringText = def.stringText;
    e.rule = def.rule;
    e.handler = std::move(handler);
    e.update = std::move(update);
    entries_.push_back(std::move(e));
    if (!def.menuPath.empty()) layout_.push_back({std::u16string(def.menuPath), def.id});
}

// The empty handler is what makes Execute return false for this id.
void CommandRegistry::AddUnavailable(const CommandDef& def) { Add(def, Handler{}); }

void CommandRegistry::AddSeparator(std::u16string_view menuPath) { layout_.push_back({std::u16string(menuPath), 0}); }

void CommandRegistry::AddHidden(int id, std::u16string_view stringText, Handler handler, Updater update) {
    // The empty path keeps the command out of layout_; if the id had a menu item before, Add
    // removes it.
    Add(CommandDef{id, u"", u"", stringText, {}}, std::move(handler), std::move(update));
}

void CommandRegistry::AddHidden(int id, std::u16string_view stringText, CommandRule rule, Handler handler) {
    Add(CommandDef{id, u"", u"", stringText, std::move(rule)}, std::move(handler));
}

// A linear scan by id. The result points into entries_, so an Add that grows the vector
// invalidates it; don't hold it across registrations.
const CommandRegistry::Entry* CommandRegistry::Find(int id) const {
    for (const Entry& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}

CommandRegistry::Entry* CommandRegistry::FindMutable(int id) {
    for (Entry& e : entries_)
        if (e.id == id) return &e;
    return nullptr;
}

std::u16string CommandRegistry::ShortName(int id) const {
    const Entry* e = Find(id);
    if (!e) return {};
    // u"Open a file\nOpen" gives u"Open"; a text without a line feed has no short name.
    const size_t lf = e->stringText.find(u'\n');
    if (lf == std::u16string::npos) return {};
    return e->stringText.substr(lf + 1, 255);
}

std::u16string CommandRegistry::Prompt(int id) const {
    const Entry* e = Find(id);
    if (!e) return {};
    // Without a line feed, find gives npos and substr returns the whole text.
    return e->stringText.substr(0, e->stringText.find(u'\n'));
}

bool CommandRegistry::Execute(int id) const {
    const Entry* e = Find(id);
    if (!e || !e->handler) return false;
    // The handler may replace entries; run a copy.
    const Handler handler = e->handler;
    handler();
    return true;
}

void CommandRegistry::BuildMenuBar(ui::CMenu& bar, std::vector<std::unique_ptr<ui::CMenu>>& owned) const {
    Node root;
    // Seeding the fixed pop-ups first gives them their order whatever is registered first; those
    // that stay empty are skipped when the menus are filled.
    for (std::u16string_view top : kTopOrder) root.Child(std::u16string(top));
    for (const Slot& slot : layout_) {
        Node* node = &root;
        for (const std::u16string& part : SplitPath(slot.menuPath)) node = node->Child(part);
        if (node == &root) continue;
        // Id 0 stands for a separator in the layout, so a command with a menu item can't use it.
        if (slot.id == 0)
            node->items.push_back({0, true, nullptr});
        else
            node->items.push_back({slot.id, false, nullptr});
    }

    // Held in a std::function so that the lambda can call itself for nested pop-ups.
    std::function<void(const Node&, ui::CMenu&)> fill = [&](const Node& node, ui::CMenu& menu) {
        bool lastWasSeparator = true; // no separator at the top of a pop-up
        for (const Node::Item& item : node.items) {
            if (item.separator) {
                // Separators in a row collapse into one, also when the items between them were
                // skipped as empty pop-ups.
                if (!lastWasSeparator) menu.AppendSeparator();
                lastWasSeparator = true;
            } else if (item.child) {
                if (item.child->items.empty()) continue;
                // The recursive call adds to owned as well; sub stays valid because growth moves
                // the unique_ptrs, not the menus.
                owned.push_back(std::make_unique<ui::CMenu>());
                ui::CMenu* sub = owned.back().get();
                fill(*item.child, *sub);
                menu.AppendPopup(sub, item.child->title);
                lastWasSeparator = false;
            } else if (const Entry* e = Find(item.id)) {
                menu.AppendMenu(e->id, e->menuText);
                lastWasSeparator = false;
            }
        }
    };
    fill(root, bar);
}

std::vector<std::pair<int, std::u16string>> CommandRegistry::Accelerators() const {
    std::vector<std::pair<int, std::u16string>> keys;
    for (const Entry& e : entries_) {
        // u"Open\tCtrl+O" gives u"Ctrl+O"; a tab with nothing after it gives no accelerator.
        const size_t tab = e.menuText.find(u'\t');
        if (tab != std::u16string::npos && tab + 1 < e.menuText.size())
            keys.emplace_back(e.id, e.menuText.substr(tab + 1));
    }
    return keys;
}

std::vector<int> CommandRegistry::Ids() const {
    std::vector<int> ids;
    ids.reserve(entries_.size());
    for (const Entry& e : entries_) ids.push_back(e.id);
    return ids;
}

std::optional<CommandUpdate> UpdateCommand(const CommandRegistry& registry, int id, CommandState& state) {
    const CommandRegistry::Entry* e = registry.Find(id);
    // The handler is not consulted, so an entry without one still gets its rule's answer here.
    if (!e || !e->rule) return std::nullopt;
    return e->rule(state);
}

} // namespace commands
