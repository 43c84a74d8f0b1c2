#pragma once

// The deliberate faults of generated orders, one at most per order, each with the message the system must
// refuse it with.

#include <string>
#include <vector>

#include "differential/order_generator.h"

namespace generator {
class Random;
}

// A deliberate fault in a generated order, with the start of the message the system must refuse it with.
struct InjectedFault
{
    const char* name;
    std::string message; // Windows-1252
};

// The faults the generator can inject, one at most per order.
[[nodiscard]] const std::vector<InjectedFault>& injectedFaults();

// The fault of the next order: none for four orders in five or without the switch "refusals", else one of those
// whose content the switches leave in.
[[nodiscard]] const InjectedFault* chooseInjectedFault(generator::Random& random, const GeneratorSwitches& switches);
