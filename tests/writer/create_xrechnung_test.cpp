/*
 * Tests CreateXRechnung and its helpers convertLinesToUtf8, invoiceFileText, invoiceFileName and
 * resetPerOrderState, mostly through FrameFixture's m_order, m_seller, m_customer, loadOrder and
 * generate. They pin down when an order is refused and in which order the checks run. On refusal
 * the output list is cleared, while a later field failure keeps the partial output. Other tests
 * fix the exact head lines, the UBL order of every block, the leading blanks of the frame lines,
 * and the removal of control characters. They also check that a second run repeats the first and
 * that per-order shared state is wiped between orders.
 */
#include "writer/create_xrechnung.h"

#include <gtest/gtest.h>

#include "writer/frame_fixture.h"
#include "writer/invoice_number.h"
#include "writer/per_order_state.h"
#include "writer/tax_totals.h"

namespace {

using CreateXRechnungTest = FrameFixture;

TEST_F(CreateXRechnungTest, RefusesAnInvalidOrderDocumentAndClearsTheList)
{
    // This object never gets a document loaded, so it is invalid. The list is filled beforehand to
    // show the refusal clears it.
    TKMJSONObject never;
    XmlLines lines{"left over"};
    EXPECT_THROW_MSG(CreateXRechnung(never, m_seller, m_customer, lines, m_attachmentFolder), EKMError,
                     "KMJSONObject.KMJSONValid: false");
    EXPECT_TRUE(lines.empty());
}

// rootKeys go into the document root. orderNetto replaces the "NettoPrices":true key inside
// kOrderKeys, so both places can be varied on their own.
struct NettoCase
{
    const char* name;
    const char* rootKeys;
    bool accepted;
    const char* orderNetto = R"("NettoPrices":true)"; // in the order object
};
void PrintTo(const NettoCase& c, std::ostream* os)
{
    *os << c.name;
}

// The root accepts true, the text "TRUE" and the number 1. It refuses false, a missing key and
// other text. The order object must also carry "NettoPrices":true.
const NettoCase kNettoCases[] = {
    {"RootTrue", R"("NettoPrices":true)", true},
    {"RootTextTrueInCapitals", R"("NettoPrices":"TRUE")", true},
    {"RootNumberOne", R"("NettoPrices":1)", true},
    {"RootFalse", R"("NettoPrices":false)", false},
    // The order object carries "NettoPrices":true here; the root must say so too.
    {"RootMissing", "", false},
    {"RootText", R"("NettoPrices":"ja")", false},
    // The lines and the tax breakdown both take "Total" as net: an order object that says otherwise
    // is refused like a gross root.
    {"OrderObjectFalse", R"("NettoPrices":true)", false, R"("NettoPrices":false)"},
    {"OrderObjectMissing", R"("NettoPrices":true)", false, R"("NoNettoPrices":true)"},
};

class NettoPricesTest : public FrameFixture, public testing::WithParamInterface<NettoCase>
{
};

TEST_P(NettoPricesTest, OnlyNetOrdersAreWritten)
{
    std::string orderKeys = kOrderKeys;
    // 18 is the length of "NettoPrices":true, counting its quotes and colon: 1 + 11 + 1 + 1 + 4.
    orderKeys.replace(orderKeys.find(R"("NettoPrices":true)"), 18, GetParam().orderNetto);
    loadOrder(orderKeys, kAddressKeys, {kTaxedPart}, GetParam().rootKeys);
    XmlLines lines{"left over"};
    // An accepted order returns true and fills the list. A refused one throws and leaves the list
    // empty, dropping the "left over" entry.
    if (GetParam().accepted) {
        EXPECT_TRUE(CreateXRechnung(m_order, m_seller, m_customer, lines, m_attachmentFolder));
        EXPECT_FALSE(lines.empty());
    } else {
        EXPECT_THROW_MSG(CreateXRechnung(m_order, m_seller, m_customer, lines, m_attachmentFolder), EKMError,
                         "Es werden nur Auftr\xe4ge in Netto unterst\xfctzt.");
        EXPECT_TRUE(lines.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(All, NettoPricesTest, testing::ValuesIn(kNettoCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An order without anything to invoice says so first, not after asking for the buyer's VAT identifier
// (which a tax-free invoice wants, and an invoice without positions is tax-free) or the Leitweg-ID.
struct NoPositionCase
{
    const char* name;
    std::vector<std::string> parts;
};
void PrintTo(const NoPositionCase& c, std::ostream* os)
{
    *os << c.name;
}

// Part lines with TypLine "t" or "-" do not count as positions, so this case is refused like an
// order with no parts at all.
const NoPositionCase kNoPositionCases[] = {
    {"NoParts", {}},
    {"OnlyTextAndHeadingLines", {R"({"TypLine":"t","Description1":"Text"})", R"({"TypLine":"-"})"}},
};

class NoPositionTest : public FrameFixture, public testing::WithParamInterface<NoPositionCase>
{
};

TEST_P(NoPositionTest, IsRefusedBeforeAnyFieldIsChecked)
{
    loadOrder(kOrderKeys, kAddressKeys, GetParam().parts);
    // Blanking both fields means a check on either one would throw a different message first. Only
    // the no-position message passing proves that this check runs ahead of them.
    m_customer.CompanyID = "";
    m_customer.BuyerReference = "";
    XmlLines lines;
    EXPECT_THROW_MSG(CreateXRechnung(m_order, m_seller, m_customer, lines, m_attachmentFolder), EKMError,
                     "Es wurde \xfc"
                     "berhaupt keine Position berechnet.");
}

INSTANTIATE_TEST_SUITE_P(All, NoPositionTest, testing::ValuesIn(kNoPositionCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CreateXRechnungTest, WritesTheFixedHeadAndClosesTheDocument)
{
    loadOrder();
    const auto lines = generate();
    // The first eight entries must match exactly. The ID comes from the fixture's order.
    const std::vector<std::string> head = {
        R"(<?xml version="1.0" encoding="UTF-8"?>)",
        R"(<ns0:Invoice xmlns:cac="urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2")",
        R"(xmlns:cbc="urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2")",
        R"(xmlns:cec="urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2")",
        R"(xmlns:ns0="urn:oasis:names:specification:ubl:schema:xsd:Invoice-2">)",
        "<cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"
        "</cbc:CustomizationID>",
        "<cbc:ProfileID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0</cbc:ProfileID>",
        "<cbc:ID>R2024-0001</cbc:ID>",
    };
    // This assert guards the slice below, and a greater size means the body follows the head. The
    // currency entry is matched with its trailing blank.
    ASSERT_GT(lines.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(head.size())), head);
    EXPECT_EQ(lines.back(), "</ns0:Invoice>");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode> "),
              lines.end());
}

TEST_F(CreateXRechnungTest, EmitsEveryBlockInTheOrderOfTheUblSchema)
{
    // Every optional input is loaded so that each block in the list below exists: header text,
    // advance payment, cash discount, a billing row, period, references, delivery and an
    // attachment file.
    loadOrder(
        std::string(kOrderKeys) + R"(,"HeaderText":"Kopf","Akonto.Value":119,"Akonto.Value.Netto":100,"Skonto.Proz":2,)"
                                  R"("Skonto.Date":"2024-03-25T00:00:00.000")",
        kAddressKeys, {R"({"Position":"1","Description1":"Dach","Quantity":1,"Price":500,"Total":500,"TaxRate":19})"});
    billingTable() = {{"R2024-0090", encodeDateTime(2024, 2, 1)}};
    m_customer.InvoicePeriod = "1.2.2024 29.2.2024";
    m_customer.OrderReference = "B-1";
    m_customer.OriginatorDocumentReference = "V-1";
    m_customer.ContractDocumentReference = "C-1";
    m_customer.ProjectReference = "P-1";
    m_customer.Delivery = {"2024-03-01T00:00:00.000Z", "DE", "Berlin", "10115", true};
    writeAttachment("Plan.pdf", "%PDF-1.4");
    m_customer.Attachments = "Plan.pdf\r\n";

    const auto lines = generate();
    const char* const order[] = {
        "<cbc:ID>",
        "<cbc:IssueDate>",
        "<cbc:DueDate>",
        "<cbc:InvoiceTypeCode>",
        "<cbc:Note>",
        "<cbc:DocumentCurrencyCode>",
        "<cbc:BuyerReference>",
        "<cac:InvoicePeriod>",
        "<cac:OrderReference>",
        "<cac:BillingReference>",
        "<cac:OriginatorDocumentReference>",
        "<cac:ContractDocumentReference>",
        "<cac:AdditionalDocumentReference>",
        "<cac:ProjectReference>",
        "<cac:AccountingSupplierParty>",
        "<cac:AccountingCustomerParty>",
        "<cac:Delivery>",
        "<cac:PaymentMeans>",
        "<cbc:PaymentMeansCode>",
        "<cbc:PaymentID>",
        "<cac:PayeeFinancialAccount>",
        "<cac:FinancialInstitutionBranch>",
        "<cac:PaymentTerms>",
        "<cac:AllowanceCharge>",
        "<cac:TaxTotal>",
        "<cac:LegalMonetaryTotal>",
        "<cac:InvoiceLine>",
        "</ns0:Invoice>",
    };
    // Each element must be found (indexOf gives -1 when absent), and its first index must come
    // after the previous element's.
    long previous = -1;
    for (const char* element : order) {
        const long index = indexOf(lines, element);
        ASSERT_GE(index, 0) << element;
        EXPECT_GT(index, previous) << element;
        previous = index;
    }
}

TEST_F(CreateXRechnungTest, FrameLinesKeepTheirLeadingBlanks)
{
    loadOrder();
    const auto lines = generate();
    // Each frame entry is compared whole, including its leading blanks, so trimming during
    // conversion would fail this test.
    for (const char* frame :
         {" <cac:AccountingSupplierParty>", " <cac:Party>", " </cac:Party>", " </cac:AccountingSupplierParty>",
          " <cac:AccountingCustomerParty>", " </cac:AccountingCustomerParty>", " <cac:PaymentMeans>",
          "    <cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>", "  <cac:PayeeFinancialAccount>",
          " <cac:FinancialInstitutionBranch>", " </cac:FinancialInstitutionBranch>", " </cac:PayeeFinancialAccount>",
          " </cac:PaymentMeans>", " <cac:PaymentTerms>", " </cac:PaymentTerms>"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), frame), lines.end()) << frame;
}

TEST_F(CreateXRechnungTest, ConvertsNonAsciiCharactersToUtf8)
{
    // The JSON escapes in the company name must come out as UTF-8 byte sequences. The country name
    // "Frankreich" must become the code FR.
    loadOrder(kOrderKeys, R"("Company":"Caf\u00e9 \u20ac","Street":"Rue 1","Town":"Lyon","ZipCode":"69001",)"
                          R"("Country":"Frankreich","adresssmart":"Caf\u00e9")");
    const auto lines = generate();
    EXPECT_NE(
        std::find(lines.begin(), lines.end(), "<cbc:RegistrationName>Caf\xc3\xa9 \xe2\x82\xac</cbc:RegistrationName>"),
        lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<cbc:IdentificationCode>FR</cbc:IdentificationCode>"),
              lines.end());
}

TEST_F(CreateXRechnungTest, EveryEntryIsOnePhysicalLineWithoutForbiddenCharacters)
{
    // Multi-line names, a control character and a bell in the order's texts.
    m_seller.AdressRegistrationName = "Muster Bau\r\nGmbH";
    loadOrder(std::string(kOrderKeys) + R"(,"HeaderText":"Kopf\u0001zeile","FooterText":"Fu\u00df\u0007")",
              R"("Company":"Stadt\u000bMusterstadt","Street":"Rathausplatz 1","Town":"Musterstadt",)"
              R"("ZipCode":"12345","Country":"DE","adresssmart":"Stadt")");
    const auto lines = generate();
    // No byte below 0x20 except tab may remain in any entry. The vertical tab is dropped, which
    // joins the two name parts, and the CRLF in the seller's name splits it into separate entries.
    for (const auto& line : lines)
        for (const char c : line)
            ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t') << line;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<cbc:RegistrationName>StadtMusterstadt</cbc:RegistrationName>"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "<cbc:Note>Kopfzeile"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), " <cbc:RegistrationName>Muster Bau"), lines.end());
}

TEST_F(CreateXRechnungTest, ASecondRunOnTheSameOrderWritesTheSameLines)
{
    loadOrder(kOrderKeys, kAddressKeys,
              {kTaxedPart, R"({"Position":"2","Description1":"Gutschrift","Quantity":1,"Price":-10,"Total":-10,)"
                           R"("TaxRate":19})"});
    // Both runs work on the same m_order. Parts are normalized once and flagged in the document,
    // and the second run must not alter the output.
    const auto first = generate();
    const auto second = generate();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(m_order.Document()["PartsIsNormalized"].asBoolean());
}

TEST_F(CreateXRechnungTest, AFailureKeepsWhatWasWrittenSoFar)
{
    loadOrder();
    m_customer.BuyerReference.clear();
    XmlLines lines;
    // The failure is tagged with the buyer reference slot. The list keeps the head up to the
    // currency entry, which is the entry right before the buyer reference in the element order.
    EXPECT_FIELD_THROW(CreateXRechnung(m_order, m_seller, m_customer, lines, m_attachmentFolder), kSlotBuyerReference,
                       "Leitweg-ID ist falsch. Beispiel f\xfcr eine korrekte Leitweg-ID: 04011000-1234512345-06 .");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), R"(<?xml version="1.0" encoding="UTF-8"?>)");
    EXPECT_EQ(lines.back(), "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode> ");
}

TEST_F(CreateXRechnungTest, WithoutBillingDataNoReferenceIsWrittenAndNothingIsDropped)
{
    loadOrder();
    const auto lines = generate();
    EXPECT_EQ(indexOf(lines, "<cac:BillingReference>"), -1);
    // Entry 7 is the invoice ID, unchanged when no prefix length is set.
    EXPECT_EQ(lines[7], "<cbc:ID>R2024-0001</cbc:ID>");
}

TEST_F(CreateXRechnungTest, BillingDataAddsReferencesAndDropsTheNumberPrefix)
{
    loadOrder(std::string(kOrderKeys) + R"(,"Akonto.Value":119,"Akonto.Value.Netto":100)", kAddressKeys,
              {R"({"Position":"1","Description1":"Dach","Quantity":1,"Price":500,"Total":500,"TaxRate":19})"});
    // Prefix length 1 drops the leading "R" from both the invoice ID and the referenced number.
    // The advance payment makes the allowance, whose reason carries the billed text.
    InvoiceNumberPrefixLength() = "1";
    billingTable() = {{"R2024-0090", encodeDateTime(2024, 2, 1)}};
    const auto lines = generate();
    EXPECT_EQ(lines[7], "<cbc:ID>2024-0001</cbc:ID>");
    const long reference = indexOf(lines, "<cac:BillingReference>");
    ASSERT_GE(reference, 0);
    // Inside a block, the referenced ID is two entries after the BillingReference start tag.
    EXPECT_EQ(lines[static_cast<std::size_t>(reference) + 2], "         <cbc:ID>2024-0090</cbc:ID>");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "<cbc:AllowanceChargeReason>Vorausgegangene Rechnungen 2024-0090 [01.02.2024]"
                        "</cbc:AllowanceChargeReason>"),
              lines.end());
}

