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
#include <QHelpEvent>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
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
#include "app/ResultModel.h"
#include "app/TableExport.h"
#include "text/CodePage.h"
#include "text/Csv.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

constexpr char kEmptyHint[] =
    "还没有记录过分析：在前几页查询之后，在这里选择商品ID查看它的排名走势";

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

// The goods id of the box's text: an item's text starts with it, a typed id is all of it.
QString GoodsIdOfText(const QString& text) {
    return text.section(QChar(' '), 0, 0, QString::SectionSkipEmpty);
}

// The goods box's item: the id and the name it last had.
QString GoodsItemText(const GbkText& goodsId, const QString& name) {
    return name.isEmpty() ? ToQString(goodsId) : ToQString(goodsId) + QStringLiteral("  ") + name;
}

// The colours of the keywords' lines, in turn; a line broken into pieces keeps its colour.
const QColor kLineColours[] = {QColor(0x20, 0x6f, 0xc0), QColor(0xd9, 0x5f, 0x0e),
                               QColor(0x2c, 0xa0, 0x2c), QColor(0xc0, 0x20, 0x50),
                               QColor(0x80, 0x50, 0xb0), QColor(0x8c, 0x56, 0x4b),
                               QColor(0x10, 0x9a, 0xa0), QColor(0x7f, 0x7f, 0x20)};

// How far from a point (pixels) the pointer still shows its tooltip.
constexpr qreal kTipReach = 8;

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
    // The window's default height leaves the chart little room: the legend goes beside the
    // plot and the margins are narrow, so that the axes keep their labels and titles whole.
    chart->legend()->setAlignment(Qt::AlignRight);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    chartView_ = new QChartView(chart);
    chartView_->setObjectName(Utf8("走势图"));
    chartView_->setRenderHint(QPainter::Antialiasing);
    // Tall enough for the rank axis and its title; the splitter gives the rest to the runs.
    chartView_->setMinimumHeight(220);
    // Tooltips over the points (the chart's own hover signal needs the pointer on a line).
    chartView_->viewport()->installEventFilter(this);

    runsList_ = new QTreeWidget;
    runsList_->setObjectName(Utf8("走势列表框"));
    runsList_->setRootIsDecorated(false);
    runsList_->setSelectionBehavior(QAbstractItemView::SelectRows);
    runsList_->setColumnCount(static_cast<int>(kRunColumns.size()));
    QStringList titles;
    for (const char* title : kRunColumns) titles << Utf8(title);
    runsList_->setHeaderLabels(titles);
    // At least a few runs in view whatever the window's size.
    runsList_->setMinimumHeight(runsList_->fontMetrics().height() * 5);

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
    parts->setObjectName(Utf8("走势分隔"));
    parts->addWidget(middle);
    parts->addWidget(runsList_);
    parts->setChildrenCollapsible(false);
    parts->setStretchFactor(0, 3);
    parts->setStretchFactor(1, 2);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(parts, 1);

    // A choice from the list, or an id typed and confirmed with Enter.
    connect(goodsBox_, &QComboBox::activated, this,
            [this](int index) { ShowGoods(ToGbkText(goodsBox_->itemData(index).toString())); });
    connect(goodsBox_->lineEdit(), &QLineEdit::returnPressed, this,
            [this] { ShowGoods(ToGbkText(GoodsIdOfText(goodsBox_->currentText()))); });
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
        Say(Utf8(kEmptyHint));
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
    // The goods of the last recorded run: the tab opens on it while nothing else is shown.
    GbkText latestGoods;
    int64_t latestRun = -1;
    int latestOrder = 0;
    const auto store = OpenStore();
    if (store) {
        const auto ids = store->GoodsIds();
        if (!ids.Ok()) Say(Utf8("读取历史失败：") + QString::fromStdString(ids.error));
        if (ids.Ok() && ids.value.empty()) Say(Utf8(kEmptyHint));
        for (const GbkText& id : ids.value) {
            QString name;
            const auto seen = store->GoodsHistory(id);
            // Oldest first: the last placement has the name the goods goes by now.
            for (const history::GoodsSighting& sighting : seen.value) {
                if (!sighting.placement) continue;
                name = ToQString(Cell(sighting.placement->row, GoodsColumn::Name));
                const int order = sighting.placement->order;
                if (sighting.runId > latestRun ||
                    (sighting.runId == latestRun && order < latestOrder)) {
                    latestRun = sighting.runId;
                    latestOrder = order;
                    latestGoods = id;
                }
            }
            goodsBox_->addItem(GoodsItemText(id, name), ToQString(id));
        }
    }
    goodsBox_->setCurrentIndex(-1);
    goodsBox_->setEditText(shown);
    if (goodsId_.empty() && shown.isEmpty() && !latestGoods.empty()) ShowGoods(latestGoods);
}

