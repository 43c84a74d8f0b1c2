/*
 * Maps each invoice format to its command-line name, editor caption, file extension and XRechnung
 * flag through one table, and checks an invoice against the terms a format requires. Every lookup
 * goes through rowOf, so a new format needs only a row in kFormatRows. missingForFormat always
 * tests the EN 16931 terms and adds the XRechnung terms only for formats whose row sets the flag.
 * refuseIncompleteForFormat turns that list into an EKMError.
 */
#include "syntax/invoice_format.h"

#include "common/error.h"

namespace {

// One row per format; each lookup function reads a single field of the matching row.
struct FormatRow
{
    InvoiceFormat format;
    std::string_view name, caption, extension;
    // Whether the format follows the XRechnung rules; this alone decides whether missingForFormat
    // also checks kXRechnungTerms.
    bool xrechnung;
};

constexpr FormatRow kFormatRows[] = {
    {InvoiceFormat::XRechnungUbl, "xrechnung-ubl", "XRechnung (UBL)", ".xml", true},
    {InvoiceFormat::XRechnungCii, "xrechnung-cii", "XRechnung (CII)", ".xml", true},
    {InvoiceFormat::Zugferd, "zugferd", "ZUGFeRD-PDF", ".pdf", false},
    {InvoiceFormat::ZugferdXRechnung, "zugferd-xrechnung", "ZUGFeRD-PDF mit XRechnung", ".pdf", true},
};

// Linear search over the four rows; a value absent from the table yields the first row instead of
// failing.
const FormatRow& rowOf(InvoiceFormat format)
{
    for (const auto& row : kFormatRows)
        if (row.format == format)
            return row;
    return kFormatRows[0];
}

// A term the rules require: its German name and where the model holds it.
struct RequiredTerm
{
    const char* name;
    // Returns true when the invoice holds the term, tested only as the field being non-empty, so a
    // value of spaces counts as present.
    bool (*present)(const Invoice&);
};

// EN 16931 (BR-01 to BR-16 in part): what every e-invoice must name.
const RequiredTerm kEn16931Terms[] = {
    {"Rechnungsnummer (BT-1)", [](const Invoice& i) { return !i.number.empty(); }},
    {"Rechnungsdatum (BT-2)", [](const Invoice& i) { return !i.issueDate.empty(); }},
    {"Rechnungsart (BT-3)", [](const Invoice& i) { return !i.typeCode.empty(); }},
    {"W\xe4hrung (BT-5)", [](const Invoice& i) { return !i.currency.empty(); }},
    {"Name des Verk\xe4ufers (BT-27)", [](const Invoice& i) { return !i.seller.name.empty(); }},
    {"Land des Verk\xe4ufers (BT-40)", [](const Invoice& i) { return !i.seller.address.country.empty(); }},
    {"Name des K\xe4ufers (BT-44)", [](const Invoice& i) { return !i.buyer.name.empty(); }},
    {"Land des K\xe4ufers (BT-55)", [](const Invoice& i) { return !i.buyer.address.country.empty(); }},
    {"Rechnungspositionen (BG-25)", [](const Invoice& i) { return !i.lines.empty(); }},
};

// XRechnung 3.0 (BR-DE-1 to BR-DE-16 in part): what the German public buyers require besides.
const RequiredTerm kXRechnungTerms[] = {
    {"Leitweg-ID (BT-10)", [](const Invoice& i) { return !i.buyerReference.empty(); }},
    {"elektronische Adresse des Verk\xe4ufers (BT-34)",
     [](const Invoice& i) { return !i.seller.endpoint.value.empty(); }},
    {"elektronische Adresse des K\xe4ufers (BT-49)", [](const Invoice& i) { return !i.buyer.endpoint.value.empty(); }},
    {"Kontakt des Verk\xe4ufers (BT-41)", [](const Invoice& i) { return !i.seller.contactName.empty(); }},
    {"Telefon des Verk\xe4ufers (BT-42)", [](const Invoice& i) { return !i.seller.telephone.empty(); }},
    {"E-Mail des Verk\xe4ufers (BT-43)", [](const Invoice& i) { return !i.seller.email.empty(); }},
    {"Ort des Verk\xe4ufers (BT-37)", [](const Invoice& i) { return !i.seller.address.city.empty(); }},
    {"Postleitzahl des Verk\xe4ufers (BT-38)", [](const Invoice& i) { return !i.seller.address.postalZone.empty(); }},
    {"Ort des K\xe4ufers (BT-52)", [](const Invoice& i) { return !i.buyer.address.city.empty(); }},
    {"Postleitzahl des K\xe4ufers (BT-53)", [](const Invoice& i) { return !i.buyer.address.postalZone.empty(); }},
    {"Zahlungsanweisungen (BG-16)", [](const Invoice& i) { return !i.paymentMeans.empty(); }},
};

} // namespace

std::string_view invoiceFormatName(InvoiceFormat format)
{
    return rowOf(format).name;
}

// The match is exact and case-sensitive, so "ZUGFeRD" or " zugferd" yields nullopt.
std::optional<InvoiceFormat> invoiceFormatNamed(std::string_view name)
{
    for (const auto& row : kFormatRows)
        if (row.name == name)
            return row.format;
    return std::nullopt;
}

std::string_view invoiceFormatCaption(InvoiceFormat format)
{
    return rowOf(format).caption;
}

std::string_view invoiceFormatExtension(InvoiceFormat format)
{
    return rowOf(format).extension;
}

bool isXRechnungFormat(InvoiceFormat format)
{
    return rowOf(format).xrechnung;
}

// EN 16931 terms come first in table order, then XRechnung ones. For example, an invoice lacking
// its number and Leitweg-ID yields only "Rechnungsnummer (BT-1)" for Zugferd, because that row's
// flag is false, but both names for XRechnungCii.
std::vector<std::string> missingForFormat(const Invoice& invoice, InvoiceFormat format)
{
    std::vector<std::string> missing;
    for (const auto& term : kEn16931Terms)
        if (!term.present(invoice))
            missing.emplace_back(term.name);
    if (isXRechnungFormat(format))
        for (const auto& term : kXRechnungTerms)
            if (!term.present(invoice))
                missing.emplace_back(term.name);
    return missing;
}

void refuseIncompleteForFormat(const Invoice& invoice, InvoiceFormat format)
{
    const auto missing = missingForFormat(invoice, format);
    // A complete invoice returns without effect, so callers can call this before every write.
    if (missing.empty())
        return;
    std::string list;
    // Joins with ", ": ["A", "B"] gives "A, B"; the first term gets no separator because list is
    // still empty.
    for (const auto& term : missing)
        list += (list.empty() ? "" : ", ") + term;
    throw EKMError(std::string("Die Rechnung kann nicht als ") + std::string(invoiceFormatCaption(format)) +
                   " geschrieben werden; es fehlt: " + list + ".");
}
