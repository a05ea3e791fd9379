/*
 * Presents a QTreeWidget as a flat list addressed by row and column numbers, and turns its signals
 * into NmHdr notices handed to Notify. Wire has to run once first, since the deferred widths,
 * label edits and notices all depend on what it installs. Methods taking a row go through Item,
 * which gives null outside the list, so a bad index mostly does nothing or returns a default. A
 * label edit starts in the delegate, which sets editing_; whichever of itemChanged and closeEditor
 * comes first clears it and reports the end.
 */
#include "platform/ui/ListCtrl.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <QTreeWidget>

#include <algorithm>

#include "platform/ui/KeyFilter.h"
#include "platform/ui/QtText.h"
#include "platform/ui/WindowMessages.h"

namespace ui {

namespace {
// These roles sit on column 0 of a row: the caller's value, then the image index. Qt::UserRole + 2
// is also taken, by the text noted before a label edit, so a further role has to start at + 3.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
} // namespace

// Sizes deferred while the list is not on screen are made when it is shown, with
// the contents it has then and the width it really has.
class CListCtrl::ShowWatcher final : public QObject {
public:
    ShowWatcher(CListCtrl* list, QObject* view) : QObject(view), list_(list) {}
    bool eventFilter(QObject*, QEvent* e) override {
        // Qt marks a widget visible before it sends Show, so SetColumnWidth now measures instead
        // of deferring again.
        if (e->type() == QEvent::Show) list_->ApplyPendingSizes();
        return false;
    }

private:
    CListCtrl* list_;
};

// However a label edit begins (F2, a click on the selected item, a double click,
// EditLabel), the list notes the item and its text before the edit, so that the
// end of the edit reaches the owner and a refused text can be put back. Tab ends
// the edit as Enter does, on the same item.
class CListCtrl::LabelDelegate final : public QStyledItemDelegate {
public:
    LabelDelegate(CListCtrl* list, QObject* view) : QStyledItemDelegate(view), list_(list) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        // The row is noted before the editor exists, so editing_ is set by the time any text can
        // be committed.
        list_->BeginLabelEdit(index.row());
        return QStyledItemDelegate::createEditor(parent, option, index);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        auto* editor = qobject_cast<QWidget*>(object);
        if (editor && event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
                // The commit goes first: a changed text raises itemChanged while editing_ still
                // names the row, and the closeEditor handler then finds -1 and stays silent.
                // Closing first would report the old text.
                emit commitData(editor);
                // NoHint keeps the view from opening an editor on the next or previous item, which
                // the base class asks for on Tab and Backtab.
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                return true;
            }
        }
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    CListCtrl* list_;
};

// Both helpers call back into this list, so they must not outlive it if the view does. When the
// view went first, the QPointers are null and the deletes do nothing.
CListCtrl::~CListCtrl() {
    delete clickWatch_.data();
    delete watcher_.data();
}

void CListCtrl::BeginLabelEdit(int item) {
    QTreeWidgetItem* it = Item(item);
    if (!it) return;
    {
        // Noting the old text is no edit of the label.
        QSignalBlocker block(Tree());
        it->setData(0, Qt::UserRole + 2, it->text(0));
    }
    // From here until it is reset to -1, a change of this row's first column counts as the user's
    // edit.
    editing_ = item;
}

void CListCtrl::ApplyPendingSizes() {
    std::map<int, int> pending;
    // SetColumnWidth erases from pendingSizes_ or adds to it, so the loop walks a private copy.
    // The map yields columns in ascending order, so a last column that fills the view is measured
    // after the earlier ones have their widths.
    pending.swap(pendingSizes_);
    for (auto [column, mode] : pending) SetColumnWidth(column, mode);
}