TEST_F(CreateXRechnungTest, ThePerOrderStateOfOneOrderDoesNotReachTheNext)
{
    loadOrderText(currentOrderDocument(), m_folder.path(), m_orderCount,
                  orderJson(R"("NettoPrices":true)", kOrderKeys, kAddressKeys, {kTaxedPart}));
    ASSERT_TRUE(currentOrderDocument().IsValid());
    // Every kind of per-order state is set here so the reset can be checked for each one. The
    // message check only proves the value is no longer "changed".
    billingTable().push_back(BillingRow{});
    InvoiceNumberPrefixLength() = "3";
    AdvancePayment().AdvanceGross = 119;
    XMLExceptionChecks()[kSlotBuyerReference].Msg = "changed";

    resetPerOrderState();

    EXPECT_FALSE(currentOrderDocument().IsValid());
    EXPECT_TRUE(billingTable().empty());
    EXPECT_EQ(InvoiceNumberPrefixLength(), "");
    EXPECT_EQ(AdvancePayment().AdvanceGross, 0);
    EXPECT_NE(XMLExceptionChecks()[kSlotBuyerReference].Msg, "changed");
}

// The invoice would lack the enclosure without a word: the run stops, and the line stays until the user acts.
TEST_F(CreateXRechnungTest, AVanishedAttachmentStopsTheRunAndStaysInTheCustomerRecord)
{
    loadOrder();
    writeAttachment("Plan.pdf", "%PDF-1.4");
    // Plan.pdf exists but Weg.pdf does not. The error names the missing file, and the Attachments
    // text is left exactly as given.
    m_customer.Attachments = "Weg.pdf\r\nPlan.pdf\r\n";
    EXPECT_THROW_MSG((void)generate(), EKMError,
                     "Die Datei des Anhangs Weg.pdf ist nicht mehr im Ordner der Anh\xe4nge. Entfernen Sie den Anhang "
                     "aus der Liste oder f\xfcgen Sie die Datei erneut hinzu.");
    EXPECT_EQ(m_customer.Attachments, "Weg.pdf\r\nPlan.pdf\r\n");
}

