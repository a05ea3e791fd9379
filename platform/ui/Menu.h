#pragma once
// Menus by command id: pop-up menus that report the chosen command to their owner
// as WM_COMMAND, and the update pass that enables and checks items through the
// owner's update handlers before a menu opens.
#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

class QMenu;

namespace ui {

constexpr unsigned MF_SEPARATOR = 0x800;

class CMenu : public CWnd {
public:
    struct Item {
        int id; // 0 for a separator
        std::u16string text;
        bool enabled = true;
        int checked = 0;
        CMenu* popup = nullptr; // a sub-menu (not owned)
    };

    void AppendMenu(int id, std::u16string_view text);
    void AppendSeparator();
    void AppendPopup(CMenu* popup, std::u16string_view text);
    void ModifyMenu(int id, std::u16string_view text);
    void EnableMenuItem(int id, bool enable);
    void CheckMenuItem(int id, int checked);
    const std::vector<Item>& Items() const { return items_; }
    Item* Find(int id);

    // Asks target's update handlers for every item (CCmdTarget::OnUpdateCmdUI).
    void UpdateFrom(CCmdTarget* target);
    // Shows the menu at a screen point; the chosen command goes to owner as
    // WM_COMMAND (sent, so it has run when this returns). Returns the command, 0
    // when none was chosen.
    int TrackPopupMenu(int x, int y, CWnd* owner);
    // For scripts: choose a command while the menu is open.
    void Choose(int id) { chosen_ = id; }
    // The screen point of the menu being shown (or last shown).
    int ShownX() const { return shownX_; }
    int ShownY() const { return shownY_; }

private:
    QMenu* Build(QMenu* into);
    std::vector<Item> items_;
    int chosen_ = 0;
    int shownX_ = 0, shownY_ = 0;
};

// Sends WM_COMMAND for a command id to a window (as a menu choice does).
LRESULT SendCommand(CWnd* target, int id);

} // namespace ui
