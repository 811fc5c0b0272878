#pragma once
// The rank-history tab: the recorded placements of one goods id over time, one line per
// keyword it was placed under (broken where a run did not place it), the runs where it was not
// placed as markers on the time axis, the runs in a table beneath and that table saved as CSV.
// It opens on the goods of the last recorded run. It only reads the history file.

#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/TableExport.h"
#include "history/HistoryStore.h"
#include "text/GbkText.h"

class QChartView;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QXYSeries;

namespace vantrel {

class HistoryTab : public QWidget {
    Q_OBJECT

public:
    // historyPath: the file the analyses record into (UTF-8 or the file system's bytes).
    explicit HistoryTab(std::string historyPath, QWidget* parent = nullptr);

    // Fills the goods-id box again from the history (after a run was recorded, say); the goods
    // shown stays shown. That happens when the tab is next shown (at once when it is shown
    // now), so neither the window's start nor a run recorded meanwhile reads the history for
    // nothing.
    void Reload();
    // Reads another history file from now on.
    void SetHistoryPath(std::string historyPath) {
        path_ = std::move(historyPath);
        Reload();
    }
    // Shows one goods id (also one typed that was never recorded): its keywords, all chosen,
    // the chart and the table.
    void ShowGoods(const GbkText& goodsId);

    // The tooltip of point `index` of a series of the chart: time, keyword, rank, bid, quality
    // score and daily limit; or that the goods was not placed.
    QString PointText(const QXYSeries* series, int index) const;
    // Where that point is drawn, in the chart view's viewport.
    QPoint PointPosition(const QXYSeries* series, int index) const;
    // The tooltip shown with the pointer at `at` in the chart view's viewport: the nearest
    // point's, when one is within a few pixels; empty otherwise.
    QString TipAt(const QPoint& at) const;

    // The runs table as the export writes it.
    ExportTable Table() const;
    // The table as CSV: titles and rows, UTF-8 with a byte-order mark for spreadsheets.
    std::string TableCsv() const;

    // Tests replace the save dialog; an empty path means the user cancelled.
    void SetExportPathChooser(std::function<QString()> chooser);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Refill();
    void Redraw();
    void Export();
    void Say(const QString& text);
    std::unique_ptr<history::HistoryStore> OpenStore();

    std::string path_;
    bool stale_ = true;  // the goods box is not filled from the current history
    GbkText goodsId_;
    std::vector<history::GoodsSighting> sightings_;
    // The sightings behind each series' points, in point order (indexes into sightings_).
    std::map<const QXYSeries*, std::vector<size_t>> seriesSightings_;
    std::function<QString()> chooser_;

    QComboBox* goodsBox_ = nullptr;
    QListWidget* keywordList_ = nullptr;
    QChartView* chartView_ = nullptr;
    QTreeWidget* runsList_ = nullptr;
    QPushButton* exportButton_ = nullptr;
    QLabel* status_ = nullptr;
};

}  // namespace vantrel
