// The category tab on the real main window against the imitation marketplace: the level-1 list,
// the cascading boxes with their id lists, the status label, and the query of 按钮2.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MarketSim.h"
#include "app/CategoryTab.h"
#include "app/Controls.h"
#include "app/Handlers.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"
#include "app/ResultView.h"
#include "market/AnswerReader.h"
#include "market/Category.h"
#include "text/TextUtil.h"

namespace vantrel {
namespace {

using test::Gbk;

// Stands between a category's name and its id in the list texts given to SetLevelOne, one category
// to a line.
const GbkText kDash = "\xA1\xAA";

// Runs on every turn of the event loop (the test's waits included) until stopped or destroyed.
class EveryTurn {
public:
    // The timer fires only while an event loop runs on the test's own thread, so a step can read
    // widgets and change the simulator's rules without locking. A step that starts event
    // processing itself may be entered again, so it should call Stop first.
    explicit EveryTurn(std::function<void(EveryTurn&)> step) : step_(std::move(step)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { step_(*this); });
        timer_.start(1);
    }
    void Stop() { timer_.stop(); }

private:
    // A QTimer cannot be copied, so neither can this object, and the this pointer captured by the
    // connection stays valid for as long as the timer can fire.
    QTimer timer_;
    std::function<void(EveryTurn&)> step_;
};

// Converts the box's texts to GBK, in index order, so that they compare directly with the expected
// names.
std::vector<GbkText> Items(const QComboBox* box) {
    std::vector<GbkText> items;
    for (int i = 0; i < box->count(); ++i) items.push_back(ToGbkText(box->itemText(i)));
    return items;
}

// Binary mode keeps the captured bytes as they are. If the file cannot be opened the result is an
// empty string, which shows up later as missing names or records and not as an error here.
std::string RealGroupsAnswer() {
    std::ifstream in(std::string(VANTREL_FIXTURES_DIR) + "/real/operation-groups-2018-08.json",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Works the tab through its widgets and checks the outcome from three sides: what the widgets
// show, the ids and texts held by Categories(), and the simulator's request log. Choose, ClickTab
// and ClickQuery return after the work they started has ended; ChooseWithoutWaiting is for acting
// while another wait is already running.
class CategoryTab : public test::WindowOnSim {
protected:
    // What a user's choice does: the item becomes current, then the box reports it.
    // Waits until the load it started has ended.
    void Choose(QComboBox* box, int index) {
        ChooseWithoutWaiting(box, index);
        EXPECT_TRUE(WaitIdle());
    }
    // Setting the index from code does not emit activated, so the signal is sent by hand. Choosing
    // the index that is already current therefore still reports a choice, which the failure test
    // needs when it picks entry 0 a second time.
    static void ChooseWithoutWaiting(QComboBox* box, int index) {
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    // Waits until a load the tab change started has ended.
    void ClickTab(int index) {
        QTabBar* bar = Find<QTabWidget>(W(), "选择夹1")->tabBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        EXPECT_TRUE(WaitIdle());
    }

    void ClickQuery() {
        QTest::mouseClick(Find<QPushButton>(W(), "按钮2"), Qt::LeftButton);
        EXPECT_TRUE(WaitIdle());
    }

    // Counts by prefix, so callers end a category path with a slash: "/operation/14/" does not
    // match a request for "/operation/1434/groups". The count covers everything since the log was
    // last cleared.
    int Requests(const std::string& prefix) const {
        int count = 0;
        for (const auto& target : sim_->RequestLog()) count += target.starts_with(prefix);
        return count;
    }

    QColor LabelColour() {
        return Find<QLabel>(W(), "透明标签1")->palette().color(QPalette::WindowText);
    }

    // Level 1 straight from a list text, as the window-created step does.
    void SetLevelOne(const GbkText& list) {
        // The text has to be stored before the box is filled, because the second call works from
        // the stored list. Tests use this to begin with known parents and no level-1 page.
        Categories().SetLevelOneList(list);
        Categories().FillLevelOneFromList();
    }

    // The sub-categories of a parent as the imitation serves them.
    std::vector<GbkText> SubNames(const std::string& parent) const {
        std::vector<GbkText> names;
        for (const auto& sub : sim_->Subcategories(parent)) names.push_back(Gbk(sub.name.c_str()));
        return names;
    }
    // Follows the same order as SubNames, so entry i of both describes the same sub-category. The
    // tests compare the box with one and the id list with the other, which shows that the two stay
    // in step.
    std::vector<GbkText> SubIds(const std::string& parent) const {
        std::vector<GbkText> ids;
        for (const auto& sub : sim_->Subcategories(parent)) ids.push_back(sub.id);
        return ids;
    }
};

TEST_F(CategoryTab, FirstOpeningLoadsLevelOneOnceLaterOpeningsDoNot) {
    Categories().FillLevelOneFromList();  // the window-created step with nothing to fill
    EXPECT_EQ(Find<QComboBox>(W(), "组合框1")->count(), 0);

    ClickTab(1);
    const auto expected = sim::LevelOneCategories(saved_.levelOneCount);
    ASSERT_EQ(Find<QComboBox>(W(), "组合框1")->count(), static_cast<int>(expected.size()));
    ASSERT_EQ(Categories().Ids(1).size(), expected.size());
    // Name and id are checked at the same index, because a choice in the box is turned into an id
    // by its position.
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(Items(Find<QComboBox>(W(), "组合框1"))[i], Gbk(expected[i].name.c_str())) << i;
        EXPECT_EQ(Categories().Ids(1)[i], expected[i].id) << i;
    }
    EXPECT_EQ(ShownText(Find<QComboBox>(W(), "组合框1")), "");  // nothing chosen yet
    EXPECT_TRUE(Find<QLabel>(W(), "透明标签1")->isHidden());
    EXPECT_TRUE(Messages().empty());  // the quiet form says nothing on success

    ClickTab(0);
    ClickTab(1);
    // One request covers both openings of the tab; the unchanged count below shows that returning
    // did not append the list a second time.
    EXPECT_EQ(Requests("/info.asp"), 1);
    EXPECT_EQ(Find<QComboBox>(W(), "组合框1")->count(), static_cast<int>(expected.size()));
}

TEST_F(CategoryTab, ShortLevelOneListShowsTheRedFailureAndKeepsItsEntries) {
    // Four entries are shown and kept, yet the load is reported as failed.
    sim_->SetLevelOneCount(4);
    ClickTab(1);
    EXPECT_EQ(Find<QComboBox>(W(), "组合框1")->count(), 4);
    EXPECT_EQ(Categories().Ids(1).size(), 4u);
    EXPECT_FALSE(Find<QLabel>(W(), "透明标签1")->isHidden());
    EXPECT_EQ(ReadText(Find<QLabel>(W(), "透明标签1")),
              Gbk("获取一级目录名称失败，点击这里重新获取……"));
    EXPECT_EQ(LabelColour(), QColor(255, 0, 0));

    // A click on the label fetches again and appends after the old entries.
    sim_->SetLevelOneCount(5);
    // A press alone is sent, with no release, so the label has to react to the press.
    QTest::mousePress(Find<QLabel>(W(), "透明标签1"), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Find<QComboBox>(W(), "组合框1")->count(), 9);
    ASSERT_EQ(Categories().Ids(1).size(), 9u);
    // The first load left four entries at indexes 0 to 3, so index 4 is the first entry of the
    // second answer, and 4 + 5 gives the 9 above.
    EXPECT_EQ(Categories().Ids(1)[4], sim::LevelOneCategories(5)[0].id);
    EXPECT_TRUE(Find<QLabel>(W(), "透明标签1")->isHidden());
    EXPECT_TRUE(Messages().empty());
    EXPECT_TRUE(StatusLine().startsWith(QString::fromUtf8("获取成功")))
        << StatusLine().toStdString();
}

TEST_F(CategoryTab, LevelOnePageFormsAndFailures) {
    struct Case {
        const char* name;
        std::string page;
        bool reporting;
        std::vector<GbkText> items;
        std::vector<GbkText> ids;
        bool failed;
    };
    // Entries lie between yiji and mulu, separated by four hyphens, each a name, a dash and an id.
    // In the first page 无编号 has no dash and 鞋包 no id, so four of the six pieces remain. In the
    // last page mulu stands before yiji, so the end marker must be looked for after the start.
    const std::vector<Case> cases = {
        {"entity and literal dash, unusable lines skipped",
         "<p>yiji女装&mdash;14----男装—743----无编号----鞋包&mdash;----母婴&mdash;1----"
         "食品&MDASH;4----mulu</p>",
         true,
         {Gbk("女装"), Gbk("男装"), Gbk("母婴"), Gbk("食品")},
         {"14", "743", "1", "4"},
         false},
        {"no start marker", "<p>女装&mdash;14----男装&mdash;743mulu</p>", false, {}, {}, true},
        {"end marker missing after the start", "mulu yiji女装&mdash;14", true, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads append to what a window already holds, so each case gets a new one; otherwise the
        // entries of the first case would turn up in the results of the next.
        NewWindow();
        recorder_.Clear();
        sim_->ClearRules();
        sim_->ServePath("/info.asp", c.page);
        Categories().ReloadLevelOne(c.reporting);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(Items(Find<QComboBox>(W(), "组合框1")), c.items);
        EXPECT_EQ(Categories().Ids(1), c.ids);
        EXPECT_EQ(Find<QLabel>(W(), "透明标签1")->isHidden(), !c.failed);
        if (c.failed) {
            EXPECT_EQ(Categories().ListText(1), "");
            EXPECT_EQ(LabelColour(), QColor(255, 0, 0));
            EXPECT_TRUE(Messages().empty());
            // The box says nothing of loading once the load has failed.
            EXPECT_EQ(Find<QComboBox>(W(), "组合框1")->placeholderText(), "");
            EXPECT_TRUE(StatusLine().startsWith(QString::fromUtf8("一级目录获取失败")));
        }
    }
}

TEST_F(CategoryTab, RealTreeAnswerFillsLevelTwoInOrder) {
    // Must be in place before the choice below, which sends the request at once.
    sim_->ServePath("/operation/14/groups", RealGroupsAnswer(), 200,
                    "application/json;charset=UTF-8");
    SetLevelOne(Gbk("女装") + kDash + "14\r\n" + Gbk("男装") + kDash + "743");
    Choose(Find<QComboBox>(W(), "组合框1"), 0);

    const std::vector<GbkText> names = {Gbk("灯具灯饰"), Gbk("五金工具"), Gbk("柜类架类"),
                                        Gbk("沙发茶几"), Gbk("床和床垫"), Gbk("厨房卫浴"),
                                        Gbk("桌类椅类"), Gbk("办公户外"), Gbk("家装建材"),
                                        Gbk("全屋定制"), Gbk("成套家具")};
    const std::vector<GbkText> ids = {"1942", "1943", "2216", "2231", "2243", "1947",
                                      "2257", "2271", "1950", "2283", "2297"};
    EXPECT_EQ(Items(Find<QComboBox>(W(), "组合框2")), names);
    EXPECT_EQ(Categories().Ids(2), ids);
    EXPECT_EQ(Categories().ChosenId(1), "14");
    // Eleven lines for eleven names and ids: the stored text, the box and the id list must agree.
    // The last line ends with a line break too.
    EXPECT_EQ(CountLines(Categories().ListText(2)), 11);
    EXPECT_TRUE(Categories().ListText(2).ends_with("\r\n"));
    EXPECT_EQ(ShownText(Find<QComboBox>(W(), "组合框2")), "");
    EXPECT_TRUE(Find<QLabel>(W(), "透明标签1")->isHidden());
    // The label is hidden by now but keeps its last text and colour, which is how the test can
    // tell afterwards that the blue loading message had been set.
    EXPECT_EQ(ReadText(Find<QLabel>(W(), "透明标签1")), Gbk("二级目录获取中……"));
    EXPECT_EQ(LabelColour(), QColor(0, 0, 255));
    EXPECT_EQ(Requests("/operation/"), 1);

    // The same capture as a promotion answer: its goods list's 20 placements become rows, in
    // answer order, each completed with its goods page; button back.
    Choose(Find<QComboBox>(W(), "组合框2"), 0);
    Choose(Find<QComboBox>(W(), "组合框3"), 0);
    // The level-3 id is known only after the choices above, so the rule for its path is added
    // here, just before the query.
    sim_->ServePath("/operation/" + Categories().ChosenId(3) + "/", RealGroupsAnswer());
    ClickQuery();
    ResultView* list = Find<ResultView>(W(), "超级列表框2");
    ASSERT_EQ(RowCount(list), 20);
    // The expected ids come from running the reader on the same bytes, so the loop checks that
    // rows keep the reader's order, not the reader itself. The fixed count of 20 keeps an empty
    // reading from passing.
    const SlotReading reading = ReadCategoryAnswer(RealGroupsAnswer());
    ASSERT_EQ(reading.records.size(), 20u);
    for (int row = 0; row < 20; ++row) {
        EXPECT_EQ(CellText(list, row, 2), reading.records[row].goods_id) << row;
    }
    EXPECT_EQ(ReadText(Find<QPushButton>(W(), "按钮2")), Gbk("查询"));
    EXPECT_TRUE(Find<QPushButton>(W(), "按钮2")->isEnabled());
    EXPECT_EQ(Requests("/goods2.html"), 20);
}

TEST_F(CategoryTab, EmptyLevelTwoAnswerIsAskedAgainAndFillsOnce) {
    SetLevelOne(Gbk("家装") + kDash + "1917\r\n");
    sim_->SetLatencyMs(150);  // keeps each answer in flight while the rule is changed
    sim_->ServePath("/operation/1917/", "{\"opt_infos\":[],\"debugInfo\":{}}");
    // Label and boxes while the first, empty, answer is awaited; then the rule goes.
    std::vector<bool> labelShownWhileWaiting;
    EveryTurn watcher([&](EveryTurn& self) {
        // Nothing happens until the first request is in the log. Then the label is read once, the
        // rule for the empty answer is removed so the next request gets the simulator's own
        // sub-categories, and the watcher stops.
        if (Requests("/operation/1917/") < 1) return;
        labelShownWhileWaiting.push_back(!Find<QLabel>(W(), "透明标签1")->isHidden() &&
                                         ReadText(Find<QLabel>(W(), "透明标签1")) ==
                                             Gbk("二级目录获取中……"));
        sim_->ClearRules();
        self.Stop();
    });
    Choose(Find<QComboBox>(W(), "组合框1"), 0);

    // One request for the empty answer and one for the filled one. The items below must match
    // exactly, so a list filled twice would fail.
    EXPECT_EQ(Requests("/operation/1917/"), 2);
    EXPECT_EQ(labelShownWhileWaiting, std::vector<bool>({true}));
    EXPECT_EQ(Items(Find<QComboBox>(W(), "组合框2")), SubNames("1917"));
    EXPECT_EQ(Categories().Ids(2), SubIds("1917"));
    EXPECT_EQ(CountLines(Categories().ListText(2)), static_cast<int>(SubIds("1917").size()));
    EXPECT_TRUE(Find<QLabel>(W(), "透明标签1")->isHidden());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(CategoryTab, FailedAnswersAtEveryAttemptEndInTheStatusBar) {
    struct Case {
        const char* name;
        int level;
    };
    for (const Case& c : {Case{"level 2", 2}, Case{"level 3", 3}}) {
        SCOPED_TRACE(c.name);
        NewWindow();
        recorder_.Clear();
        sim_->ClearRules();
        sim_->ClearRequestLog();
        SetLevelOne(Gbk("家装") + kDash + "1917\r\n");
        Choose(Find<QComboBox>(W(), "组合框1"), 0);
        ASSERT_GT(Find<QComboBox>(W(), "组合框2")->count(), 0);
        // For level 3 the failing parent is the first level-2 id, which exists only because level
        // 2 was loaded normally above. That is why the fault is set after that load and the log
        // cleared again: only failing requests are counted.
        const GbkText parent = c.level == 2 ? GbkText("1917") : Categories().Ids(2)[0];
        sim_->FailPath("/operation/" + parent + "/", sim::Fault::NotFound);
        sim_->ClearRequestLog();

        // For level 2 this chooses the same entry again. Its box was filled by the first choice,
        // so finding it empty afterwards shows that the old sub-categories were removed.
        Choose(c.level == 2 ? Find<QComboBox>(W(), "组合框1") : Find<QComboBox>(W(), "组合框2"), 0);

        QComboBox* box =
            c.level == 2 ? Find<QComboBox>(W(), "组合框2") : Find<QComboBox>(W(), "组合框3");
        // Three attempts in all, the first included, before the failure is reported.
        EXPECT_EQ(Requests("/operation/" + parent + "/"), 3);
        EXPECT_EQ(box->count(), 0);
        EXPECT_EQ(ShownText(box), "");
        EXPECT_TRUE(Find<QLabel>(W(), "透明标签1")->isHidden());
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(StatusLine(),
                  QString::fromUtf8(c.level == 2 ? "二级目录" : "三级目录") +
                      QString::fromUtf8("获取失败：服务器回答 HTTP 404，请稍后重新选择"));
    }
}

TEST_F(CategoryTab, ChoicesCascadeAndAnotherLevelOneEmptiesBothLowerLevels) {
    SetLevelOne(Gbk("家装") + kDash + "1917\r\n" + Gbk("女装") + kDash + "14\r\n");
    Choose(Find<QComboBox>(W(), "组合框1"), 0);
    ASSERT_GE(Find<QComboBox>(W(), "组合框2")->count(), 2);
    // The second entry is taken, and the third at level 3, so that code which always used the
    // first id would be caught.
    Choose(Find<QComboBox>(W(), "组合框2"), 1);
    const GbkText levelTwoId = Categories().Ids(2)[1];
    EXPECT_EQ(Categories().ChosenId(2), levelTwoId);
    EXPECT_EQ(Items(Find<QComboBox>(W(), "组合框3")), SubNames(levelTwoId));
    EXPECT_EQ(Categories().Ids(3), SubIds(levelTwoId));
    // The whole query string is compared here. Sub-categories are asked for with opt_type=2 and
    // size=20, while the promotion query uses opt_type=1 and size=1000.
    EXPECT_EQ(Requests("/operation/" + levelTwoId +
                       "/groups?opt_type=2&offset=0&size=20&sort_type=DEFAULT&pdduid=0"),
              1);
    ASSERT_GE(Find<QComboBox>(W(), "组合框3")->count(), 3);
    Choose(Find<QComboBox>(W(), "组合框3"), 2);
    EXPECT_EQ(Categories().ChosenId(3), Categories().Ids(3)[2]);
    const GbkText chosen = Categories().ChosenId(3);
    // Level 3 never touches the boxes above it.
    EXPECT_EQ(Items(Find<QComboBox>(W(), "组合框2")), SubNames("1917"));
    EXPECT_EQ(ShownText(Find<QComboBox>(W(), "组合框1")), Gbk("家装"));

    Choose(Find<QComboBox>(W(), "组合框1"), 1);
    EXPECT_EQ(Items(Find<QComboBox>(W(), "组合框2")), SubNames("14"));
    EXPECT_EQ(Categories().Ids(2), SubIds("14"));
    EXPECT_EQ(Find<QComboBox>(W(), "组合框3")->count(), 0);
    EXPECT_EQ(ShownText(Find<QComboBox>(W(), "组合框3")), "");
    EXPECT_EQ(Categories().ChosenId(3), chosen);  // kept; the query looks at the boxes instead

    // Level 2 is refilled but has no choice, so the query must ask for it even though ChosenId(3)
    // still holds the id from the earlier parent.
    ClickQuery();
    EXPECT_EQ(StatusLine(), QString::fromUtf8("请选择二级类目"));
}

TEST_F(CategoryTab, QueryAsksForEachLevelInTurnAndTouchesNothingElse) {
    SetLevelOne(Gbk("家装") + kDash + "1917\r\n");
    const int oldRow = AppendRow(Find<ResultView>(W(), "超级列表框2"));
    SetCell(Find<ResultView>(W(), "超级列表框2"), oldRow, 1, "old");
    // Clears the log and the recorder first, so that requests made by the Choose before it do not
    // count. The single old row must survive each refused query.
    auto clickAndExpect = [&](const char* message) {
        recorder_.Clear();
        sim_->ClearRequestLog();
        ClickQuery();
        EXPECT_EQ(StatusLine(), QString::fromUtf8(message));
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(RowCount(Find<ResultView>(W(), "超级列表框2")), 1);
        EXPECT_EQ(ReadText(Find<QPushButton>(W(), "按钮2")), Gbk("查询"));
        EXPECT_TRUE(Find<QPushButton>(W(), "按钮2")->isEnabled());
        EXPECT_TRUE(sim_->RequestLog().empty());
    };
    clickAndExpect("请选择一级类目");
    Choose(Find<QComboBox>(W(), "组合框1"), 0);
    clickAndExpect("请选择二级类目");
    Choose(Find<QComboBox>(W(), "组合框2"), 0);
    clickAndExpect("请选择三级类目");
}

TEST_F(CategoryTab, QueryListsThreeRecordsWithRowsAppearingBeforeTheirPages) {
    SetLevelOne(Gbk("家装") + kDash + "1917\r\n");
    Choose(Find<QComboBox>(W(), "组合框1"), 0);
    Choose(Find<QComboBox>(W(), "组合框2"), 0);
    Choose(Find<QComboBox>(W(), "组合框3"), 0);
    const GbkText category = Categories().ChosenId(3);
    ASSERT_FALSE(category.empty());
    sim_->SetCategoryPromotedCount(3);
    const auto promoted = sim_->PromotedCategoryGoods(category);
    ASSERT_EQ(promoted.size(), 3u);
    sim_->ClearRequestLog();
    // Keeps each answer waiting long enough for the watcher's 1 ms timer to take snapshots in
    // between.
    sim_->SetLatencyMs(60);

    struct Snapshot {
        GbkText caption;
        bool enabled;
        int rows;
        int pagesAsked;
    };
    std::vector<Snapshot> during;
    EveryTurn watcher([&](EveryTurn&) {
        // Skips the turns before the first request and those after the query has ended, when the
        // button already has its normal caption back. The snapshots thus show the running state
        // only.
        if (sim_->RequestLog().empty() || W().RunningHandlers() == 0) return;
        during.push_back({ReadText(Find<QPushButton>(W(), "按钮2")),
                          Find<QPushButton>(W(), "按钮2")->isEnabled(),
                          RowCount(Find<ResultView>(W(), "超级列表框2")),
                          Requests("/goods2.html")});
    });
    ClickQuery();
    watcher.Stop();

    ASSERT_FALSE(during.empty());
    bool sawAPageInFlight = false;
    for (const Snapshot& s : during) {
        EXPECT_EQ(s.caption, Gbk("查询中……"));
        EXPECT_FALSE(s.enabled);
        EXPECT_GE(s.rows, s.pagesAsked);  // a row is there before its page is asked for
        sawAPageInFlight = sawAPageInFlight || s.pagesAsked > 0;
    }
    // Without this the row comparison above could pass on snapshots taken before a goods page was
    // asked for, where it only says that the row count is at least 0.
    EXPECT_TRUE(sawAPageInFlight);

    ASSERT_EQ(RowCount(Find<ResultView>(W(), "超级列表框2")), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CellText(Find<ResultView>(W(), "超级列表框2"), i, 0), std::to_string(i + 1));
        EXPECT_EQ(CellText(Find<ResultView>(W(), "超级列表框2"), i, 2), promoted[i].goodsId);
        // Column 5 runs 1, 7, 13 over the three rows, while column 0 simply counts 1, 2, 3.
        EXPECT_EQ(CellText(Find<ResultView>(W(), "超级列表框2"), i, 5), std::to_string(1 + 6 * i));
        EXPECT_FALSE(
            CellText(Find<ResultView>(W(), "超级列表框2"), i, 1).empty());  // from the goods page
    }
    EXPECT_EQ(sim_->RequestLog().front(),
              "/operation/" + category + "/groups?opt_type=1&offset=0&size=1000&sort_type=DEFAULT");
    EXPECT_EQ(ReadText(Find<QPushButton>(W(), "按钮2")), Gbk("查询"));
    EXPECT_TRUE(Find<QPushButton>(W(), "按钮2")->isEnabled());
    EXPECT_TRUE(Messages().empty());
}

// Esc and 菜单 → 停止 end the analysis as they end a batch: the goods page in flight completes
// its row, nothing after it is asked for, and the status bar says it stopped.
TEST_F(CategoryTab, StopEndsTheAnalysisAfterThePageInFlight) {
    SetLevelOne(Gbk("家装") + kDash + "1917\r\n");
    Choose(Find<QComboBox>(W(), "组合框1"), 0);
    Choose(Find<QComboBox>(W(), "组合框2"), 0);
    Choose(Find<QComboBox>(W(), "组合框3"), 0);
    sim_->SetCategoryPromotedCount(5);
    sim_->SetLatencyMs(200);
    // The unary plus turns each lambda into a plain function pointer. Two lambdas have different
    // types, and auto could not deduce one element type for the list without it.
    const auto stops = {
        +[](MainWindow& window) { QTest::keyClick(&window, Qt::Key_Escape); },
        +[](MainWindow& window) { Find<QAction>(window, "停止")->trigger(); },
    };
    for (const auto& stop : stops) {
        // Both ways of stopping run on the same window, so the log must start empty for the exact
        // counts below to hold in the second round.
        sim_->ClearRequestLog();
        QTest::mouseClick(Find<QPushButton>(W(), "按钮2"), Qt::LeftButton);
        // The category answer in, the first goods page asked for.
        ASSERT_TRUE(test::RunEventLoopUntil([&] { return Requests("/goods2.html") == 1; }));
        W().activateWindow();
        stop(W());
        ASSERT_TRUE(WaitIdle(std::chrono::seconds(10)));

        EXPECT_EQ(Requests("/goods2.html"), 1);
        // The category answer and one goods page, although five goods were promoted.
        EXPECT_EQ(sim_->RequestLog().size(), 2u);
        // In the second round this also shows that the row kept by the first stop was removed when
        // the new query began.
        ASSERT_EQ(RowCount(Find<ResultView>(W(), "超级列表框2")), 1);
        EXPECT_FALSE(CellText(Find<ResultView>(W(), "超级列表框2"), 0, 1).empty());
        EXPECT_TRUE(StatusLine().contains(QString::fromUtf8("已停止，保留 1 行")))
            << StatusLine().toStdString();
        EXPECT_TRUE(Find<QPushButton>(W(), "按钮2")->isEnabled());
        EXPECT_TRUE(Messages().empty());
    }
    // A stop does not outlive its run: the next query goes to its end.
    sim_->SetLatencyMs(0);
    ClickQuery();
    EXPECT_EQ(RowCount(Find<ResultView>(W(), "超级列表框2")), 5);
}

TEST_F(CategoryTab, LevelOneChoiceWhileLevelTwoLoadsSupersedesTheOlderRequest) {
    SetLevelOne(Gbk("家装") + kDash + "1917\r\n" + Gbk("女装") + kDash + "14\r\n");
    sim_->SetLatencyMs(150);  // the first answer is still on its way when the second choice comes
    // Waits for the first request to be logged, then stops itself before choosing, so that the
    // second choice is made exactly once. It runs inside the wait of the Choose below, which
    // therefore ends only when both loads are done.
    EveryTurn secondChoice([&](EveryTurn& self) {
        if (Requests("/operation/1917/") < 1) return;
        self.Stop();
        ChooseWithoutWaiting(Find<QComboBox>(W(), "组合框1"), 1);  // while the first load waits
    });
    Choose(Find<QComboBox>(W(), "组合框1"), 0);

    EXPECT_EQ(Items(Find<QComboBox>(W(), "组合框2")), SubNames("14"));
    EXPECT_EQ(Categories().Ids(2), SubIds("14"));
    // Box, id list and stored text must have the same length. A late answer for 1917 that added to
    // one of them would shift positions, and a choice would then give the wrong id.
    EXPECT_EQ(static_cast<int>(Categories().Ids(2).size()),
              Find<QComboBox>(W(), "组合框2")->count());
    EXPECT_EQ(Categories().ChosenId(1), "14");
    EXPECT_EQ(CountLines(Categories().ListText(2)), Find<QComboBox>(W(), "组合框2")->count());
    EXPECT_EQ(Requests("/operation/1917/"), 1);  // the superseded load does not ask again
    EXPECT_EQ(Requests("/operation/14/"), 1);
    EXPECT_TRUE(Find<QLabel>(W(), "透明标签1")->isHidden());
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace vantrel
