/*
 * Keeps goods rows and keyword groups in a two-level tree of nodes and answers Qt's model calls
 * from it. An index carries its parent's node in the internal pointer, so NodeAt finds a row from
 * that pointer and the row number. Rows are appended empty by AddRow and filled by SetRow, which,
 * like sort, passes sibling lists to Rearrange; that asks SortedOrder for the new places, moves
 * the nodes and repoints the persistent indexes. Nodes sit behind unique_ptr, so moving a row
 * changes its place and not its address, which keeps parent pointers valid.
 */
#include "app/ResultModel.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>
#include <utility>

#include "app/Controls.h"
#include "market/KeywordAnalysis.h"

namespace vantrel {
namespace {

// A column not listed here counts as a number column, so a text column added to GoodsColumn must
// be listed too, or its digit-only cells would sort as numbers.
bool IsNumberColumn(int column) {
    switch (static_cast<GoodsColumn>(column)) {
        case GoodsColumn::Name:
        case GoodsColumn::GoodsId:
        case GoodsColumn::ShopName:
            return false;
        default:
            return true;
    }
}

Qt::Alignment ColumnAlignment(int column) {
    return column == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter;
}

bool IsAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The value a cell of a number column sorts by: a decimal number, optionally in 万 or 亿 and
// followed by '+' ("10万+" is 100000); "不限额" above every number; nothing for other text.
std::optional<double> SortNumber(const QString& cell) {
    const QString text = cell.trimmed();
    if (text == QStringLiteral("不限额")) return std::numeric_limits<double>::infinity();
    // end moves over the text part by part, and the cell is a number only if it reaches the end.
    // "1.2万+" stops at 3 after "1.2", is multiplied to 12000, then passes 万 and '+' to 5, the full
    // length.
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+')) ++end;
    qsizetype digits = 0;
    while (end < text.size() && IsAsciiDigit(text[end])) ++end, ++digits;
    if (end < text.size() && text[end] == u'.') {
        ++end;
        while (end < text.size() && IsAsciiDigit(text[end])) ++end, ++digits;
    }
    // An empty cell, a lone sign or a lone point has no digits and leaves here.
    if (digits == 0) return std::nullopt;
    bool ok = false;
    // Only a sign, digits and a point can be in this slice, and the C locale reads '.' as the
    // decimal point whatever the system's language is.
    double value = QLocale::c().toDouble(QStringView(text).left(end), &ok);
    if (!ok) return std::nullopt;
    if (end < text.size() && text[end] == u'万') {
        value *= 1e4;
        ++end;
    } else if (end < text.size() && text[end] == u'亿') {
        value *= 1e8;
        ++end;
    }
    if (end < text.size() && text[end] == u'+') ++end;
    // Leftover text rejects the whole cell instead of sorting by its start: "1e5" stops after "1"
    // and "12.5%" at '%', so both are sorted as text.
    if (end != text.size()) return std::nullopt;
    return value;
}

// What a row sorts by in one column.
struct SortKey {
    // SortedOrder compares kinds by their value, so this order puts numbers before text in an
    // ascending sort. Empty is handled there before the kinds are compared.
    enum Kind { Number, Text, Empty };
    Kind kind = Empty;
    double number = 0;
    QString text;
};

SortKey KeyOf(const QString& shown, int column) {
    // An empty cell gets the Empty kind both while its row is loading and when a complete row
    // lacks the value, so either way it sorts last.
    if (shown.isEmpty()) return {};
    if (IsNumberColumn(column)) {
        if (const auto number = SortNumber(shown)) return {SortKey::Number, *number, {}};
    }
    // A cell of a number column that does not parse ends up here as well, so one column can hold
    // Number and Text keys side by side.
    return {SortKey::Text, 0, shown};
}

// A cell as one field of a tab-separated line.
QString TsvField(QString cell) {
    for (QChar& c : cell) {
        // One space replaces one character, so "\r\n" becomes two spaces; left in, these
        // characters would split the field or the line.
        if (c == u'\t' || c == u'\r' || c == u'\n') c = u' ';
    }
    return cell;
}

}  // namespace

QString ShownQualityScore(const QString& exact) {
    bool ok = false;
    const double value = QLocale::c().toDouble(exact.trimmed(), &ok);
    // "nan" and "inf" can parse without being finite; they are returned as they came, like other
    // text that is no number.
    if (!ok || !std::isfinite(value)) return exact;
    // Fixed notation with two decimals puts a point in the string, so stripping zeros stops there
    // at the latest: "100.00" becomes "100." and then "100", never "1".
    QString shown = QString::number(value, 'f', 2);
    // Trailing zeros say nothing: 148.60 is 148.6, 100.00 is 100.
    while (shown.endsWith(u'0')) shown.chop(1);
    if (shown.endsWith(u'.')) shown.chop(1);
    // A tiny negative such as -0.001 is formatted as "-0.00" and has shrunk to "-0" by now.
    if (shown == QStringLiteral("-0")) shown = QStringLiteral("0");
    return shown;
}

ResultModel::ResultModel(QObject* parent)
    : QAbstractItemModel(parent), collator_(QLocale(QLocale::Chinese, QLocale::China)) {
    // Goods ids and other digit runs in text columns compare by value.
    collator_.setNumericMode(true);
}

ResultModel::~ResultModel() = default;

void ResultModel::Clear() {
    // The reset invalidates every persistent index, so a SetRow that comes later for a row removed
    // here finds no node and does nothing.
    beginResetModel();
    top_.clear();
    endResetModel();
}

int ResultModel::AddGroup(const GbkText& keyword) {
    const int row = static_cast<int>(top_.size());
    // Qt wants the insertion announced before the list changes, with the place the row is about to
    // take. The returned number stays good as the group's handle until Clear, because sorting
    // leaves groups where they are.
    beginInsertRows({}, row, row);
    auto node = std::make_unique<Node>();
    node->group = true;
    node->row = row;
    node->arrival = arrivals_++;
    Fill(*node, MakeKeywordHeaderRow(keyword));
    top_.push_back(std::move(node));
    endInsertRows();
    return row;
}

QPersistentModelIndex ResultModel::AddRow(int group) {
    Node* parent = nullptr;
    QModelIndex parentIndex;
    if (group >= 0) {
        // A number that is out of range or belongs to a plain goods row adds nothing, and the
        // caller gets an invalid index.
        if (group >= static_cast<int>(top_.size()) || !top_[group]->group) return {};
        parent = top_[group].get();
        parentIndex = createIndex(group, 0, nullptr);
    }
    Siblings& siblings = parent != nullptr ? parent->children : top_;
    const int row = static_cast<int>(siblings.size());
    // An empty row sorts last in either order and arrives last: the end is its sorted place.
    beginInsertRows(parentIndex, row, row);
    auto node = std::make_unique<Node>();
    node->parent = parent;
    node->row = row;
    node->arrival = arrivals_++;
    siblings.push_back(std::move(node));
    endInsertRows();
    // The persistent index is what lets a caller fill the row later: Rearrange updates it when the
    // row moves, where a plain index would then point at another row.
    return QPersistentModelIndex(createIndex(row, 0, parent));
}

void ResultModel::SetRow(const QModelIndex& index, const PromotedGoodsRow& cells) {
    Node* node = NodeAt(index);
    if (node == nullptr || node->group) return;
    Fill(*node, cells);
    node->filled = true;
    // Sent before any move, while node->row is still the place the views know.
    emit dataChanged(createIndex(node->row, 0, node->parent),
                     createIndex(node->row, kPromotedGoodsColumns - 1, node->parent));
    // Only the list this row belongs to can change. With no sort column the row already stands in
    // its order of arrival.
    if (sortColumn_ >= 0) Rearrange({node->parent != nullptr ? &node->parent->children : &top_});
}

const PromotedGoodsRow* ResultModel::RowAt(const QModelIndex& index) const {
    const Node* node = NodeAt(index);
    // The pointer leads into the node itself: sorting leaves it valid, SetRow changes what it
    // points to, and Clear makes it dangle.
    return node != nullptr ? &node->cells : nullptr;
}

bool ResultModel::IsGroup(const QModelIndex& index) const {
    const Node* node = NodeAt(index);
    return node != nullptr && node->group;
}

QString ResultModel::GoodsIdOf(const QModelIndex& index) const {
    const Node* node = NodeAt(index);
    if (node == nullptr || node->group) return {};
    return node->shown[static_cast<size_t>(GoodsColumn::GoodsId)];
}

std::vector<QModelIndex> ResultModel::RowsInOrder() const {
    std::vector<QModelIndex> rows;
    rows.reserve(top_.size());
    for (const auto& node : top_) {
        rows.push_back(createIndex(node->row, 0, nullptr));
        for (const auto& child : node->children) {
            rows.push_back(createIndex(child->row, 0, node.get()));
        }
    }
    return rows;
}

QString ResultModel::RowsAsTsv(const QModelIndexList& indexes) const {
    // Nodes are collected first, so several cells of one row count once, and walking RowsInOrder
    // below gives the lines the list's order instead of the selection's.
    std::unordered_set<const Node*> wanted;
    for (const QModelIndex& index : indexes) {
        if (const Node* node = NodeAt(index)) wanted.insert(node);
    }
    QString tsv;
    for (const QModelIndex& row : RowsInOrder()) {
        const Node* node = NodeAt(row);
        if (!wanted.contains(node)) continue;
        for (int column = 0; column < kPromotedGoodsColumns; ++column) {
            if (column > 0) tsv += u'\t';
            // This takes the stored text and not what data() displays: a quality score is copied
            // with all its digits, and a missing cell becomes an empty field, not a dash.
            tsv += TsvField(node->shown[static_cast<size_t>(column)]);
        }
        tsv += u'\n';
    }
    return tsv;
}

QModelIndex ResultModel::index(int row, int column, const QModelIndex& parent) const {
    if (column < 0 || column >= kPromotedGoodsColumns || row < 0) return {};
    if (!parent.isValid()) {
        if (row >= static_cast<int>(top_.size())) return {};
        return createIndex(row, column, nullptr);
    }
    Node* group = NodeAt(parent);
    // Only groups can be parents; a goods row as parent gives an invalid index, which keeps the
    // tree at two levels.
    if (group == nullptr || !group->group || row >= static_cast<int>(group->children.size())) {
        return {};
    }
    // The pointer is the parent's node, not the row's own; parent() and NodeAt both rely on that.
    return createIndex(row, column, group);
}

QModelIndex ResultModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.model() != this) return {};
    // An index carries its parent's node; top-level rows carry none.
    const auto* parentNode = static_cast<const Node*>(child.internalPointer());
    if (parentNode == nullptr) return {};
    // Parents are always groups at the top level, so their own index carries no node. Their row
    // field is current even after a sort.
    return createIndex(parentNode->row, 0, nullptr);
}

int ResultModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid()) return static_cast<int>(top_.size());
    // By Qt's convention children hang on column 0 only, which is also the column parent()
    // returns.
    if (parent.column() != 0) return 0;
    const Node* node = NodeAt(parent);
    return node != nullptr ? static_cast<int>(node->children.size()) : 0;
}

int ResultModel::columnCount(const QModelIndex&) const { return kPromotedGoodsColumns; }

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    const Node* node = NodeAt(index);
    if (node == nullptr) return {};
    const QString& shown = node->shown[static_cast<size_t>(index.column())];
    // A goods row that is complete but lacks a cell says so; a row still loading stays blank.
    const bool missing = node->filled && shown.isEmpty();
    const bool quality = !node->group && index.column() == static_cast<int>(GoodsColumn::Quality);
    switch (role) {
        case Qt::DisplayRole:
            if (missing) return QString::fromUtf16(kMissingCell);
            return quality ? ShownQualityScore(shown) : shown;
        case Qt::ToolTipRole:
            // The exact figure behind a rounded quality score.
            if (missing) return QString::fromUtf8(kMissingCellTip);
            return shown.isEmpty() ? QVariant() : QVariant(shown);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ColumnAlignment(index.column()));
        default:
            return {};
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kPromotedGoodsColumns) {
        return {};
    }
    switch (role) {
        case Qt::DisplayRole:
            return QString::fromUtf8(kGoodsColumnTitles[static_cast<size_t>(section)]);
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(ColumnAlignment(section));
        default:
            return {};
    }
}

