/*
 * Exercises CheckField, which looks up a slot's row in the global check table, runs the row's
 * check on the value and either returns the cleaned value or raises EXMLException carrying the
 * slot and the row's message. The overload with a control pointer, an output string and a handler
 * reports each outcome to the handler instead of raising, except for exceptions outside the
 * standard class and out-of-memory. TCheckRowSwap puts a different check and message into one row
 * for the length of a scope. Tests may overwrite rows freely because CheckTableTest resets the
 * table before and after each one.
 */
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check_table_test_support.h"
#include "rules/check_table.h"
#include "rules/xml_exception.h"

namespace {

// One recorded handler call, kept so a test can inspect slot, message and control pointer after
// CheckField returns.
struct HandlerCall
{
    int slot;
    std::string message;
    TFieldControl control;
};

class CheckFieldTest : public CheckTableTest
{
protected:
    std::vector<HandlerCall> m_calls;
    // The handler captures this, so it must not outlive the fixture; each call appends, so a test
    // clears m_calls between CheckField calls it counts separately.
    TCheckFieldHandler recorder()
    {
        return [this](int slot, const std::string& message, TFieldControl control) {
            m_calls.push_back({slot, message, control});
        };
    }
};

// Row message of the buyer reference slot; tests append the inner exception text in brackets to it
// to build the expected combined message.
constexpr const char* kLeitwegMessage =
    "Leitweg-ID ist falsch. Beispiel f\xfcr eine korrekte Leitweg-ID: 04011000-1234512345-06 .";

TEST_F(CheckFieldTest, RowWithoutCheckPassesTheValueUntouched)
{
    std::string cleaned = "old";
    // The delivery row has no check in the standard table, so the output receives the raw value
    // with its blanks and the handler is never called, not even to report acceptance.
    CheckField("  raw value ", kSlotDelivery, nullptr, cleaned, recorder());
    EXPECT_EQ(cleaned, "  raw value ");
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(CheckField(" x ", kSlotAdvanceInvoices), " x ");
}

TEST_F(CheckFieldTest, AcceptedValueIsCleaned)
{
    EXPECT_EQ(CheckField("  Hauptstr. 1 ", kSlotOwnStreet), "Hauptstr. 1");
}

TEST_F(CheckFieldTest, RejectedValueRaisesWithSlotAndMessage)
{
    // A value of blanks only is empty once trimmed, so the row's message is raised with the own
    // street slot.
    expectXMLException([] { (void)CheckField("   ", kSlotOwnStreet); }, kSlotOwnStreet,
                       "Ihre Stra\xdf"
                       "e fehlt.");
}

struct OneLineCase
{
    const char* name;
    int slot;
    std::string value;
    bool refused;
};

// Control characters inside a value (CR, LF, tab, DEL) are refused, while those at either end are
// trimmed before the test; the own company name, own contact name and buyer street rows take line
// breaks.
const OneLineCase kOneLineCases[] = {
    {"LineBreakInTheIdentification", kSlotSellerIdentification, "K-4711\r\nK-4712", true},
    {"TabInTheOrderReference", kSlotOrderReference, "B-2024\t17", true},
    {"LineFeedInTheLeitwegId", kSlotBuyerReference, "04011000-\n1234512345-06", true},
    {"TabInTheOwnStreet", kSlotOwnStreet, "Hauptstr.\t1", true},
    {"DeleteCharacterInTheSalesOrder", kSlotSalesOrderID,
     "AB\x7f"
     "1001",
     true},
    {"ControlsAtTheEndsAreTrimmed", kSlotOrderReference, "\t B-2024-17\r\n", false},
    {"OwnCompanyNameTakesSeveralLines", kSlotOwnCompanyName, "Muster GmbH\r\nBauabteilung", false},
    {"OwnContactNameTakesSeveralLines", kSlotOwnContactName, "Erika\r\nMustermann", false},
    {"BuyerAddressFromTheOrderIsNotChecked", kSlotBuyerStreet, "Rathausplatz 1\r\nHaus B", false},
};

class OneLineTermTest : public CheckTableTest, public testing::WithParamInterface<OneLineCase>
{
};

TEST_P(OneLineTermTest, ControlCharactersInsideAreRefusedWithTheSlot)
{
    const OneLineCase& c = GetParam();
    // A refused value raises the shared one-line message rather than the row's own message, but
    // still with the row's slot.
    if (c.refused)
        expectXMLException([&] { (void)CheckField(c.value, c.slot); }, c.slot, kOneLineMessage);
    else
        EXPECT_NO_THROW((void)CheckField(c.value, c.slot));
}

INSTANTIATE_TEST_SUITE_P(All, OneLineTermTest, testing::ValuesIn(kOneLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CheckFieldTest, ADeliveryValueIsOneLineToo)
{
    // Once the swap gives the delivery row a check, its value is held to one line too: the line
    // break raises the one-line message, not the swapped-in text.
    const TCheckRowSwap swap(kSlotDelivery, CheckNotEmpty, "Lieferort fehlt.");
    expectXMLException([] { (void)CheckField("K\xf6ln\r\nNord", kSlotDelivery); }, kSlotDelivery, kOneLineMessage);
}

TEST_F(CheckFieldTest, ExceptionIsAnEKMError)
{
    // Catching EKMError works because EXMLException derives from it; what() gives the row message
    // alone, without the slot.
    try {
        (void)CheckField("", kSlotOwnCity);
        FAIL() << "no exception";
    } catch (const EKMError& e) {
        EXPECT_STREQ(e.what(), "Ihr Ort fehlt.");
    }
}

TEST_F(CheckFieldTest, CheckThatRaisesAddsTheInnerMessageInBrackets)
{
    // The Leitweg check raises for lower-case letters instead of returning false; CheckField
    // catches that, keeps the slot and appends the inner text as " [text]", without writing the
    // combined text back into the row.
    expectXMLException([] { (void)CheckField("04011000-12345abcde-06", kSlotBuyerReference); }, kSlotBuyerReference,
                       std::string(kLeitwegMessage) + " [Invalid character!]");
    EXPECT_EQ(XMLExceptionChecks()[kSlotBuyerReference].Msg, kLeitwegMessage);
}

TEST_F(CheckFieldTest, HandlerReceivesRejectionAndTheCheckedValue)
{
    int control = 0;
    std::string cleaned;
    // The phone check drops the leading label; the handler is called once on acceptance too, with
    // an empty message and the caller's control pointer passed through.
    CheckField("Tel. 0301 234567", kSlotCustomerTelephone, &control, cleaned, recorder());
    EXPECT_EQ(cleaned, "0301 234567");
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].slot, kSlotCustomerTelephone);
    EXPECT_EQ(m_calls[0].message, "");
    EXPECT_EQ(m_calls[0].control, &control);

