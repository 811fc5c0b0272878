// XLSX workbooks read back by a spreadsheet library: cell types, the frozen title row, the
// filter, the widths and the overview sheet.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/Xlsx.h"
#include "market/Bids.h"
#include "support/TempDir.h"
#include "support/XlsxReadBack.h"
#include "text/CodePage.h"

namespace vantrel {
namespace {

// Writes workbooks from hand-made goods rows and reads them back with a separate reader, so the
// checks concern what a spreadsheet would see. Texts start as UTF-8 and pass through this
// conversion, because the rows hold GBK. In the expected cells "s:" marks text, "n:" a number, and
// an empty string an empty cell.
GbkText G(const char* utf8) { return Utf8ToGbk(utf8); }

// Fills all 14 goods columns, of which only five vary. In a sheet with a keyword column in front,
// each index is one higher: the price is 3 here and 4 there.
PromotedGoodsRow Row(const char* id, const char* name, const char* goodsId, const char* limit,
                     const char* sold) {
    return {id,    G(name),  goodsId, "12.9", "9.9",     "1",  "94.99999880791",
            "0.9", G(limit), "345",   "6",    G("店铺"), "12", G(sold)};
}

TEST(XlsxWorkbook, TypedCellsFrozenFilteredAndTheOverviewSheet) {
    test::TempDir folder;
    const std::string path = folder.Path().string() + "/batch.xlsx";
    PromotedGoodsRow odd = Row("2", "名称\x01,=1+1", "7038867", "不限额", "10万+");
    odd[static_cast<size_t>(GoodsColumn::Price)].clear();  // not in the answer
    // The second keyword has no goods and must add no row to the first sheet.
    const std::vector<KeywordGoods> keywords = {
        {G("鞋子"), {Row("1", "好鞋", "101", "50", "3456"), odd}},
        {G("男鞋"), {}},
    };
    // Figures not set here must come out as empty cells, not as zeros.
    KeywordOverview overview;
    overview.keyword = G("鞋子");
    overview.placements = 2;
    overview.bestRank = 7;
    overview.medianBid = ParseDecimal("1.35");
    overview.entryCents = 81;
    ASSERT_EQ(WriteGoodsWorkbook(path, keywords, true, std::vector{overview}), "");

    const std::vector<test::ReadSheet> sheets = test::ReadXlsx(path);
    ASSERT_EQ(sheets.size(), 2u);
    const test::ReadSheet& goods = sheets[0];
    EXPECT_EQ(goods.name, "推广商品");
    EXPECT_EQ(goods.frozen, "A2");
    // Column O is the 15th, the keyword plus 14 goods columns; row 3 is the title row plus two
    // goods.
    EXPECT_EQ(goods.filter, "A1:O3");
    ASSERT_EQ(goods.rows.size(), 3u);
    EXPECT_EQ(goods.rows[0][0], "s:关键词");
    EXPECT_EQ(goods.rows[0][8], "s:出价");
    // The goods id is written as text although it is all digits, while the limit "50" becomes a
    // number.
    const std::vector<std::string> first = {"s:鞋子", "n:1", "s:好鞋",           "s:101", "n:12.9",
                                            "n:9.9",  "n:1", "n:94.99999880791", "n:0.9", "n:50",
                                            "n:345",  "n:6", "s:店铺",           "n:12",  "n:3456"};
    EXPECT_EQ(goods.rows[1], first);
    // Text stays text (never a formula), "不限额" and "10万+" too; a control character cannot
    // break the file; an empty cell stays empty.
    EXPECT_EQ(goods.rows[2][2], "s:名称 ,=1+1");
    EXPECT_EQ(goods.rows[2][3], "s:7038867");
    EXPECT_EQ(goods.rows[2][4], "");
    EXPECT_EQ(goods.rows[2][9], "s:不限额");
    EXPECT_EQ(goods.rows[2][14], "s:10万+");
    // Widths follow the texts: the name column wider than the order number's.
    ASSERT_EQ(goods.widths.size(), 15u);
    EXPECT_GT(goods.widths[2], goods.widths[1]);
    EXPECT_GE(goods.widths[1], 6);

    const test::ReadSheet& second = sheets[1];
    EXPECT_EQ(second.name, "关键词概览");
    EXPECT_EQ(second.frozen, "A2");
    EXPECT_EQ(second.filter, "A1:I2");
    ASSERT_EQ(second.rows.size(), 2u);
    // The entry price is given in cents and written in whole units, so 81 becomes 0.81.
    const std::vector<std::string> figures = {"s:鞋子", "n:2", "n:7", "",      "n:1.35",
                                              "",       "",    "",    "n:0.81"};
    EXPECT_EQ(second.rows[1], figures);
}

TEST(XlsxWorkbook, SingleSearchHasNoKeywordColumnAndNoSecondSheet) {
    test::TempDir folder;
    const std::string path = folder.Path().string() + "/search.xlsx";
    const std::vector<KeywordGoods> keywords = {{"", {Row("1", "好鞋", "101", "50", "3")}}};
    ASSERT_EQ(WriteGoodsWorkbook(path, keywords, false), "");
    const std::vector<test::ReadSheet> sheets = test::ReadXlsx(path);
    ASSERT_EQ(sheets.size(), 1u);
    // Without the keyword column the 14 goods columns end at N.
    EXPECT_EQ(sheets[0].filter, "A1:N2");
    EXPECT_EQ(sheets[0].rows[0][0], "s:id");
}

// An empty result means success, so a folder that does not exist must yield a message.
TEST(XlsxWorkbook, AnUnwritableFileIsAnError) {
    test::TempDir folder;
    const std::string error =
        WriteGoodsWorkbook(folder.Path().string() + "/missing/folder/x.xlsx", {}, false);
    EXPECT_NE(error, "");
}

}  // namespace
}  // namespace vantrel