// Null when the widget is no QTreeWidget; the methods here use the result unchecked, so the widget
// must exist before they are called.
QTreeWidget* CListCtrl::Tree() const { return qobject_cast<QTreeWidget*>(Widget()); }
QTreeWidgetItem* CListCtrl::Item(int index) const {
    QTreeWidget* t = Tree();
    return index >= 0 && index < t->topLevelItemCount() ? t->topLevelItem(index) : nullptr;
}

void CListCtrl::Wire() {
    QTreeWidget* t = Tree();
    watcher_ = new ShowWatcher(this, t);
    t->installEventFilter(watcher_);
    DropKeyboardContextMenu(t);
    auto* delegate = new LabelDelegate(this, t);
    t->setItemDelegate(delegate);
    // A changed text reaches the owner through the item's change below, before the
    // editor closes. An edit closed by Enter, Tab or a click elsewhere with the text
    // unchanged reaches it here, so that the owner checks that text too (a label
    // renamed to its own name); Escape ends the edit without a word.
    QObject::connect(delegate, &QAbstractItemDelegate::closeEditor, t,
                     [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                         const int index = editing_;
                         editing_ = -1;
                         QTreeWidgetItem* item = Item(index);
                         // After a commit that changed the text, index is already -1 and Item
                         // gives null, so the owner is not told twice.
                         if (!item || hint == QAbstractItemDelegate::RevertModelCache) return;
                         NmHdr nm;
                         nm.code = LVN_ENDLABELEDIT;
                         nm.item = index;
                         detail::EndLabelEdit(*this, item, nm, Qt::UserRole + 2);
                     });
    QObject::connect(t, &QTreeWidget::itemSelectionChanged, [this] {
        NmHdr nm;
        nm.code = LVN_ITEMCHANGED;
        // This call also updates the remembered selection, so it must run exactly once per change.
        // It comes before Notify, so LastChangeSelected is already right inside the owner's
        // handler.
        nm.item = NewlySelectedRow();
        Notify(nm);
    });
    QObject::connect(t->header(), &QHeaderView::sectionClicked, [this](int column) { ClickColumn(column); });
    clickWatch_ = detail::WatchLeftClicks(t, [this](int row) {
        NmHdr nm;
        nm.code = NM_CLICK;
        nm.item = row;
        Notify(nm);
    });
    QObject::connect(t, &QTreeWidget::customContextMenuRequested, [this](const QPoint& pos) {
        QTreeWidgetItem* item = Tree()->itemAt(pos);
        RightClick(item ? Tree()->indexOfTopLevelItem(item) : -1);
    });
    QObject::connect(t, &QTreeWidget::itemDoubleClicked, [this](QTreeWidgetItem* item) {
        NmHdr nm;
        nm.code = NM_DBLCLK;
        nm.item = Tree()->indexOfTopLevelItem(item);
        Notify(nm);
    });
    QObject::connect(t, &QTreeWidget::itemChanged, [this](QTreeWidgetItem* item, int column) {
        int index = Tree()->indexOfTopLevelItem(item);
        // SetItemText, SetItemData and SetItemImage raise this signal too. A row in the list has
        // an index of 0 or more, so while editing_ is -1 those changes are dropped here.
        if (column != 0 || index != editing_) return;
        // Cleared before the owner is told, so that a text written to the row during the notice is
        // not taken for another edit.
        editing_ = -1;
        NmHdr nm;
        nm.code = LVN_ENDLABELEDIT;
        nm.item = index;
        detail::EndLabelEdit(*this, item, nm, Qt::UserRole + 2);
    });
}

int CListCtrl::InsertColumn(int column, std::u16string_view heading, int width) {
    QTreeWidget* t = Tree();
    int n = t->columnCount();
    column = std::clamp(column, 0, n);
    QStringList labels;
    // The headings are read before the column count changes, then set again as a whole. With
    // headings A and B, inserting C at 1 gives A, C, B; a column of 9 would be clamped to 2 and
    // give A, B, C.
    for (int i = 0; i < n; ++i) labels << t->headerItem()->text(i);
    labels.insert(column, ToQ(heading));
    t->setColumnCount(n + 1);
    t->setHeaderLabels(labels);
    // Must follow setColumnCount, because SetColumnWidth ignores a column that does not exist yet.
    SetColumnWidth(column, width);
    return column;
}

