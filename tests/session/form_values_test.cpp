/*
 * Tests how stored setups map onto FormValues, whose slots array holds one text per form field.
 * fillFormFromRecord and storeFormIntoRecord carry a TCustomerSetup through the form and back.
 * fillFormFromSeller and storeFormIntoSeller do the same for a TSelfSetup. applyAutoSources copies
 * order and address values into the slots named by the auto fields. The buyer reference cleaned
 * into a folder name and the notes lines with long German dates are tested here as well. The
 * fixture loads a real order because whether the tax exemption list is enabled depends on the
 * order's positions.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/encoding.h"
#include "model/kmjson_object.h"
#include "model/settings.h"
#include "rules/code_tables.h"
#include "session/form_values.h"
#include "session/notes_lines.h"
#include "support/order_file.h"
#include "support/scratch_folder.h"

namespace {

TEST(FormValuesTest, AutoFieldsNameTheirSlots)
{
    // Auto field i fills slot expected[i]; the slots do not follow field order, so the test pins
    // each pair.
    const int expected[] = {0, 6, 1, 2, 3, 4, 5, 11, 12, 13, 30};
    for (int index = 0; index < kAutoFieldCount; ++index)
        EXPECT_EQ(slotOfAutoField(index), expected[index]) << index;
    // An index past the last auto field has no slot and gives -1.
    EXPECT_EQ(slotOfAutoField(11), -1);
}

class RecordRoundTripTest : public testing::Test
{
protected:
    void SetUp() override
    {
        int counter = 0;
        // One position with tax rate 0 lets the exemption list be enabled in the round trip.
        loadOrderText(m_order, m_folder.path(), counter,
                      orderJson(R"("NettoPrices":true)", R"("ID":7,"LUID":"L7")", "",
                                {R"({"TypLine":"","Quantity":1,"Price":10,"Total":10,"TaxRate":0})"}));
    }
    ScratchFolder m_folder;
    TKMJSONObject m_order;
};

TEST_F(RecordRoundTripTest, EveryValueSurvivesRecordToFormToRecord)
{
    TCustomerSetup record;
    record.OrderReference = "B-1";
    record.OriginatorDocumentReference = "V-2";
    record.ContractDocumentReference = "K-3";
    record.ProjectReference = "P-4";
    record.SellerIdenfication = "S-5";
    record.BuyerReference = "04011000-1234512345-06";
    record.AdressTelephone = "030 1234567";
    record.AdressElectronicMail = "einkauf@example.org";
    record.CompanyID = "DE123456789";
    record.InvoicePeriod = "01.01.2024 31.01.2024";
    record.SalesOrderID = "A-6";
    // Attachments are kept as one CRLF-separated text with a trailing CRLF and must come back in
    // exactly that form.
    record.Attachments = "Plan.pdf\r\nLink.url\r\n";
    // Item 1 is chosen rather than the first item, because the first item is also what an unknown
    // code falls back to.
    record.Tax0CodeID = exemptionReasonItems().at(1);
    record.Mail = true;
    record.Delivery.EnabledDeliver = true;

    FormValues form;
    fillFormFromRecord(record, m_order, form);
    EXPECT_TRUE(form.taxExemptionEnabled); // the only position carries no tax
    TCustomerSetup back;
    // Storing into a fresh record shows that every value comes from the form, not from leftovers
    // in the target.
    storeFormIntoRecord(form, back);

    EXPECT_EQ(back.OrderReference, record.OrderReference);
    EXPECT_EQ(back.OriginatorDocumentReference, record.OriginatorDocumentReference);
    EXPECT_EQ(back.ContractDocumentReference, record.ContractDocumentReference);
    EXPECT_EQ(back.ProjectReference, record.ProjectReference);
    EXPECT_EQ(back.SellerIdenfication, record.SellerIdenfication);
    EXPECT_EQ(back.BuyerReference, record.BuyerReference);
    EXPECT_EQ(back.AdressTelephone, record.AdressTelephone);
    EXPECT_EQ(back.AdressElectronicMail, record.AdressElectronicMail);
    EXPECT_EQ(back.CompanyID, record.CompanyID);
    EXPECT_EQ(back.InvoicePeriod, record.InvoicePeriod);
    EXPECT_EQ(back.SalesOrderID, record.SalesOrderID);
    EXPECT_EQ(back.Attachments, record.Attachments);
    EXPECT_EQ(back.Tax0CodeID, record.Tax0CodeID);
    EXPECT_TRUE(back.Mail);
    EXPECT_TRUE(back.Delivery.EnabledDeliver);
}

TEST_F(RecordRoundTripTest, FillKeepsOnlyAcceptedAttachmentsAndPicksTheExemptionIgnoringCase)
{
    TCustomerSetup record;
    // b.exe is dropped while the pdf, URL and csv names stay in order. The empty line vanishes,
    // and the last entry needs no CRLF.
    record.Attachments = "a.pdf\r\nb.exe\r\nc.URL\r\n\r\nd.csv";
    record.Tax0CodeID = "UNKNOWN";
    FormValues form;
    fillFormFromRecord(record, m_order, form);
    EXPECT_EQ(form.attachments, (std::vector<std::string>{"a.pdf", "c.URL", "d.csv"}));
    // An unknown exemption code falls back to the first list item.
    EXPECT_EQ(form.taxExemption, exemptionReasonItems().front());

    // The cp1252 lower-cased text of item 1 still selects item 1, so the match ignores case.
    record.Tax0CodeID = cp1252LowerCase(exemptionReasonItems().at(1));
    fillFormFromRecord(record, m_order, form);
    EXPECT_EQ(form.taxExemption, exemptionReasonItems().at(1));
}

TEST_F(RecordRoundTripTest, ExemptionListIsDisabledWhenAPositionCarriesTax)
{
    int counter = 10;
    // Reloading m_order with a taxed position replaces the fixture's untaxed one.
    loadOrderText(m_order, m_folder.path(), counter,
                  orderJson(R"("NettoPrices":true)", R"("ID":7)", "",
                            {R"({"TypLine":"","Quantity":1,"Price":10,"Total":10,"TaxRate":19})"}));
    FormValues form;
    // A position with 19 percent tax disables the exemption list even for an empty record.
    fillFormFromRecord(TCustomerSetup{}, m_order, form);
    EXPECT_FALSE(form.taxExemptionEnabled);
}

TEST(FormValuesTest, StoredInvoicePeriodIsTheCleanedForm)
{
    FormValues form;
    // Both dates are rewritten as DD.MM.YYYY: the two-digit year 24 becomes 2024, and a dash is
    // accepted as a separator.
    form.slots[kSlotInvoicePeriod] = "1.1.24 31-1-2024";
    TCustomerSetup record;
    storeFormIntoRecord(form, record);
    EXPECT_EQ(record.InvoicePeriod, "01.01.2024 31.01.2024");

    // Text that is not a date range is stored as typed.
    form.slots[kSlotInvoicePeriod] = "kein Datum";
    storeFormIntoRecord(form, record);
    EXPECT_EQ(record.InvoicePeriod, "kein Datum");
}

TEST(FormValuesTest, SellerPageRoundTripAndEmptyCountryBecomesDE)
{
    TSelfSetup seller;
    seller.IBAN = "DE02120300000000202051";
    seller.KontoName = "Muster GmbH";
    seller.BIC = "BYLADEM1001";
    seller.AdressStreetName = "Hauptstr. 1";
    seller.AdressAdditionalStreetName = "Hinterhaus";
    seller.AdressPostalZone = "12345";
    seller.AdressCityName = "Musterstadt";
    // A country code of only blanks and a tab counts as empty, so it becomes DE in the form and
    // then in the stored seller.
    seller.AdressIdentificationCode = " \t";
    seller.AdressCompanyID = "DE123456789";
    seller.AdressCompanyIDTax = "12/345/67890";
    seller.AdressTelephone = "030 1";
    seller.AdressElectronicMail = "info@example.org";
    // A multi-line registration name must survive the round trip with its CRLF.
    seller.AdressRegistrationName = "Muster GmbH\r\nBau";
    seller.AdressName = "Erika Muster";

    FormValues form;
    fillFormFromSeller(seller, form);
    TSelfSetup back;
    storeFormIntoSeller(form, back);
    EXPECT_EQ(form.slots[kSlotOwnCountryCode], "DE");
    EXPECT_EQ(back.AdressIdentificationCode, "DE");
    EXPECT_EQ(back.IBAN, seller.IBAN);
    EXPECT_EQ(back.KontoName, seller.KontoName);
    EXPECT_EQ(back.BIC, seller.BIC);
    EXPECT_EQ(back.AdressStreetName, seller.AdressStreetName);
    EXPECT_EQ(back.AdressAdditionalStreetName, seller.AdressAdditionalStreetName);
    EXPECT_EQ(back.AdressPostalZone, seller.AdressPostalZone);
    EXPECT_EQ(back.AdressCityName, seller.AdressCityName);
    EXPECT_EQ(back.AdressCompanyID, seller.AdressCompanyID);
    EXPECT_EQ(back.AdressCompanyIDTax, seller.AdressCompanyIDTax);
    EXPECT_EQ(back.AdressTelephone, seller.AdressTelephone);
    EXPECT_EQ(back.AdressElectronicMail, seller.AdressElectronicMail);
    EXPECT_EQ(back.AdressRegistrationName, seller.AdressRegistrationName);
    EXPECT_EQ(back.AdressName, seller.AdressName);
}

TEST_F(RecordRoundTripTest, AutoSourcesFillOnlyEmptyFields)
{
    int counter = 20;
    // The Info keys come from the order and R1 from the address; Info3 is absent, so it reads as
    // empty.
    loadOrderText(m_order, m_folder.path(), counter,
                  orderJson(R"("NettoPrices":true)", R"("ID":7,"Info1":"04011000-1234512345-06","Info2":"K-9")",
                            R"("R1":"030 555")", {}));
    TAutoFillSetup autoFill;
    autoFill.Sources[6] = "Info1"; // Leitweg-ID
    autoFill.Sources[4] = "Info2"; // contract reference
    autoFill.Sources[7] = "R1";    // customer telephone, from the address
    FormValues form;
    // A slot that already holds text is not filled while OverwriteFilled is false.
    form.slots[kSlotContractReference] = "eigener Wert";
    applyAutoSources(autoFill, m_order, form);
    EXPECT_EQ(form.slots[kSlotBuyerReference], "04011000-1234512345-06");
    EXPECT_EQ(form.slots[kSlotContractReference], "eigener Wert");
    EXPECT_EQ(form.slots[kSlotCustomerTelephone], "030 555");
    // Field 5 has no source yet, so the project slot stays empty.
    EXPECT_EQ(form.slots[kSlotProjectReference], "");

    // A refill overwrites, also with an empty source value.
    autoFill.Sources[5] = "Info3";
    form.slots[kSlotProjectReference] = "alt";
    autoFill.OverwriteFilled = true;
    // With OverwriteFilled set, the typed text gives way to the source value.
    applyAutoSources(autoFill, m_order, form);
    EXPECT_EQ(form.slots[kSlotContractReference], "K-9");
    EXPECT_EQ(form.slots[kSlotProjectReference], "");
}

struct CleanCase
{
    const char* name;
    std::string in;
    std::string out;
};
// Lets gtest name a failing case instead of dumping its bytes.
void PrintTo(const CleanCase& c, std::ostream* os)
{
    *os << c.name;
}
const CleanCase kCleanCases[] = {
    {"plain", "04011000-1234512345-06", "04011000-1234512345-06"},
    {"blanks_inside", " 04011000 - 1234512345-06 ", "04011000-1234512345-06"},
    {"path_characters", "..\\a/b:c*d?e\"f<g>h|i", "..abcdefghi"},
    {"controls",
     "\t04\x01"
     "011\r\n",
     "04011"},
    {"nothing_left", " / \\ ", ""},
};
class CleanedBuyerReferenceTest : public testing::TestWithParam<CleanCase>
{
};
TEST_P(CleanedBuyerReferenceTest, IsAFolderName)
{
    EXPECT_EQ(cleanedBuyerReference(GetParam().in), GetParam().out);
}
INSTANTIATE_TEST_SUITE_P(All, CleanedBuyerReferenceTest, testing::ValuesIn(kCleanCases),
                         [](const auto& i) { return std::string(i.param.name); });

struct DateCase
{
    const char* name;
    TDateTime value;
    std::string line;
};
void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.name;
}
// As day_zero shows, TDateTime day 0 is 30 December 1899; leaving out the time parts gives
// midnight.
const DateCase kDateCases[] = {
    {"sunday_evening", encodeDateTime(2026, 12, 13, 18, 5, 9),
     "Zuletzt erzeugt: Sonntag, 13. Dezember 2026 [18:05.09]"},
    {"maerz_midnight", encodeDateTime(2024, 3, 1), "Zuletzt erzeugt: Freitag, 1. M\xe4rz 2024 [00:00.00]"},
    {"leap_day", encodeDateTime(2024, 2, 29, 23, 59, 59), "Zuletzt erzeugt: Donnerstag, 29. Februar 2024 [23:59.59]"},
    {"day_zero", encodeDateTime(1899, 12, 30, 12), "Zuletzt erzeugt: Samstag, 30. Dezember 1899 [12:00.00]"},
};
class NotesLineTest : public testing::TestWithParam<DateCase>
{
};
TEST_P(NotesLineTest, UsesTheLongDateAndTheNotesTime)
{
    // The line is the prefix, then the weekday, the day without a leading zero, the German month
    // name and the year, then the time as [HH:MM.SS] with a dot before the seconds.
    EXPECT_EQ(notesLine("Zuletzt erzeugt: ", GetParam().value), GetParam().line);
}
INSTANTIATE_TEST_SUITE_P(All, NotesLineTest, testing::ValuesIn(kDateCases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST(NotesLineTest, NewLinesGoOnTop)
{
    // An empty notes text gains no trailing CRLF; otherwise the new line is joined on top with
    // CRLF.
    EXPECT_EQ(withLineOnTop("neu", ""), "neu");
    EXPECT_EQ(withLineOnTop("neu", "alt 1\r\nalt 2"), "neu\r\nalt 1\r\nalt 2");
}

} // namespace
