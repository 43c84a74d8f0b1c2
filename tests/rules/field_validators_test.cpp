/*
 * Tests the check functions of the check table. Each takes the raw text, writes a cleaned form
 * into its second argument and returns whether the value is accepted; some also raise. A table of
 * cases drives the checks that need no record, with the clock fixed so that dates without a year
 * get a known one, while seller and customer records are registered through providers only where a
 * check consults them. Other tests reach every row message through CheckField, inspect the
 * standard table, read invoice periods into dates, and compare the hand-written e-mail and phone
 * matchers with a regex engine.
 */
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check_table_test_support.h"
#include "common/date_value.h"
#include "common/error.h"
#include "common/local_clock.h"
#include "model/settings.h"
#include "rules/field_validators.h"

namespace {

using CheckFunction = bool (*)(const std::string&, std::string&);

// One input for one check, with the expected verdict and the expected output text.
struct CheckCase
{
    const char* name;
    CheckFunction check;
    std::string in;
    bool accepted;
    // Expected output also for a refused value: the check's cleaned form, trimmed and possibly
    // upper-cased, except that a refused period leaves an empty string. The VAT check upper-cases
    // only ASCII letters, whereas the IBAN check also upper-cases the umlaut byte.
    std::string cleaned;
};
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.name;
}

