/*
 * Turns the events of one analysis run into progress lines for the status bar and a closing
 * summary. AddTo() hooks handlers into the run's events; they update counters in the object, and
 * those that mark progress redraw the line through Show(). Finish() then joins the counters with
 * the run's own summary. Nothing sets the failure counters back, so each run needs a new object.
 * The handlers capture this, and the window and scope are held by reference, so all three must
 * outlive the events; the scope is asked whether the window is gone before the window is touched.
 */
#include "app/AnalysisStatus.h"

#include <QUrl>
#include <algorithm>
#include <utility>

#include "app/Controls.h"
#include "app/HandlerScope.h"
#include "app/MainWindow.h"
#include "market/AnswerReader.h"

namespace vantrel {

// An empty result is what callers take for success, so each failing outcome needs a text. An
// answer fails from status 400 on: 404 gives "服务器回答 HTTP 404", while 200 or 302 gives nothing.
QString DescribeFailure(const RequestReport& request) {
    switch (request.outcome) {
        case FetchOutcome::Answered:
            if (request.status >= 400) {
                return QString::fromUtf8("服务器回答 HTTP %1").arg(request.status);
            }
            return {};
        case FetchOutcome::TimedOut:
        case FetchOutcome::NoData:
            return QString::fromUtf8("超时");
        case FetchOutcome::Unreachable:
            // authority() keeps the line short: the host and any port, without path or query.
            return QString::fromUtf8("无法连接 %1").arg(QUrl(ToQString(request.url)).authority());
        case FetchOutcome::CutOff:
            return QString::fromUtf8("回答不完整（连接中断）");
        case FetchOutcome::TooManyRedirects:
            return QString::fromUtf8("重定向过多");
        case FetchOutcome::TooLarge:
        case FetchOutcome::HeadersTooLarge:
            return QString::fromUtf8("回答过大");
        case FetchOutcome::Cancelled:
            return QString::fromUtf8("已取消");
    }
    return {};
}

AnalysisStatus::AnalysisStatus(MainWindow& window, const HandlerScope& scope, QString subject)
    : window_(window), scope_(scope), subject_(std::move(subject)) {}

// Builds the line from up to two parts. Keyword 2 of 5 with page 3 of 20 in hand gives "批量：2/5
// 个关键词，鞋子：商品页 3/20"; a single search has no keyword count and shows just the second part, under
// subject_.
void AnalysisStatus::Show() {
    if (scope_.Gone()) return;
    QString line;
    if (keywordCount_ > 0) {
        line = QString::fromUtf8("批量：%1/%2 个关键词").arg(keywordIndex_).arg(keywordCount_);
    }
    const QString who = keyword_.isEmpty() ? subject_ : keyword_;
    QString step;
    // A request under way goes before page numbers, because pages_ may still be 0 or belong to an
    // earlier step.
    if (requesting_) {
        step = QString::fromUtf8("%1：查询中……").arg(who);
    } else if (pages_ > 0) {
        step = QString::fromUtf8("%1：商品页 %2/%3").arg(who).arg(page_).arg(pages_);
    }
    if (!line.isEmpty() && !step.isEmpty()) line += QString::fromUtf8("，");
    window_.ShowStatus(line + step);
}

void AnalysisStatus::Start() {
    requesting_ = true;
    Show();
}

void AnalysisStatus::AddTo(AnalysisEvents& events) {
    AlsoOn(events.onKeyword, [this](int index, int count, const GbkText& keyword) {
        keywordIndex_ = index;
        keywordCount_ = count;
        keyword_ = ToQString(keyword);
        // Without this the new keyword would start with the page numbers of the one before.
        page_ = pages_ = 0;
        requesting_ = true;
        Show();
    });
    AlsoOn(events.onFirstRequest, [this](const RequestReport& request, int slotCount) {
        requesting_ = false;
        page_ = 0;
        pages_ = slotCount;
        // A failed request and an answer without goods are kept apart: status 500 with no slots
        // adds a reason here but does not count as an empty answer.
        const QString failure = DescribeFailure(request);
        if (!failure.isEmpty()) requestFailures_.push_back(failure);
        if (failure.isEmpty() && slotCount == 0) ++answersWithoutGoods_;
        Show();
    });
    AlsoOn(events.onSlot, [this](int k, const PromotionSlot&) {
        page_ = k;
        Show();
    });
    AlsoOn(events.onPageFailed, [this](const FailedPage& page) {
        const QString failure = DescribeFailure(page.request);
        // A page can fail although its request was answered whole, and DescribeFailure() is empty
        // then. The substitute text keeps such pages in the count of reasons.
        pageFailures_.push_back(failure.isEmpty() ? QString::fromUtf8("未知原因") : failure);
    });
    AlsoOn(events.onUnreadRecords,
           [this](const RequestReport&, int held, int read) { unreadRecords_ += held - read; });
    AlsoOn(events.onAnswerNotes, [this](const RequestReport&, const AnswerNotes& notes) {
        if (notes.notJson) {
            // Takes back what onFirstRequest counted for the same answer, so that handler has to
            // run first. The test for > 0 keeps the counter from going negative.
            ++notJsonAnswers_;
            // An answer that is not JSON was not found empty: it was not read.
            if (notes.placements == 0 && answersWithoutGoods_ > 0) --answersWithoutGoods_;
        }
        missingBid_ += notes.missingBid;
        missingQuality_ += notes.missingQuality;
        missingLimit_ += notes.missingLimit;
        if (notes.beyondLimit > 0) {
            // The two numbers below are overwritten by each such answer. Finish() uses them when
            // there was exactly one, so they are that answer's: 200 read and 30 beyond give 230
            // held.
            ++answersBeyondLimit_;
            heldBeyondLimit_ = notes.placements + notes.beyondLimit;
            readWithinLimit_ = notes.placements;
        }
    });
}

namespace {

// "20 个推广位没有出价和质量分": fields missing from the same number of placements named together.
QStringList DescribeMissingFields(int bid, int quality, int limit) {
    // group.fields holds indexes into this array, so its order must match the order of the
    // arguments to GroupMissingFields().
    const QString names[] = {QString::fromUtf8("出价"), QString::fromUtf8("质量分"),
                             QString::fromUtf8("日限额")};
    QStringList lines;
    for (const MissingFields& group : GroupMissingFields(bid, quality, limit)) {
        QString joined = names[group.fields[0]];
        // Fields 0, 1 and 2 together give "出价、质量分和日限额": the last name is joined with 和, those
        // before it with 、.
        for (size_t n = 1; n < group.fields.size(); ++n) {
            joined +=
                (n + 1 == group.fields.size() ? QString::fromUtf8("和") : QString::fromUtf8("、")) +
                names[group.fields[n]];
        }
        lines << QString::fromUtf8("%1 个推广位没有%2").arg(group.placements).arg(joined);
    }
    return lines;
}

}  // namespace

QString AnalysisStatus::Commonest(const std::vector<QString>& reasons) {
    QString commonest;
    int most = 0;
    for (const QString& reason : reasons) {
        const int count = static_cast<int>(std::count(reasons.begin(), reasons.end(), reason));
        // Strictly greater, so a later reason with an equal count does not displace an earlier
        // one: A, B, B, A gives A.
        if (count > most) {
            most = count;
            commonest = reason;
        }
    }
    return commonest;
}

QString AnalysisStatus::Finish(const AnalysisSummary& summary, bool stopped) {
    // A single search leaves keywordIndex_ at 0, and max() then asks for one failure; in a batch
    // that reached keyword 5 it takes five.
    const int failedRequests = static_cast<int>(requestFailures_.size());
    // Every search asked failed: nothing was found out, whatever the run's size.
    const bool allFailed =
        failedRequests > 0 && failedRequests >= std::max(1, keywordIndex_) && !stopped;
    QStringList parts;
    if (stopped) {
        parts << QString::fromUtf8("已停止，保留 %1 行").arg(summary.rows);
    } else if (allFailed) {
        // allFailed implies at least one stored reason, so element 0 exists.
        parts << (keywordCount_ > 0 ? QString::fromUtf8("查询失败：%1 个关键词全部失败（%2）")
                                          .arg(failedRequests)
                                          .arg(Commonest(requestFailures_))
                                    : QString::fromUtf8("查询失败：%1").arg(requestFailures_[0]));
    } else {
        // The elapsed count is in milliseconds: 12345 shows as 12.3.
        parts << QString::fromUtf8("完成：%1 行，用时 %2 秒")
                     .arg(summary.rows)
                     .arg(static_cast<double>(summary.elapsed.count()) / 1000.0, 0, 'f', 1);
    }
    // Covers batches that failed in part and stopped batches; when all failed, the headline has
    // already said so.
    if (keywordCount_ > 0 && failedRequests > 0 && !allFailed) {
        parts << QString::fromUtf8("%1 个关键词查询失败（%2）")
                     .arg(failedRequests)
                     .arg(Commonest(requestFailures_));
    }
    if (notJsonAnswers_ > 0) {
        parts << (keywordCount_ > 0
                      ? QString::fromUtf8("%1 个关键词的答案不是 JSON").arg(notJsonAnswers_)
                      : QString::fromUtf8("答案不是 JSON"));
    }
    // With unread records the answer did hold promoted goods, so saying that there were none would
    // be wrong.
    if (answersWithoutGoods_ > 0 && unreadRecords_ == 0) {
        parts << (keywordCount_ > 0
                      ? QString::fromUtf8("%1 个关键词没有推广商品").arg(answersWithoutGoods_)
                      : QString::fromUtf8("没有推广商品"));
    }
    if (summary.failedPages > 0) {
        QString pages = QString::fromUtf8("%1 个商品页未能读取").arg(summary.failedPages);
        if (const QString reason = Commonest(pageFailures_); !reason.isEmpty()) {
            pages += QString::fromUtf8("：") + reason;
        }
        parts << pages;
    }
    if (unreadRecords_ > 0) {
        parts
            << QString::fromUtf8("回答中有 %1 条推广记录的格式本版本无法读取").arg(unreadRecords_);
    }
    parts << DescribeMissingFields(missingBid_, missingQuality_, missingLimit_);
    if (answersBeyondLimit_ == 1) {
        parts << QString::fromUtf8("答案含 %1 个推广位，只读取前 %2 个")
                     .arg(heldBeyondLimit_)
                     .arg(readWithinLimit_);
    } else if (answersBeyondLimit_ > 1) {
        // arg() replaces every occurrence of the lowest marker, so the one kMaxPlacements fills
        // both places of %2.
        parts << QString::fromUtf8("%1 个答案的推广位超过 %2 个，各只读取前 %2 个")
                     .arg(answersBeyondLimit_)
                     .arg(kMaxPlacements);
    }
    if (summary.fallbackPages > 0) {
        parts << QString::fromUtf8("%1 个商品页未找到内嵌数据，按旧方式读取")
                     .arg(summary.fallbackPages);
    }
    // The line is made from this object's own data and is returned even when the window is gone
    // and it cannot be shown.
    const QString line = subject_ + QString::fromUtf8("：") + parts.join(QString::fromUtf8("；"));
    if (!scope_.Gone()) window_.ShowStatus(line);
    return line;
}

}  // namespace vantrel
