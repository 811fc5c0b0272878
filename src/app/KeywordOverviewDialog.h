#pragma once
// 关键词概览: one row per keyword of the search tab's list (a batch's keywords), beside the
// window: placements, the best rank of the locate id, highest, median and lowest bid, median
// quality score, the share of unlimited daily limits and the bid that enters the list at the
// seller's quality score. A click on a column title sorts it, numbers as numbers, empty
// figures last.

#include <QDialog>

class QLineEdit;
class QTableWidget;
class QTimer;

namespace vantrel {

class ResultView;

class KeywordOverviewDialog : public QDialog {
    Q_OBJECT

public:
    // window: the main window, whose 超级列表框1 and 编辑框8 the view reads.
    explicit KeywordOverviewDialog(QWidget* window);

    void Refresh();

private:
    ResultView* list_ = nullptr;
    QLineEdit* locateId_ = nullptr;
    QTableWidget* table_ = nullptr;
    QTimer* refill_ = nullptr;
};

}  // namespace vantrel