// Checks that do not consult the seller's record; the clock is fixed at 15 June 2026 (see fixture).
const CheckCase kCheckCases[] = {
    {"trimmed_always", CheckTrimmed, " \tA-17 \r\n", true, "A-17"},
    {"trimmed_empty", CheckTrimmed, "", true, ""},
    {"not_empty", CheckNotEmpty, " Berlin ", true, "Berlin"},
    {"not_empty_blank", CheckNotEmpty, " \t ", false, ""},
    // Texts that the file cannot carry would be written as empty elements.
    {"not_empty_only_not_sign", CheckNotEmpty, "\xac", false, "\xac"},
    {"not_empty_only_page_break", CheckNotEmpty, "<-----NEUE SEITE-----\xac", false, "<-----NEUE SEITE-----\xac"},
    {"postal_code_only_page_break", CheckPostalCode, "<-----NEUE SEITE-----\xac", false, "<-----NEUE SEITE-----\xac"},
    {"postal_code_four", CheckPostalCode, " 1010 ", true, "1010"},
    {"postal_code_three", CheckPostalCode, "123", false, "123"},
    {"own_country_name", CheckOwnCountry, " Deutschland ", true, "DE"},
    {"own_country_unknown_is_de", CheckOwnCountry, "Atlantis", true, "DE"},
    {"own_country_code", CheckOwnCountry, "at", true, "AT"},

    {"vat_german_lower_case", CheckVatId, "de123456789", true, "DE123456789"},
    {"vat_german_ten_characters", CheckVatId, "DE12345678", false, "DE12345678"},
    {"vat_austrian", CheckVatId, " ATU12345678 ", true, "ATU12345678"},
    {"vat_greek_prefix", CheckVatId, "EL123456789", true, "EL123456789"},
    {"vat_northern_ireland", CheckVatId, "XI123456789", true, "XI123456789"},
    {"vat_digits_only", CheckVatId, "1234", false, "1234"},
    {"vat_empty_allowed", CheckVatId, "  ", true, ""},
    {"vat_no_country_prefix", CheckVatId, "XX123456", false, "XX123456"},
    {"vat_one_letter", CheckVatId, "A", false, "A"},
    {"vat_umlaut_not_upper_cased", CheckVatId, "\xe4t123", false, "\xe4T123"},
    {"vat_strict_empty", CheckVatIdStrict, "", false, ""},
    {"vat_strict_three", CheckVatIdStrict, "ATU", false, "ATU"},
    {"vat_strict_four", CheckVatIdStrict, "atu1", true, "ATU1"},
    {"vat_strict_bad_german", CheckVatIdStrict, "DE1234", false, "DE1234"},
    {"vat_format_blanks_stay", VatIdFormat, "DE 123 456 789", false, "DE 123 456 789"},

    {"leitweg_example", CheckLeitwegId, "04011000-1234512345-06", true, "04011000-1234512345-06"},
    {"leitweg_trimmed", CheckLeitwegId, "  04011000-1234512345-06\t", true, "04011000-1234512345-06"},
    {"leitweg_wrong_check_digits", CheckLeitwegId, "04011000-1234512345-07", false, "04011000-1234512345-07"},
    {"leitweg_letters", CheckLeitwegId, "991-33333TEST-33", true, "991-33333TEST-33"},
    {"leitweg_letters_wrong", CheckLeitwegId, "991-33333TEST-34", false, "991-33333TEST-34"},
    {"leitweg_short_body", CheckLeitwegId, "0-98", true, "0-98"},
    {"leitweg_empty", CheckLeitwegId, "", false, ""},
    {"leitweg_check_digits_only", CheckLeitwegId, "98", false, "98"},

    {"iban_grouped_lower_case", CheckIBAN, " de89 3704 0044 0532 0130 00 ", true, "DE89370400440532013000"},
    {"iban_british", CheckIBAN, "GB82 WEST 1234 5698 7654 32", true, "GB82WEST12345698765432"},
    {"iban_one_digit_changed", CheckIBAN, "DE89370400440532013001", false, "DE89370400440532013001"},
    {"iban_35_characters", CheckIBAN, "DE89370400440532013000" + std::string(13, '0'), false,
     "DE89370400440532013000" + std::string(13, '0')},
    {"iban_empty", CheckIBAN, "", false, ""},
    {"iban_hyphen", CheckIBAN, "DE89-3704-0044-0532-0130-00", false, "DE89-3704-0044-0532-0130-00"},
    {"iban_umlaut", CheckIBAN,
     "d\xe4"
     "89370400440532013000",
     false,
     "D\xc4"
     "89370400440532013000"},
    {"iban_without_country", CheckIBAN, "1", false, "1"},
    {"iban_digits_in_country_place", CheckIBAN, "0089370400440532013000", false, "0089370400440532013000"},

    {"bic_eleven_lower_case", CheckBIC, "deutdeff500", true, "DEUTDEFF500"},
    {"bic_eight_with_blank", CheckBIC, " DEUT DEFF ", true, "DEUTDEFF"},
    {"bic_seven", CheckBIC, "DEUTDEF", false, "DEUTDEF"},
    {"bic_hyphen", CheckBIC, "DEU-DEFF", false, "DEU-DEFF"},
    {"bic_ten", CheckBIC, "DEUTDEFF50", false, "DEUTDEFF50"},

    {"mail_plain", CheckEMail, "info@example.de", true, "info@example.de"},
    {"mail_display_name", CheckEMail, "Max Mustermann <max.mustermann@mail.example.de>", true,
     "max.mustermann@mail.example.de"},
    {"mail_without_at", CheckEMail, "info.example.de", false, "info.example.de"},
    {"mail_without_domain_dot", CheckEMail, "info@localhost", false, "info@localhost"},
    {"mail_trailing_dot", CheckEMail, "a@b.de.", false, "a@b.de."},
    {"mail_umlaut_in_local_part", CheckEMail, "m\xfcller@musterhausen.example", false,
     "m\xfcller@musterhausen.example"},
    {"mail_umlaut_in_domain", CheckEMail, "info@m\xfcller.example", false, "info@m\xfcller.example"},
    {"mail_umlaut_in_display_name", CheckEMail, "M\xfcller <info@mueller.example>", true, "info@mueller.example"},
    {"mail_two_addresses", CheckEMail, "a@x.de, b@y.de", false, "a@x.de, b@y.de"},
    {"mail_two_addresses_blank", CheckEMail, "a@x.de b@y.de", false, "a@x.de b@y.de"},
    {"mail_comma_bounded", CheckEMail, ",a@x.de,", true, "a@x.de"},
    {"mail_tab_bounded", CheckEMail, "\ta@x.de\r\n", true, "a@x.de"},
    {"mail_scheme_prefix", CheckEMail, "mailto:a@x.de", false, "mailto:a@x.de"},
    {"mail_semicolon_list", CheckEMail, "a@x.de;b@y.de", false, "a@x.de;b@y.de"},
    {"mail_second_at", CheckEMail, "a@b.c@d.e", false, "a@b.c@d.e"},
    {"mail_no_address_beside_one", CheckEMail, "x@y <a@b.de>", true, "a@b.de"},
    {"mail_empty", CheckEMail, "", false, ""},

    {"phone_area_code_blank", CheckPhone, "030 1234567", true, "030 1234567"},
    {"phone_area_code_hyphen", CheckPhone, "0301-234567", true, "0301-234567"},
    {"phone_country_code_blank", CheckPhone, "+49 30 1234567", true, "+49 30 1234567"},
    {"phone_slash_and_hyphen", CheckPhone, "030/123-45", true, "030/123-45"},
    {"phone_points", CheckPhone, "030.123.45", true, "030.123.45"},
    {"phone_zero_in_parenthesis", CheckPhone, "+49 (0)30 1234567", true, "+49 (0)30 1234567"},
    {"phone_blank_around_slash", CheckPhone, "030 / 123 45", true, "030 / 123 45"},
    {"phone_parenthesis", CheckPhone, "(030) 1234567", true, "(030) 1234567"},
    {"phone_country_and_parenthesis", CheckPhone, "+4 (030) 12-3", true, "+4 (030) 12-3"},
    {"phone_with_label", CheckPhone, "Tel.: 030/123", true, "030/123"},
    {"phone_words_after", CheckPhone, "030 1234567 (Zentrale)", true, "030 1234567"},
    {"phone_plus_blank_digit", CheckPhone, "+ 49", true, "+ 49"},
    {"phone_trailing_hyphen", CheckPhone, "0171-", true, "0171"},
    {"phone_separators_only", CheckPhone, "- / .", false, "- / ."},
    {"phone_no_digit", CheckPhone, "keine", false, "keine"},
    {"phone_empty", CheckPhone, "", false, ""},

    {"period_empty", CheckInvoicePeriod, "   ", true, ""},
    {"period_two_dates", CheckInvoicePeriod, "01.01.2020 13.05.2020", true, "01.01.2020 13.05.2020"},
    {"period_blank_runs", CheckInvoicePeriod, " 01.01.2020    13.05.2020 ", true, "01.01.2020 13.05.2020"},
    {"period_reversed", CheckInvoicePeriod, "13.05.2020 01.01.2020", false, "13.05.2020 01.01.2020"},
    {"period_same_day", CheckInvoicePeriod, "1.1.2020 1.1.2020", true, "01.01.2020 01.01.2020"},
    {"period_hyphens", CheckInvoicePeriod, "1-1-2020", true, "01.01.2020"},
    {"period_slashes_commas", CheckInvoicePeriod, "1/2/2020 3,4,2020", true, "01.02.2020 03.04.2020"},
    {"period_backslash_and_runs", CheckInvoicePeriod, "1\\\\2..2020", true, "01.02.2020"},
    {"period_two_digit_year", CheckInvoicePeriod, "1.1.20 12.5.2020", true, "01.01.2020 12.05.2020"},
    {"period_two_digit_year_window_end", CheckInvoicePeriod, "1.1.75", true, "01.01.2075"},
    {"period_two_digit_year_window_start", CheckInvoicePeriod, "1.1.76", true, "01.01.1976"},
    {"period_without_year", CheckInvoicePeriod, "12.5", true, "12.05.2026"},
    {"period_without_year_trailing_point", CheckInvoicePeriod, "12.5.", true, "12.05.2026"},
    {"period_letters_skipped", CheckInvoicePeriod, "1.1.2020a 1.2.2020", true, "01.01.2020 01.02.2020"},
    {"period_text_after_second_date", CheckInvoicePeriod, "1.1.2020 1.2.2020 bis Ende", true, "01.01.2020 01.02.2020"},
    {"period_only_second_readable", CheckInvoicePeriod, "ab 12.5.2020", true, "12.05.2020"},
    {"period_no_digits", CheckInvoicePeriod, "Januar", false, ""},
    {"period_impossible_day", CheckInvoicePeriod, "31.02.2020", false, ""},
    {"period_single_number", CheckInvoicePeriod, "2020", false, ""},
    {"period_huge_year", CheckInvoicePeriod, "1.1.123456789012", false, ""},
};

