#pragma once

// The assembly of one generated order from the random source: positions, order head, advance payment, cash
// discount, the address, the seller's and the customer's records and the attachments.

#include "differential/order_generator.h"

namespace generator {
class Random;
}

// Fills out with one order (all but its name), drawing every choice from random; every choice also lands in
// out.features.
void assembleOrder(generator::Random& random, const GeneratorSwitches& switches, GeneratedOrder& out);
