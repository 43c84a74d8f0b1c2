#pragma once

#include <string>
#include <vector>

class TKMJSONObject;
struct TTaxCode;

// Turns the credit positions of the order document (position lines whose "Total" is negative) into
// the form the invoice shows: negative quantity, positive price, negative total. Runs once per order
// document: marks the root with "PartsIsNormalized" and does nothing when that is already true.
// Raises EJSONError only for a document whose "Parts" is broken.
void NormalizeParts(TKMJSONObject& order);

// Appends one " <cac:InvoiceLine>" block per position line of the order document, in array order.
// Raises EKMError "Positionsnummern müssen eindeutig sein. [Doppelt:<id>]" on a repeated identifier,
// "Die Artikel-Bezeichnung fehlt. [Position:<id>]" on a line without item name and
// "Es wurde überhaupt keine Position berechnet." when there is no position line.
void AppendInvoiceLines(std::vector<std::string>& lines, TKMJSONObject& order, const TTaxCode& taxCode);

// The UNCL 5305 tax category of a position at the rate: "S" from 0.1 % up, else the run's code.
[[nodiscard]] std::string LineTaxCategory(double taxRate, const TTaxCode& taxCode);

// A position line's amount as the invoice shows it: "Total" rounded to cents (half away from zero).
[[nodiscard]] double RoundedLineAmount(double total);