    m_calls.clear();
    CheckField("no number", kSlotCustomerTelephone, &control, cleaned, recorder());
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].message, " Kunde Telefonnummer ist falsch.");
    EXPECT_EQ(m_calls[0].control, &control);
    EXPECT_EQ(cleaned, "no number"); // the check's cleaned value, also after a rejection
}

TEST_F(CheckFieldTest, HandlerGetsInnerMessageAndNoExceptionEscapes)
{
    std::string cleaned;
    // With the handler form the inner exception becomes the handler's message and nothing escapes;
    // the output still holds the trimmed value.
    EXPECT_NO_THROW(CheckField(" 04011000-x-06 ", kSlotBuyerReference, nullptr, cleaned, recorder()));
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].message, std::string(kLeitwegMessage) + " [Invalid character!]");
    EXPECT_EQ(cleaned, "04011000-x-06");
}

TEST_F(CheckFieldTest, MessageReplacedByTheCheckIsUsedAndRestored)
{
    // The usual message is saved first to prove that the raised text, which names both fields,
    // does not stay in the row.
    const std::string usual = XMLExceptionChecks()[kSlotOwnVatId].Msg;
    expectXMLException([] { (void)CheckField("", kSlotOwnVatId); }, kSlotOwnVatId,
                       "Eines der beiden Felder Umsatzsteuer ID oder Steuernummer muss ausgef\xfcllt werden.");
    EXPECT_EQ(XMLExceptionChecks()[kSlotOwnVatId].Msg, usual);
    EXPECT_EQ(usual, "Ihre UID(Steuernummer) fehlt, oder ist falsch.");

    std::string cleaned;
    CheckField("1234", kSlotOwnVatId, nullptr, cleaned, recorder());
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].message, "Ihre Umsatzsteuer ID scheint falsch zu sein.");
    EXPECT_EQ(XMLExceptionChecks()[kSlotOwnVatId].Msg, usual);
}

TEST_F(CheckFieldTest, CheckThatChangesItsMessageAndRaisesCombinesBoth)
{
    // A check that rewrites its own row message and then raises shows the order inside CheckField:
    // the message is read after the check runs, the inner text is appended, and the saved message
    // is put back, so "ersetzt [innen]" is raised and "original" remains.
    XMLExceptionChecks()[kSlotOrderReference] = {[](const std::string&, std::string&) -> bool {
                                                     XMLExceptionChecks()[kSlotOrderReference].Msg = "ersetzt";
                                                     throw std::runtime_error("innen");
                                                 },
                                                 "original"};
    expectXMLException([] { (void)CheckField("x", kSlotOrderReference); }, kSlotOrderReference, "ersetzt [innen]");
    EXPECT_EQ(XMLExceptionChecks()[kSlotOrderReference].Msg, "original");
}