void HistoryTab::ShowGoods(const GbkText& goodsId) {
    goodsId_ = TrimSpaces(goodsId);
    sightings_.clear();
    // The box shows the goods with its name when the history has it.
    if (const int item = goodsBox_->findData(ToQString(goodsId_)); item >= 0) {
        goodsBox_->setCurrentIndex(item);
    } else if (GoodsIdOfText(goodsBox_->currentText()) != ToQString(goodsId_)) {
        goodsBox_->setEditText(ToQString(goodsId_));
    }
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

    // One line per chosen keyword through the runs that placed the goods, broken where a run
    // of that keyword did not (each piece a series of its own, in the keyword's colour); those
    // runs on one marker series of their own.
    struct Line {
        QColor colour;
        std::vector<QLineSeries*> pieces;
        bool broken = true;  // the next placement starts a new piece
    };
    std::map<QString, Line> lines;
    {
        size_t next = 0;
        for (int i = 0; i < keywordList_->count(); ++i) {
            const QString term = keywordList_->item(i)->text();
            lines[term].colour = kLineColours[next++ % std::size(kLineColours)];
        }
    }
    std::vector<QXYSeries*> all;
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
        Line& line = lines[term];
        if (!sighting.placement) {
            missingSightings.push_back(i);
            line.broken = true;
            continue;
        }
        const history::Placement& placed = *sighting.placement;
        row->setText(3, ToQString(Cell(placed.row, GoodsColumn::Rank)));
        // Shown rounded as in the result lists; the exact figure in the tooltip and the export.
        const QString quality = ToQString(Cell(placed.row, GoodsColumn::Quality));
        row->setText(4, ShownQualityScore(quality));
        row->setData(4, Qt::UserRole, quality);
        row->setToolTip(4, quality);
        row->setText(5, ToQString(Cell(placed.row, GoodsColumn::Bid)));
        row->setText(6, ToQString(Cell(placed.row, GoodsColumn::DailyLimit)));

        if (line.broken) {
            auto* piece = new QLineSeries;
            piece->setName(term);
            piece->setPointsVisible(true);
            QPen pen = piece->pen();
            pen.setColor(line.colour);
            pen.setWidth(2);
            piece->setPen(pen);
            piece->setColor(line.colour);
            line.pieces.push_back(piece);
            all.push_back(piece);
            line.broken = false;
        }
        line.pieces.back()->append(static_cast<qreal>(time), placed.rank);
        seriesSightings_[line.pieces.back()].push_back(i);
        bestRank = anyRank ? std::min(bestRank, placed.rank) : placed.rank;
        worstRank = anyRank ? std::max(worstRank, placed.rank) : placed.rank;
        anyRank = true;
    }
    runsList_->resizeColumnToContents(0);
    if (!anyTime) {
        delete missing;
        return;
    }

    // Fitted to the data: a little room around the ranks; the runs without a place are marked
    // on the time axis itself, below every rank (the rank axis runs down, 1 at the top).
    if (!anyRank) bestRank = worstRank = 1;
    const double pad = std::max(1.0, (worstRank - bestRank) * 0.08);
    const double top = std::max(0.5, bestRank - pad);
    double bottom = worstRank + pad;
    if (!missingSightings.empty()) {
        bottom += pad;
        for (size_t i : missingSightings) {
            missing->append(static_cast<qreal>(TimeOf(sightings_[i]).toMSecsSinceEpoch()), bottom);
        }
        seriesSightings_[missing] = missingSightings;
        all.push_back(missing);
    } else {
        delete missing;
    }

    auto* timeAxis = new QDateTimeAxis;
    timeAxis->setTitleText(Utf8("时间"));
    const QDateTime first = QDateTime::fromMSecsSinceEpoch(firstTime);
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(lastTime);
    if (first.daysTo(last) < 3) {
        // Runs of a few days, or of one: whole hours around them, so that the runs of a day
        // lie apart along it rather than on one line.
        const QDateTime start(first.date(), QTime(first.time().hour(), 0));
        const qint64 hours = std::max<qint64>(2, start.secsTo(last) / 3600 + 1);
        const qint64 step = (hours + 5) / 6;
        const qint64 steps = (hours + step - 1) / step;
        timeAxis->setFormat(first.date() == last.date() ? QStringLiteral("HH:mm")
                                                        : QStringLiteral("MM-dd HH:mm"));
        if (first.date() == last.date()) {
            timeAxis->setTitleText(
                Utf8("时间（") + first.date().toString(QStringLiteral("yyyy-MM-dd")) + Utf8("）"));
        }
        timeAxis->setTickCount(static_cast<int>(steps) + 1);
        timeAxis->setRange(start, start.addSecs(steps * step * 3600));
    } else {
        // Whole days, from the midnight before the first run to one after the last, with a tick
        // on midnights: at most about eight of them.
        const QDate firstDay = first.date();
        const QDate lastDay = last.date().addDays(1);
        const qint64 days = std::max<qint64>(1, firstDay.daysTo(lastDay));
        const qint64 step = (days + 7) / 8;
        const qint64 steps = (days + step - 1) / step;
        timeAxis->setFormat(QStringLiteral("MM-dd"));
        timeAxis->setTickCount(static_cast<int>(steps) + 1);
        timeAxis->setRange(QDateTime(firstDay, QTime(0, 0)),
                           QDateTime(firstDay.addDays(steps * step), QTime(0, 0)));
    }

    // Ticks from rank 1 on, at a round step that gives at most about eight.
    double interval = 1;
    for (const double candidate : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0, 100.0, 200.0, 500.0}) {
        interval = candidate;
        if ((bottom - top) / candidate <= 8) break;
    }
    auto* rankAxis = new QValueAxis;
    rankAxis->setReverse(true);
    rankAxis->setLabelFormat(QStringLiteral("%d"));
    // A vertical title is elided to the space its labels leave; a line per character keeps it
    // whole however short the plot is.
    rankAxis->setTitleText(Utf8("排<br>名"));
    rankAxis->setRange(top, bottom);
    rankAxis->setTickType(QValueAxis::TicksDynamic);
    rankAxis->setTickAnchor(1);
    rankAxis->setTickInterval(interval);
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(rankAxis, Qt::AlignLeft);

    for (QXYSeries* series : all) {
        chart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(rankAxis);
    }
    // A keyword is named once in the legend, however many pieces its line has.
    for (const auto& [term, line] : lines) {
        for (size_t piece = 1; piece < line.pieces.size(); ++piece) {
            for (QLegendMarker* marker : chart->legend()->markers(line.pieces[piece])) {
                marker->setVisible(false);
            }
        }
    }
}