struct ConvertCase
{
    const char* name;
    std::vector<std::string> in;
    std::vector<std::string> out;
};
void PrintTo(const ConvertCase& c, std::ostream* os)
{
    *os << c.name;
}

// Entries split at CRLF, a lone CR or a lone LF. An entry ending in a break, including a lone CR,
// leaves an empty line before the next entry. Bytes above 0x7F are taken as Windows-1252 and
// rewritten as UTF-8.
const ConvertCase kConvertCases[] = {
    {"PlainEntries", {"a", "b"}, {"a", "b"}},
    {"EmbeddedCrLf", {"a\r\nb"}, {"a", "b"}},
    {"TemplateEndingInCrLfLeavesAnEmptyLine", {"a\r\n", "b"}, {"a", "", "b"}},
    {"LoneCrAndLoneLf", {"a\rb\nc"}, {"a", "b", "c"}},
    {"EmptyEntryIsAnEmptyLine", {""}, {""}},
    {"CrAtTheEndBeforeTheJoiningBreak", {"x\r", "y"}, {"x", "", "y"}},
    {"Windows1252BecomesUtf8", {"\xe4\x80\x81"}, {"\xc3\xa4\xe2\x82\xac\xc2\x81"}},
};

class ConvertLinesTest : public testing::TestWithParam<ConvertCase>
{
};

