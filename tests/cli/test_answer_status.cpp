// The first request of an analysis with its outcome: answered (any status code), timed out, or
// no answer at all.

#include <gtest/gtest.h>

#include "CliTestSupport.h"
#include "market/AnswerStatus.h"
#include "market/Endpoints.h"
#include "market/KeywordAnalysis.h"
#include "text/CodePage.h"

namespace vantrel::test {
namespace {

TEST(AnswerStatus, TellsAnswerTimeOutAndNoAnswerApart) {
    Sim().ClearRules();
    Sim().FailPath("/missing", sim::Fault::NotFound);
    Sim().FailPath("/held", sim::Fault::NeverAnswer);
    const std::string sim = "http://" + Sim().HostAndPort();
    const struct {
        std::string url;
        AnswerStatus status;
    } cases[] = {
        {sim + "/search?q=a&page=1&size=1000&sort=default", AnswerStatus::Answered},
        {sim + "/missing", AnswerStatus::Answered},  // reached, even if it has nothing
        {sim + "/held", AnswerStatus::TimedOut},
        {"http://" + ClosedHost() + "/search?q=a", AnswerStatus::Unreachable},
    };
    for (const auto& c : cases) {
        GbkText url = c.url;
        const TimedAnswer answer = FetchAnswerTimed(url, std::nullopt, 1);
        EXPECT_EQ(answer.status, c.status) << c.url;
        if (c.status == AnswerStatus::Unreachable) {
            EXPECT_EQ(answer.body, "");
        }
    }
    Sim().ClearRules();
}

// The body is what the search itself would have parsed: the same records.
TEST(AnswerStatus, BodyGivesTheSameRecordsAsTheSearch) {
    Sim().SetPromotedCount(3);
    GbkText url = MakeSearchUrl("abc");
    const TimedAnswer answer = FetchAnswerTimed(url);
    ASSERT_EQ(answer.status, AnswerStatus::Answered);
    const auto slots = ParseSearchSlots(answer.body);
    const auto reference = SearchPromotionSlots("abc");
    ASSERT_EQ(slots.size(), 3u);
    ASSERT_EQ(reference.size(), 3u);
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].goods_id, reference[i].goods_id);
    Sim().SetPromotedCount(std::nullopt);
}

}  // namespace
}  // namespace vantrel::test
