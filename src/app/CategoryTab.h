#pragma once
// The category tab: the three category boxes with their id lists, the status label 透明标签1,
// and the category-promotion query of 按钮2 into 超级列表框2.

#include <QCoro/QCoroTask>
#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "text/GbkText.h"
#include "web/Transfer.h"

class QComboBox;
class QLabel;
class QPushButton;
class QWidget;

namespace vantrel {

class ClickableLabel;
class MainWindow;
struct RequestReport;
class ResultView;

// For each (name, id) pair of the list text, in order: the name as a new item at the end of the
// box and the id at the end of ids. Nothing is removed first. Lines without an id are skipped
// in both, so the box and its id list stay parallel.
void FillCategoryBox(std::string_view listText, QComboBox* box, std::vector<GbkText>& ids);

class CategoryTab : public QObject {
    Q_OBJECT

public:
    // Builds the tab's controls and their layout on `page`.
    CategoryTab(MainWindow& window, QWidget* page);

    ResultView* Results() const { return results_; }
    // The category analysis is running.
    bool Running() const { return running_; }
    // Ends the running analysis before its next goods page; the rows so far stay.
    void Stop() { stop_.Cancel(); }

    // The level-1 list text kept for the box (as the maker's page gave it) and the fill of
    // 组合框1 from it that the window-created step runs.
    void SetLevelOneList(const GbkText& listText) { listTexts_[0] = listText; }
    void FillLevelOneFromList();
    // Loads the level-1 list from the maker's page into 组合框1; `reporting` says the user asked.
    QCoro::Task<> ReloadLevelOne(bool reporting);
    // What the tab's first showing and 透明标签1 run to reload the level-1 list; tests put their
    // own function here to stay off the network.
    void SetLevelOneLoader(std::function<void(bool reporting)> loader) {
        loader_ = std::move(loader);
    }
    // The tab became current: an empty level-1 list is loaded.
    void OnShown();

    // Per level (1..3): the ids parallel to the box's items, the list text the box was filled
    // from, the id of the user's choice.
    const std::vector<GbkText>& Ids(int level) const { return ids_[Index(level)]; }
    const GbkText& ListText(int level) const { return listTexts_[Index(level)]; }
    const GbkText& ChosenId(int level) const { return chosenIds_[Index(level)]; }

private:
    static size_t Index(int level) { return static_cast<size_t>(level - 1); }
    QCoro::Task<> LoadLevelTwo();
    QCoro::Task<> LoadLevelThree();
    void ChooseLevelThree();
    QCoro::Task<> QueryPromotion();
    void ShowLoading(const char* utf8);
    void ShowLevelOneFailed();
    // Level 2 or 3 gave no entries after every attempt; `last` is the last attempt's request.
    void TellNoSubcategories(int level, const RequestReport& last);
    void TellLevelLoaded(int level);

    MainWindow& window_;
    std::array<QComboBox*, 3> boxes_{};  // 组合框1..3
    QPushButton* query_ = nullptr;       // 按钮2
    ClickableLabel* note_ = nullptr;     // 透明标签1
    ResultView* results_ = nullptr;      // 超级列表框2
    std::array<std::vector<GbkText>, 3> ids_;
    std::array<GbkText, 3> listTexts_;
    std::array<GbkText, 3> chosenIds_;
    // A load whose generation is no longer the latest when its answer comes leaves the boxes
    // alone, so a box is only ever filled from one request.
    std::array<uint64_t, 3> generations_{};
    std::function<void(bool reporting)> loader_;
    bool levelOneFailed_ = false;  // 透明标签1 offers the level-1 reload
    Cancellation stop_;
    bool running_ = false;
};

}  // namespace vantrel
