/*
 * Finds and runs the handlers a class lists in its tables. Commands and update requests both go
 * through FindEntry, which starts at the table GetMessageMap returns and follows the base links.
 * The first match wins, so a derived class's entry hides its base's.
 */
#include "platform/ui/MessageMap.h"

namespace ui {

const MessageMap* CCmdTarget::GetMessageMap() const {
    static const MessageMap map;
    return &map;
}

const MessageMapEntry* CCmdTarget::FindEntry(MessageMapEntry::Kind kind, unsigned msg, int id, int code) const {
    for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
        for (const MessageMapEntry& e : map->entries) {
            if (e.kind != kind) continue;
            switch (kind) {
            case MessageMapEntry::Kind::Message:
                if (e.msg == msg) return &e;
                break;
            case MessageMapEntry::Kind::Command:
                // Both ends of the range count: with id 100 and idLast 105, command 105 matches
                // and 106 does not.
                if (id >= e.id && id <= e.idLast && e.code == code) return &e;
                break;
            case MessageMapEntry::Kind::Notify:
            case MessageMapEntry::Kind::UpdateUI:
                if (e.id == id && e.code == code) return &e;
                break;
            }
        }
    }
    return nullptr;
}

bool CCmdTarget::OnCmdMsg(int id, int code) {
    const MessageMapEntry* e = FindEntry(MessageMapEntry::Kind::Command, 0, id, code);
    if (!e) return false;
    e->fn(this, WPARAM(id), 0, nullptr);
    return true;
}

bool CCmdTarget::HasCommandHandler(int id) const {
    return FindEntry(MessageMapEntry::Kind::Command, 0, id, 0) != nullptr;
}

bool CCmdTarget::OnUpdateCmdUI(CCmdUI& cmdUI) {
    const MessageMapEntry* e = FindEntry(MessageMapEntry::Kind::UpdateUI, 0, cmdUI.id, 0);
    if (!e) return false;
    e->fn(this, 0, 0, &cmdUI);
    // Stays false when the handler ran but called no setter of cmdUI.
    return cmdUI.handled;
}

} // namespace ui
