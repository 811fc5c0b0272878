/*
 * Keeps a modeless table in step with the result list and locate id field of the window it is
 * given. The constructor looks both up by object name and tolerates either being absent. Their
 * change signals only start a shared timer, whose timeout rebuilds the rows from the current
 * groups, locate id and remembered quality score. Columns after the first hold items that compare
 * as numbers, so a rebuild can reapply the order chosen in the header.
 */
#include "app/KeywordOverviewDialog.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

#include "app/BidPanel.h"
#include "app/Controls.h"
#include "app/ResultModel.h"
#include "app/ResultView.h"
#include "market/Bids.h"

namespace vantrel {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// Sorts by its number; a cell without one after every number whichever the direction, as the
// result lists keep empty cells together.
class FigureItem : public QTableWidgetItem {
public:
    FigureItem(const QString& text, std::optional<double> number)
        : QTableWidgetItem(number ? text : U("—")), number_(number) {}

    bool operator<(const QTableWidgetItem& other) const override {
        const auto* figure = dynamic_cast<const FigureItem*>(&other);
        if (figure == nullptr) return QTableWidgetItem::operator<(other);
        // Qt sorts descending by swapping the operands, so the answer for an empty cell has to
        // depend on the direction. With 5 and an empty cell, descending asks whether empty < 5,
        // and true puts 5 first.
        const bool descending =
            tableWidget() != nullptr &&
            tableWidget()->horizontalHeader()->sortIndicatorOrder() == Qt::DescendingOrder;
        if (!number_ || !figure->number_) {
            // Two empty cells are equal; true both ways would break the strict ordering that
            // sorting needs.
            if (!number_ && !figure->number_) return false;
            // Empty last: "greater" ascending, "smaller" descending.
            return descending ? !number_ : !figure->number_;
        }
        return *number_ < *figure->number_;
    }

private:
    // Without a value the cell shows a dash, whatever text was passed in.
    std::optional<double> number_;
};

}  // namespace

KeywordOverviewDialog::KeywordOverviewDialog(QWidget* window) : QDialog(window) {
    setObjectName("关键词概览");
    setWindowTitle(U("关键词概览"));
    setModal(false);
    // Looked up once, so the window's controls must exist before this dialog is made.
    list_ = window->findChild<ResultView*>("超级列表框1");
    locateId_ = window->findChild<QLineEdit*>("编辑框8");

    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(U("每个关键词一行；最佳排名为定位ID的排名，入榜需出价按定位ID的质量分"
                              "（不在列表中时按出价参考中输入的质量分）计算。"),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    table_ = new QTableWidget(0, kOverviewColumns, this);
    table_->setObjectName("关键词概览表");
    QStringList titles;
    for (const char* title : kOverviewTitles) titles << U(title);
    table_->setHorizontalHeaderLabels(titles);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSortingEnabled(true);
    // No column is sorted at first, so rows keep the order of the groups until a title is clicked.
    table_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    layout->addWidget(table_, 1);
    resize(820, 360);

    refill_ = new QTimer(this);
    refill_->setSingleShot(true);
    // Restarting a pending zero timer leaves one timeout, so a burst of row insertions costs one
    // rebuild, after control returns to the event loop.
    refill_->setInterval(0);
    connect(refill_, &QTimer::timeout, this, &KeywordOverviewDialog::Refresh);
    if (locateId_ != nullptr) {
        connect(locateId_, &QLineEdit::textChanged, refill_, qOverload<>(&QTimer::start));
    }
    if (list_ != nullptr) {
        ResultModel* model = list_->Model();
        for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved}) {
            connect(model, signal, refill_, qOverload<>(&QTimer::start));
        }
        connect(model, &QAbstractItemModel::dataChanged, refill_, qOverload<>(&QTimer::start));
        connect(model, &QAbstractItemModel::modelReset, refill_, qOverload<>(&QTimer::start));
    }
    Refresh();
}

void KeywordOverviewDialog::Refresh() {
    std::vector<KeywordRows> groups;
    if (list_ != nullptr) groups = KeywordGroups(*list_->Model());
    const GbkText own = locateId_ != nullptr ? ToGbkText(locateId_->text().trimmed()) : GbkText();
    std::optional<Decimal> typed = ParseDecimal(RememberedQuality().trimmed().toStdString());
    // A quality score of zero or less counts as none entered.
    if (typed && typed->mantissa <= 0) typed.reset();

    // Rows are put in unsorted, then the chosen order is applied again.
    table_->setSortingEnabled(false);
    table_->setRowCount(static_cast<int>(groups.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const auto cells = OverviewOf(groups[static_cast<size_t>(r)], own, typed).Cells();
        for (int c = 0; c < kOverviewColumns; ++c) {
            const QString text = ToQString(cells[static_cast<size_t>(c)]);
            QTableWidgetItem* item = nullptr;
            if (c == 0) {
                item = new QTableWidgetItem(text);
            } else {
                bool ok = false;
                // Text that is not a plain number, empty text included, fails here and becomes an
                // empty figure.
                const double number = text.toDouble(&ok);
                item = new FigureItem(text, ok ? std::optional<double>(number) : std::nullopt);
                item->setTextAlignment(Qt::AlignCenter);
            }
            // The table owns the item and deletes the one it replaces. With sorting on, this call
            // could move the row and send later cells to the wrong one.
            table_->setItem(r, c, item);
        }
    }
    table_->setSortingEnabled(true);
}

}  // namespace vantrel
