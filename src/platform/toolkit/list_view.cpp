#include "platform/toolkit/list_view.h"

#include "platform/toolkit/twips.h"

#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QTimer>
#include <algorithm>

namespace zarvik::toolkit {

ListItem::ListItem(ListView* owner, QString key, QString text)
    : owner_(owner), key_(std::move(key)), text_(std::move(text)) {}

QString ListItem::SubItem(int index) const {
    return index >= 1 && index <= subItems_.size() ? subItems_[index - 1] : QString();
}

void ListItem::setSubItem(int index, const QString& text) {
    if (index < 1 || index >= owner_->columnCount())
        throw IndexOutOfBoundsError(index);
    while (subItems_.size() < index)
        subItems_.append(QString());
    subItems_[index - 1] = text;
    owner_->subItemChanged(*this, index);
}

ListItemsModel::ListItemsModel(ListView* view) : QAbstractTableModel(view), view_(view) {}

int ListItemsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : view_->Count();
}

int ListItemsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : view_->columnCount();
}

QVariant ListItemsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return {};
    if (!index.isValid() || index.row() >= view_->Count())
        return {};
    const ListItem& item = view_->Item(index.row());
    return index.column() == 0 ? view_->displayText(item) : item.SubItem(index.column());
}

QVariant ListItemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= view_->columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return view_->headings_[std::size_t(section)];
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

ListView::ListView(QWidget* parent, const QString& name)
    : QTreeView(parent), model_(new ListItemsModel(this)) {
    setObjectName(name);
    setModel(model_);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    header()->setSectionsMovable(false);
    header()->setStretchLastSection(false);
    header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    collator_.setNumericMode(false);

    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int section) { emit ColumnClick(section + 1); });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &ListView::SelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        makeSelectedRowCurrent();
        emit SelectionChanged();
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < Count())
            emit ItemClick(&Item(index.row()));
    });
}

// Moving to a row with the keyboard is a click on that row, so the list works without a mouse.
void ListView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    const QModelIndex after = currentIndex();
    if (after.isValid() && after.row() < Count() && after.row() != before.row())
        emit ItemClick(&Item(after.row()));
}

// The keyboard goes on from the row that was selected, and the focus shows on it.
void ListView::makeSelectedRowCurrent() {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.size() != 1 || selected.first().row() == currentIndex().row())
        return;
    selectionModel()->setCurrentIndex(selected.first(), QItemSelectionModel::NoUpdate);
}

// Coming into the list from the keyboard puts the focus on a row, the selected one or else the
// first, so that the focus shows and the arrows and typed names go on from there. Nothing is
// selected by it.
void ListView::focusInEvent(QFocusEvent* event) {
    QTreeView::focusInEvent(event);
    if (event->reason() == Qt::MouseFocusReason || Count() == 0 || currentIndex().isValid())
        return;
    const QModelIndexList selected = selectionModel()->selectedRows();
    selectionModel()->setCurrentIndex(selected.isEmpty() ? model_->index(0, 0) : selected.first(),
                                      QItemSelectionModel::NoUpdate);
}

// A list with no row to show the focus on shows it around the rows' area.
void ListView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (!hasFocus() || (Count() > 0 && currentIndex().isValid()))
        return;
    QPainter painter(viewport());
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    option.backgroundColor = palette().color(QPalette::Base);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
}

ListView::~ListView() = default;

void ListView::addColumnHeader(const QString& heading, int widthTwips) {
    const int column = columnCount();
    model_->beginInsertColumns({}, column, column);
    headings_.push_back(heading);
    model_->endInsertColumns();
    header()->resizeSection(column, twips(widthTwips));
}

ListItem& ListView::Add(const QString& key, const QString& text) {
    if (byKey_.contains(key))
        throw DuplicateKeyError(key);
    std::unique_ptr<ListItem> item(new ListItem(this, key, text));
    std::size_t row = items_.size();
    if (sorted_) {
        refreshSortKey(*item);
        row = sortedPosition(*item);
    }
    ListItem& added = *item;
    model_->beginInsertRows({}, int(row), int(row));
    items_.insert(items_.begin() + std::ptrdiff_t(row), std::move(item));
    byKey_.insert(key, &added);
    model_->endInsertRows();
    return added;
}

void ListView::Clear() {
    model_->beginResetModel();
    items_.clear();
    byKey_.clear();
    model_->endResetModel();
    // A reset forgets the current row without a signal of its own.
    emit SelectionChanged();
}

