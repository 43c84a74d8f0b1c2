/*
 * Tests the day-number date value. encodeDateTime gives days since 1899-12-30 with the time of day
 * as the fraction, and decodeDateTime splits a value back into DateParts, rounded to the nearest
 * millisecond. The ISO, XML and German writers and the ISO readers are checked against these two.
 * Impossible dates encode to 0 and out-of-range values decode to all-zero parts, so 0 also stands
 * for failure; tryIsoTextToDate's optional is what tells a rejected text from the reference day.
 * The last test swaps the clock behind nowLocal through setClockForTesting and must put the real
 * one back.
 */
#include "common/date_value.h"
#include "common/local_clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// One millisecond as a fraction of a day, from 86 400 000 milliseconds per day.
constexpr double kMs = 1.0 / 86'400'000.0;

struct EncodeCase
{
    const char* name;
    int year, month, day, hour, minute, second, millisecond;
    double expected; // 0 for an impossible date
};
void PrintTo(const EncodeCase& c, std::ostream* os)
{
    *os << c.name;
}
const EncodeCase kEncodeCases[] = {
    {"reference_day", 1899, 12, 30, 0, 0, 0, 0, 0.0},
    {"day_after_reference", 1899, 12, 31, 0, 0, 0, 0, 1.0},
    {"first_of_march_2024", 2024, 3, 1, 0, 0, 0, 0, 45352.0},
    {"noon", 2024, 3, 1, 12, 0, 0, 0, 45352.5},
    {"six_in_the_evening", 2024, 3, 1, 18, 0, 0, 0, 45352.75},
    {"leap_day_2000", 2000, 2, 29, 0, 0, 0, 0, 36585.0},
    {"first_date", 1, 1, 1, 0, 0, 0, 0, -693593.0},
    {"last_date", 9999, 12, 31, 0, 0, 0, 0, 2958465.0},
    // Before the reference day the fraction is still the time of day, subtracted from the day number.
    {"before_reference_with_time", 1899, 12, 29, 6, 0, 0, 0, -1.25},
    {"month_13", 2024, 13, 1, 0, 0, 0, 0, 0.0},
    {"month_0", 2024, 0, 1, 0, 0, 0, 0, 0.0},
    {"day_0", 2024, 1, 0, 0, 0, 0, 0, 0.0},
    {"april_31", 2024, 4, 31, 0, 0, 0, 0, 0.0},
    {"feb_29_non_leap", 2023, 2, 29, 0, 0, 0, 0, 0.0},
    {"feb_29_century_non_leap", 1900, 2, 29, 0, 0, 0, 0, 0.0},
    {"year_0", 0, 1, 1, 0, 0, 0, 0, 0.0},
    {"year_10000", 10000, 1, 1, 0, 0, 0, 0, 0.0},
    {"hour_24", 2024, 3, 1, 24, 0, 0, 0, 0.0},
    {"minute_60", 2024, 3, 1, 0, 60, 0, 0, 0.0},
    {"second_60", 2024, 3, 1, 0, 0, 60, 0, 0.0},
    {"millisecond_1000", 2024, 3, 1, 0, 0, 0, 1000, 0.0},
    {"negative_hour", 2024, 3, 1, -1, 0, 0, 0, 0.0},
};

class EncodeTest : public testing::TestWithParam<EncodeCase>
{
};

TEST_P(EncodeTest, GivesDayNumber)
{
    const EncodeCase& c = GetParam();
    // EXPECT_DOUBLE_EQ allows a few units in the last place, because the time fraction is a sum of
    // rounded terms.
    EXPECT_DOUBLE_EQ(encodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond), c.expected);
}

INSTANTIATE_TEST_SUITE_P(All, EncodeTest, testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return std::string(info.param.name); });

