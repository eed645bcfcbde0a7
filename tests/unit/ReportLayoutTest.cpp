/*
 * Checks the pure layout steps of a report: names built from a time, header cells built from the
 * working parameters, and database fields turned into padded blocks of cells. No spreadsheet or
 * database is involved; the inputs are plain values and the results are compared directly.
 */
#include "reports/ReportLayout.h"

#include <gtest/gtest.h>

#include "reports/ReadingsBlock.h"

using namespace driftsort;

TEST(ReportLayoutTest, FolderAndFileNamesFromTheClock)
{
    struct Case {
        LocalTime t;
        std::int32_t MaxComponent;
        const char* folder;
        const char* file;
    };
    // Date and time parts are padded with zeros, the year to four digits, so 999 becomes "0999".
    // The component number is written as it is, including 0 and -5.
    const Case cases[] = {
        {{2010, 6, 17, 14, 5, 9}, 768, "2010年06月17日", "14时05分09秒_768.xls"},
        {{2009, 1, 2, 0, 0, 0}, 16, "2009年01月02日", "00时00分00秒_16.xls"},
        {{2024, 12, 31, 23, 59, 59}, -5, "2024年12月31日", "23时59分59秒_-5.xls"},
        {{999, 10, 1, 9, 10, 11}, 0, "0999年10月01日", "09时10分11秒_0.xls"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(DayFolderName(c.t), c.folder);
        EXPECT_EQ(ReportFileName(c.t, c.MaxComponent), c.file);
    }
}

TEST(ReportLayoutTest, HeaderCellsAreTextsOfNumbersInTheirOrder)
{
    // A header cell is row, column and text. The fifth parameter, 11.2, appears three times: in
    // both difference headings and alone in column 9. Column 8 gets no header.
    const std::vector<HeaderCell> settings{
        {2, 3, "25℃测量值(mv)"},    {2, 4, "-45℃测量值(mv)"},   {2, 5, "85℃测量值(mv)"},
        {2, 6, "低温差值(11.2mv)"}, {2, 7, "高温差值(11.2mv)"}, {2, 9, "11.2"},
    };
    EXPECT_EQ(ReportHeaders({25, -45, 85, 768, 11.2}), settings);
    // Whole numbers carry no decimal point and fractions no trailing zeros, so 100.25 and 0 appear
    // in just that form.
    const std::vector<HeaderCell> fractions{
        {2, 3, "0.5℃测量值(mv)"}, {2, 4, "0℃测量值(mv)"},  {2, 5, "100.25℃测量值(mv)"},
        {2, 6, "低温差值(0mv)"},  {2, 7, "高温差值(0mv)"}, {2, 9, "0"},
    };
    EXPECT_EQ(ReportHeaders({0.5, 0, 100.25, 1, 0}), fractions);
}

TEST(ReportLayoutTest, FieldsBecomeCellsAndTextsThatAreNoNumbersAreNamed)
{
    struct Case {
        Value field;
        ReportCell cell;
        bool warned;
    };
    // An empty field gives an empty cell without a warning, since a missing reading is normal. An
    // empty string is text that is no number, so it gives an empty cell with a warning.
    const Case cases[] = {
        {Value{}, std::nullopt, false},
        {Value{std::int64_t{42}}, 42.0, false},
        {Value{-11.25}, -11.25, false},
        {Value{std::string("12.5")}, 12.5, false},
        {Value{std::string("abc")}, std::nullopt, true},
        {Value{std::string("")}, std::nullopt, true},
    };
    for (const auto& c : cases) {
        std::vector<std::string> warnings;
        EXPECT_EQ(CellOf(c.field, warnings), c.cell);
        EXPECT_EQ(warnings.size(), c.warned ? 1u : 0u);
    }
}

TEST(ReportLayoutTest, BlocksArePaddedToTheTemplatesRowsAndKeepTheSelectionsOrder)
{
    const std::vector<std::vector<Value>> abc{{Value{1.5}, Value{}, Value{std::int64_t{3}}},
                                              {Value{4.0}, Value{5.0}, Value{6.0}}};
    const std::vector<Value> h{Value{std::int64_t{2}}, Value{std::int64_t{7}}};
    const ReadingsBlocks b = MakeBlocks(abc, h);
    // These are assertions because the lines below index into both blocks and must not run on
    // shorter ones.
    ASSERT_EQ(b.readings.size(), std::size_t(TemplateDataRows));
    ASSERT_EQ(b.components.size(), std::size_t(TemplateDataRows));
    EXPECT_EQ(b.readings[0], (std::vector<ReportCell>{1.5, std::nullopt, 3.0}));
    EXPECT_EQ(b.readings[1], (std::vector<ReportCell>{4.0, 5.0, 6.0}));
    EXPECT_EQ(b.components[0], std::vector<ReportCell>{2.0});
    EXPECT_EQ(b.components[1], std::vector<ReportCell>{7.0});
    // Nothing of an earlier, longer report may stay below the last row.
    for (std::size_t r = 2; r < b.readings.size(); ++r) {
        // A vector built with size 3 holds three empty cells, so padding rows are as wide as data
        // rows.
        EXPECT_EQ(b.readings[r], std::vector<ReportCell>(3)) << r;
        EXPECT_EQ(b.components[r], std::vector<ReportCell>(1)) << r;
    }
    // A database longer than the template is written whole.
    const ReadingsBlocks longer =
        MakeBlocks(std::vector<std::vector<Value>>(800, {Value{1.0}, Value{2.0}, Value{3.0}}), {});
    EXPECT_EQ(longer.readings.size(), 800u);
    EXPECT_EQ(longer.readings[799], (std::vector<ReportCell>{1.0, 2.0, 3.0}));
}
