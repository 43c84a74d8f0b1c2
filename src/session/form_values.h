#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "rules/xml_exception.h"

class TKMJSONObject;
class TSelfSetup;
class TCustomerSetup;
class TAutoFillSetup;

// What the editor window shows of one order, as plain values: the front end only copies between these
// and its controls. All text is Windows-1252.
struct FormValues
{
    std::array<std::string, kFieldSlotCount>
        slots;                            // the text of each slot's control (unused where kSlotControls has none)
    std::string taxExemption;             // the selected item of the tax exemption list
    bool taxExemptionEnabled = false;     // the list is enabled: no position carries tax
    bool mail = false;                    // the "Email" tick
    bool enabledDeliver = false;          // the "Lieferangaben benutzen" tick
    std::vector<std::string> attachments; // the attachment list, one file or link file name each
    std::string notes;                    // the notes field, lines joined by CR LF
};

// The field slot of an auto field index 0-10 (0 seller identification, 1 invoice period, 2 order reference,
// 3 award reference, 4 contract reference, 5 project reference, 6 Leitweg-ID, 7 customer telephone,
// 8 customer e-mail, 9 customer VAT identifier, 10 sales order number); -1 outside 0-10.
[[nodiscard]] int slotOfAutoField(int autoFieldIndex);

// The item of the tax exemption list equal to tax0CodeId (letter case ignored), else the first item.
[[nodiscard]] std::string exemptionItemFor(std::string_view tax0CodeId);

// Whether the tax exemption list is enabled for the order: no position carries tax.
[[nodiscard]] bool taxExemptionApplies(const TKMJSONObject& order);
// Fill from an order record: the attachment lines of accepted kinds, the reference and contact fields, the
// ticks and the tax exemption choice with its enabling rule (order: the order document that decides whether
// the invoice is tax-free). The notes are not touched (see OrderSession::loadNotes).
void fillFormFromRecord(const TCustomerSetup& record, const TKMJSONObject& order, FormValues& form);
// Store fields into an order record, the invoice period in its cleaned form when it reads as one or two dates.
void storeFormIntoRecord(const FormValues& form, TCustomerSetup& record);
// The page "Ihre Daten" from the seller's record.
void fillFormFromSeller(const TSelfSetup& seller, FormValues& form);
// The page "Ihre Daten" into the seller's record; an empty country code first becomes "DE" in the form too.
void storeFormIntoSeller(FormValues& form, TSelfSetup& seller);
// The page "Ihre Daten" onto the seller's record as another window may have saved it (seller, just loaded): only
// the fields whose text differs from asStored (the page as this window last loaded or saved it) take the form's
// text; the others keep the record's, and the form then shows the merged record. An empty country code first
// becomes "DE" in the form.
void mergeFormIntoSeller(FormValues& form, const std::array<std::string, kFieldSlotCount>& asStored,
                         TSelfSetup& seller);
// Applies the auto sources in the order 4, 3, 5, 6, 7, 8, 2, 9, 1, 0, 10: to the empty auto fields, or to all
// of them while the record's OverwriteFilled is set.
void applyAutoSources(TAutoFillSetup& autoFill, TKMJSONObject& order, FormValues& form);

// The Leitweg-ID as a folder name: trimmed, without control characters, blanks and \ ? | > < : / * ".
[[nodiscard]] std::string cleanedBuyerReference(std::string_view leitwegId);