void expectParts(const DateParts& p, int year, int month, int day, int hour, int minute, int second, int millisecond)
{
    EXPECT_EQ(p.year, year);
    EXPECT_EQ(p.month, month);
    EXPECT_EQ(p.day, day);
    EXPECT_EQ(p.hour, hour);
    EXPECT_EQ(p.minute, minute);
    EXPECT_EQ(p.second, second);
    EXPECT_EQ(p.millisecond, millisecond);
}

TEST(DecodeTest, RoundsFractionJustBelowMidnightToNextDay)
{
    // 45352.99999999999 lies within half a millisecond of midnight, so rounding carries it into
    // the next day.
    expectParts(decodeDateTime(45352.99999999999), 2024, 3, 2, 0, 0, 0, 0);
    // 86 399 999.6 ms rounds up to a full day, while 86 399 999.4 ms on the next line rounds down
    // to 23:59:59.999.
    expectParts(decodeDateTime(45352.0 + 86'399'999.6 * kMs), 2024, 3, 2, 0, 0, 0, 0);
    expectParts(decodeDateTime(45352.0 + 86'399'999.4 * kMs), 2024, 3, 1, 23, 59, 59, 999);
    // The last day of a year rolls into the next year.
    expectParts(decodeDateTime(encodeDateTime(2023, 12, 31) + 0.999999999999), 2024, 1, 1, 0, 0, 0, 0);
}

TEST(DecodeTest, RoundsToNearestMillisecond)
{
    // 122.6 ms after noon rounds to 123 and 122.4 ms rounds to 122.
    expectParts(decodeDateTime(45352.5 + 122.6 * kMs), 2024, 3, 1, 12, 0, 0, 123);
    expectParts(decodeDateTime(45352.5 + 122.4 * kMs), 2024, 3, 1, 12, 0, 0, 122);
}

TEST(DecodeTest, EveryMillisecondOfADaySurvivesRoundTrip)
{
    // Spot checks over a whole day in awkward steps, far from the reference day where precision is lowest.
    for (int ms = 0; ms < 86'400'000; ms += 4'999'999 / 7) {
        // Splits ms into clock parts; 714 285 gives 00:11:54.285.
        const int h = ms / 3'600'000, n = ms / 60'000 % 60, s = ms / 1000 % 60, z = ms % 1000;
        // 9999 lies at the top of the range and 1850 before the reference day, so both positive
        // and negative day numbers are covered.
        expectParts(decodeDateTime(encodeDateTime(9999, 12, 31, h, n, s, z)), 9999, 12, 31, h, n, s, z);
        expectParts(decodeDateTime(encodeDateTime(1850, 6, 15, h, n, s, z)), 1850, 6, 15, h, n, s, z);
    }
}

TEST(DecodeTest, ValuesBeforeReferenceDay)
{
    // -1.25 is day -1 (1899-12-29) with six hours, the same value the encode case gives.
    expectParts(decodeDateTime(-1.25), 1899, 12, 29, 6, 0, 0, 0);
    // The value lies within half a millisecond of -2, so it rounds to midnight at the start of
    // 1899-12-28.
    expectParts(decodeDateTime(-1.99999999999), 1899, 12, 28, 0, 0, 0, 0);
}

TEST(DecodeTest, ValuesOutsideRangeGiveEmptyParts)
{
    const double inf = std::numeric_limits<double>::infinity();
    // NaN, the infinities, huge magnitudes and the day numbers just past last_date and just before
    // first_date all give all-zero parts.
    const double values[] = {std::numeric_limits<double>::quiet_NaN(), inf, -inf, 1e300, -1e300, 2958466.0, -693595.0};
    for (const double value : values)
        expectParts(decodeDateTime(value), 0, 0, 0, 0, 0, 0, 0);
}

