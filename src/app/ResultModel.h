#pragma once
// The rows of a result list: goods rows at the top level (keyword and category analyses) or
// under keyword groups (the batch), each group shown as its keyword's header row. Cells are
// kept as the GB18030 bytes they arrived as; the list shows them converted.
//
// Sorting orders rows within their group only: a group's goods among themselves and the plain
// top-level rows among themselves, while groups stay where they arrived. Column -1 restores the
// order of arrival.

#include <QAbstractItemModel>
#include <QCollator>
#include <QModelIndexList>
#include <QPersistentModelIndex>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "market/Formats.h"
#include "text/GbkText.h"

namespace vantrel {

// A quality score as the lists show it: at most two decimals ("148.5999941826" shows as
// "148.6"); text that is no number is shown as it is.
QString ShownQualityScore(const QString& exact);

// What a goods row shows for a cell the marketplace's answer did not have, and its tooltip.
inline constexpr char16_t kMissingCell[] = u"—";
inline constexpr char kMissingCellTip[] = "答案中没有此项";

class ResultModel : public QAbstractItemModel {
    Q_OBJECT

public:
    explicit ResultModel(QObject* parent = nullptr);
    ~ResultModel() override;

    // Removes every row and group; a chosen sort stays chosen for the rows that come next.
    void Clear();
    // A keyword group at the end of the top level; its index among the top-level rows.
    int AddGroup(const GbkText& keyword);
    // An empty row at the end of the group (a top-level row index from AddGroup), or at the end
    // of the top level for -1. The index follows the row wherever sorting moves it.
    QPersistentModelIndex AddRow(int group = -1);
    // Fills a goods row (not a group); under an active sort the row moves to its sorted place.
    void SetRow(const QModelIndex& index, const PromotedGoodsRow& cells);

    // The cells of the row of index (any column), a group's header cells included; nullptr for
    // an index that is no row of this model.
    const PromotedGoodsRow* RowAt(const QModelIndex& index) const;
    bool IsGroup(const QModelIndex& index) const;
    // The goods id of a goods row as shown; empty for groups and rows not filled yet.
    QString GoodsIdOf(const QModelIndex& index) const;
    // Every row in the order shown, each group followed by its goods rows (column 0).
    std::vector<QModelIndex> RowsInOrder() const;
    // The rows of the indexes (any columns; each row once, in the order shown) as tab-separated
    // lines of the shown cells, each line ending in a line feed.
    QString RowsAsTsv(const QModelIndexList& indexes) const;

    int SortColumn() const { return sortColumn_; }
    Qt::SortOrder SortOrder() const { return sortOrder_; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Node {
        PromotedGoodsRow cells;
        std::array<QString, kPromotedGoodsColumns> shown;
        bool group = false;
        bool filled = false;  // a goods row whose page was read; an unfilled one is still loading
        Node* parent = nullptr;
        int row = 0;           // position among its siblings, kept current
        uint64_t arrival = 0;  // order of arrival, the tie-break of every sort
        std::vector<std::unique_ptr<Node>> children;
    };
    using Siblings = std::vector<std::unique_ptr<Node>>;

    Node* NodeAt(const QModelIndex& index) const;
    static void Fill(Node& node, const PromotedGoodsRow& cells);
    // The current places of one sibling list's rows in the current order, groups kept in their
    // places.
    std::vector<size_t> SortedOrder(const Siblings& siblings) const;
    // Puts the sibling lists into the current order inside one layout change that persistent
    // indexes follow; nothing is emitted when no row moves.
    void Rearrange(const std::vector<Siblings*>& lists);

    Siblings top_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    uint64_t arrivals_ = 0;
    QCollator collator_;
};

}  // namespace vantrel
