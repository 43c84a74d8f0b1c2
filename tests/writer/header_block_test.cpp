/*
 * Tests the header blocks of the invoice one at a time on FrameFixture. They cover the invoice
 * number and its prefix cut, the issue and due dates, and the note joined from header and footer
 * text. They also cover the buyer reference, the invoice period, the order, originator, contract
 * and project references, and the payment id text. Each table has a case struct with a name, a
 * PrintTo and a name generator. Error cases check the exact EKMError or EXMLException message, and
 * most also check that nothing was appended.
 */
#include "writer/header_block.h"

#include <gtest/gtest.h>

#include "writer/frame_fixture.h"

namespace {

using HeaderBlockTest = FrameFixture;

// uid is the order's UID. prefixLength is the text stored in the setting that tells how many
// leading characters to drop.
struct NumberCase
{
    const char* name;
    const char* uid;
    const char* prefixLength;
    const char* expected;
};
void PrintTo(const NumberCase& c, std::ostream* os)
{
    *os << c.name;
}

// "1" drops the "R". " 2 " is read as 2 and drops "R2". A count equal to the length (10) or larger
// keeps the number whole, and so do text and negative counts. Escaping runs after the cut, so
// "XA&B" loses the X and its & becomes &amp;. A cut that would leave only blanks keeps the number,
// which then loses its trailing blanks.
const NumberCase kNumberCases[] = {
    {"NoPrefixRead", "R2020-0042", "", "R2020-0042"},
    {"PrefixOfOne", "R2020-0042", "1", "2020-0042"},
    {"PrefixWithBlanks", "R2020-0042", " 2 ", "020-0042"},
    {"PrefixLongerThanTheNumberKeepsItWhole", "R2020-0042", "20", "R2020-0042"},
    {"PrefixAsLongAsTheNumberKeepsItWhole", "R2020-0042", "10", "R2020-0042"},
    {"NotANumber", "R2020-0042", "abc", "R2020-0042"},
    {"NegativePrefix", "R2020-0042", "-3", "R2020-0042"},
    {"EscapedAfterTheCut", "XA&B", "1", "A&amp;B"},
    {"PrefixLeavingOnlyBlanksKeepsItWhole", "R-   ", "2", "R-"},
};

class InvoiceNumberTest : public FrameFixture, public testing::WithParamInterface<NumberCase>
{
};

TEST_P(InvoiceNumberTest, DropsThePrefixAndEscapes)
{
    // Only UID is passed, so the order has none of the other default order members.
    loadOrder(std::string(R"("UID":")") + GetParam().uid + "\"");
    // The setting is written through the returned reference before the number is read.
    InvoiceNumberPrefixLength() = GetParam().prefixLength;
    EXPECT_EQ(invoiceNumberOf(m_order), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(All, InvoiceNumberTest, testing::ValuesIn(kNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Error tables reuse issue for the expected message and leave due null.
struct DateCase
{
    const char* name;
    const char* orderKeys;
    const char* issue;
    const char* due;
};
void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.name;
}

// The due date is the issue date plus zz.days, and 0 or a missing value counts as 14. 13 May + 14
// = 27 May, and + 30 = 12 June. The time and zone are dropped, and "12" as text still counts: 20
// Dec 2024 + 12 = 1 Jan 2025. 2024 is a leap year, so 28 Feb + 1 = 29 Feb.
const DateCase kDateCases[] = {
    {"NoPaymentDaysMeansFourteen", R"("Date":"2020-05-13T00:00:00.000","zz.days":0)", "2020-05-13", "2020-05-27"},
    {"MissingPaymentDays", R"("Date":"2020-05-13T00:00:00.000")", "2020-05-13", "2020-05-27"},
    {"ThirtyDays", R"("Date":"2020-05-13T00:00:00.000","zz.days":30)", "2020-05-13", "2020-06-12"},
    {"TimeOfDayAndZone", R"("Date":"2024-12-20T23:30:00.000Z","zz.days":"12")", "2024-12-20", "2025-01-01"},
    {"DateWithoutTime", R"("Date":"2024-02-28","zz.days":1)", "2024-02-28", "2024-02-29"},
};

class InvoiceDatesTest : public FrameFixture, public testing::WithParamInterface<DateCase>
{
};

TEST_P(InvoiceDatesTest, WritesIssueAndDueDate)
{
    // UID is added by hand because the given keys replace all default order members.
    loadOrder(std::string(R"("UID":"R1",)") + GetParam().orderKeys);
    XmlLines lines;
    appendInvoiceIdAndDates(lines, m_order);
    // Only the ID line is unindented; both dates carry three leading spaces.
    EXPECT_EQ(lines,
              (std::vector<std::string>{"<cbc:ID>R1</cbc:ID>",
                                        std::string("   <cbc:IssueDate>") + GetParam().issue + "</cbc:IssueDate>",
                                        std::string("   <cbc:DueDate>") + GetParam().due + "</cbc:DueDate>"}));
}

INSTANTIATE_TEST_SUITE_P(All, InvoiceDatesTest, testing::ValuesIn(kDateCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A date outside the years 1 to 9999 cannot be written; the run stops with a message instead of
// writing 0000-00-00. An order without a readable date stops it too, instead of an invoice of 30.12.1899.
const DateCase kDateErrorCases[] = {
    {"NoDate", R"("zz.days":0)",
     "Der Auftrag hat kein Rechnungsdatum. Geben Sie in Kalmora ein Datum ein und speichern Sie den Auftrag.", nullptr},
    {"EmptyDate", R"("Date":"")",
     "Der Auftrag hat kein Rechnungsdatum. Geben Sie in Kalmora ein Datum ein und speichern Sie den Auftrag.", nullptr},
    {"WordInsteadOfDate", R"("Date":"gestern")",
     "Das Rechnungsdatum \"gestern\" des Auftrags ist kein g\xfcltiges Datum. Geben Sie in Kalmora ein Datum ein "
     "und speichern Sie den Auftrag.",
     nullptr},
    {"GermanDateForm", R"("Date":"13.05.2020")",
     "Das Rechnungsdatum \"13.05.2020\" des Auftrags ist kein g\xfcltiges Datum. Geben Sie in Kalmora ein Datum "
     "ein und speichern Sie den Auftrag.",
     nullptr},
    {"ThirtiethOfFebruary", R"("Date":"2024-02-30T00:00:00.000")",
     "Das Rechnungsdatum \"2024-02-30T00:00:00.000\" des Auftrags ist kein g\xfcltiges Datum. Geben Sie in "
     "Kalmora ein Datum ein und speichern Sie den Auftrag.",
     nullptr},
    {"LongTextIsShortened", R"("Date":"0123456789012345678901234567890123456789012345")",
     "Das Rechnungsdatum \"01234567890123456789012345678901234567..\" des Auftrags ist kein g\xfcltiges Datum. "
     "Geben Sie in Kalmora ein Datum ein und speichern Sie den Auftrag.",
     nullptr},
    {"DueDateBeyondTheYear9999", R"("Date":"9999-12-25T00:00:00.000","zz.days":30)",
     "Das F\xe4lligkeitsdatum (Rechnungsdatum 25.12.9999 plus 30 Tage Zahlungsziel) liegt nicht zwischen den "
     "Jahren 1 und 9999.",
     nullptr},
    {"HugePaymentDays", R"("Date":"2024-03-15T00:00:00.000","zz.days":1e300)",
     "Das F\xe4lligkeitsdatum (Rechnungsdatum 15.03.2024 plus 9223372036854775807 Tage Zahlungsziel) liegt nicht "
     "zwischen den Jahren 1 und 9999.",
     nullptr},
    {"NegativePaymentDaysBeforeTheYear1", R"("Date":"2024-03-15T00:00:00.000","zz.days":-800000)",
     "Das F\xe4lligkeitsdatum (Rechnungsdatum 15.03.2024 plus -800000 Tage Zahlungsziel) liegt nicht zwischen den "
     "Jahren 1 und 9999.",
     nullptr},
};

// The long-text case quotes only the first 38 characters, followed by "..". A payment-day count of
// 1e300 appears in the message clamped to the largest 64-bit integer. -800000 days reaches back
// before the year 1.
class InvoiceDateErrorTest : public FrameFixture, public testing::WithParamInterface<DateCase>
{
};

TEST_P(InvoiceDateErrorTest, RefusesDatesOutsideTheCalendar)
{
    loadOrder(std::string(R"("UID":"R1",)") + GetParam().orderKeys);
    XmlLines lines;
    // The issue field of these cases holds the expected message.
    EXPECT_THROW_MSG(appendInvoiceIdAndDates(lines, m_order), EKMError, GetParam().issue);
}

INSTANTIATE_TEST_SUITE_P(All, InvoiceDateErrorTest, testing::ValuesIn(kDateErrorCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An invoice without a number is refused by the official rules (BR-02): the run stops instead of writing an
// empty cbc:ID.
const DateCase kMissingNumberCases[] = {
    {"NoUid", R"("Date":"2024-03-15T00:00:00.000")", nullptr, nullptr},
    {"EmptyUid", R"("UID":"","Date":"2024-03-15T00:00:00.000")", nullptr, nullptr},
    {"BlanksAndControlsOnly", R"("UID":" \t\r\n\u0001 ","Date":"2024-03-15T00:00:00.000")", nullptr, nullptr},
    {"UidAsNull", R"("UID":null,"Date":"2024-03-15T00:00:00.000")", nullptr, nullptr},
};

// The UID is absent, empty, made only of blanks and control characters, or null, and each is
// refused alike.
class MissingInvoiceNumberTest : public FrameFixture, public testing::WithParamInterface<DateCase>
{
};

TEST_P(MissingInvoiceNumberTest, IsRefused)
{
    loadOrder(GetParam().orderKeys);
    // A prefix is set so the refusal is shown to hold with the cut in effect too.
    InvoiceNumberPrefixLength() = "2";
    XmlLines lines;
    EXPECT_THROW_MSG(appendInvoiceIdAndDates(lines, m_order), EKMError, "Die Rechnungsnummer fehlt.");
    // Nothing is written before the refusal, not even the ID line.
    EXPECT_TRUE(lines.empty());
}

INSTANTIATE_TEST_SUITE_P(All, MissingInvoiceNumberTest, testing::ValuesIn(kMissingNumberCases),
                         [](const auto& info) { return std::string(info.param.name); });

// expected is the whole output of appendInvoiceNote: empty, or one cbc:Note line.
struct NoteCase
{
    const char* name;
    const char* orderKeys;
    std::vector<std::string> expected;
};
void PrintTo(const NoteCase& c, std::ostream* os)
{
    *os << c.name;
}

// Texts of only blanks or line breaks count as empty. Header and footer are joined by CRLF inside
// one Note. Non-ASCII becomes a numeric reference (&#223;) and & becomes &amp;. An RTF header
// becomes plain text with \par as CRLF. An unterminated RTF header becomes empty, which leaves
// only the footer.
const NoteCase kNoteCases[] = {
    {"BothEmpty", R"("HeaderText":"","FooterText":"")", {}},
    {"OnlyBlanks", R"("HeaderText":"  ","FooterText":"\r\n")", {}},
    {"HeaderOnly", R"("HeaderText":"Kopf")", {"<cbc:Note>Kopf</cbc:Note>"}},
    {"FooterOnly", R"("FooterText":"Fu\u00df")", {"<cbc:Note>Fu&#223;</cbc:Note>"}},
    {"BothKeepTheLineBreak", R"("HeaderText":"Kopf","FooterText":"A & B")", {"<cbc:Note>Kopf\r\nA &amp; B</cbc:Note>"}},
    {"RtfHeaderBecomesPlainText",
     R"("HeaderText":"{\\rtf1\\ansi Guten Tag,\\par Text\\par}","FooterText":"Ende")",
     {"<cbc:Note>Guten Tag,\r\nText\r\nEnde</cbc:Note>"}},
    {"BrokenRtfBecomesEmpty", R"("HeaderText":"{\\rtf1 offen","FooterText":"Ende")", {"<cbc:Note>Ende</cbc:Note>"}},
};

class InvoiceNoteTest : public FrameFixture, public testing::WithParamInterface<NoteCase>
{
};

TEST_P(InvoiceNoteTest, JoinsHeaderAndFooter)
{
    loadOrder(GetParam().orderKeys);
    XmlLines lines;
    appendInvoiceNote(lines, m_order);
    EXPECT_EQ(lines, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(All, InvoiceNoteTest, testing::ValuesIn(kNoteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeaderBlockTest, ALongNoteHoldsAtMost255EscapedCharacters)
{
    // 300 ampersands escape to 1500 characters, far above the limit.
    loadOrder(R"("HeaderText":")" + std::string(300, '&') + "\"");
    XmlLines lines;
    appendInvoiceNote(lines, m_order);
    ASSERT_EQ(lines.size(), 1u);
    // Strips the 10 characters of "<cbc:Note>" and the 11 of "</cbc:Note>".
    const std::string content(lines[0].substr(10, lines[0].size() - 10 - 11));
    EXPECT_EQ(content.size(), 255u); // 51 escaped ampersands
    // The cut falls after a complete "&amp;", never inside one.
    EXPECT_EQ(content.substr(content.size() - 5), "&amp;");
}

TEST_F(HeaderBlockTest, BuyerReferenceIsWrittenWhenItsCheckDigitsFit)
{
    // Surrounding blanks are trimmed before the check digits are tested.
    m_customer.BuyerReference = " 04011000-1234512345-06 ";
    XmlLines lines;
    appendBuyerReference(lines, m_customer);
    EXPECT_EQ(lines, std::vector<std::string>{"<cbc:BuyerReference>04011000-1234512345-06</cbc:BuyerReference>"});
}

struct RefusedLeitwegCase
{
    const char* name;
    const char* value;
    const char* suffix;
};
void PrintTo(const RefusedLeitwegCase& c, std::ostream* os)
{
    *os << c.name;
}

// Only the check digits differ between the valid example (06) and the refused one (07). Lower-case
// letters add a suffix to the message.
const RefusedLeitwegCase kRefusedLeitwegCases[] = {
    {"Empty", "", ""},
    {"WrongCheckDigits", "04011000-1234512345-07", ""},
    {"LowerCaseLetter", "991-33333test-33", " [Invalid character!]"},
};

class RefusedLeitwegTest : public FrameFixture, public testing::WithParamInterface<RefusedLeitwegCase>
{
};

TEST_P(RefusedLeitwegTest, NamesTheLeitwegField)
{
    m_customer.BuyerReference = GetParam().value;
    XmlLines lines;
    // The slot tells which entry field the message belongs to, here the buyer reference.
    EXPECT_FIELD_THROW(appendBuyerReference(lines, m_customer), kSlotBuyerReference,
                       std::string("Leitweg-ID ist falsch. Beispiel f\xfcr eine korrekte Leitweg-ID: "
                                   "04011000-1234512345-06 .") +
                           GetParam().suffix);
    // A refused reference writes nothing.
    EXPECT_TRUE(lines.empty());
}

INSTANTIATE_TEST_SUITE_P(All, RefusedLeitwegTest, testing::ValuesIn(kRefusedLeitwegCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct PeriodCase
{
    const char* name;
    const char* value;
    std::vector<std::string> expected;
};
void PrintTo(const PeriodCase& c, std::ostream* os)
{
    *os << c.name;
}

// Dates are day, month, year, separated by dots or hyphens, and a two-digit year such as 20 means
// 2020. Any run of blanks separates the two dates. A single date becomes the start only. The whole
// block is one string with CRLF inside, indented by one and two spaces.
const PeriodCase kPeriodCases[] = {
    {"Empty", "", {}},
    {"Blanks", "   ", {}},
    {"TwoDatesWithShortYear",
     "1.1.20 12.5.2020",
     {" <cac:InvoicePeriod>\r\n  <cbc:StartDate>2020-01-01</cbc:StartDate>\r\n"
      "  <cbc:EndDate>2020-05-12</cbc:EndDate>\r\n </cac:InvoicePeriod>\r\n"}},
    {"OneDateIsTheStart",
     "12.5.2020",
     {" <cac:InvoicePeriod>\r\n  <cbc:StartDate>2020-05-12</cbc:StartDate>\r\n"
      " </cac:InvoicePeriod>\r\n"}},
    {"HyphensAndBlanks",
     "  1-2-2024    29-2-2024 ",
     {" <cac:InvoicePeriod>\r\n  <cbc:StartDate>2024-02-01</cbc:StartDate>\r\n"
      "  <cbc:EndDate>2024-02-29</cbc:EndDate>\r\n </cac:InvoicePeriod>\r\n"}},
};

class InvoicePeriodTest : public FrameFixture, public testing::WithParamInterface<PeriodCase>
{
};

TEST_P(InvoicePeriodTest, WritesStartAndEnd)
{
    m_customer.InvoicePeriod = GetParam().value;
    XmlLines lines;
    appendInvoicePeriod(lines, m_customer);
    EXPECT_EQ(lines, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(All, InvoicePeriodTest, testing::ValuesIn(kPeriodCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeaderBlockTest, AFaultyPeriodNamesThePeriodField)
{
    const char* const message = "Abrechnungszeitraum ist falsch. Beispiel 01.01.2020 13.05.2020 oder nur ein Datum. "
                                "2. Datum muss gr\xf6\xdf"
                                "er als 1. Datum sein.";
    // An end before the start and a text without digits raise the same message on the same slot.
    for (const char* value : {"13.05.2020 01.01.2020", "ohne Ziffern"}) {
        m_customer.InvoicePeriod = value;
        XmlLines lines;
        EXPECT_FIELD_THROW(appendInvoicePeriod(lines, m_customer), kSlotInvoicePeriod, message);
        EXPECT_TRUE(lines.empty());
    }
}

struct OrderReferenceCase
{
    const char* name;
    const char* orderReference;
    const char* salesOrderId;
    std::vector<std::string> expected;
};
void PrintTo(const OrderReferenceCase& c, std::ostream* os)
{
    *os << c.name;
}

// Both values are trimmed and escaped. When only the sales order id is given, the order ID is
// written as "NA". When only the order reference is given, the SalesOrderID element is left out.
// When both are blank, nothing is written.
const OrderReferenceCase kOrderReferenceCases[] = {
    {"Neither", " ", "", {}},
    {"Both",
     "B-1",
     " AB-7 ",
     {"<cac:OrderReference>", "<cbc:ID>B-1</cbc:ID>", "<cbc:SalesOrderID>AB-7</cbc:SalesOrderID>",
      "</cac:OrderReference>"}},
    {"OnlySalesOrder",
     "",
     "AB<7>",
     {"<cac:OrderReference>", "<cbc:ID>NA</cbc:ID>", "<cbc:SalesOrderID>AB&lt;7&gt;</cbc:SalesOrderID>",
      "</cac:OrderReference>"}},
    {"OnlyOrderReference", "B-1", "", {"<cac:OrderReference>", "<cbc:ID>B-1</cbc:ID>", "</cac:OrderReference>"}},
};

class OrderReferenceTest : public FrameFixture, public testing::WithParamInterface<OrderReferenceCase>
{
};

TEST_P(OrderReferenceTest, WritesWhatIsEntered)
{
    m_customer.OrderReference = GetParam().orderReference;
    m_customer.SalesOrderID = GetParam().salesOrderId;
    XmlLines lines;
    appendOrderReference(lines, m_customer);
    EXPECT_EQ(lines, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(All, OrderReferenceTest, testing::ValuesIn(kOrderReferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HeaderBlockTest, DocumentReferencesAreTrimmedEscapedAndLeftOutWhenEmpty)
{
    m_customer.OriginatorDocumentReference = " V&1 ";
    // A tab alone trims to empty, so no contract block appears in the expected lines.
    m_customer.ContractDocumentReference = "\t";
    m_customer.ProjectReference = "P-1";
    XmlLines lines;
    appendOriginatorReference(lines, m_customer);
    appendContractReference(lines, m_customer);
    appendProjectReference(lines, m_customer);
    EXPECT_EQ(lines, (std::vector<std::string>{"<cac:OriginatorDocumentReference>", "<cbc:ID>V&amp;1</cbc:ID>",
                                               "</cac:OriginatorDocumentReference>", "<cac:ProjectReference>",
                                               "<cbc:ID>P-1</cbc:ID>", "</cac:ProjectReference>"}));
}

TEST_F(HeaderBlockTest, PaymentIdNamesNumberDateAndAddress)
{
    // The payment id is "RE", the number after the prefix cut of 1, "vom", the date as dd.mm.yyyy
    // and the escaped address text.
    loadOrder(R"("UID":"R2024-0001","Date":"2024-03-15T00:00:00.000")", R"("AdressSmart":"M\u00fcller & S\u00f6hne")");
    InvoiceNumberPrefixLength() = "1";
    XmlLines lines;
    appendPaymentId(lines, m_order);
    EXPECT_EQ(lines, std::vector<std::string>{
                         "<cbc:PaymentID>RE 2024-0001 vom 15.03.2024 M&#252;ller &amp; S&#246;hne</cbc:PaymentID>"});
}

TEST_F(HeaderBlockTest, PaymentIdReadsTheDateByPositionsAndDayZeroWhenItCannot)
{
    loadOrder(R"("UID":"R1","Date":"gestern")", R"("adresssmart":"")");
    // An unreadable date gives day zero, 30.12.1899, where the header date block would stop. An
    // empty address leaves a trailing blank.
    EXPECT_EQ(paymentIdText(m_order), "RE R1 vom 30.12.1899 ");
}

TEST_F(HeaderBlockTest, ALongPaymentIdIsCutTo200CharactersWithoutSplittingAReference)
{
    // 176 characters before the first "&amp;"; the cut at 198 would fall inside the fifth one.
    loadOrder(R"("UID":")" + std::string(152, 'N') + R"(","Date":"2024-03-15T00:00:00.000")",
              R"("adresssmart":"abcde&&&&&&&&")");
    // "RE " (3), 152 N, " vom 15.03.2024 " (16) and "abcde" make 176 characters. The four whole
    // references end at 196, so the text ends there with "..", 198 characters in all.
    const std::string text = paymentIdText(m_order);
    EXPECT_LE(text.size(), 200u);
    EXPECT_EQ(text.substr(text.size() - 2), "..");
    EXPECT_EQ(text.substr(text.size() - 7), "&amp;..");
}

} // namespace