bool HistoryTab::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chartView_->viewport() && event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString text = TipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QToolTip::showText(help->globalPos(), text, chartView_->viewport());
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QPoint HistoryTab::PointPosition(const QXYSeries* series, int index) const {
    const QPointF scene =
        chartView_->chart()->mapToPosition(series->at(index), const_cast<QXYSeries*>(series));
    return chartView_->mapFromScene(chartView_->chart()->mapToScene(scene));
}

QString HistoryTab::TipAt(const QPoint& at) const {
    // The point nearest to the pointer, within reach.
    const QXYSeries* nearestSeries = nullptr;
    int nearest = -1;
    qreal distance = kTipReach;
    for (const auto& [series, sightings] : seriesSightings_) {
        for (int i = 0; i < series->count(); ++i) {
            const qreal d = QLineF(PointPosition(series, i), at).length();
            if (d <= distance) {
                distance = d;
                nearest = i;
                nearestSeries = series;
            }
        }
    }
    return nearestSeries == nullptr ? QString() : PointText(nearestSeries, nearest);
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
    // A value the answer did not have is said, not left blank.
    auto value = [&row](GoodsColumn column) {
        const GbkText& cell = Cell(row, column);
        return cell.empty() ? QString::fromUtf16(kMissingCell) : ToQString(cell);
    };
    return text + Utf8("排名 ") + value(GoodsColumn::Rank) + Utf8("  出价 ") +
           value(GoodsColumn::Bid) + Utf8("  质量分 ") + value(GoodsColumn::Quality) +
           Utf8("  日限额 ") + value(GoodsColumn::DailyLimit);
}

ExportTable HistoryTab::Table() const {
    ExportTable table{
        .name = goodsId_.empty() ? Utf8("排名走势") : ToQString(goodsId_) + Utf8("走势"),
        .titles = {kRunColumns.begin(), kRunColumns.end()},
        .rows = {}};
    for (int i = 0; i < runsList_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = runsList_->topLevelItem(i);
        std::vector<std::string>& cells = table.rows.emplace_back();
        for (int column = 0; column < static_cast<int>(kRunColumns.size()); ++column) {
            // The exact figure where the table shows it rounded.
            const QVariant exact = item->data(column, Qt::UserRole);
            cells.push_back(
                (exact.isValid() ? exact.toString() : item->text(column)).toStdString());
        }
    }
    return table;
}

std::string HistoryTab::TableCsv() const { return vantrel::TableCsv(Table()); }

void HistoryTab::Export() {
    const ExportTable table = Table();
    if (table.rows.empty()) {
        Say(Utf8("没有导出：走势表是空的"));
        return;
    }
    auto save = [this, table](const QString& path) {
        std::string bytes;
        QString reason = TableFileBytes(table, path, bytes);
        if (reason.isEmpty()) reason = SaveFileAtomically(path, bytes);
        // A failed save is no routine event: the user believes the table is on disk.
        if (!reason.isEmpty())
            ShowMessage(Utf8ToGbk(("走势没有保存：" + reason).toStdString()));
        else
            Say(Utf8("走势已导出：") + path);
    };
    if (chooser_) {
        if (const QString path = chooser_(); !path.isEmpty()) save(path);
        return;
    }
    ChooseFile(this, Utf8("导出走势"), QDir::home().filePath(table.name + QStringLiteral(".csv")),
               ExportFilter(), FileUse::Save, std::move(save));
}

}  // namespace vantrel