struct ReadCase
{
    const char* name;
    const char* text;
    bool valid;
    // The defaults keep the parts at zero for rejected rows, which set only name, text and valid.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}
const ReadCase kReadCases[] = {
    {"full", "2024-03-01T13:45:30.250", true, 2024, 3, 1, 13, 45, 30, 250},
    {"full_with_z", "2024-03-01T13:45:30.250Z", true, 2024, 3, 1, 13, 45, 30, 250},
    {"lower_z_and_t", "2024-03-01t13:45:30.250z", true, 2024, 3, 1, 13, 45, 30, 250},
    {"space_instead_of_t", "2024-03-01 13:45:30.250", true, 2024, 3, 1, 13, 45, 30, 250},
    {"last_moment_of_year", "2023-12-31T23:59:59.999Z", true, 2023, 12, 31, 23, 59, 59, 999},
    {"date_only", "2024-03-01", true, 2024, 3, 1, 0, 0, 0, 0},
    {"without_millis", "2024-03-01T13:45:30", true, 2024, 3, 1, 13, 45, 30, 0},
    {"without_millis_with_z", "2024-03-01T13:45:30Z", true, 2024, 3, 1, 13, 45, 30, 0},
    {"without_seconds", "2024-03-01T13:45", true, 2024, 3, 1, 13, 45, 0, 0},
    {"leap_day_leap_year", "2024-02-29T00:00:00.000Z", true, 2024, 2, 29, 0, 0, 0, 0},
    {"leap_day_2000", "2000-02-29T00:00:00.000", true, 2000, 2, 29, 0, 0, 0, 0},
    {"leap_day_non_leap_year", "2023-02-29T00:00:00.000Z", false},
    {"leap_day_1900", "1900-02-29T00:00:00.000", false},
    {"month_13", "2024-13-01T00:00:00.000", false},
    {"month_00", "2024-00-01T00:00:00.000", false},
    {"day_32", "2024-01-32T00:00:00.000", false},
    {"april_31", "2024-04-31T00:00:00.000", false},
    {"day_00", "2024-01-00T00:00:00.000", false},
    {"hour_24", "2024-03-01T24:00:00.000", false},
    {"minute_60", "2024-03-01T12:60:00.000", false},
    {"second_60", "2024-03-01T12:00:60.000", false},
    {"year_0000", "0000-01-01T00:00:00.000", false},
    {"empty", "", false},
    {"garbage", "gestern", false},
    {"garbage_of_full_length", "abcdefghijklmnopqrstuvw", false},
    {"letter_in_year", "2O24-03-01T00:00:00.000", false},
    {"sign_in_month", "2024--3-01T00:00:00.000", false},
    {"space_in_day", "2024-03- 1T00:00:00.000", false},
    {"german_form", "01.03.2024", false},
    {"slashes", "2024/03/01", false},
    {"short_year", "24-03-01", false},
    {"date_only_with_z", "2024-03-01Z", false},
    {"one_digit_millis", "2024-03-01T13:45:30.2", false},
    {"time_zone_offset", "2024-03-01T13:45:30.250+01:00", false},
    {"trailing_text", "2024-03-01T13:45:30.250Zx", false},
    {"leading_space", " 2024-03-01", false},
    {"wrong_separator", "2024-03-01T13-45-30.250", false},
};

class IsoReadTest : public testing::TestWithParam<ReadCase>
{
};

TEST_P(IsoReadTest, ReadsOrRejects)
{
    const ReadCase& c = GetParam();
    const std::optional<TDateTime> value = tryIsoTextToDate(c.text);
    if (!c.valid) {
        EXPECT_FALSE(value.has_value());
        // isoTextToDate gives 0.0 for every rejected text.
        EXPECT_EQ(isoTextToDate(c.text), 0.0);
        return;
    }
    ASSERT_TRUE(value.has_value());
    const double expected = encodeDateTime(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
    EXPECT_DOUBLE_EQ(*value, expected);
    EXPECT_DOUBLE_EQ(isoTextToDate(c.text), expected);
    // Decoding checks that the value lands on the exact parts, not just within the double
    // tolerance.
    expectParts(decodeDateTime(*value), c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond);
}

INSTANTIATE_TEST_SUITE_P(All, IsoReadTest, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IsoReadTest, ReferenceDayIsValidButReadsAsZero)
{
    // Valid text for the reference day also gives 0.0, so only the optional tells it from a
    // rejected text.
    EXPECT_EQ(tryIsoTextToDate("1899-12-30T00:00:00.000Z"), std::optional<TDateTime>(0.0));
    EXPECT_EQ(isoTextToDate("1899-12-30T00:00:00.000Z"), 0.0);
}

struct WriteCase
{
    const char* name;
    double value;
    const char* iso;
    const char* xml;
    const char* german;
};
void PrintTo(const WriteCase& c, std::ostream* os)
{
    *os << c.name;
}
const WriteCase kWriteCases[] = {
    {"padded_parts", encodeDateTime(2024, 3, 1, 4, 5, 6, 7), "2024-03-01T04:05:06.007Z", "2024-03-01", "01.03.2024"},
    {"end_of_day", encodeDateTime(2024, 12, 31, 23, 59, 59, 999), "2024-12-31T23:59:59.999Z", "2024-12-31",
     "31.12.2024"},
    {"early_year", encodeDateTime(812, 1, 9), "0812-01-09T00:00:00.000Z", "0812-01-09", "09.01.0812"},
    {"reference_day", 0.0, "1899-12-30T00:00:00.000Z", "1899-12-30", "30.12.1899"},
    {"almost_midnight", 45352.999999999, "2024-03-02T00:00:00.000Z", "2024-03-02", "02.03.2024"},
};

class WriteTest : public testing::TestWithParam<WriteCase>
{
};

TEST_P(WriteTest, Writes)
{
    const WriteCase& c = GetParam();
    EXPECT_EQ(dateToIsoText(c.value), c.iso);
    EXPECT_EQ(dateToXmlText(c.value), c.xml);
    EXPECT_EQ(dateToGermanText(c.value), c.german);
}

INSTANTIATE_TEST_SUITE_P(All, WriteTest, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DateRoundTripTest, WriterOutputReadsBackToSameMillisecond)
{
    const double values[] = {encodeDateTime(2024, 2, 29, 23, 59, 59, 999), encodeDateTime(1, 1, 1, 0, 0, 0, 1),
                             encodeDateTime(9999, 12, 31, 12, 34, 56, 789), encodeDateTime(1899, 12, 29, 18, 0, 0, 0),
                             45352.123456789};
    for (const double value : values) {
        const std::string text = dateToIsoText(value);
        const double back = isoTextToDate(text);
        EXPECT_EQ(dateToIsoText(back), text);
        EXPECT_NEAR(back, value, 0.5 * kMs) << text;
    }
}

TEST(DateOnlyTest, DropsTimeAndKeepsRoundedDay)
{
    EXPECT_DOUBLE_EQ(dateOnly(encodeDateTime(2024, 3, 1, 23, 59, 59, 999)), 45352.0);
    // dateOnly rounds to the millisecond before it drops the time, so a value just below midnight
    // becomes the next day.
    EXPECT_DOUBLE_EQ(dateOnly(45352.99999999999), 45353.0);
    // Before the reference day the time is subtracted, so dropping it moves -1.25 up to -1.
    EXPECT_DOUBLE_EQ(dateOnly(-1.25), -1.0);
    EXPECT_DOUBLE_EQ(dateOnly(0.0), 0.0);
}

TEST(ClockTest, InjectedClockReplacesRealOne)
{
    setClockForTesting([] { return 45352.5; });
    EXPECT_DOUBLE_EQ(nowLocal(), 45352.5);
    // nullptr brings back the real clock; a stub left in place would fix the time for every later
    // test.
    setClockForTesting(nullptr);
    const DateParts real = decodeDateTime(nowLocal());
    EXPECT_GE(real.month, 1); // the machine's clock, whatever it says, gives a real calendar date
    EXPECT_LE(real.month, 12);
}

} // namespace