ListItem* ListView::FindKey(const QString& key) const {
    return byKey_.value(key, nullptr);
}

void ListView::setSortKey(int column) {
    if (column == sortKey_)
        return;
    sortKey_ = column;
    if (sorted_)
        resort();
}

void ListView::setSorted(bool sorted) {
    if (sorted == sorted_)
        return;
    sorted_ = sorted;
    if (sorted_)
        resort();
}

ListItem* ListView::SelectedItem() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.size() != 1 || selected.first().row() >= Count())
        return nullptr;
    return &Item(selected.first().row());
}

void ListView::setTextDisplay(std::function<QString(const QString&)> display) {
    textDisplay_ = std::move(display);
    viewport()->update();
}

QString ListView::displayText(const ListItem& item) const {
    return textDisplay_ ? textDisplay_(item.Text()) : item.Text();
}

QString ListView::sortText(const ListItem& item) const {
    return sortKey_ == 0 ? item.Text() : item.SubItem(sortKey_);
}

// Folding the case first keeps the order case-blind also where the collator cannot ignore case
// itself (the C locale).
void ListView::refreshSortKey(ListItem& item) const {
    item.sortKey_ = collator_.sortKey(sortText(item).toCaseFolded());
}

// After the last row that sorts before or equal to item, so equal names keep arrival order.
std::size_t ListView::sortedPosition(const ListItem& item) const {
    auto it = std::upper_bound(items_.begin(), items_.end(), item,
                               [](const ListItem& a, const std::unique_ptr<ListItem>& b) {
                                   return a.sortKey_->compare(*b->sortKey_) < 0;
                               });
    return std::size_t(it - items_.begin());
}

void ListView::resort() {
    emit model_->layoutAboutToBeChanged();
    const QModelIndexList before = model_->persistentIndexList();
    std::vector<ListItem*> tracked;
    for (const QModelIndex& index : before)
        tracked.push_back(index.row() < Count() ? &Item(index.row()) : nullptr);
    for (auto& item : items_)
        refreshSortKey(*item);
    std::stable_sort(items_.begin(), items_.end(),
                     [](const std::unique_ptr<ListItem>& a, const std::unique_ptr<ListItem>& b) {
                         return a->sortKey_->compare(*b->sortKey_) < 0;
                     });
    QModelIndexList after;
    for (std::size_t i = 0; i < tracked.size(); ++i) {
        int row = -1;
        for (std::size_t r = 0; tracked[i] && r < items_.size(); ++r) {
            if (items_[r].get() == tracked[i]) {
                row = int(r);
                break;
            }
        }
        after.append(row < 0 ? QModelIndex() : model_->index(row, before[int(i)].column()));
    }
    model_->changePersistentIndexList(before, after);
    emit model_->layoutChanged();
}

// Sub-item changes repaint the visible rows once per event-loop turn, not once per cell.
// A row sorted by the sub-item that changed moves to its sorted place, as if added with it.
void ListView::subItemChanged(ListItem& item, int index) {
    if (sorted_ && index == sortKey_)
        moveToSortedPlace(item);
    itemChanged();
}

// After the last other row that sorts before or equal to item, so equal keys keep their order.
void ListView::moveToSortedPlace(ListItem& item) {
    const auto at =
        std::find_if(items_.begin(), items_.end(),
                     [&](const std::unique_ptr<ListItem>& row) { return row.get() == &item; });
    if (at == items_.end())
        return;
    refreshSortKey(item);
    const auto before = [](const ListItem& a, const std::unique_ptr<ListItem>& b) {
        return a.sortKey_->compare(*b->sortKey_) < 0;
    };
    // The rows other than item stay sorted: its place is searched among those above it, and
    // among those below when it sorts after all of them above.
    auto place = std::upper_bound(items_.begin(), at, item, before);
    if (place == at)
        place = std::upper_bound(at + 1, items_.end(), item, before);
    const int from = int(at - items_.begin());
    // The row before which it goes, counted while it is still where it was.
    const int destination = int(place - items_.begin());
    if (destination == from || destination == from + 1)
        return;
    model_->beginMoveRows({}, from, from, {}, destination);
    if (destination < from)
        std::rotate(place, at, at + 1);
    else
        std::rotate(at, at + 1, place);
    model_->endMoveRows();
}

void ListView::itemChanged() {
    if (repaintPending_)
        return;
    repaintPending_ = true;
    QTimer::singleShot(0, this, [this] {
        repaintPending_ = false;
        viewport()->update();
    });
}

}  // namespace zarvik::toolkit