// Handed to setClockForTesting, so every read of the current time inside the checks returns this
// fixed moment; period values without a year take its year.
TDateTime fixedClock()
{
    return encodeDateTime(2026, 6, 15, 10, 30);
}

class ValidatorTest : public CheckTableTest
{
protected:
    // The base reset runs before the clock is fixed, and TearDown undoes the two in reverse order.
    void SetUp() override
    {
        CheckTableTest::SetUp();
        setClockForTesting(fixedClock);
    }
    void TearDown() override
    {
        setClockForTesting(nullptr);
        CheckTableTest::TearDown();
    }
    // Registers m_seller and m_customer as the editor does.
    void registerRecords()
    {
        // The providers return pointers to the fixture's own members, so changes to m_seller after
        // registration are seen by the next check; the base TearDown clears the providers before
        // these members are destroyed.
        registerSetupProviders([this] { return &m_seller; }, [this] { return &m_customer; });
    }
    TSelfSetup m_seller;
    TCustomerSetup m_customer;
};

class CheckTableCaseTest : public ValidatorTest, public testing::WithParamInterface<CheckCase>
{
};

TEST_P(CheckTableCaseTest, AcceptsAndCleans)
{
    const CheckCase& c = GetParam();
    // The output starts with a stale text, so a check that forgets to write it on some path fails
    // the comparison.
    std::string cleaned = "stale";
    EXPECT_EQ(c.check(c.in, cleaned), c.accepted);
    EXPECT_EQ(cleaned, c.cleaned);
}

