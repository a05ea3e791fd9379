#pragma once
// Per-class handler tables. Each window class keeps one static table naming the
// messages, commands and notifications it handles; a table links to its base
// class's table, so lookups walk from the most derived class upwards.
#include <functional>
#include <vector>

#include "platform/ui/UiTypes.h"

namespace ui {

class CWnd;
class CCmdTarget;

// What an update handler sets for a menu item or tool button.
struct CCmdUI {
    int id = 0;
    bool enabled = true;
    int checked = 0;
    bool radio = false;
    bool handled = false;
    void Enable(bool on = true) {
        enabled = on;
        handled = true;
    }
    void SetCheck(int state = 1) {
        checked = state;
        handled = true;
    }
    // A radio item: checked shows the dot of a choice among several.
    void SetRadio(bool on = true) {
        checked = on ? 1 : 0;
        radio = true;
        handled = true;
    }
};

struct MessageMapEntry {
    enum class Kind { Message, Command, Notify, UpdateUI };
    Kind kind;
    unsigned msg = 0; // Message
    int id = 0;       // Command, Notify, UpdateUI
    int idLast = 0;   // last id of a command range
    int code = 0;     // Command: notification code; Notify: NM code
    std::function<LRESULT(CCmdTarget*, WPARAM, LPARAM, void*)> fn;
};

struct MessageMap {
    const MessageMap* base = nullptr;
    std::vector<MessageMapEntry> entries;
};

// Builds the table of class T (T derives from CCmdTarget).
template <class T>
class MapOf {
public:
    explicit MapOf(const MessageMap* base) { map_.base = base; }

    MapOf& Message(unsigned msg, LRESULT (T::*fn)(WPARAM, LPARAM)) {
        map_.entries.push_back(
            {MessageMapEntry::Kind::Message, msg, 0, 0, 0,
             [fn](CCmdTarget* t, WPARAM w, LPARAM l, void*) { return (static_cast<T*>(t)->*fn)(w, l); }});
        return *this;
    }
    // A menu command or a control notification code (BN_CLICKED is 0, as a menu command).
    MapOf& Command(int id, void (T::*fn)(), int code = 0) {
        return CommandRange(id, id, code, [fn](T* t, int) { (t->*fn)(); });
    }
    MapOf& Clicked(int id, void (T::*fn)()) { return Command(id, fn, BN_CLICKED); }
    MapOf& Changed(int id, void (T::*fn)()) { return Command(id, fn, EN_CHANGE); }
    MapOf& KillFocus(int id, void (T::*fn)()) { return Command(id, fn, EN_KILLFOCUS); }
    MapOf& SelChange(int id, void (T::*fn)()) { return Command(id, fn, CBN_SELCHANGE); }
    MapOf& CommandRange(int first, int last, int code, std::function<void(T*, int)> fn) {
        map_.entries.push_back(
            {MessageMapEntry::Kind::Command, 0, first, last, code, [fn](CCmdTarget* t, WPARAM id, LPARAM, void*) {
                 fn(static_cast<T*>(t), int(id));
                 return LRESULT(1);
             }});
        return *this;
    }
    MapOf& Notify(int id, int code, void (T::*fn)(NmHdr&)) {
        map_.entries.push_back(
            {MessageMapEntry::Kind::Notify, 0, id, id, code, [fn](CCmdTarget* t, WPARAM, LPARAM, void* nm) {
                 (static_cast<T*>(t)->*fn)(*static_cast<NmHdr*>(nm));
                 return LRESULT(1);
             }});
        return *this;
    }
    MapOf& UpdateUI(int id, void (T::*fn)(CCmdUI&)) {
        map_.entries.push_back(
            {MessageMapEntry::Kind::UpdateUI, 0, id, id, 0, [fn](CCmdTarget* t, WPARAM, LPARAM, void* ui) {
                 (static_cast<T*>(t)->*fn)(*static_cast<CCmdUI*>(ui));
                 return LRESULT(1);
             }});
        return *this;
    }
    MessageMap Build() { return std::move(map_); }
    operator MessageMap() { return std::move(map_); }

private:
    MessageMap map_;
};

// Something that can take commands: windows, documents, the application.
class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual const MessageMap* GetMessageMap() const;

    // Runs the handler of a command (code as in the map). True when one ran.
    virtual bool OnCmdMsg(int id, int code);
    // Runs the update handler of id; true when the item's state was set.
    virtual bool OnUpdateCmdUI(CCmdUI& cmdUI);
    // True when a handler for the command exists on this target's route.
    virtual bool HasCommandHandler(int id) const;

protected:
    const MessageMapEntry* FindEntry(MessageMapEntry::Kind kind, unsigned msg, int id, int code) const;
};

} // namespace ui