void CListCtrl::SetColumnWidth(int column, int width) {
    QTreeWidget* t = Tree();
    if (column < 0 || column >= t->columnCount()) return;
    if (width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) {
        if (!t->isVisible()) {
            // One entry per column: a later automatic request replaces an earlier one.
            pendingSizes_[column] = width;
            return;
        }
        // The last column takes the rest of the view, as the system's control does.
        int contents = 0;
        const QFontMetrics fm(t->font());
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = t->topLevelItem(i);
            int w = fm.horizontalAdvance(it->text(column)) + 12;
            // Room for the icon is its width plus 4, or 20 when the view has no icon size set. A
            // first-column text 80 pixels wide with a 16 pixel icon needs 80 + 12 + 20 = 112.
            if (column == 0 && !it->icon(0).isNull()) w += t->iconSize().width() > 0 ? t->iconSize().width() + 4 : 20;
            contents = std::max(contents, w);
        }
        int header = t->header()->sectionSizeHint(column);
        // LVSCW_AUTOSIZE looks at the rows alone, so an empty list gives 0; the other mode never
        // goes below the heading's size.
        int w = width == LVSCW_AUTOSIZE ? contents : std::max(contents, header);
        if (width == LVSCW_AUTOSIZE_USEHEADER && column == t->columnCount() - 1) {
            int used = 0;
            for (int i = 0; i < column; ++i) used += t->columnWidth(i);
            // With a viewport of 500 and earlier columns of 120 and 80, the last column gets at
            // least 300, and more if its contents need it.
            w = std::max(w, t->viewport()->width() - used);
        }
        t->setColumnWidth(column, w);
        return;
    }
    // An explicit width cancels a deferred automatic one, which would otherwise overwrite it when
    // the list is shown.
    pendingSizes_.erase(column);
    t->setColumnWidth(column, width);
}

int CListCtrl::GetColumnWidth(int column) const { return Tree()->columnWidth(column); }
int CListCtrl::GetColumnCount() const { return Tree()->columnCount(); }
// SetItemImage looks the icon up at the moment it is called, so rows filled earlier keep the icon
// they have; set the images before inserting rows.
void CListCtrl::SetImageList(std::vector<QIcon> icons) { icons_ = std::move(icons); }
int CListCtrl::GetItemCount() const { return Tree()->topLevelItemCount(); }

void CListCtrl::SetColumnRightAligned(int column) {
    if (column < 0 || IsColumnRightAligned(column)) return;
    // Alignment belongs to each item's cell, not to the column, so the column is remembered here
    // and InsertItem and SetItemText apply it to cells filled later. The loop below covers the
    // rows already present.
    rightAligned_.push_back(column);
    QTreeWidget* t = Tree();
    t->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        t->topLevelItem(i)->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
}

bool CListCtrl::IsColumnRightAligned(int column) const {
    return std::find(rightAligned_.begin(), rightAligned_.end(), column) != rightAligned_.end();
}

int CListCtrl::InsertItem(int index, std::u16string_view text, int image) {
    QTreeWidget* t = Tree();
    index = std::clamp(index, 0, t->topLevelItemCount());
    auto* item = new QTreeWidgetItem;
    item->setText(0, ToQ(text));
    if (IsColumnRightAligned(0)) item->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(0, kDataRole, qlonglong(0));
    // Tree items are not editable by default, and without this flag no label editor would open.
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    t->insertTopLevelItem(index, item);
    // Comes after the insertion because SetItemImage finds the item by its row.
    SetItemImage(index, image);
    return index;
}

