// The category tab: the three category boxes with their id lists, the status label, and the
// category-promotion query of 按钮2.

#include "app/CategoryTab.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdint>

#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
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

// Every wait for an answer lets other handlers run. A choice made meanwhile starts a newer
// request for the same level; when the older one's wait returns it finds its generation
// outdated and leaves the boxes alone, so a box is only ever filled from one request.
uint64_t levelOneGeneration = 0;
uint64_t levelTwoGeneration = 0;
uint64_t levelThreeGeneration = 0;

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

void ReloadLevelOneList(MainWindow& window, bool reporting) {
    const uint64_t generation = ++levelOneGeneration;
    if (!reporting) WriteText(window.编辑框2, "");
    const CategoryListText list = FetchLevelOneList();
    if (generation != levelOneGeneration) return;
    WriteText(window.编辑框2, list);
    FillCategoryBox(window.编辑框2, window.组合框1, window.LevelOneIds);
    if (CountLines(window.编辑框2) < kLevelOneMinimumLines) {
        ShowLevelOneFailed(window);
        return;
    }
    if (reporting) {
        window.透明标签1->hide();
        ShowMessage(Text("获取成功"));
    }
}

void On组合框1Chosen(MainWindow& window) {
    const uint64_t generation = ++levelTwoGeneration;
    // Level 3 belongs to the old level-1 choice: a load of it still waiting is void as well.
    ++levelThreeGeneration;
    for (int attempt = 1; attempt <= kSubcategoryAttempts; ++attempt) {
        WriteText(window.编辑框3, "");
        ClearItems(window.组合框2);
        ClearItems(window.组合框3);
        ShowLoading(window, "二级目录获取中……");
        const int k = SelectedIndex(window.组合框1);
        if (k < 0 || k >= static_cast<int>(window.LevelOneIds.size())) {
            window.透明标签1->hide();
            return;
        }
        WriteText(window.编辑框一级, window.LevelOneIds[k]);
        const CategoryListText list = FetchSubcategoryList(window.编辑框一级, 2);
        if (generation != levelTwoGeneration) return;
        AppendText(window.编辑框3, list);
        if (!IsBlank(window.编辑框3)) {
            window.LevelTwoIds.clear();
            FillCategoryBox(window.编辑框3, window.组合框2, window.LevelTwoIds);
            window.透明标签1->hide();
            SetTextColour(window.透明标签1, 0, 0, 255);
            WriteText(window.透明标签1, Text("二级目录获取中……"));
            return;
        }
    }
    TellNoSubcategories(window);
}

void On组合框2Chosen(MainWindow& window) {
    const uint64_t generation = ++levelThreeGeneration;
    for (int attempt = 1; attempt <= kSubcategoryAttempts; ++attempt) {
        WriteText(window.编辑框4, "");
        const int k = SelectedIndex(window.组合框2);
        if (k < 0 || k >= static_cast<int>(window.LevelTwoIds.size())) {
            window.透明标签1->hide();
            return;
        }
        WriteText(window.编辑框6, window.LevelTwoIds[k]);
        ClearItems(window.组合框3);
        ShowLoading(window, "三级目录获取中……");
        const CategoryListText list = FetchSubcategoryList(window.编辑框6, 3);
        if (generation != levelThreeGeneration) return;
        AppendText(window.编辑框4, list);
        if (!IsBlank(window.编辑框4)) {
            window.LevelThreeIds.clear();
            FillCategoryBox(window.编辑框4, window.组合框3, window.LevelThreeIds);
            window.透明标签1->hide();
            return;
        }
    }
    TellNoSubcategories(window);
}

void On组合框3Chosen(MainWindow& window) {
    const int k = SelectedIndex(window.组合框3);
    if (k < 0 || k >= static_cast<int>(window.LevelThreeIds.size())) return;
    WriteText(window.编辑框7, window.LevelThreeIds[k]);
}

void On按钮2Clicked(MainWindow& window) {
    const std::pair<QComboBox*, const char*> checks[] = {
        {window.组合框1, "请选择一级类目"},
        {window.组合框2, "请选择二级类目"},
        {window.组合框3, "请选择三级类目"},
    };
    for (const auto& [box, message] : checks) {
        if (ShownText(box).empty()) {
            ShowMessage(Text(message));
            return;
        }
    }

    WriteText(window.按钮2, Text("查询中……"));
    window.按钮2->setEnabled(false);
    QTreeWidget* list = window.超级列表框2;
    ClearRows(list);

    int row = -1;
    QueryCategoryPromotion(
        ReadText(window.编辑框7), [&](int) { row = AppendRow(list); },
        [&](int, const PromotedGoodsRow& cells) {
            for (int column = 0; column < kPromotedGoodsColumns; ++column) {
                SetCell(list, row, column, cells[column]);
            }
        });

    WriteText(window.按钮2, Text("查询"));
    window.按钮2->setEnabled(true);
}

}  // namespace vantrel
