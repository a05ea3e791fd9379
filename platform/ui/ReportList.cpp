#include "platform/ui/ReportList.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelection>
#include <QMouseEvent>
#include <QTreeView>

#include <algorithm>
#include <numeric>

#include "platform/ui/KeyFilter.h"
#include "platform/ui/QtText.h"

namespace ui {

class CReportList::Model final : public QAbstractTableModel {
public:
    Source source;
    std::vector<int> order; // row -> item
    std::vector<int> rowOf; // item -> row
    QStringList headings;
    std::vector<QIcon> icons;

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(order.size()); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(headings.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || size_t(index.row()) >= order.size()) return {};
        const int item = order[size_t(index.row())];
        switch (role) {
        case Qt::DisplayRole: return source.text ? ToQ(source.text(item, index.column())) : QString();
        case Qt::DecorationRole: {
            if (index.column() != 0 || !source.image) return {};
            const int image = source.image(item);
            return image >= 0 && size_t(image) < icons.size() ? QVariant(icons[size_t(image)]) : QVariant();
        }
        case Qt::ForegroundRole:
        case Qt::BackgroundRole: {
            QColor text, back;
            if (!source.colours || !source.colours(item, text, back)) return {};
            const QColor& c = role == Qt::ForegroundRole ? text : back;
            return c.isValid() ? QVariant(c) : QVariant();
        }
        default: return {};
        }
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section < headings.size()) return headings[section];
        return {};
    }
    void Reset(int count) {
        beginResetModel();
        order.resize(size_t(count));
        std::iota(order.begin(), order.end(), 0);
        rowOf = order;
        endResetModel();
    }
    void Reorder(std::vector<int> newOrder) {
        order = std::move(newOrder);
        for (size_t row = 0; row < order.size(); ++row) rowOf[size_t(order[row])] = int(row);
    }
    void SetHeading(int column, const QString& heading) {
        if (column < 0 || column >= headings.size()) return;
        headings[column] = heading;
        emit headerDataChanged(Qt::Horizontal, column, column);
    }
    void AddColumn(int column, const QString& heading) {
        beginInsertColumns(QModelIndex(), column, column);
        headings.insert(column, heading);
        endInsertColumns();
    }
    void RowsChanged(int first, int last) {
        emit dataChanged(index(first, 0), index(last, std::max(0, int(headings.size()) - 1)));
    }
};

CReportList::CReportList(int id, CWnd* owner) : CControl(id, Ctl::ListView, owner), model_(std::make_unique<Model>()) {}

CReportList::~CReportList() {
    delete clickWatch_.data();
    if (QTreeView* v = View()) v->setModel(nullptr);
}

QTreeView* CReportList::View() const { return qobject_cast<QTreeView*>(Widget()); }

void CReportList::Wire() {
    QTreeView* v = View();
    v->setModel(model_.get());
    QObject::connect(v->selectionModel(), &QItemSelectionModel::selectionChanged, v, [this] {
        NmHdr nm;
        nm.code = LVN_ITEMCHANGED;
        const int row = GetNextSelected();
        nm.item = row >= 0 ? ItemAt(row) : -1;
        Notify(nm);
    });
    clickWatch_ = detail::WatchLeftClicks(v, [this](int row) {
        NmHdr nm;
        nm.code = NM_CLICK;
        nm.item = row >= 0 ? ItemAt(row) : -1;
        Notify(nm);
    });
    DropKeyboardContextMenu(v);
    QObject::connect(v->header(), &QHeaderView::sectionClicked, v, [this](int column) {
        NmHdr nm;
        nm.code = LVN_COLUMNCLICK;
        nm.column = column;
        Notify(nm);
    });
    QObject::connect(v, &QTreeView::doubleClicked, v, [this](const QModelIndex& index) {
        NmHdr nm;
        nm.code = NM_DBLCLK;
        nm.item = ItemAt(index.row());
        Notify(nm);
    });
    QObject::connect(v, &QTreeView::customContextMenuRequested, v, [this](const QPoint& pos) {
        const QModelIndex index = View()->indexAt(pos);
        NmHdr nm;
        nm.code = NM_RCLICK;
        nm.item = index.isValid() ? ItemAt(index.row()) : -1;
        Notify(nm);
    });
}

