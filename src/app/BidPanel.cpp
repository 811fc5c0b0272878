/*
 * Estimates what each promoted position of a keyword would cost at a given quality score and shows
 * it in a dialog that stays open beside the main window. Changes in the result list, the locate id
 * or the typed score go to Schedule(), whose timer leads to one Refresh(). Refresh() works
 * everything out anew: it takes the keyword's rows, settles on a quality score, has EstimateBids()
 * do the arithmetic and rewrites the table and labels. The list and the id box are looked up by
 * object name when the panel is made; either may be null, and the panel then does without it.
 */
#include "app/BidPanel.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "app/Controls.h"
#include "app/Preferences.h"
#include "app/ResultModel.h"
#include "app/ResultView.h"

namespace vantrel {
namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }

QString BidsSettingsPath() { return QDir(ConfigFolder()).filePath("bids.conf"); }

// "【鞋子】" back to "鞋子".
GbkText GroupKeyword(const PromotedGoodsRow& header) {
    // The text is GBK, where each bracket takes two bytes. "【鞋子】" is 8 bytes long, and substr(2,
    // 4) leaves the 4 bytes of "鞋子". A name without both brackets is returned as it is, and the
    // length test keeps size() - 4 from wrapping below zero.
    GbkText name = Cell(header, GoodsColumn::Name);
    constexpr std::string_view kOpen = "\xA1\xBE";   // 【
    constexpr std::string_view kClose = "\xA1\xBF";  // 】
    if (name.starts_with(kOpen) && name.ends_with(kClose) && name.size() >= 4) {
        name = name.substr(2, name.size() - 4);
    }
    return name;
}

}  // namespace

// Walks the rows in shown order: a group header opens a new entry, and the goods rows after it are
// copied into that entry. The result therefore stays usable when the model changes later.
std::vector<KeywordRows> KeywordGroups(const ResultModel& model) {
    std::vector<KeywordRows> groups;
    for (const QModelIndex& index : model.RowsInOrder()) {
        const PromotedGoodsRow* row = model.RowAt(index);
        if (row == nullptr) continue;
        if (model.IsGroup(index)) {
            groups.push_back({GroupKeyword(*row), {}});
            continue;
        }
        // Goods rows with no header before them, as after a single search, get an entry with an
        // empty name.
        if (groups.empty()) groups.push_back({});
        groups.back().rows.push_back(*row);
    }
    return groups;
}

QString RememberedQuality() {
    const QSettings settings(BidsSettingsPath(), QSettings::IniFormat);
    return settings.value("quality").toString();
}

void RememberQuality(const QString& quality) {
    // QSettings writes its pending changes when it is destroyed at the end of the function.
    QSettings settings(BidsSettingsPath(), QSettings::IniFormat);
    settings.setValue("quality", quality);
}

BidPanel::BidPanel(QWidget* window) : QDialog(window) {
    setObjectName("出价参考");
    setWindowTitle(U("出价参考"));
    setModal(false);
    list_ = window->findChild<ResultView*>("超级列表框1");
    locateId_ = window->findChild<QLineEdit*>("编辑框8");

    auto* layout = new QVBoxLayout(this);
    keyword_ = new QLabel(this);
    keyword_->setObjectName("出价参考关键词");
    layout->addWidget(keyword_);

    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(U("我的质量分："), this));
    quality_ = new QLineEdit(this);
    quality_->setObjectName("出价参考质量分");
    quality_->setPlaceholderText(U("如 95"));
    quality_->setMaximumWidth(90);
    // Set before textChanged is connected, so restoring the score does not schedule a refill.
    quality_->setText(RememberedQuality());
    row->addWidget(quality_);
    source_ = new QLabel(this);
    source_->setObjectName("出价参考来源");
    row->addWidget(source_, 1);
    layout->addLayout(row);

    // One column for each title; the cells of a BidEstimate are placed by index and have to follow
    // the same order.
    table_ = new QTableWidget(0, static_cast<int>(kBidTitles.size()), this);
    table_->setObjectName("出价参考表");
    QStringList titles;
    for (const char* title : kBidTitles) titles << U(title);
    table_->setHorizontalHeaderLabels(titles);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(table_, 1);

    agreement_ = new QLabel(this);
    agreement_->setObjectName("出价参考一致性");
    agreement_->setWordWrap(true);
    layout->addWidget(agreement_);
    resize(460, 420);

    // Changes come in bursts (a row per goods page): one refill after each burst.
    refill_ = new QTimer(this);
    refill_->setSingleShot(true);
    // An interval of 0 fires once control is back in the event loop, so 20 rows inserted in one go
    // lead to a single refill.
    refill_->setInterval(0);
    connect(refill_, &QTimer::timeout, this, &BidPanel::Refresh);
    connect(quality_, &QLineEdit::textChanged, this, &BidPanel::Schedule);
    // The score is stored when editing ends rather than at each key, so half-typed values are not
    // remembered.
    connect(quality_, &QLineEdit::editingFinished, this,
            [this] { RememberQuality(quality_->text().trimmed()); });
    if (locateId_ != nullptr) {
        connect(locateId_, &QLineEdit::textChanged, this, &BidPanel::Schedule);
    }
    if (list_ != nullptr) {
        ResultModel* model = list_->Model();
        // The estimates depend on both the rows and their order, so changed cells and a new layout
        // count as well as added or removed rows.
        connect(model, &QAbstractItemModel::rowsInserted, this, &BidPanel::Schedule);
        connect(model, &QAbstractItemModel::rowsRemoved, this, &BidPanel::Schedule);
        connect(model, &QAbstractItemModel::dataChanged, this, &BidPanel::Schedule);
        connect(model, &QAbstractItemModel::modelReset, this, &BidPanel::Schedule);
        connect(model, &QAbstractItemModel::layoutChanged, this, &BidPanel::Schedule);
        connect(list_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
                &BidPanel::Schedule);
    }
    Refresh();
}

