#pragma once
// Report list: columns, items with item data and images, single or multiple
// selection, sorting by a comparison of item data, label editing. Tells its owner
// LVN_ITEMCHANGED, LVN_COLUMNCLICK, NM_CLICK (a left click in the rows' area: the
// row under the pointer or -1), NM_DBLCLK, NM_RCLICK and LVN_ENDLABELEDIT.
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <functional>
#include <map>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/KeyFilter.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace ui {

constexpr int LVSCW_AUTOSIZE = -1;
constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;

class CListCtrl : public CControl {
public:
    using CControl::CControl;
    ~CListCtrl() override;

    int InsertColumn(int column, std::u16string_view heading, int width);
    // LVSCW_AUTOSIZE(_USEHEADER) on a list not yet on screen is made when it is shown.
    void SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    int GetColumnCount() const;
    // A column whose header and texts keep to its right edge (numbers).
    void SetColumnRightAligned(int column);
    bool IsColumnRightAligned(int column) const;
    void SetImageList(std::vector<QIcon> icons);

    int GetItemCount() const;
    // Inserts before index (clamped to the end); returns the new item's index.
    int InsertItem(int index, std::u16string_view text, int image = -1);
    bool SetItemText(int item, int subItem, std::u16string_view text);
    std::u16string GetItemText(int item, int subItem) const;
    bool SetItemData(int item, intptr_t data);
    intptr_t GetItemData(int item) const;
    void SetItemImage(int item, int image);
    int GetItemImage(int item) const;
    bool DeleteItem(int item);
    void DeleteAllItems();

    // The first selected item after start (-1: from the top); -1 when none.
    int GetNextSelected(int start = -1) const;
    int GetSelectedCount() const;
    void SetItemSelected(int item, bool selected);
    bool IsItemSelected(int item) const;
    // The row with the focus state; -1: none has it.
    void SetItemFocused(int item);
    int GetFocusedItem() const;
    void SetMultiSelect(bool multi);

    // Orders the items by cmp(itemData1, itemData2) (negative: first before second);
    // equal items keep their order. Selection stays with the items.
    void SortItems(const std::function<int(intptr_t, intptr_t)>& cmp);

    void EnsureVisible(int item);
    void EditLabel(int item);
    // User actions for scripts: a header click and a right click on an item.
    void ClickColumn(int column);
    void RightClick(int item);

    // Whether the last change of the selection selected a row; false when it
    // only took rows out of the selection.
    bool LastChangeSelected() const { return lastChangeSelected_; }

    QTreeWidget* Tree() const;
    void Wire(); // connects the widget's signals (called once at creation)

private:
    int NewlySelectedRow();
    class ShowWatcher;
    class LabelDelegate;
    QTreeWidgetItem* Item(int index) const;
    void BeginLabelEdit(int item);
    void ApplyPendingSizes();
    QPointer<QObject> watcher_;       // a child of the view, gone with it
    QPointer<QObject> clickWatch_;    // a child of the view's viewport, gone with it
    std::map<int, int> pendingSizes_; // column -> LVSCW_* asked for before the list was shown
    std::vector<int> rightAligned_;
    std::vector<QIcon> icons_;
    int editing_ = -1;
    // The rows selected at the last selection notice, kept across sorting.
    QSet<QPersistentModelIndex> selectedBefore_;
    bool lastChangeSelected_ = false;
};

} // namespace ui
