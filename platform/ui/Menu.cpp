/*
 * Keeps a menu as a list of items, with sub-menus as pointers to other CMenu objects, and builds a
 * temporary QMenu from it when it is shown. TrackPopupMenu does not refresh the items, so
 * UpdateFrom has to run before it for current states. A choice by user or script is checked
 * against the stored items before SendCommand passes it on.
 */
#include "platform/ui/Menu.h"

#include <QAction>
#include <QMenu>
#include <QPoint>

#include "platform/ui/ModalScript.h"
#include "platform/ui/QtText.h"

namespace ui {

void CMenu::AppendMenu(int id, std::u16string_view text) { items_.push_back({id, std::u16string(text)}); }
void CMenu::AppendSeparator() { items_.push_back({0, u""}); }
void CMenu::AppendPopup(CMenu* popup, std::u16string_view text) {
    items_.push_back({0, std::u16string(text), true, 0, popup});
}

// Searches depth first. The pointer goes into a vector, so appending to that menu can invalidate
// it.
CMenu::Item* CMenu::Find(int id) {
    for (Item& i : items_) {
        if (i.id == id && id != 0) return &i;
        if (i.popup)
            if (Item* sub = i.popup->Find(id)) return sub;
    }
    return nullptr;
}

void CMenu::ModifyMenu(int id, std::u16string_view text) {
    if (Item* i = Find(id)) i->text.assign(text);
}
void CMenu::EnableMenuItem(int id, bool enable) {
    if (Item* i = Find(id)) i->enabled = enable;
}
void CMenu::CheckMenuItem(int id, int checked) {
    if (Item* i = Find(id)) i->checked = checked;
}

void CMenu::UpdateFrom(CCmdTarget* target) {
    for (Item& i : items_) {
        if (i.popup) {
            i.popup->UpdateFrom(target);
            continue;
        }
        if (i.id == 0) continue;
        CCmdUI ui;
        ui.id = i.id;
        ui.enabled = i.enabled;
        ui.checked = i.checked;
        // A command the target does not handle keeps its stored state.
        if (target->OnUpdateCmdUI(ui)) {
            i.enabled = ui.enabled;
            i.checked = ui.checked;
        }
    }
}

QMenu* CMenu::Build(QMenu* menu) {
    for (const Item& i : items_) {
        // Tested before the id, because sub-menus also carry id 0 and would become separators.
        if (i.popup) {
            i.popup->Build(menu->addMenu(MnemonicText(i.text)));
        } else if (i.id == 0) {
            menu->addSeparator();
        } else {
            QAction* a = menu->addAction(MnemonicText(i.text));
            a->setEnabled(i.enabled);
            a->setCheckable(i.checked != 0);
            a->setChecked(i.checked != 0);
            a->setData(i.id);
        }
    }
    return menu;
}

int CMenu::TrackPopupMenu(int x, int y, CWnd* owner) {
    chosen_ = 0;
    shownX_ = x;
    shownY_ = y;
    if (test::ModalHandler handler = test::PopModal()) {
        handler(*this);
    } else if (test::ScriptedModals()) {
        test::CountUnscripted();
    } else {
        QMenu menu(owner && owner->Widget() ? owner->Widget()->window() : nullptr);
        Build(&menu);
        if (QAction* a = menu.exec(QPoint(x, y))) chosen_ = a->data().toInt();
    }
    // A disabled item cannot be chosen, not even by a script.
    if (chosen_ != 0) {
        Item* item = Find(chosen_);
        if (!item || !item->enabled) chosen_ = 0;
    }
    // Copied because the command runs inside SendCommand and may show this menu again, resetting
    // chosen_.
    int chosen = chosen_;
    if (chosen != 0 && owner) SendCommand(owner, chosen);
    return chosen;
}

// Only the low 16 bits of the id are sent: 0x12345 arrives as 0x2345.
LRESULT SendCommand(CWnd* target, int id) { return target->SendMessage(WM_COMMAND, WPARAM(uint16_t(id)), 0); }

} // namespace ui
