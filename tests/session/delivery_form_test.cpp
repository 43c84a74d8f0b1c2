/*
 * Tests DeliveryForm, which sits between a TDeliveryEx record and an order object. load turns the
 * record into DeliveryFields, and adopt copies one order value per DeliveryRow into those fields.
 * close checks the fields and writes them back into the record, and a per-row markup shows the
 * order's value or a missing marker. The free functions readDeliveryDate, deliveryDateText and
 * deliveryFieldProblem are tested on their own.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "model/kmjson_object.h"
#include "session/delivery_form.h"
#include "support/order_file.h"
#include "support/scratch_folder.h"

namespace {

class DeliveryFormTest : public testing::Test
{
protected:
    void load(const std::string& orderKeys, const std::string& addressKeys)
    {
        // orderJson takes the order keys and the address keys as JSON fragments; the first
        // argument and the position list stay empty here.
        loadOrderText(m_order, m_folder.path(), m_counter, orderJson("", orderKeys, addressKeys, {}));
    }
    ScratchFolder m_folder;
    int m_counter = 0;
    TKMJSONObject m_order;
    // Starts default-constructed; it is the record the form reads on load and writes on close.
    TDeliveryEx m_record;
};

TEST_F(DeliveryFormTest, AnOrderWithoutTownAndCountryShowsFehltAndDE)
{
    load(R"("ID":7,"ReferenzDate":"2024-03-05T00:00:00.000Z")", R"("DeliverZipCode":"10115")");
    DeliveryForm form(m_record, m_order);
    // The order's ISO time stamp shows as a day.month.year link. A country missing from the order
    // shows as DE, while a missing town gets the missing marker instead of a link.
    EXPECT_EQ(form.kalmoraMarkup(DeliveryRow::Date), "<A href=\"x\">05.03.2024</A>");
    EXPECT_EQ(form.kalmoraMarkup(DeliveryRow::Country), "<A href=\"x\">DE</A>");
    EXPECT_EQ(form.kalmoraMarkup(DeliveryRow::Town), "<b><font color=\"clred\"/font>Fehlt!");
    EXPECT_EQ(form.kalmoraMarkup(DeliveryRow::ZipCode), "<A href=\"x\">10115</A>");
}

TEST_F(DeliveryFormTest, AdoptingAllFourFillsTheFieldsAndTheCloseStoresThem)
{
    load(R"("ID":7,"ReferenzDate":"2024-03-05T10:30:00.000Z")",
         R"("DeliverCountry":"\u00d6sterreich","DeliverTown":"Wien","DeliverZipCode":"1010")");
    DeliveryForm form(m_record, m_order);
    DeliveryFields fields = form.load();
    // A default record has no delivery date, which load gives as 0.
    EXPECT_EQ(fields.date, 0);
    for (DeliveryRow row : {DeliveryRow::Date, DeliveryRow::Country, DeliveryRow::Town, DeliveryRow::ZipCode})
        EXPECT_TRUE(form.adopt(row, fields));
    // Adopting the country turns the name from the order into its code.
    EXPECT_EQ(fields.country, "AT");
    EXPECT_EQ(fields.town, "Wien");
    ASSERT_TRUE(form.close(fields));
    // Only the day is stored; the 10:30 time from the order becomes midnight.
    EXPECT_EQ(m_record.DeliverReferenzDate, "2024-03-05T00:00:00.000Z");
    EXPECT_EQ(m_record.DeliverCountry, "AT");
    EXPECT_EQ(m_record.DeliverTown, "Wien");
    EXPECT_EQ(m_record.DeliverZipCode, "1010");
    // close leaves EnabledDeliver as the record had it, false for a default record.
    EXPECT_FALSE(m_record.EnabledDeliver);
    // Loading again gives the date just closed, so the date serial round-trips through close and
    // load.
    EXPECT_EQ(form.load().date, fields.date);
}

TEST_F(DeliveryFormTest, MissingValuesAreNotAdopted)
{
    load(R"("ID":7,"ReferenzDate":"kein Datum")", "");
    DeliveryForm form(m_record, m_order);
    DeliveryFields fields{1.0, "FR", "Paris", "75001"};
    EXPECT_FALSE(form.adopt(DeliveryRow::Date, fields));
    EXPECT_FALSE(form.adopt(DeliveryRow::Town, fields));
    EXPECT_FALSE(form.adopt(DeliveryRow::ZipCode, fields));
    // The country falls back to DE when the order has none, so its adopt succeeds and overwrites
    // FR; the refused rows keep their earlier values.
    EXPECT_TRUE(form.adopt(DeliveryRow::Country, fields));
    EXPECT_EQ(fields.date, 1.0);
    EXPECT_EQ(fields.country, "DE");
    EXPECT_EQ(fields.town, "Paris");
    EXPECT_EQ(form.kalmoraMarkup(DeliveryRow::Date), DeliveryForm::kMissingMarkup);
}

// One close attempt: the fields as typed, whether close reports success, and the four values the
// record holds afterwards.
struct CloseCase
{
    const char* name;
    DeliveryFields fields;
    bool closes;
    TDeliveryEx stored;
};

class DeliveryCloseRule : public DeliveryFormTest, public testing::WithParamInterface<CloseCase>
{
};

TEST_P(DeliveryCloseRule, StoresAllFourOrNone)
{
    // The record starts with a town and the enabled flag set, to show which values close replaces
    // and that the flag stays set in every case.
    load(R"("ID":7)", "");
    m_record.EnabledDeliver = true;
    m_record.DeliverTown = "vorher";
    DeliveryForm form(m_record, m_order);
    // Blanks around values are trimmed and a country name becomes its code, with an unknown one
    // stored as DE. All blank succeeds and clears the old town. Giving only some fields makes
    // close return false, yet the typed values are still stored, as onlyDate and noDate show.
    EXPECT_EQ(form.close(GetParam().fields), GetParam().closes);
    EXPECT_EQ(m_record.DeliverReferenzDate, GetParam().stored.DeliverReferenzDate);
    EXPECT_EQ(m_record.DeliverCountry, GetParam().stored.DeliverCountry);
    EXPECT_EQ(m_record.DeliverTown, GetParam().stored.DeliverTown);
    EXPECT_EQ(m_record.DeliverZipCode, GetParam().stored.DeliverZipCode);
    EXPECT_TRUE(m_record.EnabledDeliver);
}

// 45356 is 2024-03-05.
INSTANTIATE_TEST_SUITE_P(
    All, DeliveryCloseRule,
    testing::Values(
        CloseCase{"all",
                  {45356, " Deutschland ", " Berlin ", " 10115 "},
                  true,
                  {"2024-03-05T00:00:00.000Z", "DE", "Berlin", "10115"}},
        CloseCase{"none", {0, "", " ", ""}, true, {"", "", "", ""}},
        CloseCase{"onlyDate", {45356, "", "", ""}, false, {"2024-03-05T00:00:00.000Z", "", "", ""}},
        CloseCase{"unknownCountry", {45356, "Atlantis", "X", "1"}, true, {"2024-03-05T00:00:00.000Z", "DE", "X", "1"}},
        CloseCase{"noDate", {0, "FR", "Paris", "75001"}, false, {"", "FR", "Paris", "75001"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct TypedDateCase
{
    const char* text;
    // nullopt means the text is refused; an empty or blank text reads as 0, meaning no date.
    std::optional<TDateTime> date;
};

// Accepted: day.month.four-digit year, optionally led by a weekday word and surrounded by blanks.
// Refused: impossible days, two-digit years, ISO order, a trailing dot, free words and the year
// 1800.
const TypedDateCase kTypedDates[] = {
    {"", 0.0},
    {"   ", 0.0},
    {"15.07.2024", 45488.0},
    {" 1.7.2024 ", 45474.0},
    {"Mo 15.07.2024", 45488.0},
    {"29.02.2024", 45351.0},
    {"31.02.2024", std::nullopt},
    {"29.02.2023", std::nullopt},
    {"15.13.2024", std::nullopt},
    {"15.07.24", std::nullopt},
    {"2024-07-15", std::nullopt},
    {"15.07.2024.", std::nullopt},
    {"morgen", std::nullopt},
    {"01.01.1800", std::nullopt},
};

TEST(DeliveryDate, ATypedDateIsReadAsDayMonthYear)
{
    for (const auto& c : kTypedDates)
        EXPECT_EQ(readDeliveryDate(c.text), c.date) << c.text;
}

TEST(DeliveryDate, TheFieldShowsTheWeekdayBeforeTheDate)
{
    // The weekday abbreviation comes before the date. A 0 gives an empty text, and reading a shown
    // text back yields the same serial.
    EXPECT_EQ(deliveryDateText(45488.0), "Mo 15.07.2024");
    EXPECT_EQ(deliveryDateText(45494.0), "So 21.07.2024");
    EXPECT_EQ(deliveryDateText(0), "");
    EXPECT_EQ(readDeliveryDate(deliveryDateText(45493.0)), 45493.0);
}

TEST(DeliveryFieldProblems, OnlyDatesThatAreNoneAndUnknownCountriesAreRefused)
{
    // Only the country and date rows are checked. An empty country, a code in any case or a known
    // name passes. A date passes whenever readDeliveryDate accepts it, with or without a weekday.
    EXPECT_EQ(deliveryFieldProblem(DeliveryRow::Country, "XX"),
              "Das Land XX steht nicht in der L\xe4nderliste. Geben Sie den L\xe4ndercode (zum Beispiel DE oder AT) "
              "oder den Namen des Landes an.");
    for (const char* country : {"", "DE", "at", "Deutschland", "Frankreich"})
        EXPECT_EQ(deliveryFieldProblem(DeliveryRow::Country, country), "") << country;
    EXPECT_EQ(deliveryFieldProblem(DeliveryRow::Date, "31.02.2024"),
              "Das Lieferdatum 31.02.2024 gibt es nicht. Geben Sie das Datum als TT.MM.JJJJ ein oder w\xe4hlen Sie "
              "es im Kalender.");
    EXPECT_EQ(deliveryFieldProblem(DeliveryRow::Date, "Di 16.07.2024"), "");
    EXPECT_EQ(deliveryFieldProblem(DeliveryRow::Town, "XX"), "");
    EXPECT_EQ(deliveryFieldProblem(DeliveryRow::ZipCode, "31.02.2024"), "");
}

} // namespace