bool CListCtrl::SetItemText(int item, int subItem, std::u16string_view text) {
    QTreeWidgetItem* it = Item(item);
    // Column 0 is accepted even when the tree reports no columns, hence the minimum of 1.
    if (!it || subItem < 0 || subItem >= std::max(1, Tree()->columnCount())) return false;
    it->setText(subItem, ToQ(text));
    if (IsColumnRightAligned(subItem)) it->setTextAlignment(subItem, Qt::AlignRight | Qt::AlignVCenter);
    return true;
}

std::u16string CListCtrl::GetItemText(int item, int subItem) const {
    QTreeWidgetItem* it = Item(item);
    return it ? FromQ(it->text(subItem)) : std::u16string();
}

bool CListCtrl::SetItemData(int item, intptr_t data) {
    QTreeWidgetItem* it = Item(item);
    if (!it) return false;
    it->setData(0, kDataRole, qlonglong(data));
    return true;
}

intptr_t CListCtrl::GetItemData(int item) const {
    QTreeWidgetItem* it = Item(item);
    // A missing row and a row whose data was never set both give 0.
    return it ? intptr_t(it->data(0, kDataRole).toLongLong()) : 0;
}

void CListCtrl::SetItemImage(int item, int image) {
    QTreeWidgetItem* it = Item(item);
    if (!it) return;
    // The number is kept even when no icon matches it: with 4 icons, image 7 shows none, yet
    // GetItemImage still returns 7.
    it->setData(0, kImageRole, image);
    it->setIcon(0, image >= 0 && size_t(image) < icons_.size() ? icons_[size_t(image)] : QIcon());
}

int CListCtrl::GetItemImage(int item) const {
    QTreeWidgetItem* it = Item(item);
    return it ? it->data(0, kImageRole).toInt() : -1;
}

bool CListCtrl::DeleteItem(int item) {
    QTreeWidgetItem* it = Item(item);
    if (!it) return false;
    // A tree item takes itself out of its tree when deleted. The rows below move up by one, so a
    // caller deleting several by index should go from the bottom up.
    delete it;
    return true;
}

void CListCtrl::DeleteAllItems() { Tree()->clear(); }

int CListCtrl::GetNextSelected(int start) const {
    QTreeWidget* t = Tree();
    for (int i = start + 1; i < t->topLevelItemCount(); ++i)
        if (t->topLevelItem(i)->isSelected()) return i;
    return -1;
}

int CListCtrl::GetSelectedCount() const { return int(Tree()->selectedItems().size()); }

void CListCtrl::SetItemSelected(int item, bool selected) {
    if (QTreeWidgetItem* it = Item(item)) it->setSelected(selected);
}

bool CListCtrl::IsItemSelected(int item) const {
    QTreeWidgetItem* it = Item(item);
    return it && it->isSelected();
}

void CListCtrl::SetItemFocused(int item) {
    if (item < 0) {
        // NoUpdate here and below moves the focus without touching the selection. Any negative
        // item clears the focus, while one past the end leaves it where it was.
        Tree()->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        return;
    }
    if (QTreeWidgetItem* it = Item(item)) Tree()->setCurrentItem(it, 0, QItemSelectionModel::NoUpdate);
}

int CListCtrl::GetFocusedItem() const {
    QTreeWidgetItem* it = Tree()->currentItem();
    return it ? Tree()->indexOfTopLevelItem(it) : -1;
}

