#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "writer/xml_lines.h"

class TKMJSONObject;
class TJSONValue;
struct TTaxCode;

// Turns the credit positions of the order document (position lines whose "Total" is negative) into
// the form the invoice shows: negative quantity, positive price, negative total. Runs once per order
// document: marks the root with "PartsIsNormalized" and does nothing when that is already true.
// Raises EJSONError only for a document whose "Parts" is broken.
void normalizeParts(TKMJSONObject& order);

// Raises EKMError "Es wurde überhaupt keine Position berechnet." when the order document has no position
// line; checked before anything else of the invoice, which would otherwise complain about data that only
// matters once there is something to invoice.
void checkHasPositionLines(const TKMJSONObject& order);

// Appends one " <cac:InvoiceLine>" block per position line of the order document, in array order.
// Raises EKMError "Positionsnummern müssen eindeutig sein. [Doppelt:<id>]" on a repeated identifier,
// "Die Artikel-Bezeichnung fehlt. [Position:<id>]" on a line without item name, a message ending in
// "[Position:<id>]" on a line the invoice cannot express (a discount over 100 %, a rate from 0.1 % to
// below 0.5 %, a quantity or price too large) and "Es wurde überhaupt keine Position berechnet." when
// there is no position line. Quantities and prices are written with at least two decimals and as many
// more as they have; the net price is the gross price less the discount per unit, exact.
void appendInvoiceLines(XmlLines& lines, TKMJSONObject& order, const TTaxCode& taxCode);

// The amount in cents exactly as AmountText writes it. Raises EKMError for a value that is not
// finite or too large for the invoice.
[[nodiscard]] std::int64_t amountCents(long double value);

// What the invoice shows of one position line's tax: its line amount, its UNCL 5305 category ("S" from
// a rate of 0.1 % up, else the run's code) and its rate in hundredths of a percent (0 unless "S").
struct TLineTax
{
    std::int64_t AmountCents = 0;
    std::string Category;
    std::int64_t RateHundredths = 0;
};
// The tax data of one entry of "Parts" as its invoice line states it.
[[nodiscard]] TLineTax lineTaxOf(const TJSONValue& part, const TTaxCode& taxCode);