// Starting a timer that is already running restarts it, which is what folds several changes into
// one.
void BidPanel::Schedule() { refill_->start(); }

KeywordRows BidPanel::ShownKeyword() const {
    if (list_ == nullptr) return {};
    const ResultModel& model = *list_->Model();
    std::vector<KeywordRows> groups = KeywordGroups(model);
    if (groups.empty()) return {};
    // In a batch, the keyword of the selected row.
    KeywordRows shown = std::move(groups.front());
    const QModelIndex selected = list_->SelectedRow();
    if (selected.isValid() && groups.size() > 1) {
        const QModelIndex group = model.IsGroup(selected) ? selected : selected.parent();
        if (group.isValid() && group.row() < static_cast<int>(groups.size())) {
            shown = std::move(groups[static_cast<size_t>(group.row())]);
        }
    }
    // The agreement is about the marketplace's order, not about a sort the user chose: back to
    // the placements' numbers.
    std::stable_sort(shown.rows.begin(), shown.rows.end(),
                     [](const PromotedGoodsRow& a, const PromotedGoodsRow& b) {
                         // Compared as numbers, because as text "10" would come before "2". Rows
                         // with equal numbers keep the order they had.
                         return TextToInteger(Cell(a, GoodsColumn::Id)) <
                                TextToInteger(Cell(b, GoodsColumn::Id));
                     });
    return shown;
}

BidPanel::~BidPanel() {
    // Hiding the dialog in QDialog's destructor takes the focus from the score box, whose
    // editingFinished would then reach this half-destroyed panel.
    disconnect(quality_, nullptr, this, nullptr);
}

void BidPanel::Refresh() {
    const KeywordRows keyword = ShownKeyword();
    keyword_->setText(keyword.keyword.empty() ? U("搜索推广分析的结果")
                                              : U("关键词：") + ToQString(keyword.keyword));

    // Q: the seller's own goods when it is placed here, else the typed score.
    const GbkText own = locateId_ != nullptr ? ToGbkText(locateId_->text().trimmed()) : GbkText();
    // Without an id box, own is empty. A score found among the keyword's rows takes precedence
    // over the typed one.
    std::optional<Decimal> quality = OwnQuality(keyword.rows, own);
    if (quality) {
        source_->setText(U("取自定位ID ") + ToQString(own) + U(" 的质量分 ") +
                         ToQString(FormatDecimal(*quality)));
    } else {
        quality = ParseDecimal(quality_->text().trimmed().toStdString());
        // A typed 0 or negative number is treated like no score at all, and the label then asks
        // for one.
        if (quality && quality->mantissa <= 0) quality.reset();
        source_->setText(quality ? U("手动输入的质量分") : U("定位ID不在列表中：请输入质量分"));
    }

    // Called even without a score: quality is optional.
    const BidEstimates estimates = EstimateBids(keyword.rows, quality);
    const bool holds = estimates.ModelHolds();
    const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
    // Shrinking the row count deletes the surplus rows with their items, so nothing of a longer
    // keyword stays behind.
    table_->setRowCount(static_cast<int>(estimates.positions.size()));
    for (int r = 0; r < table_->rowCount(); ++r) {
        const BidEstimate& estimate = estimates.positions[static_cast<size_t>(r)];
        const auto cells = estimate.Cells();
        for (int c = 0; c < static_cast<int>(cells.size()); ++c) {
            auto* item = new QTableWidgetItem(ToQString(cells[static_cast<size_t>(c)]));
            item->setTextAlignment(Qt::AlignCenter);
            if (!holds) item->setForeground(grey);
            if (c == 0) item->setToolTip(U("商品ID ") + ToQString(estimate.goodsId));
            // The table takes ownership of the item and deletes the one that was in the cell, so
            // repeated refills do not pile up items.
            table_->setItem(r, c, item);
        }
    }

    QString line = ToQString(estimates.AgreementLine());
    // The separator goes in only when there is an agreement line before it; otherwise the count of
    // skipped placements opens the text.
    if (estimates.skipped > 0) {
        line += (line.isEmpty() ? QString() : U("；")) + U("没有出价或质量分的推广位 ") +
                QString::number(estimates.skipped) + U(" 个未计入");
    }
    if (!holds) line += U("\n不足 80% 的相邻推广位符合出价×质量分的排序：需出价仅供参考");
    agreement_->setText(line);
    QPalette colours = agreement_->palette();
    // The normal colour comes from the dialog's palette, not the label's own, which may still be
    // grey from an earlier refill.
    colours.setColor(QPalette::WindowText, holds ? palette().color(QPalette::WindowText) : grey);
    agreement_->setPalette(colours);
}

}  // namespace vantrel
