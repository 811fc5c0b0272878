#pragma once
// The main window: every control of the layout, named as the layout names it (each widget's
// objectName is its control name), and the wiring of their events to the handlers.
//
// Handlers reach controls through the public members and read/write them with the adapter
// functions of app/Controls.h (ReadText, WriteText, AppendRow, SetCell, ...). Controls the user
// never sees are plain GbkText members: a read returns exactly what was last written.

#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "market/Analysis.h"
#include "text/GbkText.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;

namespace vantrel {

struct ProgramState;
class HandlerScope;

// Request generations of the category levels: a load whose generation is no longer the latest
// when its answer comes leaves the boxes alone, so a box is only ever filled from one request.
struct CategoryRequestGenerations {
    uint64_t levelOne = 0;
    uint64_t levelTwo = 0;
    uint64_t levelThree = 0;
};

class MainWindow : public QWidget {
    Q_OBJECT

    // First, so that it exists before the references into it below are bound.
    std::unique_ptr<ProgramState> ownState_;

public:
    // context: the hosts and limits of the window's analyses (its cancellation is replaced by
    // the window's own). state: the program-lifetime state (Startup.h); nullptr gives the window
    // a state of its own, which is what tests usually want.
    explicit MainWindow(AnalysisContext context = {}, ProgramState* state = nullptr);
    ~MainWindow() override;

    // What an analysis started now runs with: the hosts, the limits and the window's current
    // cancellation, which closing the window cancels.
    const AnalysisContext& Context() const { return context_; }
    void SetLimits(const AnalysisLimits& limits) { context_.limits = limits; }
    // Ends every analysis the window has running; later ones run normally.
    void CancelRunning();
    // Handlers started and not yet ended (a handler ends soon after its window is closed).
    int RunningHandlers() const { return runningHandlers_; }

    // Program-lifetime category id lists, parallel to the items of 组合框1/2/3.
    std::vector<GbkText>& LevelOneIds;
    std::vector<GbkText>& LevelTwoIds;
    std::vector<GbkText>& LevelThreeIds;

    // Support row above the tabs.
    QLabel* 标签11 = nullptr;
    QLabel* 图片框3 = nullptr;  // chat button picture
    QLabel* 标签12 = nullptr;
    QLabel* 图片框2 = nullptr;  // join-group button picture
    QTabWidget* 选择夹1 = nullptr;
    QProgressBar* 进度条1 = nullptr;  // created hidden

    // Never seen: working state of the analyses.
    GbkText 编辑框其它3;  // first-level suggestion words, CR LF lines
    GbkText 标签5;        // "一级目录"
    GbkText 编辑框2;      // level-1 category list text
    GbkText 标签6;        // "二级目录"
    GbkText 编辑框3;      // level-2 category list text
    GbkText 标签7;        // "三级目录"
    GbkText 编辑框4;      // level-3 category list text
    GbkText 编辑框一级;   // chosen level-1 id
    GbkText 编辑框6;      // chosen level-2 id
    GbkText 编辑框7;      // chosen level-3 id
    CategoryRequestGenerations categoryRequests;

    // Tab 0: search-promotion analysis.
    QLabel* 标签1 = nullptr;
    QLineEdit* 编辑框1 = nullptr;
    QPushButton* 按钮1 = nullptr;
    QLabel* 标签8 = nullptr;
    QTreeWidget* 超级列表框1 = nullptr;
    QLabel* 标签9 = nullptr;
    QPlainTextEdit* 编辑框5 = nullptr;
    QPushButton* 按钮3 = nullptr;
    QLabel* 标签10 = nullptr;
    QLineEdit* 编辑框8 = nullptr;
    QPushButton* 按钮4 = nullptr;

    // Tab 1: category promotion analysis.
    QLabel* 标签2 = nullptr;
    QComboBox* 组合框1 = nullptr;
    QLabel* 标签3 = nullptr;
    QComboBox* 组合框2 = nullptr;
    QLabel* 标签4 = nullptr;
    QComboBox* 组合框3 = nullptr;
    QPushButton* 按钮2 = nullptr;
    QLabel* 透明标签1 = nullptr;  // created hidden
    QTreeWidget* 超级列表框2 = nullptr;

    // Tab 2: search-suggestion lookup.
    QLabel* 标签关键词1 = nullptr;
    QLineEdit* 编辑框关键词2 = nullptr;
    QPushButton* 按钮查询淘词1 = nullptr;
    QLabel* 标签数量2 = nullptr;
    QPushButton* 按钮复制2 = nullptr;
    QPlainTextEdit* 编辑框长尾词1 = nullptr;

    // Tab 3: support page.
    QLabel* 标签13 = nullptr;
    QLabel* 图片框1 = nullptr;

    // Context menu of both result lists: "打开商品链接", "复制商品标题", "复制商品 I D".
    QMenu* 菜单 = nullptr;

    // Pops up 菜单 at the pointer, moved 3 pixels right and down.
    void PopUpMenu();

    // What the tab-change trigger and 透明标签1 run to reload the level-1 list
    // (ReloadLevelOneList); tests put their own function here to stay off the network.
    std::function<void(MainWindow&, bool reporting)> reloadLevelOne_;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    friend class HandlerScope;

    void BuildSupportRow();
    void BuildSearchPage(QWidget* page);
    void BuildCategoryPage(QWidget* page);
    void BuildSuggestionPage(QWidget* page);
    void BuildSupportPage(QWidget* page);
    void BuildMenu();
    void WireEvents();
    void OnTabChanged(int index);
    void PlacePageControls();
    // Puts a control on a tab page at a position relative to the tab control's corner.
    template <typename Control>
    Control* OnPage(QWidget* page, Control* control, const char* name, int left, int top, int width,
                    int height);

    // Controls of the tab pages with their rectangles relative to the tab control.
    std::vector<std::pair<QWidget*, QRect>> pageControls_;
    bool sizedToFrame_ = false;
    AnalysisContext context_;
    int runningHandlers_ = 0;
};

// 超级列表框1 when the first tab is current, 超级列表框2 for any other tab.
QTreeWidget* ActiveResultList(MainWindow& window);

}  // namespace vantrel
