#pragma once

#include "platform/toolkit/runtime_error.h"

#include <QAbstractTableModel>
#include <QCollator>
#include <QHash>
#include <QTreeView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zarvik::toolkit {

class ListView;

// One row of a report list: a unique key, a text (first column) and sub-items by index
// (1 for the second column, and so on). Lives until its list is cleared.
class ListItem {
public:
    const QString& Key() const { return key_; }
    const QString& Text() const { return text_; }
    QString SubItem(int index) const;
    // Throws IndexOutOfBoundsError for an index outside 1 to the last column.
    void setSubItem(int index, const QString& text);

private:
    friend class ListView;
    friend class ListItemsModel;
    ListItem(ListView* owner, QString key, QString text);

    ListView* owner_;
    QString key_;
    QString text_;
    QStringList subItems_;
    std::optional<QCollatorSortKey> sortKey_;
};

// The rows of a ListView as a Qt model, in display order.
class ListItemsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ListItemsModel(ListView* view);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    friend class ListView;
    ListView* view_;
};

// A report-style list view: columns with headings and widths, rows with unique keys, sorting by
// the row text or a sub-item (SortKey; ascending, locale-aware, without regard to case) once
// Sorted is on. The rows live in a model, so ten thousand of them cost no widgets.
class ListView : public QTreeView {
    Q_OBJECT
public:
    ListView(QWidget* parent, const QString& name);
    ~ListView() override;

    void addColumnHeader(const QString& heading, int widthTwips);
    // How row texts are drawn and read out to assistive tools; Text() stays exactly as added, and
    // so do sorting and finding. By default a text is drawn as it is.
    void setTextDisplay(std::function<QString(const QString&)> display);
    int columnCount() const { return int(headings_.size()); }

    // Adds a row at the end, or at its sorted place when Sorted is on; a row sorted by a sub-item
    // moves to its new place when that sub-item is set. Throws DuplicateKeyError for a key that
    // is taken.
    ListItem& Add(const QString& key, const QString& text);
    void Clear();
    int Count() const { return int(items_.size()); }
    ListItem& Item(int row) const { return *items_[std::size_t(row)]; }
    ListItem* FindKey(const QString& key) const;

    // 0 sorts by the row text, n by sub-item n.
    int SortKey() const { return sortKey_; }
    void setSortKey(int column);
    bool Sorted() const { return sorted_; }
    void setSorted(bool sorted);

    // The selected row, or nullptr. A row may be selected without being the current one (an
    // assistive tool selects rows through the list's table interface, which leaves the current
    // row alone); the list makes it current as well once it is selected.
    ListItem* SelectedItem() const;

signals:
    // A click on a column heading, 1 for the first column.
    void ColumnClick(int index);
    void ItemClick(ListItem* item);
    // The selected row may have changed, however that came about: a click, a drag from one row
    // onto another, the keyboard, a selection made by the program, or the list being cleared.
    // SelectedItem() tells which row it is now.
    void SelectionChanged();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class ListItem;
    friend class ListItemsModel;
    void itemChanged();
    void subItemChanged(ListItem& item, int index);
    void moveToSortedPlace(ListItem& item);
    void makeSelectedRowCurrent();
    QString sortText(const ListItem& item) const;
    QString displayText(const ListItem& item) const;
    void refreshSortKey(ListItem& item) const;
    void resort();
    std::size_t sortedPosition(const ListItem& item) const;

    ListItemsModel* model_;
    QCollator collator_;
    std::vector<QString> headings_;
    std::function<QString(const QString&)> textDisplay_;
    std::vector<std::unique_ptr<ListItem>> items_;
    QHash<QString, ListItem*> byKey_;
    int sortKey_ = 0;
    bool sorted_ = false;
    bool repaintPending_ = false;
};

}  // namespace zarvik::toolkit
