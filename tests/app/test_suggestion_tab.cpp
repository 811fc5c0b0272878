// The suggestion tab on the real main window against the imitation marketplace.

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "MarketSim.h"
#include "app/Controls.h"
#include "app/MainWindow.h"
#include "app/MessageBox.h"

namespace vantrel {
namespace {

using test::Gbk;

// Runs seed lookups on a real main window and checks what the tab shows, while they run and
// afterwards, together with the exact requests they cause. A test first scripts the simulated
// marketplace, because the click in Lookup starts asking at once. The seed is asked for first,
// then the first-level words in turn, and the words of both levels end up in one text box. The
// tests then compare that box, the count label, the button and the request log. The stop test
// clicks the button itself, since Lookup returns only after the run is over.
class SuggestionTab : public test::WindowOnSim {
protected:
    // The suggestion answer for exactly this query (as sent, percent-encoded).
    void Answer(const std::string& query, const std::string& wordsJson) {
        // wordsJson is pasted between the brackets as it stands, so it must be quoted strings
        // separated by commas; an empty string gives an empty list.
        sim_->ServePath("/search_suggest?query=" + query,
                        "{\"server_time\":1,\"suggest_list\":[" + wordsJson +
                            "],\"query_tag\":{\"name\":\"\"}}",
                        200, "application/json;charset=UTF-8", true);
    }

