/*
 * Looks up a field slot's editor control row; a slot outside the table gets an empty row without a
 * control.
 */
#include "session/slot_table.h"

const SlotControl& slotControlRow(int slot)
{
    static constexpr SlotControl kNone{};
    if (slot < 0 || slot >= static_cast<int>(kFieldSlotCount))
        return kNone;
    return kSlotControls[static_cast<std::size_t>(slot)];
}

bool slotHasControl(int slot)
{
    return !slotControlRow(slot).objectName.empty();
}
