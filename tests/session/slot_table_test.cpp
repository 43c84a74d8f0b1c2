/*
 * Checks the slot table against the editor window's layout: which field slots have a named
 * control, that no name repeats, how slots out of range answer, and which slots are multi-line or
 * take dropped text. Both tests walk every slot from 0 to kFieldSlotCount - 1 against sets written
 * out by hand.
 */
#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "session/slot_table.h"

namespace {

// The table against the editor window as it is laid out: every slot but the buyer's address (7-10), the delivery
// (28) and the advance invoices (29) has a control of its own name.
TEST(SlotTableTest, ControlsOfTheSlots)
{
    // The listed slots have no control; every other slot must have one.
    const std::set<int> withoutControl = {7, 8, 9, 10, 28, 29};
    std::set<std::string_view> names;
    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot) {
        const bool expected = withoutControl.count(slot) == 0;
        EXPECT_EQ(slotHasControl(slot), expected) << slot;
        if (expected) {
            // insert returns false in second when the name was already seen, so a repeated control
            // name fails with its slot number.
            EXPECT_TRUE(names.insert(slotControlRow(slot).objectName).second) << "name twice: " << slot;
        }
    }
    EXPECT_EQ(slotControlRow(kSlotSalesOrderID).objectName, "ESalesOrderID");
    // -1 and kFieldSlotCount lie just outside the range on either side. Both must answer false for
    // a control and give a row with neither flag set.
    for (const int outside : {-1, static_cast<int>(kFieldSlotCount)}) {
        EXPECT_FALSE(slotHasControl(outside)) << outside;
        EXPECT_FALSE(slotControlRow(outside).multiLine) << outside;
        EXPECT_FALSE(slotControlRow(outside).takesDroppedText) << outside;
    }
}

TEST(SlotTableTest, MultiLineAndDropTargets)
{
    const std::set<int> multiLine = {kSlotOwnCompanyName, kSlotOwnContactName};
    const std::set<int> dropTargets = {kSlotSellerIdentification, kSlotOrderReference,   kSlotOriginatorReference,
                                       kSlotContractReference,    kSlotProjectReference, kSlotBuyerReference,
                                       kSlotCustomerTelephone,    kSlotCustomerEMail,    kSlotCustomerVatId,
                                       kSlotSalesOrderID};
    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot) {
        // Comparing against the count makes the sets exact: any slot not listed must have both
        // flags false.
        EXPECT_EQ(slotControlRow(slot).multiLine, multiLine.count(slot) == 1) << slot;
        EXPECT_EQ(slotControlRow(slot).takesDroppedText, dropTargets.count(slot) == 1) << slot;
    }
}

} // namespace
