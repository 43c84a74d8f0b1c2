/*
 * Keeps the one process-wide per-order record and resets it together with the order document and
 * the check table.
 */
#include "writer/per_order_state.h"

#include "model/kmjson_object.h"
#include "rules/check_table.h"

PerOrderState& perOrderState()
{
    static PerOrderState state;
    return state;
}

void resetPerOrderState()
{
    resetCurrentOrderDocument();
    resetXMLExceptionChecks();
    perOrderState() = PerOrderState{};
}