TEST_F(CheckFieldTest, ExceptionsOutsideTheStandardClassPassThroughAndTheMessageIsRestored)
{
    // An int is outside the standard exception class, so it reaches the caller and the handler is
    // never called; the saved message is still restored, so restoring happens on every exit path.
    XMLExceptionChecks()[kSlotOrderReference] = {[](const std::string&, std::string&) -> bool {
                                                     XMLExceptionChecks()[kSlotOrderReference].Msg = "ersetzt";
                                                     throw 42;
                                                 },
                                                 "original"};
    std::string cleaned;
    EXPECT_THROW(CheckField("x", kSlotOrderReference, nullptr, cleaned, recorder()), int);
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(XMLExceptionChecks()[kSlotOrderReference].Msg, "original");
}

TEST_F(CheckFieldTest, OutOfMemoryIsNotTurnedIntoAFieldError)
{
    // std::bad_alloc is a standard exception yet is rethrown as is rather than turned into a field
    // error.
    XMLExceptionChecks()[kSlotOrderReference] = {
        [](const std::string&, std::string&) -> bool { throw std::bad_alloc(); }, "original"};
    EXPECT_THROW((void)CheckField("x", kSlotOrderReference), std::bad_alloc);
}

TEST_F(CheckFieldTest, SlotOutsideTheTableIsRefused)
{
    std::string cleaned;
    // The table has rows 0 to 30; slots outside that range raise std::out_of_range, and the swap
    // checks its slot the same way.
    EXPECT_THROW(CheckField("x", -1, nullptr, cleaned), std::out_of_range);
    EXPECT_THROW(CheckField("x", 31, nullptr, cleaned), std::out_of_range);
    EXPECT_THROW(TCheckRowSwap(31, CheckTrimmed, "x"), std::out_of_range);
}

TEST_F(CheckFieldTest, RowSwapReplacesAndRestoresBothFields)
{
    {
        TCheckRowSwap swap(kSlotCustomerVatId, CheckVatIdStrict, "streng");
        expectXMLException([] { (void)CheckField("", kSlotCustomerVatId); }, kSlotCustomerVatId, "streng");
    }
    EXPECT_EQ(XMLExceptionChecks()[kSlotCustomerVatId].Msg, "Kunde UID(Steuernummer) fehlt, oder ist falsch.");
    // The standard customer VAT check accepts an empty value, unlike the strict check swapped in
    // above.
    EXPECT_EQ(CheckField("", kSlotCustomerVatId), ""); // the usual check accepts an empty identifier
}

TEST_F(CheckFieldTest, RowSwapRestoresWhileAnExceptionPasses)
{
    try {
        // The swap's restore runs while the exception unwinds the try block, so the row is back to
        // no check and an empty message before the catch body runs.
        TCheckRowSwap swap(kSlotDelivery, CheckNotEmpty, "Lieferland Ort muss angegeben werden.");
        (void)CheckField("", kSlotDelivery);
        FAIL() << "no exception";
    } catch (const EXMLException& e) {
        EXPECT_EQ(e.FieldSlot(), kSlotDelivery);
    }
    EXPECT_FALSE(XMLExceptionChecks()[kSlotDelivery].Check);
    EXPECT_EQ(XMLExceptionChecks()[kSlotDelivery].Msg, "");
}

TEST_F(CheckFieldTest, NestedSwapsOfOneRowUnwindInOrder)
{
    {
        // Each swap saves the row as it finds it, so the inner one restores the outer swap's check
        // and message, not the standard row; two digits then fail the inner postal code check.
        TCheckRowSwap outer(kSlotDelivery, CheckNotEmpty, "aussen");
        {
            TCheckRowSwap inner(kSlotDelivery, CheckPostalCode, "innen");
            expectXMLException([] { (void)CheckField("12", kSlotDelivery); }, kSlotDelivery, "innen");
        }
        expectXMLException([] { (void)CheckField("", kSlotDelivery); }, kSlotDelivery, "aussen");
    }
    EXPECT_FALSE(XMLExceptionChecks()[kSlotDelivery].Check);
}

TEST(EXMLExceptionTest, CarriesMessageAndSlot)
{
    // The constructor takes the message first and the slot second.
    const EXMLException e("Ihr Name fehlt.", 27);
    EXPECT_STREQ(e.what(), "Ihr Name fehlt.");
    EXPECT_EQ(e.FieldSlot(), 27);
}

} // namespace
