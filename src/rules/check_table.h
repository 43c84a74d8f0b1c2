#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>

#include "common/cp1252_literal.h"
#include "rules/slot_numbers.h"

// A field check: decides whether the raw value is accepted and writes the value to use into cleaned.
// It may raise an exception derived from std::exception; CheckField then reports a rejection.
using TXMLCheck = std::function<bool(const std::string& value, std::string& cleaned)>;

// One row of the check table: the check (may be empty) and the message used when it rejects (may be empty).
struct TEXMLExceptionCheck
{
    TXMLCheck Check;
    std::string Msg;
};

using TXMLExceptionCheckTable = std::array<TEXMLExceptionCheck, kFieldSlotCount>;

// The process-wide check table, indexed by field slot; filled with the standard rows on first use.
[[nodiscard]] TXMLExceptionCheckTable& XMLExceptionChecks();
// Puts every row of the process-wide table back to its standard check and message (for tests).
void resetXMLExceptionChecks();

// The editor control of a field, opaque to the writer; only handed on to the handler.
using TFieldControl = void*;
// Called by CheckField with the slot, the message (empty when the value was accepted) and the control.
using TCheckFieldHandler = std::function<void(int slot, const std::string& message, TFieldControl control)>;

// The message that refuses a line break, tab or other control character inside a one-line term.
inline constexpr const char* kOneLineMessage = "Hier ist nur eine Zeile Text möglich: Das Feld enthält einen "
                                               "Zeilenumbruch, einen Tabulator oder ein anderes Steuerzeichen."_cp1252;

// Runs the check of row slot on value and writes the value to use into cleaned. A rejected value calls
// onError with the row's message (plus " [" + inner message + "]" when the check raised), or, without
// a handler, raises EXMLException with that message and the slot. A one-line term (all but slots 7-10, 26, 27
// and 29) with a control character inside is rejected with kOneLineMessage before its check runs. An accepted value
// calls onError with an empty message. The row's message is restored afterwards in every case. Raises std::out_of_range
// for a slot outside 0-30.
void CheckField(const std::string& value, int slot, TFieldControl control, std::string& cleaned,
                const TCheckFieldHandler& onError = {});
// The writer's form: no control, no handler; returns the cleaned value or raises EXMLException.
[[nodiscard]] std::string CheckField(const std::string& value, int slot);

// Replaces the check and message of one row of the process-wide table for its lifetime and restores
// both when it ends, also while an exception passes. Raises std::out_of_range for a slot outside 0-30.
class TCheckRowSwap
{
public:
    TCheckRowSwap(int slot, TXMLCheck check, std::string message);
    ~TCheckRowSwap();
    TCheckRowSwap(const TCheckRowSwap&) = delete;
    TCheckRowSwap& operator=(const TCheckRowSwap&) = delete;

private:
    std::size_t m_slot;
    TEXMLExceptionCheck m_saved;
};

// The standard rows 0-30 of the check table with their checks and German messages.
[[nodiscard]] TXMLExceptionCheckTable standardXMLExceptionChecks();