    // Waits until the lookup has ended.
    void Lookup(const GbkText& seed) {
        WriteText(Find<QLineEdit>(W(), "编辑框关键词2"), seed);
        QTest::mouseClick(Find<QPushButton>(W(), "按钮查询淘词1"), Qt::LeftButton);
        // A failed wait is recorded but does not end the test, so the caller's own checks still
        // run.
        EXPECT_TRUE(WaitIdle());
    }
};

TEST_F(SuggestionTab, TwoLevelsWithRepeatsRemoved) {
    struct Case {
        const char* name;
        std::string secondOfB;  // B's suggestions
        GbkText result;
        const char* label;
    };
    const std::vector<Case> cases = {
        {"case-folded repeats", "\"c\"", "A\r\nB\r\nC\r\n", "共查到 3 个词语"},
        {"equals signs removed", "\"c\",\"x=y=\"", "A\r\nB\r\nC\r\nxy\r\n", "共查到 4 个词语"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one window and one simulator: old rules would answer for B again, and
        // an uncleared log would hold six requests instead of three.
        sim_->ClearRules();
        sim_->ClearRequestLog();
        Answer("seed", "\"A\",\"B\"");
        // The words arrive as A, B, then C, A, then c. The later A and c are repeats, and the
        // first spelling stays, which leaves A, B, C. In the second case "x=y=" adds xy as the
        // fourth word.
        Answer("A", "\"C\",\"A\"");
        Answer("B", c.secondOfB);
        Lookup("seed");

        EXPECT_EQ(ReadText(Find<QPlainTextEdit>(W(), "编辑框长尾词1")), c.result);
        EXPECT_EQ(ReadText(Find<QLabel>(W(), "标签数量2")), Gbk(c.label));
        EXPECT_EQ(ReadText(Find<QPushButton>(W(), "按钮查询淘词1")), Gbk("查询"));
        EXPECT_TRUE(Find<QPushButton>(W(), "按钮查询淘词1")->isEnabled());
        EXPECT_EQ(Suggestions().WorkList(), "");
        // C is not asked for, as the expansion stops at the second level, and the repeated A
        // causes no second request.
        EXPECT_EQ(sim_->RequestLog(),
                  std::vector<std::string>({"/search_suggest?query=seed", "/search_suggest?query=A",
                                            "/search_suggest?query=B"}));
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SuggestionTab, BusyWhileRunningAndFirstLevelShownBeforeTheSecond) {
    sim_->SetSuggestionCount(3);
    // The delay keeps each request open long enough for the 1 ms timer below to take samples.
    sim_->SetLatencyMs(40);
    struct Snapshot {
        GbkText caption;
        bool enabled;
        GbkText label;
        int requests;
        GbkText result;
    };
    std::vector<Snapshot> during;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Samples count only between the first logged request and the end of the handler; outside
        // that span the button need not look busy.
        if (sim_->RequestLog().empty() || W().RunningHandlers() == 0) return;
        during.push_back({ReadText(Find<QPushButton>(W(), "按钮查询淘词1")),
                          Find<QPushButton>(W(), "按钮查询淘词1")->isEnabled(),
                          ReadText(Find<QLabel>(W(), "标签数量2")),
                          static_cast<int>(sim_->RequestLog().size()),
                          ReadText(Find<QPlainTextEdit>(W(), "编辑框长尾词1"))});
    });
    watcher.start(1);
    Lookup(Gbk("男鞋"));
    watcher.stop();

    std::vector<GbkText> firstLevel;
    GbkText firstLevelText;
    for (const auto& word : sim_->Suggestions("男鞋")) {
        firstLevel.push_back(Gbk(word.c_str()));
        firstLevelText += Gbk(word.c_str()) + "\r\n";
    }
    ASSERT_EQ(firstLevel.size(), 3u);
    // Without a sample the loop below would pass without checking anything.
    ASSERT_FALSE(during.empty());
    bool sawSecondLevelInFlight = false;
    for (const Snapshot& s : during) {
        EXPECT_EQ(s.caption, Gbk("查询中…"));
        EXPECT_FALSE(s.enabled);
        // The count stays at 0 during the whole run, even when first-level words are already in
        // the box.
        EXPECT_EQ(s.label, Gbk("共淘到 0 个词语"));
        // A second logged request means that the seed has been answered and a first-level word is
        // being asked for.
        if (s.requests >= 2) {
            // The first level is in the box while the second is being asked for.
            EXPECT_TRUE(s.result.starts_with(firstLevelText));
            sawSecondLevelInFlight = true;
        }
    }
    EXPECT_TRUE(sawSecondLevelInFlight);
    EXPECT_EQ(sim_->RequestLog().size(), 4u);  // the seed, then each first-level word once
    EXPECT_TRUE(ReadText(Find<QPlainTextEdit>(W(), "编辑框长尾词1")).starts_with(firstLevelText));
}

// Esc ends the expansion as it ends a batch: the request in flight is answered and its words
// kept, nothing after it is asked for.
TEST_F(SuggestionTab, StopEndsTheExpansionAfterTheRequestInFlight) {
    Answer("seed", "\"A\",\"B\",\"C\"");
    Answer("A", "\"A1\"");
    // Leaves time to press Esc while the request for A is still unanswered.
    sim_->SetLatencyMs(200);
    WriteText(Find<QLineEdit>(W(), "编辑框关键词2"), "seed");
    QTest::mouseClick(Find<QPushButton>(W(), "按钮查询淘词1"), Qt::LeftButton);
    ASSERT_TRUE(test::RunEventLoopUntil([&] { return sim_->RequestLog().size() == 2; }));
    EXPECT_TRUE(StatusLine().contains(QString::fromUtf8("下拉词 1/3")))
        << StatusLine().toStdString();
    W().activateWindow();
    QTest::keyClick(&W(), Qt::Key_Escape);
    ASSERT_TRUE(WaitIdle(std::chrono::seconds(10)));

    EXPECT_EQ(sim_->RequestLog(),
              std::vector<std::string>({"/search_suggest?query=seed", "/search_suggest?query=A"}));
    // Three first-level words and A1 make the 4 that the status line reports; B and C stay as
    // words although they were never expanded.
    EXPECT_EQ(ReadText(Find<QPlainTextEdit>(W(), "编辑框长尾词1")), "A\r\nB\r\nC\r\nA1\r\n");
    EXPECT_EQ(StatusLine(), QString::fromUtf8("seed：已停止，保留 4 个词语"));
    EXPECT_TRUE(Find<QPushButton>(W(), "按钮查询淘词1")->isEnabled());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SuggestionTab, BlankSeedIsRefusedWithoutARequest) {
    // The last seed mixes full-width spaces, A1 A1 in GBK, with an ASCII one.
    for (const GbkText& seed : {GbkText(""), GbkText("   "), GbkText("\xA1\xA1 \xA1\xA1")}) {
        SCOPED_TRACE(testing::PrintToString(seed));
        recorder_.Clear();
        // Old text shows that a refused lookup also empties the box.
        WriteText(Find<QPlainTextEdit>(W(), "编辑框长尾词1"), "old\r\n");
        Lookup(seed);
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(StatusLine(), QString::fromUtf8("请填写关键词！"));
        EXPECT_EQ(ReadText(Find<QPlainTextEdit>(W(), "编辑框长尾词1")), "");
        EXPECT_EQ(Suggestions().WorkList(), "");
        EXPECT_EQ(ReadText(Find<QLabel>(W(), "标签数量2")), Gbk("共淘到 0 个词语"));
        EXPECT_EQ(ReadText(Find<QPushButton>(W(), "按钮查询淘词1")), Gbk("查询"));
        EXPECT_TRUE(Find<QPushButton>(W(), "按钮查询淘词1")->isEnabled());
    }
    // The log is not cleared between rounds, so this covers all three seeds.
    EXPECT_TRUE(sim_->RequestLog().empty());
}

TEST_F(SuggestionTab, FailedFirstLevelEndsWithNothingFound) {
    sim_->FailPath("/search_suggest", sim::Fault::CloseConnection);
    Lookup(" shoe ");
    // The blanks around the seed are sent as %20, not trimmed, and the dropped connection leads to
    // neither a retry nor a second level.
    EXPECT_EQ(sim_->RequestLog(), std::vector<std::string>({"/search_suggest?query=%20shoe%20"}));
    EXPECT_EQ(ReadText(Find<QPlainTextEdit>(W(), "编辑框长尾词1")), "");
    // A finished run that found nothing words its label differently from the refused and running
    // states, which also show 0.
    EXPECT_EQ(ReadText(Find<QLabel>(W(), "标签数量2")), Gbk("共查到 0 个词语"));
    EXPECT_TRUE(Find<QPushButton>(W(), "按钮查询淘词1")->isEnabled());
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SuggestionTab, CopyPutsTheWordsOnTheClipboard) {
    // With other text there beforehand, an empty clipboard proves that the button wrote to it.
    QGuiApplication::clipboard()->setText("something else");
    QTest::mouseClick(Find<QPushButton>(W(), "按钮复制2"), Qt::LeftButton);  // before any lookup
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    EXPECT_EQ(StatusLine(), QString::fromUtf8("关键词复制成功！"));

    recorder_.Clear();
    Answer("seed", "\"%E7%94%B7%E9%9E%8B\",\"B\"");
    // Empty second-level lists leave just the two first-level words to copy.
    Answer("%E7%94%B7%E9%9E%8B", "");
    Answer("B", "");
    Lookup("seed");
    QTest::mouseClick(Find<QPushButton>(W(), "按钮复制2"), Qt::LeftButton);
    // The percent-encoded word arrives decoded, and lines end in a bare LF here, where ReadText
    // gives CR LF.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("男鞋\nB\n"));
    EXPECT_EQ(StatusLine(), QString::fromUtf8("关键词复制成功！"));
    EXPECT_TRUE(Messages().empty());
}

}  // namespace
}  // namespace vantrel
