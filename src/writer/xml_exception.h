#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "common/error.h"

// Field slots: the editable values of an invoice, one row of the check table each.
inline constexpr int kSlotSellerIdentification = 0;
inline constexpr int kSlotOrderReference = 1;
inline constexpr int kSlotOriginatorReference = 2;
inline constexpr int kSlotContractReference = 3;
inline constexpr int kSlotProjectReference = 4;
inline constexpr int kSlotBuyerReference = 5; // Leitweg-ID
inline constexpr int kSlotInvoicePeriod = 6;
inline constexpr int kSlotBuyerCompany = 7;
inline constexpr int kSlotBuyerStreet = 8;
inline constexpr int kSlotBuyerCity = 9;
inline constexpr int kSlotBuyerPostalCode = 10;
inline constexpr int kSlotCustomerTelephone = 11;
inline constexpr int kSlotCustomerEMail = 12;
inline constexpr int kSlotCustomerVatId = 13;
inline constexpr int kSlotIBAN = 14;
inline constexpr int kSlotAccountHolder = 15;
inline constexpr int kSlotBIC = 16;
inline constexpr int kSlotOwnStreet = 17;
inline constexpr int kSlotOwnAdditionalStreet = 18;
inline constexpr int kSlotOwnPostalCode = 19;
inline constexpr int kSlotOwnCity = 20;
inline constexpr int kSlotOwnCountryCode = 21;
inline constexpr int kSlotOwnVatId = 22;
inline constexpr int kSlotOwnTaxNumber = 23;
inline constexpr int kSlotOwnTelephone = 24;
inline constexpr int kSlotOwnEMail = 25;
inline constexpr int kSlotOwnCompanyName = 26;
inline constexpr int kSlotOwnContactName = 27;
inline constexpr int kSlotDelivery = 28;        // no editor field
inline constexpr int kSlotAdvanceInvoices = 29; // no editor field
inline constexpr int kSlotSalesOrderID = 30;
inline constexpr std::size_t kFieldSlotCount = 31;

// A failure of the writer that names the editor field to correct by its field slot (0-30).
class EXMLException : public EKMError
{
public:
    EXMLException(const std::string& message, std::uint8_t fieldSlot) : EKMError(message), m_fieldSlot(fieldSlot) {}
    [[nodiscard]] std::uint8_t FieldSlot() const { return m_fieldSlot; }

private:
    std::uint8_t m_fieldSlot;
};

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
void ResetXMLExceptionChecks();

// The editor control of a field, opaque to the writer; only handed on to the handler.
using TFieldControl = void*;
// Called by CheckField with the slot, the message (empty when the value was accepted) and the control.
using TCheckFieldHandler = std::function<void(int slot, const std::string& message, TFieldControl control)>;

// Runs the check of row slot on value and writes the value to use into cleaned. A rejected value calls
// onError with the row's message (plus " [" + inner message + "]" when the check raised), or, without
// a handler, raises EXMLException with that message and the slot. An accepted value calls onError with
// an empty message. The row's message is restored afterwards in every case. Raises std::out_of_range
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
