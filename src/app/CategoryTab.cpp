// The category tab: the three category boxes with their id lists, the status label, and the
// category-promotion query of 按钮2.

#include "app/CategoryTab.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdint>

#include "app/Controls.h"
#include "app/HandlerScope.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "market/Analysis.h"
#include "market/Category.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

GbkText Text(const char* utf8) { return Utf8ToGbk(utf8); }

// An empty sub-category answer is asked for again, but not forever: a category without
// sub-categories never gives anything.
constexpr int kSubcategoryAttempts = 3;
// Fewer level-1 lines than this means the maker's page was not read properly.
constexpr int kLevelOneMinimumLines = 5;

void ShowLoading(MainWindow& window, const char* utf8) {
    SetTextColour(window.透明标签1, 0, 0, 255);
    WriteText(window.透明标签1, Text(utf8));
    window.透明标签1->show();
}

void ShowLevelOneFailed(MainWindow& window) {
    SetTextColour(window.透明标签1, 255, 0, 0);
    WriteText(window.透明标签1, Text("获取一级目录名称失败，点击这里重新获取……"));
    window.透明标签1->show();
}

void TellNoSubcategories(MainWindow& window) {
    window.透明标签1->hide();
    ShowMessage(Text("该类目没有下级类目，或获取失败，请稍后重试"));
}

}  // namespace

void FillCategoryBox(std::string_view listText, QComboBox* box, std::vector<GbkText>& ids) {
    for (const CategoryEntry& entry : ParseCategoryList(listText)) {
        AddItem(box, entry.name);
        ids.push_back(entry.id);
    }
}

void FillLevelOneFromEditBox(MainWindow& window) {
    FillCategoryBox(window.编辑框2, window.组合框1, window.LevelOneIds);
}

// Every wait for an answer lets other handlers run. A choice made meanwhile starts a newer
// request for the same level; when the older one's wait returns it finds its generation
// outdated (window.categoryRequests) and leaves the boxes alone.

QCoro::Task<> ReloadLevelOneList(MainWindow& window, bool reporting) {
    HandlerScope scope(window);
    const uint64_t generation = ++window.categoryRequests.levelOne;
    if (!reporting) WriteText(window.编辑框2, "");
    const CategoryListAnswer answer = co_await LoadLevelOneList(scope.Context());
    if (scope.Gone() || generation != window.categoryRequests.levelOne) co_return;
    WriteText(window.编辑框2, answer.list);
    FillCategoryBox(window.编辑框2, window.组合框1, window.LevelOneIds);
    if (CountLines(window.编辑框2) < kLevelOneMinimumLines) {
        ShowLevelOneFailed(window);
        co_return;
    }
    if (reporting) {
        window.透明标签1->hide();
        ShowMessage(Text("获取成功"));
    }
}

QCoro::Task<> On组合框1Chosen(MainWindow& window) {
    HandlerScope scope(window);
    const uint64_t generation = ++window.categoryRequests.levelTwo;
    // Level 3 belongs to the old level-1 choice: a load of it still waiting is void as well.
    ++window.categoryRequests.levelThree;
    for (int attempt = 1; attempt <= kSubcategoryAttempts; ++attempt) {
        WriteText(window.编辑框3, "");
        ClearItems(window.组合框2);
        ClearItems(window.组合框3);
        ShowLoading(window, "二级目录获取中……");
        const int k = SelectedIndex(window.组合框1);
        if (k < 0 || k >= static_cast<int>(window.LevelOneIds.size())) {
            window.透明标签1->hide();
            co_return;
        }
        WriteText(window.编辑框一级, window.LevelOneIds[k]);
        const CategoryListAnswer answer =
            co_await LoadSubcategoryList(scope.Context(), window.编辑框一级, 2);
        if (scope.Gone() || generation != window.categoryRequests.levelTwo) co_return;
        AppendText(window.编辑框3, answer.list);
        if (!IsBlank(window.编辑框3)) {
            window.LevelTwoIds.clear();
            FillCategoryBox(window.编辑框3, window.组合框2, window.LevelTwoIds);
            window.透明标签1->hide();
            SetTextColour(window.透明标签1, 0, 0, 255);
            WriteText(window.透明标签1, Text("二级目录获取中……"));
            co_return;
        }
    }
    TellNoSubcategories(window);
}

QCoro::Task<> On组合框2Chosen(MainWindow& window) {
    HandlerScope scope(window);
    const uint64_t generation = ++window.categoryRequests.levelThree;
    for (int attempt = 1; attempt <= kSubcategoryAttempts; ++attempt) {
        WriteText(window.编辑框4, "");
        const int k = SelectedIndex(window.组合框2);
        if (k < 0 || k >= static_cast<int>(window.LevelTwoIds.size())) {
            window.透明标签1->hide();
            co_return;
        }
        WriteText(window.编辑框6, window.LevelTwoIds[k]);
        ClearItems(window.组合框3);
        ShowLoading(window, "三级目录获取中……");
        const CategoryListAnswer answer =
            co_await LoadSubcategoryList(scope.Context(), window.编辑框6, 3);
        if (scope.Gone() || generation != window.categoryRequests.levelThree) co_return;
        AppendText(window.编辑框4, answer.list);
        if (!IsBlank(window.编辑框4)) {
            window.LevelThreeIds.clear();
            FillCategoryBox(window.编辑框4, window.组合框3, window.LevelThreeIds);
            window.透明标签1->hide();
            co_return;
        }
    }
    TellNoSubcategories(window);
}

void On组合框3Chosen(MainWindow& window) {
    const int k = SelectedIndex(window.组合框3);
    if (k < 0 || k >= static_cast<int>(window.LevelThreeIds.size())) return;
    WriteText(window.编辑框7, window.LevelThreeIds[k]);
}

QCoro::Task<> On按钮2Clicked(MainWindow& window) {
    HandlerScope scope(window);
    const std::pair<QComboBox*, const char*> checks[] = {
        {window.组合框1, "请选择一级类目"},
        {window.组合框2, "请选择二级类目"},
        {window.组合框3, "请选择三级类目"},
    };
    for (const auto& [box, message] : checks) {
        if (ShownText(box).empty()) {
            ShowMessage(Text(message));
            co_return;
        }
    }

    WriteText(window.按钮2, Text("查询中……"));
    window.按钮2->setEnabled(false);
    QTreeWidget* list = window.超级列表框2;
    ClearRows(list);

    // An empty row before each goods page is read, its cells once the row is complete.
    int row = -1;
    AnalysisEvents events;
    events.onSlot = [&scope, &row, list](int, const PromotionSlot&) {
        if (!scope.Gone()) row = AppendRow(list);
    };
    events.onRow = [&scope, &row, list](int, const PromotedGoodsRow& cells) {
        if (scope.Gone()) return;
        for (int column = 0; column < kPromotedGoodsColumns; ++column) {
            SetCell(list, row, column, cells[static_cast<size_t>(column)]);
        }
    };
    co_await QueryCategoryPromotion(scope.Context(), ReadText(window.编辑框7), std::move(events));
    if (scope.Gone()) co_return;

    WriteText(window.按钮2, Text("查询"));
    window.按钮2->setEnabled(true);
}

}  // namespace vantrel