TEST_P(ConvertLinesTest, SplitsIntoPhysicalUtf8Lines)
{
    XmlLines lines;
    for (const std::string& entry : GetParam().in)
        lines.push_back(entry);
    // Splitting and conversion happen in place on the same list.
    convertLinesToUtf8(lines);
    EXPECT_EQ(lines, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(All, ConvertLinesTest, testing::ValuesIn(kConvertCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InvoiceFileText, EndsEveryLineWithCrLf)
{
    // Every entry, including the last and any empty one, ends with CRLF. An empty list gives an
    // empty text.
    EXPECT_EQ(invoiceFileText({"<a>", "", "</a>"}), "<a>\r\n\r\n</a>\r\n");
    EXPECT_EQ(invoiceFileText({}), "");
}

struct FileNameCase
{
    const char* name;
    const char* printName;
    const char* printUid;
    const char* smart;
    const char* expected;
};
void PrintTo(const FileNameCase& c, std::ostream* os)
{
    *os << c.name;
}

// The name is "xrechnung-", then the lowered PrintName, PrintUID and smart address joined with
// "-", then ".xml". Characters outside ASCII letters, digits and "-" become "-" (blank, comma and
// umlaut) or vanish (path characters and controls). Outer blanks are trimmed, and an uppercase
// umlaut is lowered before being replaced.
const FileNameCase kFileNameCases[] = {
    {"UmlautAndComma", "Rechnung", "2024-0001", "M\\u00fcller GmbH, Berlin",
     "xrechnung-rechnung-2024-0001-m-ller-gmbh--berlin.xml"},
    {"PathCharactersAreRemoved", "Rechnung", "2024/0002", "A:B*C?D|E<F>G\\\\H\\\"I",
     "xrechnung-rechnung-20240002-abcdefghi.xml"},
    {"ControlCharactersAndOuterBlanks", " Rechnung", "7", "Kunde\\u0009 ", "xrechnung-rechnung-7-kunde.xml"},
    {"UpperCaseUmlautIsLoweredThenReplaced", "\\u00c4nderung", "8", "X", "xrechnung--nderung-8-x.xml"},
};

class InvoiceFileNameTest : public FrameFixture, public testing::WithParamInterface<FileNameCase>
{
};

TEST_P(InvoiceFileNameTest, FollowsTheOrdersCaption)
{
    const auto& c = GetParam();
    // The case strings are pasted into JSON text unparsed, so their backslash escapes are read by
    // the JSON parser, not by C++.
    loadOrder(std::string(R"("ID":1,"PrintName":")") + c.printName + R"(","PrintUID":")" + c.printUid + "\"",
              std::string(R"("adresssmart":")") + c.smart + "\"");
    EXPECT_EQ(invoiceFileName(m_order), c.expected);
}

INSTANTIATE_TEST_SUITE_P(All, InvoiceFileNameTest, testing::ValuesIn(kFileNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