int CListCtrl::NewlySelectedRow() {
    // The row that became selected reports itself, so that a row added to a
    // selection is not taken for the first one: the current row when it is one of
    // them (a shift click selects several), else the first of them. A change that
    // only deselects names the first row still selected, or -1.
    QTreeWidget* t = Tree();
    // Persistent indexes follow their rows when others are inserted or deleted above them. The
    // selection model lists a cell for each column, so mapping to column 0 leaves one entry per
    // row.
    QSet<QPersistentModelIndex> now;
    for (const QModelIndex& index : t->selectionModel()->selectedIndexes())
        now.insert(QPersistentModelIndex(index.siblingAtColumn(0)));
    int row = -1;
    const QModelIndex current = t->currentIndex().siblingAtColumn(0);
    // With row 2 selected, a shift click on row 5 selects 2 to 5; the current row 5 is new, so 5
    // is reported rather than 3.
    if (current.isValid() && now.contains(current) && !selectedBefore_.contains(current)) {
        row = current.row();
    } else {
        // The set has no order, so the lowest new row is searched for. Taking row 3 out of rows 2
        // and 3 finds none: row stays -1, lastChangeSelected_ becomes false and 2 is returned.
        for (const QPersistentModelIndex& index : now)
            if (!selectedBefore_.contains(index) && (row < 0 || index.row() < row)) row = index.row();
    }
    selectedBefore_ = std::move(now);
    lastChangeSelected_ = row >= 0;
    return row >= 0 ? row : GetNextSelected();
}

void CListCtrl::SetMultiSelect(bool multi) {
    Tree()->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

void CListCtrl::SortItems(const std::function<int(intptr_t, intptr_t)>& cmp) {
    QTreeWidget* t = Tree();
    // Keeps the reordering from reaching the owner as selection or item changes.
    QSignalBlocker block(t);
    QItemSelectionModel* sel = t->selectionModel();
    // Taking rows out moves the current row and, in single selection, the selection
    // with it; what the user had chosen is noted first and put back exactly.
    QTreeWidgetItem* current = t->currentItem();
    std::vector<std::pair<QTreeWidgetItem*, bool>> items;
    items.reserve(size_t(t->topLevelItemCount()));
    for (int i = 0; i < t->topLevelItemCount(); ++i)
        items.emplace_back(t->topLevelItem(i), t->topLevelItem(i)->isSelected());
    {
        QSignalBlocker blockSelection(sel);
        while (t->topLevelItemCount() > 0) t->takeTopLevelItem(t->topLevelItemCount() - 1);
        // The items are out of the tree while cmp runs, so cmp must work from the two data values
        // alone; asking the list about a row would find it empty.
        std::stable_sort(items.begin(), items.end(), [&](const auto& a, const auto& b) {
            return cmp(intptr_t(a.first->data(0, kDataRole).toLongLong()),
                       intptr_t(b.first->data(0, kDataRole).toLongLong())) < 0;
        });
        QList<QTreeWidgetItem*> ordered;
        for (auto& entry : items) ordered.append(entry.first);
        t->addTopLevelItems(ordered);
        // Indexes are looked up afresh, since each item may now be in another row.
        if (current) sel->setCurrentIndex(t->indexFromItem(current), QItemSelectionModel::NoUpdate);
        QItemSelection chosen;
        for (auto& [it, selected] : items) {
            if (selected) {
                const QModelIndex index = t->indexFromItem(it);
                chosen.select(index, index);
            }
        }
        // ClearAndSelect drops anything the removal itself selected, and Rows widens each column 0
        // index to the whole row.
        sel->select(chosen, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    // With the selection model's signals blocked the view was not told of the restored selection,
    // so it is repainted by hand.
    t->viewport()->update();
}

void CListCtrl::EnsureVisible(int item) {
    if (QTreeWidgetItem* it = Item(item)) Tree()->scrollToItem(it);
}

void CListCtrl::EditLabel(int item) {
    // The editor is created through LabelDelegate, which notes the row as for an edit the user
    // starts.
    if (QTreeWidgetItem* it = Item(item)) Tree()->editItem(it, 0);
}

// Header clicks by the user come through here as well, so a script's click gives the owner the
// same notice.
void CListCtrl::ClickColumn(int column) {
    NmHdr nm;
    nm.code = LVN_COLUMNCLICK;
    nm.column = column;
    Notify(nm);
}

void CListCtrl::RightClick(int item) {
    NmHdr nm;
    nm.code = NM_RCLICK;
    nm.item = item;
    Notify(nm);
}

} // namespace ui
