/*
 * Flattens an Invoice into one sorted map from term label to text, so two models compare with a
 * single map comparison. Labels are built from term names plus 1-based positions for repeated
 * groups, so the second payment means is "BG-16 2 ..." in both models. A term goes in only when
 * its text is non-empty; flags appear only when true, except an allowance's charge flag, which is
 * always written.
 */
#pragma once

#include <map>
#include <string>

#include "invoice/invoice_model.h"

// The invoice model as a flat list of its business terms, "BT-1" -> "4711", "line 2 BT-131" -> "10.00", empty
// terms left out: two models compare term by term, and a difference names the term. For the tests of readers
// and writers (one case in two syntaxes, a round trip).
inline std::map<std::string, std::string> invoiceTerms(const Invoice& inv)
{
    // Sorted by label, so equal models give equal maps whatever the order in which terms are put.
    std::map<std::string, std::string> terms;
    const auto put = [&terms](const std::string& name, const std::string& value) {
        // Empty texts are skipped, so an absent term and an empty one look the same.
        if (!value.empty())
            terms[name] = value;
    };
    // An identifier gives two terms: the value under name and its scheme under name + "-1", e.g.
    // "BT-18" and "BT-18-1".
    const auto putId = [&put](const std::string& name, const InvoiceId& id) {
        put(name, id.value);
        put(name + "-1", id.scheme);
    };
    // Address parts are labelled after the prefix, e.g. "seller address city" or "BG-15 postal
    // zone".
    const auto putAddress = [&put](const std::string& at, const InvoiceAddress& a) {
        put(at + " street", a.street);
        put(at + " additional street", a.additionalStreet);
        put(at + " line 3", a.line);
        put(at + " city", a.city);
        put(at + " postal zone", a.postalZone);
        put(at + " subdivision", a.subdivision);
        put(at + " country", a.country);
    };
    const auto putParty = [&](const std::string& at, const InvoiceParty& p) {
        put(at + " name", p.name);
        put(at + " trading name", p.tradingName);
        // Identifiers are numbered from 1, so the first one's scheme lands under "seller
        // identifier 1-1".
        for (std::size_t i = 0; i < p.identifiers.size(); ++i)
            putId(at + " identifier " + std::to_string(i + 1), p.identifiers[i]);
        putId(at + " endpoint", p.endpoint);
        putAddress(at + " address", p.address);
        put(at + " VAT id", p.vatId);
        put(at + " tax number", p.taxNumber);
        putId(at + " legal id", p.legalId);
        put(at + " legal form", p.legalForm);
        put(at + " contact", p.contactName);
        put(at + " telephone", p.telephone);
        put(at + " email", p.email);
    };
    const auto putAllowance = [&put](const std::string& at, const InvoiceAllowanceCharge& a) {
        // Written as "true" or "false", never empty, so every allowance or charge leaves at least
        // this term and the two kinds never compare equal.
        put(at + " charge", a.charge ? "true" : "false");
        put(at + " amount", a.amount);
        put(at + " base", a.baseAmount);
        put(at + " percent", a.percent);
        put(at + " reason", a.reason);
        put(at + " reason code", a.reasonCode);
        put(at + " tax category", a.taxCategory);
        put(at + " tax percent", a.taxPercent);
    };
    // Only a credit note adds a term; an invoice leaves it out.
    put("credit note", inv.creditNote ? "true" : "");
    put("BT-24", inv.customizationId);
    put("BT-23", inv.profileId);
    put("BT-1", inv.number);
    put("BT-3", inv.typeCode);
    put("BT-2", inv.issueDate);
    put("BT-9", inv.dueDate);
    put("BT-7", inv.taxPointDate);
    put("BT-8", inv.taxPointDateCode);
    put("BT-5", inv.currency);
    put("BT-6", inv.taxCurrency);
    put("BT-10", inv.buyerReference);
    put("BT-19", inv.accountingCost);
    // Notes go by position, "BT-22 1", "BT-22 2", so reordered notes count as different.
    for (std::size_t i = 0; i < inv.notes.size(); ++i)
        put("BT-22 " + std::to_string(i + 1), inv.notes[i]);
    put("BT-73", inv.period.start);
    put("BT-74", inv.period.end);
    put("BT-13", inv.orderReference);
    put("BT-14", inv.salesOrderReference);
    put("BT-12", inv.contractReference);
    put("BT-11", inv.projectReference);
    put("BT-17", inv.tenderReference);
    put("BT-15", inv.receivingAdviceReference);
    put("BT-16", inv.despatchAdviceReference);
    putId("BT-18", inv.invoicedObject);
    // Each preceding invoice reference gives its id and date under a shared 1-based group number.
    for (std::size_t i = 0; i < inv.precedingInvoices.size(); ++i) {
        put("BG-3 " + std::to_string(i + 1) + " BT-25", inv.precedingInvoices[i].id);
        put("BG-3 " + std::to_string(i + 1) + " BT-26", inv.precedingInvoices[i].date);
    }
    // The four parties share one set of labels, told apart only by the prefix.
    putParty("seller", inv.seller);
    putParty("tax representative", inv.taxRepresentative);
    putParty("buyer", inv.buyer);
    putParty("payee", inv.payee);
    put("BT-72", inv.delivery.date);
    putId("BT-71", inv.delivery.locationId);
    putAddress("BG-15", inv.delivery.address);
    put("BT-70", inv.delivery.recipientName);
    // Payment means are grouped by position, e.g. the first IBAN is "BG-16 1 BT-84".
    for (std::size_t i = 0; i < inv.paymentMeans.size(); ++i) {
        const InvoicePaymentMeans& m = inv.paymentMeans[i];
        const std::string at = "BG-16 " + std::to_string(i + 1);
        put(at + " BT-81", m.code);
        put(at + " BT-82", m.codeName);
        put(at + " BT-83", m.paymentId);
        put(at + " BT-84", m.iban);
        put(at + " BT-85", m.accountName);
        put(at + " BT-86", m.bic);
        put(at + " BT-87", m.cardNumber);
        put(at + " BT-88", m.cardHolder);
        put(at + " BT-89", m.mandate);
        put(at + " BT-91", m.debitedAccount);
    }
    put("BT-20", inv.paymentTerms);
    for (std::size_t i = 0; i < inv.prepaidPayments.size(); ++i) {
        const std::string at = "prepaid " + std::to_string(i + 1);
        put(at + " id", inv.prepaidPayments[i].id);
        put(at + " amount", inv.prepaidPayments[i].amount);
        put(at + " instruction", inv.prepaidPayments[i].instruction);
    }
    // Document-level allowances and charges share one numbering, "BG-20/21 1 charge" and so on, in
    // their order in the model.
    for (std::size_t i = 0; i < inv.allowancesCharges.size(); ++i)
        putAllowance("BG-20/21 " + std::to_string(i + 1), inv.allowancesCharges[i]);
    for (std::size_t i = 0; i < inv.taxSubtotals.size(); ++i) {
        const InvoiceTaxSubtotal& t = inv.taxSubtotals[i];
        const std::string at = "BG-23 " + std::to_string(i + 1);
        put(at + " BT-116", t.taxableAmount);
        put(at + " BT-117", t.taxAmount);
        put(at + " BT-118", t.category);
        put(at + " BT-119", t.percent);
        put(at + " BT-120", t.exemptionReason);
        put(at + " BT-121", t.exemptionCode);
    }
    const InvoiceTotals& t = inv.totals;
    put("BT-106", t.lineTotal);
    put("BT-109", t.taxExclusive);
    put("BT-112", t.taxInclusive);
    put("BT-107", t.allowanceTotal);
    put("BT-108", t.chargeTotal);
    put("BT-113", t.prepaid);
    put("BT-114", t.rounding);
    put("BT-115", t.payable);
    put("BT-110", t.taxTotal);
    put("BT-111", t.taxTotalTaxCurrency);
    for (std::size_t i = 0; i < inv.attachments.size(); ++i) {
        const InvoiceAttachment& a = inv.attachments[i];
        const std::string at = "BG-24 " + std::to_string(i + 1);
        put(at + " BT-122", a.id);
        put(at + " BT-123", a.description);
        put(at + " type code", a.typeCode);
        put(at + " BT-125-2", a.fileName);
        put(at + " BT-125-1", a.mimeCode);
        put(at + " BT-124", a.uri);
        // The damaged flag appears only when set.
        put(at + " damaged", a.damaged ? "true" : "");
        // The byte count is written only for embedded data: an embedded empty file still adds "0",
        // while its bytes on the next line add nothing.
        put(at + " BT-125 bytes", a.embedded ? std::to_string(a.data.size()) : "");
        put(at + " BT-125", a.data);
    }
    for (std::size_t i = 0; i < inv.lines.size(); ++i) {
        const InvoiceLine& l = inv.lines[i];
        const std::string at = "line " + std::to_string(i + 1);
        put(at + " level", l.level ? std::to_string(l.level) : "");
        put(at + " BT-126", l.id);
        put(at + " BT-127", l.note);
        putId(at + " BT-128", l.objectId);
        put(at + " BT-129", l.quantity);
        put(at + " BT-130", l.unitCode);
        put(at + " BT-131", l.netAmount);
        put(at + " BT-132", l.orderLineReference);
        put(at + " BT-133", l.accountingCost);
        put(at + " BT-134", l.period.start);
        put(at + " BT-135", l.period.end);
        for (std::size_t j = 0; j < l.allowancesCharges.size(); ++j)
            putAllowance(at + " BG-27/28 " + std::to_string(j + 1), l.allowancesCharges[j]);
        put(at + " BT-153", l.itemName);
        put(at + " BT-154", l.description);
        put(at + " BT-155", l.sellerItemId);
        put(at + " BT-156", l.buyerItemId);
        putId(at + " BT-157", l.standardItemId);
        for (std::size_t j = 0; j < l.classifications.size(); ++j)
            putId(at + " BT-158 " + std::to_string(j + 1), l.classifications[j]);
        put(at + " BT-159", l.originCountry);
        for (std::size_t j = 0; j < l.attributes.size(); ++j) {
            // Attribute name and value share the index j, so each pair stays matched.
            put(at + " BT-160 " + std::to_string(j + 1), l.attributes[j].name);
            put(at + " BT-161 " + std::to_string(j + 1), l.attributes[j].value);
        }
        put(at + " BT-151", l.taxCategory);
        put(at + " BT-152", l.taxPercent);
        put(at + " BT-146", l.price);
        put(at + " BT-149", l.baseQuantity);
        put(at + " BT-150", l.baseUnitCode);
        put(at + " BT-147", l.priceDiscount);
        put(at + " BT-148", l.grossPrice);
    }
    return terms;
}