INSTANTIATE_TEST_SUITE_P(All, CheckTableCaseTest, testing::ValuesIn(kCheckCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ValidatorTest, LeitwegIdWithLowerCaseLettersRaisesInvalidCharacter)
{
    std::string cleaned;
    // Lower-case letters make the Leitweg check raise EKMError instead of returning false.
    try {
        (void)CheckLeitwegId("04011000-12345abcde-06", cleaned);
        FAIL() << "no exception";
    } catch (const EKMError& e) {
        EXPECT_STREQ(e.what(), "Invalid character!");
    }
    // The output already holds the value before the check raises.
    EXPECT_EQ(cleaned, "04011000-12345abcde-06");
}

TEST_F(ValidatorTest, IbanNeverRaises)
{
    std::string cleaned;
    // Invalid bytes, punctuation and underscores only make the IBAN check return false; the nested
    // expectation asserts both that nothing is raised and that the value is refused.
    for (const char* in : {"DE89 37!0", "\x80\x81\x82\x83", "de89_3704", "DE8\xe9"})
        EXPECT_NO_THROW(EXPECT_FALSE(CheckIBAN(in, cleaned))) << in;
}

// Seller identification (slot 0), own VAT identifier (22) and tax number (23) consult the seller record.
TEST_F(ValidatorTest, SellerIdentificationNeedsAValueOrTheSellersVatId)
{
    std::string cleaned;
    // Without a registered record an empty identification has nothing to fall back on and is
    // refused, while any non-empty value is accepted after trimming.
    EXPECT_FALSE(CheckSellerIdentification("  ", cleaned)); // no record registered
    EXPECT_TRUE(CheckSellerIdentification(" K-4711 ", cleaned));
    EXPECT_EQ(cleaned, "K-4711");

    registerRecords();
    // An empty seller record has no VAT identifier either, so the empty value stays refused.
    EXPECT_FALSE(CheckSellerIdentification("", cleaned));
    m_seller.AdressCompanyID = "DE123456789";
    // The provider returns the live member, so setting the VAT identifier after registration is
    // enough for an empty identification to pass.
    EXPECT_TRUE(CheckSellerIdentification("", cleaned));
    EXPECT_EQ(cleaned, "");
}

TEST_F(ValidatorTest, OwnVatIdAndTaxNumberNeedOneOfTheTwo)
{
    registerRecords();
    std::string cleaned;
    m_seller.AdressCompanyIDTax = "12/345/67890";
    // A tax number in the record lets the own VAT identifier stay empty.
    EXPECT_TRUE(CheckOwnVatId("", cleaned)) << "tax number present";
    EXPECT_TRUE(CheckTaxNumber(" 12/345/67890 ", cleaned));
    EXPECT_EQ(cleaned, "12/345/67890");

    m_seller.AdressCompanyIDTax = "";
    // Two letters are accepted and upper-cased, although they hold no number.
    EXPECT_TRUE(CheckOwnVatId("at", cleaned)) << "two letters of a country pass";
    EXPECT_EQ(cleaned, "AT");
    // With neither tax number nor VAT identifier the empty own VAT identifier is refused.
    EXPECT_FALSE(CheckOwnVatId("", cleaned));

    m_seller.AdressCompanyID = "DE123456789";
    // The tax number check mirrors this: an empty tax number passes only while the record holds a
    // VAT identifier.
    EXPECT_TRUE(CheckTaxNumber("", cleaned));
    m_seller.AdressCompanyID = "";
    EXPECT_FALSE(CheckTaxNumber("", cleaned));
}

TEST_F(ValidatorTest, TaxChecksLeaveTheCheckTableAloneAndTellWhyApart)
{
    // The editor calls the checks on every keystroke: they must not change the messages of the check table.
    registerRecords();
    const std::string vatMessage = XMLExceptionChecks()[kSlotOwnVatId].Msg;
    const std::string taxMessage = XMLExceptionChecks()[kSlotOwnTaxNumber].Msg;
    std::string cleaned;
    // Both calls are refusals; the table messages must come through them unchanged.
    EXPECT_FALSE(CheckOwnVatId("DE12", cleaned));
    EXPECT_FALSE(CheckTaxNumber("", cleaned));
    EXPECT_EQ(XMLExceptionChecks()[kSlotOwnVatId].Msg, vatMessage);
    EXPECT_EQ(XMLExceptionChecks()[kSlotOwnTaxNumber].Msg, taxMessage);

    const std::string bothEmpty =
        "Eines der beiden Felder Umsatzsteuer ID oder Steuernummer muss ausgef\xfcllt werden.";
    // The rejection texts are computed from the value instead: a non-empty malformed identifier
    // gets the malformed text, an empty one the both-empty text, and the tax number rejection has
    // only the both-empty text.
    EXPECT_EQ(ownVatIdRejection("DE12"), "Ihre Umsatzsteuer ID scheint falsch zu sein.");
    EXPECT_EQ(ownVatIdRejection(""), bothEmpty);
    EXPECT_EQ(taxNumberRejection(), bothEmpty);
}

// One value per slot that CheckField must refuse, with the full text it must raise.
struct MessageCase
{
    const char* name;
    int slot;
    std::string value;
    std::string message;
};
void PrintTo(const MessageCase& c, std::ostream* os)
{
    *os << c.name;
}

// One rejected value per row that has a message, reaching every message through CheckField.
const MessageCase kMessageCases[] = {
    {"seller_identification", 0, "",
     "Wenn Sie keine Kennung angeben, muss Ihre UmsatzsteuerID angegeben werden (Seite Ihre Daten)."},
    {"leitweg_id", 5, "04011000-1234512345-07",
     "Leitweg-ID ist falsch. Beispiel f\xfcr eine korrekte Leitweg-ID: 04011000-1234512345-06 ."},
    {"leitweg_id_lower_case", 5, "04011000-12345abcde-06",
     "Leitweg-ID ist falsch. Beispiel f\xfcr eine korrekte Leitweg-ID: 04011000-1234512345-06 . [Invalid character!]"},
    {"period", 6, "13.05.2020 01.01.2020",
     "Abrechnungszeitraum ist falsch. Beispiel 01.01.2020 13.05.2020 oder nur ein Datum. 2. Datum muss "
     "gr\xf6\xdf"
     "er als 1. Datum sein."},
    {"buyer_company", 7, "", "Kunde Name der Firma fehlt."},
    {"buyer_street", 8, " ",
     "Kunde Stra\xdf"
     "e fehlt."},
    {"buyer_city", 9, "", "Kunde Ort fehlt."},
    {"buyer_postal_code", 10, "", "Kunde Postleitzahl fehlt."},
    {"customer_telephone", 11, "unbekannt", " Kunde Telefonnummer ist falsch."},
    {"customer_email", 12, "keine", "Kunde Email ist falsch."},
    {"customer_vat_id", 13, "DE12345678", "Kunde UID(Steuernummer) fehlt, oder ist falsch."},
    {"iban", 14, "DE89370400440532013001", "Ihre IBAN ist falsch."},
    {"account_holder", 15, "", "Kontoinhaber fehlt."},
    {"bic", 16, "DEUTDEF", "Ihre BIC ist falsch."},
    {"own_street", 17, "",
     "Ihre Stra\xdf"
     "e fehlt."},
    {"own_postal_code", 19, "123", "Ihre Postleitzahl fehlt."},
    {"own_city", 20, "", "Ihr Ort fehlt."},
    {"own_vat_id_both_empty", 22, "",
     "Eines der beiden Felder Umsatzsteuer ID oder Steuernummer muss ausgef\xfcllt werden."},
    {"own_vat_id_malformed", 22, "1DE", "Ihre Umsatzsteuer ID scheint falsch zu sein."},
    {"own_tax_number", 23, "", "Eines der beiden Felder Umsatzsteuer ID oder Steuernummer muss ausgef\xfcllt werden."},
    {"own_telephone", 24, "", "Ihre Telefonnummer fehlt."},
    {"own_email", 25, "", "Ihre Email fehlt."},
    {"own_company_name", 26, "", "Ihr Firmenname fehlt."},
    {"own_contact_name", 27, "", "Ihr Name fehlt."},
};

class MessageTest : public ValidatorTest, public testing::WithParamInterface<MessageCase>
{
};

TEST_P(MessageTest, RejectionRaisesTheRowsMessage)
{
    // With an empty seller record the seller identification, own VAT identifier and tax number all
    // refuse empty values, so each of their messages can be reached.
    registerRecords(); // an empty seller record: no VAT identifier, no tax number
    const MessageCase& c = GetParam();
    // The row message is saved before the call so the test can prove it unchanged afterwards, also
    // for slots whose raised text differs from it.
    const std::string usual = XMLExceptionChecks()[static_cast<std::size_t>(c.slot)].Msg;
    expectXMLException([&] { (void)CheckField(c.value, c.slot); }, c.slot, c.message);
    EXPECT_EQ(XMLExceptionChecks()[static_cast<std::size_t>(c.slot)].Msg, usual);
}

INSTANTIATE_TEST_SUITE_P(All, MessageTest, testing::ValuesIn(kMessageCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ValidatorTest, StandardTableRowsWithoutMessage)
{
    // A fresh copy of the standard table, independent of any change made to the live one.
    const TXMLExceptionCheckTable table = standardXMLExceptionChecks();
    // These rows hold no message of their own; slot 23 still raises a text through CheckField, as
    // the message cases show.
    for (int slot : {1, 2, 3, 4, 18, 23, 28, 29, 30})
        EXPECT_EQ(table[static_cast<std::size_t>(slot)].Msg, "") << slot;
    // Rows 28 and 29 are the only ones without a check; every other one of the 31 slots has one.
    EXPECT_FALSE(table[28].Check);
    EXPECT_FALSE(table[29].Check);
    for (int slot = 0; slot < 31; ++slot) {
        if (slot != 28 && slot != 29) {
            EXPECT_TRUE(table[static_cast<std::size_t>(slot)].Check) << slot;
        }
    }
    // The own country check turns every value into a code, so its message is never shown; it stands in the row.
    EXPECT_EQ(table[21].Msg, "Ihr Landeskennzeichen fehlt oder ist falsch (DE).");
    // This usual row 22 message differs from both texts raised for that slot, which match what
    // ownVatIdRejection returns.
    EXPECT_EQ(table[22].Msg, "Ihre UID(Steuernummer) fehlt, oder ist falsch.");
}

TEST_F(ValidatorTest, ProvidersReturnTheRegisteredRecords)
{
    // Before registration both providers return null.
    EXPECT_EQ(SellerSetupProvider(), nullptr);
    EXPECT_EQ(CustomerSetupProvider(), nullptr);
    registerRecords();
    EXPECT_EQ(SellerSetupProvider(), &m_seller);
    EXPECT_EQ(CustomerSetupProvider(), &m_customer);
}

TEST_F(ValidatorTest, PeriodIsReadIntoStartAndEnd)
{
    // The two-digit year 20 becomes 2020, and the day stands before the month.
    const TInvoicePeriod two = readInvoicePeriod("1.1.20 12.5.2020");
    EXPECT_TRUE(two.Accepted);
    EXPECT_EQ(two.Start, encodeDateTime(2020, 1, 1));
    EXPECT_EQ(two.End, encodeDateTime(2020, 5, 12));

    const TInvoicePeriod one = readInvoicePeriod("12.5.2020");
    EXPECT_TRUE(one.Accepted);
    EXPECT_EQ(one.Start, encodeDateTime(2020, 5, 12));
    // With a single date the end stays 0.
    EXPECT_EQ(one.End, 0);

    const TInvoicePeriod empty = readInvoicePeriod("");
    EXPECT_TRUE(empty.Accepted);
    // An empty text is accepted, not refused, and flagged Empty with Start 0.
    EXPECT_TRUE(empty.Empty);
    EXPECT_EQ(empty.Start, 0);

    // The cleaned text reads back to the same dates, as the header block reads it a second time.
    std::string cleaned;
    // Blank runs, hyphens and slashes are normalised in the cleaned text; reading that text again
    // must give the same two dates.
    ASSERT_TRUE(CheckInvoicePeriod(" 3-4-21   5/6/21 ", cleaned));
    const TInvoicePeriod again = readInvoicePeriod(cleaned);
    EXPECT_EQ(again.Start, encodeDateTime(2021, 4, 3));
    EXPECT_EQ(again.End, encodeDateTime(2021, 6, 5));
}

// The hand-written matchers must find exactly what a leftmost, greedy, backtracking engine finds. The e-mail
// expression counts only where blanks (codes up to 32), "<", ">", commas or the ends of the text bound it.
const char* const kMailExpression =
    R"((?:^|[\x01-\x20<>,])([_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(?:\.[_a-zA-Z\d\-]+)+)(?=$|[\x01-\x20<>,]))";
// An optional plus with any blanks, then digit runs optionally in parentheses, joined by runs of
// blanks, slashes, points or hyphens; a separator run counts only when a digit group follows it.
const char* const kPhoneExpression = R"((\+ *)?\(?\d+\)?([ /.\-]*\(?\d+\)?)*)";

// The mail check accepts exactly one bounded address.
void expectSameMailAsRegex(const std::regex& expression, const std::string& input)
{
    // Each iterator match contributes its captured address; the bounding character before it is
    // consumed but the one after is only looked ahead at, so two addresses split by one comma are
    // both found and the check must refuse.
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(input.begin(), input.end(), expression); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
    std::string cleaned;
    ASSERT_EQ(CheckEMail(input, cleaned), found.size() == 1) << '"' << input << '"';
    // On acceptance the output is the one address; otherwise it must equal the input exactly.
    ASSERT_EQ(cleaned, found.size() == 1 ? found[0] : input) << '"' << input << '"';
}

void expectSameAsRegex(CheckFunction check, const std::regex& expression, const std::string& input)
{
    std::smatch match;
    // regex_search yields the leftmost match, made as long as greedy backtracking allows; an empty
    // match would not count as found.
    const bool found = std::regex_search(input, match, expression) && match.length(0) > 0;
    std::string cleaned;
    ASSERT_EQ(check(input, cleaned), found) << '"' << input << '"';
    // On refusal the output is not compared here; the case table covers that.
    if (found) {
        ASSERT_EQ(cleaned, match.str(0)) << '"' << input << '"';
    }
}

TEST(MatcherTest, MailAndPhoneAgreeWithARegexEngine)
{
    const std::regex mail(kMailExpression, std::regex::ECMAScript);
    const std::regex phone(kPhoneExpression, std::regex::ECMAScript);
    // Inputs at the edges of both grammars: several at signs, dots next to one another, nested or
    // unbalanced parentheses, trailing separators and an umlaut byte beside an address.
    const std::string fixed[] = {"a@b.c",
                                 "x a@b@c.d",
                                 "..@-.x",
                                 "a@b..c.d",
                                 "@@a@b.cd",
                                 "a.b@c.d.e.f",
                                 "a@b.c@d.e",
                                 "+1 (2) 3-4-",
                                 "+(1)2",
                                 "++12",
                                 "+1  x 2",
                                 "(12 3)4",
                                 "(1)(2)3",
                                 "-1-2",
                                 "+1 (2) x",
                                 "a (12)  -3",
                                 "+12(3)4",
                                 "(1) ",
                                 "+1 (",
                                 "9",
                                 "a@b.c,d@e.f",
                                 "<a@b.c>",
                                 "\xe4"
                                 "a@b.c",
                                 "a@b.c\xe4",
                                 "x a@b.c y"};
    for (const std::string& in : fixed) {
        expectSameMailAsRegex(mail, in);
        expectSameAsRegex(CheckPhone, phone, in);
    }
    std::mt19937 random(12345);
    // The alphabet mixes characters of both grammars with bounding characters and one byte above
    // 127; the fixed seed repeats the same inputs on every run.
    const std::string alphabet = "a1.@-_ +()x/,<\xe4";
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        // Lengths run from 0 to 11, so the empty input is covered too.
        const std::size_t length = random() % 12;
        for (std::size_t i = 0; i < length; ++i)
            input += alphabet[random() % alphabet.size()];
        expectSameMailAsRegex(mail, input);
        expectSameAsRegex(CheckPhone, phone, input);
    }
}

TEST(MatcherTest, LongInputsStayFast)
{
    // Patterns that make a backtracking engine work hard; the matchers answer in one pass.
    std::string cleaned;
    // These inputs are compared against fixed answers only, without the regex engine.
    EXPECT_FALSE(CheckEMail(std::string(200000, 'a') + "@", cleaned));
    EXPECT_FALSE(CheckEMail(std::string(100000, '@') + std::string(100000, '.'), cleaned));
    // A match needs a digit after at most one opening parenthesis, so the leftmost match starts at
    // the last parenthesis and the output is "(1".
    EXPECT_TRUE(CheckPhone(std::string(100000, '(') + "1", cleaned));
    EXPECT_EQ(cleaned, "(1");
    // The blank run is a separator with no digit after it, so the match ends after the first
    // digit.
    EXPECT_TRUE(CheckPhone("1" + std::string(100000, ' ') + "x", cleaned));
    EXPECT_EQ(cleaned, "1");
    // Plus signs without any digit never match.
    EXPECT_FALSE(CheckPhone(std::string(100000, '+'), cleaned));
}

} // namespace
