#include "app/HistoryChart.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QPushButton>
#include <QScatterSeries>
#include <QSplitter>
#include <QToolTip>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <set>

#include "app/Controls.h"
#include "app/FileChoice.h"
#include "app/MessageBox.h"
#include "app/TableExport.h"
#include "text/CodePage.h"
#include "text/Csv.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

const std::vector<const char*> kRunColumns = {"时间",   "关键词", "类目",  "排名",
                                              "质量分", "出价",   "日限额"};

QString Utf8(const char* text) { return QString::fromUtf8(text); }

// What a sighting was a search of: its keyword, or its category. Also the keyword list's text.
QString TermOf(const history::GoodsSighting& sighting) {
    if (sighting.kind == history::RunKind::Category) {
        return Utf8("类目 ") + ToQString(sighting.categoryId);
    }
    return ToQString(sighting.keyword);
}

// Local time, as the seller reads the clock.
QDateTime TimeOf(const history::GoodsSighting& sighting) {
    return QDateTime::fromSecsSinceEpoch(sighting.startedAt.time_since_epoch().count());
}

QString TimeText(const history::GoodsSighting& sighting) {
    return TimeOf(sighting).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

HistoryTab::HistoryTab(std::string historyPath, QWidget* parent)
    : QWidget(parent), path_(std::move(historyPath)) {
    goodsBox_ = new QComboBox;
    goodsBox_->setObjectName(Utf8("走势商品框"));
    goodsBox_->setEditable(true);
    // A typed id is looked up, not added to the list: the list is what the history holds.
    goodsBox_->setInsertPolicy(QComboBox::NoInsert);
    goodsBox_->setMinimumWidth(180);

    keywordList_ = new QListWidget;
    keywordList_->setObjectName(Utf8("走势关键词列表"));
    keywordList_->setSelectionMode(QAbstractItemView::ExtendedSelection);

    auto* chart = new QChart;
    chart->legend()->setAlignment(Qt::AlignBottom);
    chartView_ = new QChartView(chart);
    chartView_->setObjectName(Utf8("走势图"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumHeight(260);

    runsList_ = new QTreeWidget;
    runsList_->setObjectName(Utf8("走势列表框"));
    runsList_->setRootIsDecorated(false);
    runsList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    runsList_->setColumnCount(static_cast<int>(kRunColumns.size()));
    QStringList titles;
    for (const char* title : kRunColumns) titles << Utf8(title);
    runsList_->setHeaderLabels(titles);

    exportButton_ = new QPushButton(Utf8("导出CSV"));
    exportButton_->setObjectName(Utf8("走势导出按钮"));
    status_ = new QLabel;
    status_->setObjectName(Utf8("走势提示标签"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(Utf8("商品ID")));
    top->addWidget(goodsBox_);
    top->addWidget(status_, 1);
    top->addWidget(exportButton_);

    auto* middle = new QSplitter(Qt::Horizontal);
    middle->addWidget(keywordList_);
    middle->addWidget(chartView_);
    middle->setStretchFactor(1, 4);
    auto* parts = new QSplitter(Qt::Vertical);
    parts->addWidget(middle);
    parts->addWidget(runsList_);
    parts->setStretchFactor(0, 3);
    parts->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(parts, 1);

    // A choice from the list, or an id typed and confirmed with Enter.
    connect(goodsBox_, &QComboBox::activated, this,
            [this](int index) { ShowGoods(ToGbkText(goodsBox_->itemText(index))); });
    connect(goodsBox_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { ShowGoods(ToGbkText(goodsBox_->currentText())); });
    connect(keywordList_, &QListWidget::itemSelectionChanged, this, [this] { Redraw(); });
    connect(exportButton_, &QPushButton::clicked, this, [this] { Export(); });
}

void HistoryTab::SetExportPathChooser(std::function<QString()> chooser) {
    chooser_ = std::move(chooser);
}

void HistoryTab::Say(const QString& text) { status_->setText(text); }

std::unique_ptr<history::HistoryStore> HistoryTab::OpenStore() {
    history::OpenResult opened = history::HistoryStore::Open(path_, {.create = false});
    if (!opened.notice.empty()) Say(QString::fromStdString(opened.notice));
    if (opened.missing) {
        Say(Utf8("还没有记录过分析"));
    } else if (!opened.store) {
        Say(Utf8("读取历史失败：") + QString::fromStdString(opened.error));
    }
    return std::move(opened.store);
}

void HistoryTab::Reload() {
    stale_ = true;
    if (isVisible()) Refill();
}

void HistoryTab::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (stale_) Refill();
}

void HistoryTab::Refill() {
    stale_ = false;
    const QString shown = goodsBox_->currentText();
    goodsBox_->clear();
    const auto store = OpenStore();
    if (store) {
        const auto ids = store->GoodsIds();
        if (!ids.Ok()) Say(Utf8("读取历史失败：") + QString::fromStdString(ids.error));
        for (const GbkText& id : ids.value) goodsBox_->addItem(ToQString(id));
    }
    goodsBox_->setCurrentIndex(-1);
    goodsBox_->setEditText(shown);
}

void HistoryTab::ShowGoods(const GbkText& goodsId) {
    goodsId_ = TrimSpaces(goodsId);
    sightings_.clear();
    const auto store = goodsId_.empty() ? nullptr : OpenStore();
    if (store) {
        auto found = store->GoodsHistory(goodsId_);
        if (found.Ok()) {
            sightings_ = std::move(found.value);
            Say(sightings_.empty() ? Utf8("没有这个商品的记录") : QString());
        } else {
            Say(Utf8("读取历史失败：") + QString::fromStdString(found.error));
        }
    }
    // Its keywords and categories, all chosen.
    std::set<QString> terms;
    for (const auto& sighting : sightings_) terms.insert(TermOf(sighting));
    {
        const QSignalBlocker quiet(keywordList_);
        keywordList_->clear();
        for (const QString& term : terms) keywordList_->addItem(term);
        keywordList_->selectAll();
    }
    Redraw();
}

void HistoryTab::Redraw() {
    QChart* chart = chartView_->chart();
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
    seriesSightings_.clear();
    runsList_->clear();

    std::set<QString> chosen;
    for (const QListWidgetItem* item : keywordList_->selectedItems()) chosen.insert(item->text());

    // One line per chosen keyword, through the runs that placed the goods; the runs that did
    // not, on one marker series of their own.
    std::map<QString, QLineSeries*> lines;
    auto* missing = new QScatterSeries;
    missing->setName(Utf8("未上榜"));
    missing->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    missing->setMarkerSize(9);
    missing->setColor(Qt::gray);
    std::vector<size_t> missingSightings;
    qint64 firstTime = 0;
    qint64 lastTime = 0;
    int bestRank = 0;
    int worstRank = 0;
    bool anyTime = false;
    bool anyRank = false;
    for (size_t i = 0; i < sightings_.size(); ++i) {
        const history::GoodsSighting& sighting = sightings_[i];
        const QString term = TermOf(sighting);
        if (!chosen.contains(term)) continue;
        const qint64 time = TimeOf(sighting).toMSecsSinceEpoch();
        firstTime = anyTime ? std::min(firstTime, time) : time;
        lastTime = anyTime ? std::max(lastTime, time) : time;
        anyTime = true;

        auto* row = new QTreeWidgetItem(runsList_);
        row->setText(0, TimeText(sighting));
        row->setText(1, ToQString(sighting.keyword));
        row->setText(2, ToQString(sighting.categoryId));
        if (!sighting.placement) {
            missingSightings.push_back(i);
            continue;
        }
        const history::Placement& placed = *sighting.placement;
        row->setText(3, ToQString(Cell(placed.row, GoodsColumn::Rank)));
        row->setText(4, ToQString(Cell(placed.row, GoodsColumn::Quality)));
        row->setText(5, ToQString(Cell(placed.row, GoodsColumn::Bid)));
        row->setText(6, ToQString(Cell(placed.row, GoodsColumn::DailyLimit)));

        QLineSeries*& line = lines[term];
        if (line == nullptr) {
            line = new QLineSeries;
            line->setName(term);
            line->setPointsVisible(true);
        }
        line->append(static_cast<qreal>(time), placed.rank);
        seriesSightings_[line].push_back(i);
        bestRank = anyRank ? std::min(bestRank, placed.rank) : placed.rank;
        worstRank = anyRank ? std::max(worstRank, placed.rank) : placed.rank;
        anyRank = true;
    }
    runsList_->resizeColumnToContents(0);
    if (!anyTime) {
        delete missing;
        return;
    }

    // Fitted to the data: a little room around the ranks, the markers of "not placed" below
    // the worst of them (the rank axis runs down, 1 at the top).
    if (!anyRank) bestRank = worstRank = 1;
    const double pad = std::max(1.0, (worstRank - bestRank) * 0.08);
    const double top = std::max(0.5, bestRank - pad);
    double bottom = worstRank + pad;
    if (!missingSightings.empty()) {
        const double missingRank = bottom;
        bottom += pad;
        for (size_t i : missingSightings) {
            missing->append(static_cast<qreal>(TimeOf(sightings_[i]).toMSecsSinceEpoch()),
                            missingRank);
        }
        seriesSightings_[missing] = missingSightings;
    }
    // Whole days, from the midnight before the first run to one after the last, with a tick
    // on midnights: at most about eight of them.
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(firstTime).date();
    const QDate lastDay = QDateTime::fromMSecsSinceEpoch(lastTime).date().addDays(1);
    const qint64 days = std::max<qint64>(1, firstDay.daysTo(lastDay));
    const qint64 step = (days + 7) / 8;
    const qint64 steps = (days + step - 1) / step;
    auto* timeAxis = new QDateTimeAxis;
    timeAxis->setFormat(QStringLiteral("MM-dd"));
    timeAxis->setTitleText(Utf8("时间"));
    timeAxis->setTickCount(static_cast<int>(steps) + 1);
    timeAxis->setRange(QDateTime(firstDay, QTime(0, 0)),
                       QDateTime(firstDay.addDays(steps * step), QTime(0, 0)));

    // Ticks from rank 1 on, at a round step that gives at most about eight.
    double interval = 1;
    for (const double candidate : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0}) {
        interval = candidate;
        if ((bottom - top) / candidate <= 8) break;
    }
    auto* rankAxis = new QValueAxis;
    rankAxis->setReverse(true);
    rankAxis->setLabelFormat(QStringLiteral("%d"));
    rankAxis->setTitleText(Utf8("排名"));
    rankAxis->setRange(top, bottom);
    rankAxis->setTickType(QValueAxis::TicksDynamic);
    rankAxis->setTickAnchor(1);
    rankAxis->setTickInterval(interval);
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(rankAxis, Qt::AlignLeft);

    std::vector<QXYSeries*> all;
    for (const auto& [term, line] : lines) all.push_back(line);
    if (!missingSightings.empty()) {
        all.push_back(missing);
    } else {
        delete missing;
    }
    for (QXYSeries* series : all) {
        chart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(rankAxis);
        connect(series, &QXYSeries::hovered, this, [this, series](const QPointF& at, bool inside) {
            if (!inside) return QToolTip::hideText();
            // The point nearest in time to where the pointer is.
            int nearest = -1;
            qreal distance = 0;
            for (int i = 0; i < series->count(); ++i) {
                const qreal d = std::abs(series->at(i).x() - at.x());
                if (nearest < 0 || d < distance) {
                    nearest = i;
                    distance = d;
                }
            }
            if (nearest >= 0) QToolTip::showText(QCursor::pos(), PointText(series, nearest));
        });
    }
}

QString HistoryTab::PointText(const QXYSeries* series, int index) const {
    const auto found = seriesSightings_.find(series);
    if (found == seriesSightings_.end() || index < 0 ||
        static_cast<size_t>(index) >= found->second.size()) {
        return {};
    }
    const history::GoodsSighting& sighting = sightings_[found->second[static_cast<size_t>(index)]];
    QString text = TimeText(sighting) + QStringLiteral("  ") + TermOf(sighting) + QChar('\n');
    if (!sighting.placement) return text + Utf8("未上榜");
    const PromotedGoodsRow& row = sighting.placement->row;
    return text + Utf8("排名 ") + ToQString(Cell(row, GoodsColumn::Rank)) + Utf8("  出价 ") +
           ToQString(Cell(row, GoodsColumn::Bid)) + Utf8("  质量分 ") +
           ToQString(Cell(row, GoodsColumn::Quality));
}

std::string HistoryTab::TableCsv() const {
    std::string csv = "\xEF\xBB\xBF";
    std::vector<std::string> fields(kRunColumns.begin(), kRunColumns.end());
    csv += CsvLine(fields);
    for (int i = 0; i < runsList_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = runsList_->topLevelItem(i);
        for (size_t column = 0; column < fields.size(); ++column) {
            // Keywords and names come from the marketplace: none may run in a spreadsheet.
            fields[column] = NeutraliseFormula(item->text(static_cast<int>(column)).toStdString());
        }
        csv += CsvLine(fields);
    }
    return csv;
}

void HistoryTab::Export() {
    auto save = [csv = TableCsv()](const QString& path) {
        const QString reason = SaveFileAtomically(path, csv);
        if (!reason.isEmpty()) ShowMessage(Utf8ToGbk(("走势没有保存：" + reason).toStdString()));
    };
    if (chooser_) {
        if (const QString path = chooser_(); !path.isEmpty()) save(path);
        return;
    }
    ChooseFile(this, Utf8("导出走势"),
               QDir::home().filePath(ToQString(goodsId_) + Utf8("走势.csv")),
               Utf8("CSV 表格 (*.csv)"), FileUse::Save, std::move(save));
}

}  // namespace vantrel
