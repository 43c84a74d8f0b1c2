#pragma once

#include <string>
#include <vector>

#include "writer/xml_lines.h"

class TKMJSONObject;
struct TTaxCode;

// The deduction of earlier advance invoices of the current run; process-wide, zeroed by
// appendAdvanceAllowance and read by appendTaxTotals of the same run.
struct TAdvancePayment
{
    long double AdvanceNet = 0;     // "Akonto.Value.Netto"
    long double AdvanceGross = 0;   // "Akonto.Value"
    long double DeductTaxL = 0;     // VAT part of the advance at the low rate
    long double DeductTaxH = 0;     // VAT part of the advance at the high rate
    long double DeductTaxableH = 0; // net advance at the high rate
    long double DeductTaxableL = 0; // net advance at the low rate
    long double DeductTaxable0 = 0; // net advance without VAT
    long double DeductRate = 0;     // the order's rate (high or low) the advance was taxed at; 0 without VAT
};

// The process-wide advance-payment record.
[[nodiscard]] TAdvancePayment& AdvancePayment();

// The UNTDID 1001 invoice type code for Kalmora's document title "PrintName": 380, 875 (advance
// invoice) or 877 (final invoice).
[[nodiscard]] std::string invoiceTypeCode(const std::string& printName);
// Appends "<cbc:InvoiceTypeCode>" with the code of the order's "PrintName".
void appendInvoiceTypeCode(XmlLines& lines, TKMJSONObject& order);

// The escaped content of the payment-terms note: "#SKONTO#TAGE=n#PROZENT=p.pp#" for a cash discount
// whose period lasts 1 to 100 days, otherwise "Zahlbar sofort ohne Abzug." (never empty: an empty
// note is rejected by the XRechnung rules).
[[nodiscard]] std::string paymentTermsNoteText(TKMJSONObject& order);
// Appends "<cbc:Note>" + paymentTermsNoteText + CR LF + "</cbc:Note>" as one entry.
void appendPaymentTermsNote(XmlLines& lines, TKMJSONObject& order);

// Zeroes AdvancePayment() and, when the order carries "Akonto.Value", fills it and appends the
// document-level "<cac:AllowanceCharge>" that deducts the earlier advance invoices named in
// billedInvoiceNumbers. Raises EXMLException (slot 29) when the advance's VAT rate is neither the
// order's high nor its low rate.
void appendAdvanceAllowance(XmlLines& lines, TKMJSONObject& order, const TTaxCode& taxCode,
                            const std::string& billedInvoiceNumbers);

// Appends "<cac:TaxTotal>" with one subtotal per tax category and rate, then "<cac:LegalMonetaryTotal>".
// Every amount is computed from the cent-rounded amounts the invoice shows, so the totals add up
// exactly. Reads AdvancePayment(); call appendAdvanceAllowance first.
void appendTaxTotals(XmlLines& lines, TKMJSONObject& order, const TTaxCode& taxCode);
