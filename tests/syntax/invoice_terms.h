/*
 * Flattens an Invoice into a list of "path=value" strings so that two models can be compared as
 * two lists. The constructor walks the model once, in a fixed order, and hands each term to add,
 * which keeps only non-empty values. id, address, party and allowanceCharge expand a composite
 * term into several terms under a common path prefix. Repeated terms carry their position in
 * brackets, such as "lines[2].allowancesCharges[0].amount", so a difference names the exact term.
 * Two models compare equal only when every non-empty term matches and sits at the same index.
 */
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "invoice/invoice_model.h"

// Every term of an invoice as one "path=value" line, in the model's order, empty terms left out: two models are
// equal term by term when their lines are, and a difference names the term.
class InvoiceTerms
{
public:
    explicit InvoiceTerms(const Invoice& invoice);
    // Filled once by the constructor, in the order of its walk.
    [[nodiscard]] const std::vector<std::string>& lines() const { return m_lines; }

private:
    void add(const std::string& path, const std::string& value);
    void id(const std::string& path, const InvoiceId& value);
    void address(const std::string& path, const InvoiceAddress& value);
    void party(const std::string& path, const InvoiceParty& value);
    void allowanceCharge(const std::string& path, const InvoiceAllowanceCharge& value);

    std::vector<std::string> m_lines;
};

// Every term goes through here; an empty value adds nothing, so an empty term and a missing one
// look the same.
inline void InvoiceTerms::add(const std::string& path, const std::string& value)
{
    if (!value.empty())
        m_lines.push_back(path + "=" + value);
}

// An identifier gives up to two lines, path and path.scheme, and a scheme without a value still
// appears.
inline void InvoiceTerms::id(const std::string& path, const InvoiceId& value)
{
    add(path, value.value);
    add(path + ".scheme", value.scheme);
}

inline void InvoiceTerms::address(const std::string& path, const InvoiceAddress& a)
{
    add(path + ".street", a.street);
    add(path + ".additionalStreet", a.additionalStreet);
    add(path + ".line", a.line);
    add(path + ".city", a.city);
    add(path + ".postalZone", a.postalZone);
    add(path + ".subdivision", a.subdivision);
    add(path + ".country", a.country);
}

// Identifiers are numbered by position, while endpoint and legalId are single identifiers under
// their own names.
inline void InvoiceTerms::party(const std::string& path, const InvoiceParty& p)
{
    add(path + ".name", p.name);
    add(path + ".tradingName", p.tradingName);
    for (std::size_t i = 0; i < p.identifiers.size(); ++i)
        id(path + ".identifiers[" + std::to_string(i) + "]", p.identifiers[i]);
    id(path + ".endpoint", p.endpoint);
    address(path + ".address", p.address);
    add(path + ".vatId", p.vatId);
    add(path + ".taxNumber", p.taxNumber);
    id(path + ".legalId", p.legalId);
    add(path + ".legalForm", p.legalForm);
    add(path + ".contactName", p.contactName);
    add(path + ".telephone", p.telephone);
    add(path + ".email", p.email);
}

inline void InvoiceTerms::allowanceCharge(const std::string& path, const InvoiceAllowanceCharge& a)
{
    // charge is never empty here, so every allowance or charge yields at least its .charge line,
    // such as "allowancesCharges[0].charge=false", even when all its other fields are empty.
    add(path + ".charge", a.charge ? "true" : "false");
    add(path + ".amount", a.amount);
    add(path + ".baseAmount", a.baseAmount);
    add(path + ".percent", a.percent);
    add(path + ".reason", a.reason);
    add(path + ".reasonCode", a.reasonCode);
    add(path + ".taxCategory", a.taxCategory);
    add(path + ".taxPercent", a.taxPercent);
}