Qt::ItemFlags ResultModel::flags(const QModelIndex& index) const {
    const Node* node = NodeAt(index);
    if (node == nullptr) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // The flag spares the view from asking for children. Groups go without it even while they are
    // empty, since rows may still come.
    if (!node->group) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

void ResultModel::sort(int column, Qt::SortOrder order) {
    // A column past the last is ignored and the present sort stays, while any negative column is
    // stored as -1 and brings back the order of arrival.
    if (column >= kPromotedGoodsColumns) return;
    sortColumn_ = column < 0 ? -1 : column;
    sortOrder_ = order;
    // The top level and each group are separate lists, sorted apart but handed over together, so
    // views see a single layout change.
    std::vector<Siblings*> lists{&top_};
    for (const auto& node : top_) {
        if (node->group) lists.push_back(&node->children);
    }
    Rearrange(lists);
}

ResultModel::Node* ResultModel::NodeAt(const QModelIndex& index) const {
    // The model check must come before the cast, because another model's internal pointer need not
    // be a Node.
    if (!index.isValid() || index.model() != this) return nullptr;
    auto* parentNode = static_cast<Node*>(index.internalPointer());
    const Siblings& siblings = parentNode != nullptr ? parentNode->children : top_;
    if (index.row() >= static_cast<int>(siblings.size())) return nullptr;
    return siblings[static_cast<size_t>(index.row())].get();
}

void ResultModel::Fill(Node& node, const PromotedGoodsRow& cells) {
    // Both forms are kept: the bytes for callers of RowAt, and the converted text so that drawing
    // and sorting need no conversion each time.
    node.cells = cells;
    for (size_t column = 0; column < cells.size(); ++column) {
        node.shown[column] = ToQString(cells[column]);
    }
}

std::vector<size_t> ResultModel::SortedOrder(const Siblings& siblings) const {
    // order[i] is the present place of the row that belongs at i. With the values 5, a group and 9
    // sorted descending, places is {0, 2}, the sorted rows are 2 and 0, and the order becomes {2,
    // 1, 0}: the group keeps place 1.
    std::vector<size_t> order(siblings.size());
    for (size_t place = 0; place < order.size(); ++place) order[place] = place;
    if (siblings.size() < 2) return order;

    // Rows move only between the places that are not groups.
    std::vector<size_t> places;
    std::vector<std::pair<size_t, SortKey>> rows;
    for (size_t place = 0; place < siblings.size(); ++place) {
        const Node& node = *siblings[place];
        if (node.group) continue;
        places.push_back(place);
        // Keys are worked out once per row, not in each comparison. Without a sort column all of
        // them are Empty, which leaves only arrival to decide.
        rows.emplace_back(place,
                          sortColumn_ < 0
                              ? SortKey{}
                              : KeyOf(node.shown[static_cast<size_t>(sortColumn_)], sortColumn_));
    }
    const bool descending = sortOrder_ == Qt::DescendingOrder;
    auto before = [&](const std::pair<size_t, SortKey>& a, const std::pair<size_t, SortKey>& b) {
        const SortKey& x = a.second;
        const SortKey& y = b.second;
        // Rows still loading stay at the end whichever way the column is sorted.
        if ((x.kind == SortKey::Empty) != (y.kind == SortKey::Empty)) {
            return y.kind == SortKey::Empty;
        }
        int compared = 0;
        if (x.kind != y.kind) {
            compared = x.kind < y.kind ? -1 : 1;
        } else if (x.kind == SortKey::Number) {
            compared = x.number < y.number ? -1 : (y.number < x.number ? 1 : 0);
        } else if (x.kind == SortKey::Text) {
            compared = collator_.compare(x.text, y.text);
        }
        if (compared != 0) return descending ? compared > 0 : compared < 0;
        // Arrival counts upwards in both directions, so equal rows keep their order when the sort
        // is reversed. It also differs for every row, which makes the result definite though
        // std::sort is not stable.
        return siblings[a.first]->arrival < siblings[b.first]->arrival;
    };
    std::sort(rows.begin(), rows.end(), before);
    for (size_t i = 0; i < places.size(); ++i) order[places[i]] = rows[i].first;
    return order;
}

void ResultModel::Rearrange(const std::vector<Siblings*>& lists) {
    std::vector<std::pair<Siblings*, std::vector<size_t>>> changes;
    for (Siblings* siblings : lists) {
        std::vector<size_t> order = SortedOrder(*siblings);
        bool moved = false;
        for (size_t i = 0; i < order.size() && !moved; ++i) moved = order[i] != i;
        if (moved) changes.emplace_back(siblings, std::move(order));
    }
    if (changes.empty()) return;

    // Qt's order for a layout change is announcing it, moving the rows, updating the persistent
    // indexes and then reporting it done.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<std::pair<const Node*, int>> followed;
    followed.reserve(static_cast<size_t>(before.size()));
    // The nodes must be looked up before the move, since NodeAt goes by row number and would find
    // a different row afterwards.
    for (const QModelIndex& index : before) followed.emplace_back(NodeAt(index), index.column());

    for (auto& [siblings, order] : changes) {
        Siblings old = std::move(*siblings);
        // The list is empty slots for a moment; order names each old place once, so every slot is
        // filled and no node is lost.
        siblings->resize(old.size());
        for (size_t i = 0; i < order.size(); ++i) {
            (*siblings)[i] = std::move(old[order[i]]);
            (*siblings)[i]->row = static_cast<int>(i);
        }
    }

    QModelIndexList after;
    after.reserve(before.size());
    for (const auto& [node, column] : followed) {
        // The node knows its new row by now and its parent has not changed, so the index follows
        // the same goods row.
        after.append(node != nullptr ? createIndex(node->row, column, node->parent)
                                     : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

}  // namespace vantrel