void CReportList::SetSource(Source source) {
    model_->source = std::move(source);
    if (!model_->order.empty()) model_->RowsChanged(0, int(model_->order.size()) - 1);
}

int CReportList::InsertColumn(int column, std::u16string_view heading, int width) {
    column = std::clamp(column, 0, int(model_->headings.size()));
    model_->AddColumn(column, ToQ(heading));
    SetColumnWidth(column, width);
    return column;
}

void CReportList::SetHeading(int column, std::u16string_view heading) { model_->SetHeading(column, ToQ(heading)); }

int CReportList::GetColumnCount() const { return int(model_->headings.size()); }
void CReportList::SetColumnWidth(int column, int width) { View()->setColumnWidth(column, width); }
int CReportList::GetColumnWidth(int column) const { return View()->columnWidth(column); }

void CReportList::SetImageList(std::vector<QIcon> icons, int size) {
    model_->icons = std::move(icons);
    View()->setIconSize(QSize(size, size));
}

void CReportList::SetItemCount(int count) { model_->Reset(std::max(0, count)); }
int CReportList::GetItemCount() const { return int(model_->order.size()); }

void CReportList::RedrawItems(int first, int last) {
    first = std::max(0, first);
    last = std::min(last, GetItemCount() - 1);
    if (first > last) return;
    // Sorted items are spread over the rows; the view repaints only what it shows.
    int lo = GetItemCount(), hi = -1;
    for (int item = first; item <= last && hi - lo < GetItemCount(); ++item) {
        lo = std::min(lo, RowOf(item));
        hi = std::max(hi, RowOf(item));
    }
    model_->RowsChanged(lo, hi);
}

int CReportList::ItemAt(int row) const {
    return row >= 0 && size_t(row) < model_->order.size() ? model_->order[size_t(row)] : -1;
}

int CReportList::RowOf(int item) const {
    return item >= 0 && size_t(item) < model_->rowOf.size() ? model_->rowOf[size_t(item)] : -1;
}

void CReportList::SortItems(const std::function<int(int, int)>& cmp) {
    QTreeView* v = View();
    QItemSelectionModel* sel = v->selectionModel();
    const std::vector<int> chosen = GetSelectedItems();
    const int current = v->currentIndex().isValid() ? ItemAt(v->currentIndex().row()) : -1;
    std::vector<int> order = model_->order;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return cmp(a, b) < 0; });
    QSignalBlocker block(sel);
    emit model_->layoutAboutToBeChanged();
    model_->Reorder(std::move(order));
    emit model_->layoutChanged();
    // The chosen items go back as ranges of consecutive rows (one range per run).
    std::vector<int> rows;
    rows.reserve(chosen.size());
    for (int item : chosen) rows.push_back(RowOf(item));
    std::sort(rows.begin(), rows.end());
    QItemSelection selection;
    for (size_t i = 0; i < rows.size();) {
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1] == rows[j] + 1) ++j;
        selection.select(model_->index(rows[i], 0), model_->index(rows[j], 0));
        i = j + 1;
    }
    if (current >= 0) sel->setCurrentIndex(model_->index(RowOf(current), 0), QItemSelectionModel::NoUpdate);
    sel->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    v->viewport()->update();
}

int CReportList::GetNextSelected(int startRow) const {
    const QModelIndexList rows = View()->selectionModel()->selectedRows();
    int best = -1;
    for (const QModelIndex& i : rows)
        if (i.row() > startRow && (best < 0 || i.row() < best)) best = i.row();
    return best;
}

int CReportList::GetSelectedCount() const { return int(View()->selectionModel()->selectedRows().size()); }

std::vector<int> CReportList::GetSelectedItems() const {
    std::vector<int> rows;
    for (const QItemSelectionRange& r : View()->selectionModel()->selection())
        for (int row = r.top(); row <= r.bottom(); ++row) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    for (int& row : rows) row = ItemAt(row);
    return rows;
}

void CReportList::SetItemSelected(int item, bool selected) {
    const int row = RowOf(item);
    if (row < 0) return;
    View()->selectionModel()->select(model_->index(row, 0),
                                     (selected ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                                         QItemSelectionModel::Rows);
}

void CReportList::EnsureVisible(int item) {
    const int row = RowOf(item);
    if (row >= 0) View()->scrollTo(model_->index(row, 0));
}

void CReportList::SetMultiSelect(bool multi) {
    View()->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

} // namespace ui
