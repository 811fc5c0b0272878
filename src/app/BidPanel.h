#pragma once
// 出价参考: what each promoted position of the search tab's keyword costs at the seller's
// quality score, beside the window (never modal). It reads the search tab's list and locate id
// by their names and follows them: a new search, a batch's selected keyword, a changed id or
// score refill it.

#include <QDialog>
#include <QString>
#include <optional>
#include <vector>

#include "market/Bids.h"

class QLabel;
class QLineEdit;
class QTableWidget;
class QTimer;

namespace vantrel {

class ResultModel;
class ResultView;

// The keyword groups of a result list in the order shown; a list without groups is one keyword
// with an empty name.
std::vector<KeywordRows> KeywordGroups(const ResultModel& model);

// The quality score the user typed last, kept in the user's config folder (bids.conf beside
// the window's settings, which are rewritten whole on every save).
QString RememberedQuality();
void RememberQuality(const QString& quality);

class BidPanel : public QDialog {
    Q_OBJECT

public:
    // window: the main window, whose 超级列表框1 and 编辑框8 the panel reads.
    explicit BidPanel(QWidget* window);
    ~BidPanel() override;

    // Fills the table now (it also refills itself shortly after each change).
    void Refresh();

private:
    void Schedule();
    // The keyword the panel shows: the selected row's group in a batch, else the first.
    KeywordRows ShownKeyword() const;

    ResultView* list_ = nullptr;
    QLineEdit* locateId_ = nullptr;
    QLineEdit* quality_ = nullptr;  // the typed score
    QLabel* keyword_ = nullptr;
    QLabel* source_ = nullptr;  // where Q comes from
    QTableWidget* table_ = nullptr;
    QLabel* agreement_ = nullptr;
    QTimer* refill_ = nullptr;
};

}  // namespace vantrel
