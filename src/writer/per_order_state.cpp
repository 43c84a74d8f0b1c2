#include "writer/per_order_state.h"

#include "model/kmjson_object.h"

PerOrderState& perOrderState()
{
    static PerOrderState state;
    return state;
}

void resetPerOrderState()
{
    resetCurrentOrderDocument();
    perOrderState() = PerOrderState{};
}
