#pragma once

#include <array>
#include <string_view>

#include "rules/slot_numbers.h"

// What the editor window has for one field slot.
struct SlotControl
{
    std::string_view objectName;   // the object name of the slot's control; empty for a slot without one
    bool multiLine = false;        // a multi-line text field (the own company and contact names)
    bool takesDroppedText = false; // dropped text lands in it: the references, the Leitweg-ID, the buyer's contacts
};

// The editor controls of the field slots 0-30, indexed by slot. The buyer's address (7-10), the delivery (28) and
// the advance invoices (29) have no control of their own.
inline constexpr std::array<SlotControl, kFieldSlotCount> kSlotControls = {{
    {"ESellerIdenfication", false, true},
    {"EOrderReference", false, true},
    {"EOriginatorDocumentReference", false, true},
    {"EContractDocumentReference", false, true},
    {"EProjectReference", false, true},
    {"EBuyerReference", false, true},
    {"EInvoicePeriod", false, false},
    {},
    {},
    {},
    {},
    {"ECustomerAdressTelephone", false, true},
    {"ECustomerAdressElectronicMail", false, true},
    {"ECustomerAdressCompanyID", false, true},
    {"EIBAN", false, false},
    {"EKontoName", false, false},
    {"EBIC", false, false},
    {"ESelfAdressStreetName", false, false},
    {"ESelfAdressAdditionalStreetName", false, false},
    {"ESelfAdressPostalZone", false, false},
    {"ESelfAdressCityName", false, false},
    {"ESelfAdressIdentificationCode", false, false},
    {"ESelfAdressCompanyID", false, false},
    {"ESelfAdressCompanyIDTax", false, false},
    {"ESelfAdressTelephone", false, false},
    {"ESelfAdressElectronicMail", false, false},
    {"ESelfAdressRegistrationName", true, false},
    {"ESelfAdressName", true, false},
    {},
    {},
    {"ESalesOrderID", false, true},
}};

// The row of kSlotControls for a slot; an empty row (no control) outside 0-30.
[[nodiscard]] const SlotControl& slotControlRow(int slot);
// Whether a field slot has a control in the editor window (see kSlotControls).
[[nodiscard]] bool slotHasControl(int slot);
