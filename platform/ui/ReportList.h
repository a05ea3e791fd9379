#pragma once
// A report list whose rows live with its owner: the list holds only a row count
// and an order, and asks for texts, images and colours when a row is drawn. A
// list of a million games scrolls and sorts without a widget item per row.
// Rows are addressed by their index in the owner's data ("item"); the view's
// order is the sort order. Notifications as the report list's: LVN_ITEMCHANGED,
// LVN_COLUMNCLICK, NM_CLICK, NM_DBLCLK, NM_RCLICK (the mouse's only; item = the owner's index).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QPointer>

#include "platform/ui/Controls.h"

class QTreeView;
class QIcon;
class QColor;

namespace ui {

class CReportList : public CControl {
public:
    struct Source {
        std::function<std::u16string(int item, int column)> text;
        std::function<int(int item)> image;                                // -1: none
        std::function<bool(int item, QColor& text, QColor& back)> colours; // false: defaults
    };

    CReportList(int id, CWnd* owner);
    ~CReportList() override;

    void SetSource(Source source);
    int InsertColumn(int column, std::u16string_view heading, int width);
    int GetColumnCount() const;
    void SetHeading(int column, std::u16string_view heading);
    void SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    void SetImageList(std::vector<QIcon> icons, int size);

    // The number of rows; items keep their order (0..n-1) until sorted.
    void SetItemCount(int count);
    int GetItemCount() const;
    // Redraws rows after their data changed.
    void RedrawItems(int first, int last);

    // Sorts by cmp(item1, item2) (negative: first before second), stable; the
    // selection and the current row stay with their items.
    void SortItems(const std::function<int(int, int)>& cmp);
    // The item shown in a row, and the row that shows an item (-1: none).
    int ItemAt(int row) const;
    int RowOf(int item) const;

    int GetNextSelected(int startRow = -1) const; // rows, in view order; -1 when none
    int GetSelectedCount() const;
    std::vector<int> GetSelectedItems() const; // items, in view order
    void SetItemSelected(int item, bool selected);
    void EnsureVisible(int item);
    void SetMultiSelect(bool multi);

    QTreeView* View() const;
    void Wire();

private:
    class Model;
    std::unique_ptr<Model> model_;
    QPointer<QObject> clickWatch_; // a child of the view's viewport, gone with it
};

} // namespace ui
