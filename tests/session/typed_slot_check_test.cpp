/*
 * Checks that a check on the customer e-mail slot yields marks for that slot and then for the
 * seller identification, own VAT id and own tax number, and that the typed tax fields reach the
 * session's seller.
 */
#include <gtest/gtest.h>

#include "rules/slot_numbers.h"
#include "session/order_session.h"

namespace {

TEST(TypedSlotCheck, ChecksTheSlotThenTheSlotsThatDependOnEachOther)
{
    OrderSession session;
    SlotTexts texts;
    texts[kSlotCustomerEMail] = "kein-at-zeichen";
    texts[kSlotOwnVatId] = "DE123456789";
    texts[kSlotOwnTaxNumber] = "12/345/67890";
    const std::vector<FieldMark> marks = session.checkTypedSlot(kSlotCustomerEMail, texts);
    // Exactly four marks, in this order; the first carries a message because the address has no
    // "@".
    ASSERT_EQ(marks.size(), 4u);
    EXPECT_EQ(marks[0].slot, kSlotCustomerEMail);
    EXPECT_TRUE(marks[0].checked);
    EXPECT_FALSE(marks[0].message.empty());
    EXPECT_EQ(marks[1].slot, kSlotSellerIdentification);
    EXPECT_EQ(marks[2].slot, kSlotOwnVatId);
    EXPECT_EQ(marks[3].slot, kSlotOwnTaxNumber);
    // The own tax fields as typed are what the dependent checks read.
    EXPECT_EQ(session.seller().AdressCompanyID, "DE123456789");
    EXPECT_EQ(session.seller().AdressCompanyIDTax, "12/345/67890");

    texts[kSlotCustomerEMail] = "einkauf@example.org";
    // With an "@" in the address, the same call on the same session gives an empty message for the
    // first mark.
    EXPECT_EQ(session.checkTypedSlot(kSlotCustomerEMail, texts)[0].message, "");
    // A slot without a check is accepted unchecked.
    const FieldMark unchecked = OrderSession::checkSlot(kSlotOwnAdditionalStreet, "irgendwas");
    EXPECT_EQ(unchecked.message, "");
}

} // namespace
