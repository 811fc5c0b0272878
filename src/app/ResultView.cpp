/*
 * Makes a tree view look like a flat report and turns mouse and key input into actions on rows.
 * The constructor creates the model, starts it in order of arrival and hooks row insertion so that
 * groups open as rows come in. Double-clicks and Enter meet in Activate, which emits
 * goodsActivated for goods rows; Ctrl+C is claimed in event and carried out in keyPressEvent. The
 * selection helpers return column 0 indexes, which the model turns into cells.
 */
#include "app/ResultView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace vantrel {

ResultView::ResultView(const std::array<int, kPromotedGoodsColumns>& columnWidths, QWidget* parent)
    : QTreeView(parent), model_(new ResultModel(this)) {
    setModel(model_);
    setRootIsDecorated(false);
    // Goods rows line up with their group's header row; groups never close.
    setIndentation(0);
    // This only stops the user from opening and closing groups; expand() called from code still
    // works and is used below.
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setContextMenuPolicy(Qt::CustomContextMenu);

    QHeaderView* titles = header();
    titles->setStretchLastSection(false);
    titles->setSectionsMovable(false);
    // Without this the style's minimum could widen a column whose given width is very small.
    titles->setMinimumSectionSize(1);
    // The header has sections only once the model is set, so the widths have to come after
    // setModel.
    for (int column = 0; column < kPromotedGoodsColumns; ++column) {
        titles->resizeSection(column, columnWidths[static_cast<size_t>(column)]);
    }
    // A third click on a title goes back to the order of arrival.
    titles->setSortIndicatorClearable(true);
    setSortingEnabled(true);
    // Enabling sorting sorts by the header's default column; rows show as they arrive instead.
    sortByColumn(-1, Qt::AscendingOrder);

    connect(model_, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& parent, int first, int last) {
                // A valid parent means goods rows came in under a group. Otherwise the rows are
                // top-level, and only the groups among them are opened.
                if (parent.isValid()) {
                    expand(parent);
                    return;
                }
                for (int row = first; row <= last; ++row) {
                    const QModelIndex index = model_->index(row, 0);
                    if (model_->IsGroup(index)) expand(index);
                }
            });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { Activate(index); });
}

// Counts the rows inside groups too, where the model's rowCount() without a parent gives the top
// level alone. It builds the whole row list each time.
int ResultView::RowCount() const { return static_cast<int>(model_->RowsInOrder().size()); }

QModelIndex ResultView::SelectedRow() const {
    const QModelIndex current = currentIndex();
    // With several rows selected the current one wins. A row can be current without being
    // selected, for example after Ctrl+click takes it out, and then the first selected row is
    // used.
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent())) {
        return current.siblingAtColumn(0);
    }
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? QModelIndex() : rows.first();
}

const PromotedGoodsRow* ResultView::SelectedGoodsRow() const {
    const QModelIndex row = SelectedRow();
    return row.isValid() && !model_->IsGroup(row) ? model_->RowAt(row) : nullptr;
}

void ResultView::SelectRow(const QModelIndex& index) {
    if (!index.isValid()) {
        clearSelection();
        return;
    }
    const QModelIndex row = index.siblingAtColumn(0);
    // Going through the selection model bypasses the view's row behaviour, so the Rows flag is
    // needed to select the whole row and not one cell.
    selectionModel()->setCurrentIndex(
        row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(row);
}

void ResultView::CopySelectedRows() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // With nothing selected the clipboard keeps what it had.
    if (rows.isEmpty()) return;
    if (QClipboard* clipboard = QGuiApplication::clipboard()) {
        clipboard->setText(model_->RowsAsTsv(rows));
    }
}

bool ResultView::event(QEvent* event) {
    // Ctrl+C belongs to the list while it has the focus, even where the window binds it.
    if (event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        // Accepting the override makes Qt deliver the keys as an ordinary key press, which
        // keyPressEvent then handles.
        event->accept();
        return true;
    }
    return QTreeView::event(event);
}

void ResultView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) {
        CopySelectedRows();
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        Activate(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

bool ResultView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString tip =
        index.isValid() ? model_->data(index, Qt::ToolTipRole).toString() : QString();
    // A cut-off cell shows its whole text; a cell that shows less than it holds (a rounded
    // score, a missing value) says what is behind it.
    if (index.isValid() &&
        (IsCutOff(index) || (!tip.isEmpty() && tip != model_->data(index).toString()))) {
        QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(index));
    } else {
        QToolTip::hideText();
    }
    // The tooltip event is finished here, so the base class does not show a tip of its own.
    return true;
}

void ResultView::Activate(const QModelIndex& index) {
    if (!index.isValid() || model_->IsGroup(index)) return;
    const QString goodsId = model_->GoodsIdOf(index);
    // A row still loading has no goods id yet, so activating it does nothing.
    if (!goodsId.isEmpty()) emit goodsActivated(goodsId);
}

bool ResultView::IsCutOff(const QModelIndex& index) {
    if (model_->data(index, Qt::DisplayRole).toString().isEmpty()) return false;
    QStyleOptionViewItem option;
    // Fills in the view's font and other settings; the measured width would otherwise not match
    // the text as drawn.
    initViewItemOption(&option);
    // The delegate's size of the whole text, its margins included.
    const int needed = itemDelegateForIndex(index)->sizeHint(option, index).width();
    return needed > visualRect(index).width();
}

}  // namespace vantrel