inline InvoiceTerms::InvoiceTerms(const Invoice& inv)
{
    add("customizationId", inv.customizationId);
    add("profileId", inv.profileId);
    add("number", inv.number);
    add("typeCode", inv.typeCode);
    add("issueDate", inv.issueDate);
    add("dueDate", inv.dueDate);
    add("taxPointDate", inv.taxPointDate);
    add("currency", inv.currency);
    add("taxCurrency", inv.taxCurrency);
    add("buyerReference", inv.buyerReference);
    add("accountingCost", inv.accountingCost);
    // Indices count the model's entries, empty ones included: notes {"", "B"} give only
    // "notes[1]=B", which differs from the "notes[0]=B" of notes {"B"}.
    for (std::size_t i = 0; i < inv.notes.size(); ++i)
        add("notes[" + std::to_string(i) + "]", inv.notes[i]);
    add("period.start", inv.period.start);
    add("period.end", inv.period.end);
    add("orderReference", inv.orderReference);
    add("salesOrderReference", inv.salesOrderReference);
    add("contractReference", inv.contractReference);
    add("projectReference", inv.projectReference);
    add("tenderReference", inv.tenderReference);
    add("receivingAdviceReference", inv.receivingAdviceReference);
    add("despatchAdviceReference", inv.despatchAdviceReference);
    id("invoicedObject", inv.invoicedObject);
    for (std::size_t i = 0; i < inv.precedingInvoices.size(); ++i) {
        add("precedingInvoices[" + std::to_string(i) + "].id", inv.precedingInvoices[i].id);
        add("precedingInvoices[" + std::to_string(i) + "].date", inv.precedingInvoices[i].date);
    }
    // Each party is walked in full, so the tax representative's or payee's terms appear only when
    // set.
    party("seller", inv.seller);
    party("taxRepresentative", inv.taxRepresentative);
    party("buyer", inv.buyer);
    party("payee", inv.payee);
    add("delivery.date", inv.delivery.date);
    id("delivery.locationId", inv.delivery.locationId);
    address("delivery.address", inv.delivery.address);
    add("delivery.recipientName", inv.delivery.recipientName);
    // Payment means are numbered, and all their fields share the prefix, for example
    // paymentMeans[1].paymentId.
    for (std::size_t i = 0; i < inv.paymentMeans.size(); ++i) {
        const auto& m = inv.paymentMeans[i];
        const std::string p = "paymentMeans[" + std::to_string(i) + "]";
        add(p + ".code", m.code);
        add(p + ".codeName", m.codeName);
        add(p + ".paymentId", m.paymentId);
        add(p + ".iban", m.iban);
        add(p + ".accountName", m.accountName);
        add(p + ".bic", m.bic);
        add(p + ".cardNumber", m.cardNumber);
        add(p + ".cardHolder", m.cardHolder);
        add(p + ".mandate", m.mandate);
        add(p + ".debitedAccount", m.debitedAccount);
    }
    add("paymentTerms", inv.paymentTerms);
    // Prepaid payments give up to three lines each; one with all fields empty leaves no trace.
    for (std::size_t i = 0; i < inv.prepaidPayments.size(); ++i) {
        const std::string p = "prepaidPayments[" + std::to_string(i) + "]";
        add(p + ".id", inv.prepaidPayments[i].id);
        add(p + ".amount", inv.prepaidPayments[i].amount);
        add(p + ".instruction", inv.prepaidPayments[i].instruction);
    }
    for (std::size_t i = 0; i < inv.allowancesCharges.size(); ++i)
        allowanceCharge("allowancesCharges[" + std::to_string(i) + "]", inv.allowancesCharges[i]);
    for (std::size_t i = 0; i < inv.taxSubtotals.size(); ++i) {
        const auto& s = inv.taxSubtotals[i];
        const std::string p = "taxSubtotals[" + std::to_string(i) + "]";
        add(p + ".taxableAmount", s.taxableAmount);
        add(p + ".taxAmount", s.taxAmount);
        add(p + ".category", s.category);
        add(p + ".percent", s.percent);
        add(p + ".exemptionReason", s.exemptionReason);
        add(p + ".exemptionCode", s.exemptionCode);
    }
    // Totals are single values with no index, so an empty total simply drops out.
    const auto& t = inv.totals;
    add("totals.lineTotal", t.lineTotal);
    add("totals.taxExclusive", t.taxExclusive);
    add("totals.taxInclusive", t.taxInclusive);
    add("totals.allowanceTotal", t.allowanceTotal);
    add("totals.chargeTotal", t.chargeTotal);
    add("totals.prepaid", t.prepaid);
    add("totals.rounding", t.rounding);
    add("totals.payable", t.payable);
    add("totals.taxTotal", t.taxTotal);
    add("totals.taxTotalTaxCurrency", t.taxTotalTaxCurrency);
    for (std::size_t i = 0; i < inv.attachments.size(); ++i) {
        const auto& a = inv.attachments[i];
        const std::string p = "attachments[" + std::to_string(i) + "]";
        add(p + ".id", a.id);
        add(p + ".description", a.description);
        add(p + ".typeCode", a.typeCode);
        add(p + ".fileName", a.fileName);
        add(p + ".mimeCode", a.mimeCode);
        add(p + ".uri", a.uri);
        // Unlike charge, these flags write nothing when false, so only a true flag shows up.
        add(p + ".embedded", a.embedded ? "true" : "");
        add(p + ".damaged", a.damaged ? "true" : "");
        // The attachment data is reduced to its size and a std::hash value, such as "3 bytes, hash
        // ...". std::hash results need not agree between standard libraries, so these lines are
        // comparable within one run, not between builds.
        add(p + ".data", a.data.empty() ? ""
                                        : std::to_string(a.data.size()) + " bytes, hash " +
                                              std::to_string(std::hash<std::string>{}(a.data)));
    }
    for (std::size_t i = 0; i < inv.lines.size(); ++i) {
        const auto& l = inv.lines[i];
        const std::string p = "lines[" + std::to_string(i) + "]";
        // std::to_string never gives an empty string, so every line has a level term; level 0
        // gives "lines[0].level=0".
        add(p + ".level", std::to_string(l.level));
        add(p + ".id", l.id);
        add(p + ".note", l.note);
        id(p + ".objectId", l.objectId);
        add(p + ".quantity", l.quantity);
        add(p + ".unitCode", l.unitCode);
        add(p + ".netAmount", l.netAmount);
        add(p + ".orderLineReference", l.orderLineReference);
        add(p + ".accountingCost", l.accountingCost);
        add(p + ".period.start", l.period.start);
        add(p + ".period.end", l.period.end);
        // Line allowances and charges nest under the line's prefix, for example
        // lines[0].allowancesCharges[1].amount.
        for (std::size_t j = 0; j < l.allowancesCharges.size(); ++j)
            allowanceCharge(p + ".allowancesCharges[" + std::to_string(j) + "]", l.allowancesCharges[j]);
        add(p + ".itemName", l.itemName);
        add(p + ".description", l.description);
        add(p + ".sellerItemId", l.sellerItemId);
        add(p + ".buyerItemId", l.buyerItemId);
        id(p + ".standardItemId", l.standardItemId);
        // Classifications are identifiers, so each gives a value line and possibly a .scheme line.
        for (std::size_t j = 0; j < l.classifications.size(); ++j)
            id(p + ".classifications[" + std::to_string(j) + "]", l.classifications[j]);
        add(p + ".originCountry", l.originCountry);
        // The name and value of an attribute are added separately, so an attribute with an empty
        // value still shows its name.
        for (std::size_t j = 0; j < l.attributes.size(); ++j) {
            add(p + ".attributes[" + std::to_string(j) + "].name", l.attributes[j].name);
            add(p + ".attributes[" + std::to_string(j) + "].value", l.attributes[j].value);
        }
        add(p + ".taxCategory", l.taxCategory);
        add(p + ".taxPercent", l.taxPercent);
        add(p + ".price", l.price);
        add(p + ".baseQuantity", l.baseQuantity);
        add(p + ".baseUnitCode", l.baseUnitCode);
        add(p + ".priceDiscount", l.priceDiscount);
        add(p + ".grossPrice", l.grossPrice);
    }
}
