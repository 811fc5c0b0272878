/*
 * Lets the user expand a seed keyword into suggested words, watch them arrive and copy them.
 * Lookup() is a coroutine that runs on the event loop: it clears the old results, disables the
 * button, and awaits ExpandSuggestions, whose callbacks append words and shorten workList_
 * meanwhile. When that ends, the box is rewritten with the final list and the status line sums up
 * the run. The window can go away during the wait, so the callbacks and the code after the await
 * check scope.Gone() before touching a member.
 */
#include "app/SuggestionTab.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <vector>

#include "app/AnalysisStatus.h"
#include "app/Controls.h"
#include "app/HandlerScope.h"
#include "app/MainWindow.h"
#include "app/PageLayout.h"
#include "market/Analysis.h"
#include "text/CodePage.h"
#include "text/TextUtil.h"

namespace vantrel {
// The window is the QObject parent and so owns the tab object, while the controls are laid out on
// the page.
SuggestionTab::SuggestionTab(MainWindow& window, QWidget* page)
    : QObject(&window), window_(window) {
    setObjectName("suggestionTab");
    auto* caption = new QLabel;
    caption->setObjectName("标签关键词1");
    WriteText(caption, Text("关键词："));
    seed_ = new QLineEdit;
    seed_->setObjectName("编辑框关键词2");
    lookup_ = new QPushButton;
    lookup_->setObjectName("按钮查询淘词1");
    WriteText(lookup_, Text("查询"));
    count_ = new QLabel;
    count_->setObjectName("标签数量2");
    WriteText(count_, Text("共查到 0 个词语"));
    auto* copy = new QPushButton;
    copy->setObjectName("按钮复制2");
    WriteText(copy, Text("复制关键词"));
    words_ = new QPlainTextEdit;
    words_->setObjectName("编辑框长尾词1");
    words_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control rather than into the words.
    words_->setTabChangesFocus(true);

    // The keyword row above the words: the count and the copy button near the middle.
    SetWidthInEms(seed_, 10);
    SetMinimumWidthInEms(lookup_, 6.7);
    SetMinimumWidthInEms(count_, 12);
    SetMinimumWidthInEms(copy, 7.3);
    auto* row = new QHBoxLayout;
    row->setSpacing(EmWidth(copy, 0.6));
    row->addWidget(caption);
    row->addWidget(seed_);
    row->addWidget(lookup_);
    row->addStretch(1);
    row->addWidget(count_);
    row->addSpacing(EmWidth(copy, 2));
    row->addWidget(copy);
    row->addStretch(1);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(EmWidth(copy, 1), 6, 6, 6);
    column->addLayout(row);
    column->addWidget(words_, 1);

    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without anyone holding it.
    connect(lookup_, &QPushButton::clicked, this, [this] { Lookup(); });
    connect(copy, &QPushButton::clicked, this, [this] { Copy(); });
    // Enter goes through the button, so it does nothing while a lookup has the button disabled,
    // and two lookups cannot overlap.
    connect(seed_, &QLineEdit::returnPressed, this, [this] {
        if (lookup_->isEnabled()) lookup_->click();
    });
}

QCoro::Task<> SuggestionTab::Lookup() {
    HandlerScope scope(window_);
    WriteText(words_, "");
    workList_.clear();
    WriteText(count_, Text("共淘到 0 个词语"));

    const GbkText seed = ReadText(seed_);
    // Leaves before the button or running_ is changed, so there is nothing to restore. The
    // previous results are already cleared by then.
    if (IsBlank(seed)) {
        window_.ShowStatus(QString::fromUtf8("请填写关键词！"));
        co_return;
    }
    WriteText(lookup_, Text("查询中…"));
    // Must come before the button is disabled, since Qt moves the focus on by itself when the
    // focused control is disabled.
    KeepFocusOutOf({lookup_}, words_);
    lookup_->setEnabled(false);
    running_ = true;
    // Each run needs a fresh Cancellation; one cancelled by Stop() in an earlier run would end
    // this one too.
    stop_ = Cancellation();
    window_.ShowStatus(ToQString(seed) + QString::fromUtf8("：查询中……"));

    // Each answer's words go into the box as they come, the seed's first. The seed's words are
    // the work list as well, which the second level uses up from the top.
    bool seedAnswered = false;
    SuggestionEvents events;
    // scope and seedAnswered are captured by reference. They live in the coroutine's frame, which
    // stays alive while the expansion is awaited.
    events.onWords = [this, &scope, &seedAnswered](const std::vector<GbkText>& words) {
        if (scope.Gone()) return;
        if (!words.empty()) AppendText(words_, JoinLines(words));
        if (!seedAnswered) {
            seedAnswered = true;
            // The box was emptied at the start, so it now holds the seed's words alone. If the
            // seed brings a, b and c, the list is those three lines.
            workList_ = ReadText(words_);
        } else {
            // One line goes for each further answer, even an empty one: after the first of them a,
            // b, c becomes b, c.
            workList_ = RemoveLine(workList_, 1);
        }
    };
    events.onProgress = [this, &scope, seedText = ToQString(seed)](int index, int count) {
        if (scope.Gone()) return;
        window_.ShowStatus(
            QString::fromUtf8("%1：下拉词 %2/%3").arg(seedText).arg(index).arg(count));
    };
    // The seed is sent as typed, not trimmed.
    AnalysisContext context = scope.Context();
    // Hands over the Cancellation made above for this run, the one that Stop() cancels.
    context.stop = stop_;
    const SuggestionExpansion expansion =
        co_await ExpandSuggestions(std::move(context), seed, std::move(events));
    // Once the window is gone no member may be touched, so running_ and the button are
    // deliberately left alone here.
    if (scope.Gone()) co_return;
    running_ = false;

    // Both levels with the repeats removed.
    WriteText(words_, expansion.words);
    // Counted from the box after the rewrite, so the number matches what the user sees and not the
    // raw words appended during the run.
    const int count = CountLines(ReadText(words_));
    WriteText(count_, Text("共查到 ") + std::to_string(count) + Text(" 个词语"));
    QString line = ToQString(seed) + QString::fromUtf8("：");
    // A failure of the seed's own request replaces the whole summary. Failed second-level requests
    // are only counted, for example “包：已停止，保留 40 个词语；2 个下级查询失败” for a stopped run.
    if (const QString failure = DescribeFailure(expansion.first); !failure.isEmpty()) {
        line += QString::fromUtf8("查询失败：") + failure;
    } else {
        if (stop_.Cancelled()) line += QString::fromUtf8("已停止，保留 ");
        line += QString::fromUtf8("%1 个词语").arg(count);
        if (expansion.failedRequests > 0) {
            line += QString::fromUtf8("；%1 个下级查询失败").arg(expansion.failedRequests);
        }
    }
    window_.ShowStatus(line);
    WriteText(lookup_, Text("查询"));
    lookup_->setEnabled(true);
}

GbkText SuggestionTab::Words() const { return ReadText(words_); }

// Takes whatever the box holds at that moment, so during a lookup it copies the words received so
// far, with repeats still in them.
void SuggestionTab::Copy() {
    // Lines on the clipboard end the platform's way (LF), as the box itself shows them.
    QString words = ToQString(ReadText(words_));
    words.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QGuiApplication::clipboard()->setText(words);
    window_.ShowStatus(QString::fromUtf8("关键词复制成功！"));
}

}  // namespace vantrel
