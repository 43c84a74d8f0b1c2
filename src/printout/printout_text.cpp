/*
 * Turns the invoice model into the UTF-8 texts of the printed invoice: address blocks, the facts
 * beside them, position details, totals, payment, notes, further sections and footer columns.
 * Every public function builds its result with the two append helpers and joined, which leave out
 * empty values. A field the invoice does not carry therefore produces no line, row or stray
 * separator. Dates, amounts, numbers, units and payment means are formatted by the helpers it
 * calls; this file decides which values appear, under which labels and in which order.
 */
#include "printout/printout_text.h"

#include "preview/preview_codes.h"

namespace {

// Keeps a line only when it has text, so callers may pass an empty or conditional string.
void append(std::vector<std::string>& lines, const std::string& line)
{
    if (!line.empty())
        lines.push_back(line);
}

// Drops a labelled row whose value is empty; the label is never shown alone.
void append(std::vector<LabelledValue>& rows, std::string label, const std::string& value)
{
    if (!value.empty())
        rows.emplace_back(std::move(label), value);
}

// Skips empty parts and puts the separator only between kept ones: {"", "10115", "", "Berlin"}
// with " " gives "10115 Berlin", and all-empty parts give an empty string.
std::string joined(const std::vector<std::string>& parts, const std::string& separator)
{
    std::string text;
    for (const std::string& part : parts) {
        if (part.empty())
            continue;
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

std::string cityLine(const InvoiceAddress& address)
{
    return joined({address.postalZone, address.city}, " ");
}

std::string periodText(const InvoicePeriod& period)
{
    // An open end reads "ab" or "bis" with the one known date. Both ends empty give an empty text,
    // which append then drops.
    if (period.start.empty() && period.end.empty())
        return {};
    if (period.end.empty())
        return "ab " + germanDate(period.start);
    if (period.start.empty())
        return "bis " + germanDate(period.end);
    return germanDate(period.start) + " bis " + germanDate(period.end);
}

std::string signedAmount(const std::string& sign, const std::string& amount, const std::string& currency)
{
    // An empty amount yields empty text rather than the sign alone, so the row disappears.
    return amount.empty() ? std::string() : sign + germanAmount(amount, currency);
}

std::string allowanceChargeText(const InvoiceAllowanceCharge& entry)
{
    std::string text = entry.charge ? "Zuschlag" : "Nachlass";
    // The written reason wins; the reason code stands in only when no reason is written.
    const std::string reason = entry.reason.empty() ? entry.reasonCode : entry.reason;
    if (!reason.empty())
        text += " " + reason;
    // The percent with its base amount is left out when the percent is empty, and the VAT rate
    // likewise; with neither, no parentheses are added.
    std::string detail =
        joined({entry.percent.empty() ? "" : percentText(entry.percent) + " von " + germanNumber(entry.baseAmount, 2),
                entry.taxPercent.empty() ? "" : "USt. " + percentText(entry.taxPercent)},
               ", ");
    return detail.empty() ? text : text + " (" + detail + ")";
}

std::string withoutSubjectCode(const std::string& note)
{
    // A note of an XRechnung may begin with its subject code between hashes ("#ADU#"): a code for software.
    if (note.size() >= 5 && note[0] == '#' && note[4] == '#')
        return note.substr(5);
    return note;
}

} // namespace

std::vector<std::string> addressLines(const InvoiceParty& party)
{
    std::vector<std::string> lines;
    // The name leads, with the trading name standing in when there is no name. The trading name is
    // added second only when a name exists and differs from it.
    append(lines, party.name.empty() ? party.tradingName : party.name);
    if (!party.name.empty() && party.tradingName != party.name)
        append(lines, party.tradingName);
    append(lines, party.address.street);
    append(lines, party.address.additionalStreet);
    append(lines, party.address.line);
    append(lines, cityLine(party.address));
    append(lines, party.address.subdivision);
    if (party.address.country != "DE")
        append(lines, party.address.country);
    return lines;
}

std::string oneLineAddress(const InvoiceAddress& address)
{
    return joined({address.street, cityLine(address)}, " \xc2\xb7 ");
}

std::string returnAddress(const InvoiceParty& seller)
{
    return joined({seller.name.empty() ? seller.tradingName : seller.name, oneLineAddress(seller.address)},
                  " \xc2\xb7 ");
}

std::vector<LabelledValue> invoiceFacts(const Invoice& invoice)
{
    std::vector<LabelledValue> rows;
    // A credit is recognised by the flag or by type code 381; either one switches the number and
    // date labels.
    const bool credit = invoice.creditNote || invoice.typeCode == "381";
    append(rows, credit ? "Gutschriftsnummer" : "Rechnungsnummer", invoice.number);
    append(rows, credit ? "Datum" : "Rechnungsdatum", germanDate(invoice.issueDate));
    append(rows, "F\xc3\xa4llig am", germanDate(invoice.dueDate));
    append(rows, "Lieferdatum", germanDate(invoice.delivery.date));
    append(rows, "Leistungszeitraum", periodText(invoice.period));
    append(rows, "Steuerdatum", germanDate(invoice.taxPointDate));
    append(rows, "Leitweg-ID", invoice.buyerReference);
    append(rows, "Bestellnummer", invoice.orderReference);
    append(rows, "Auftragsnummer", invoice.salesOrderReference);
    append(rows, "Vertrag", invoice.contractReference);
    append(rows, "Projekt", invoice.projectReference);
    append(rows, "Vergabe", invoice.tenderReference);
    append(rows, "Wareneingang", invoice.receivingAdviceReference);
    append(rows, "Versandanzeige", invoice.despatchAdviceReference);
    append(rows, "Objekt", invoice.invoicedObject.value);
    append(rows, "Buchungskonto", invoice.accountingCost);
    for (const InvoiceDocumentReference& preceding : invoice.precedingInvoices)
        append(rows, "Zu Rechnung",
               preceding.date.empty() ? preceding.id : preceding.id + " vom " + germanDate(preceding.date));
    append(rows, "Ihre USt-IdNr.", invoice.buyer.vatId);
    append(rows, "Ansprechpartner", invoice.buyer.contactName);
    if (!invoice.currency.empty() && invoice.currency != "EUR")
        append(rows, "W\xc3\xa4hrung", invoice.currency);
    return rows;
}

std::string positionDetails(const InvoiceLine& line, const std::string& currency)
{
    std::vector<std::string> parts{line.description, line.note};
    if (!line.period.start.empty() || !line.period.end.empty())
        parts.push_back("Leistungszeitraum " + periodText(line.period));
    // The price base is shown only when the base quantity formats as something other than "1"; the
    // base unit falls back to the line's unit.
    if (!line.baseQuantity.empty() && germanNumber(line.baseQuantity, 0) != "1")
        parts.push_back("Preis je " + germanNumber(line.baseQuantity, 0) + " " +
                        unitName(line.baseUnitCode.empty() ? line.unitCode : line.baseUnitCode));
    if (!line.grossPrice.empty() && !line.priceDiscount.empty())
        parts.push_back("Bruttopreis " + germanAmount(line.grossPrice, currency) + ", Rabatt " +
                        germanAmount(line.priceDiscount, currency));
    for (const InvoiceAllowanceCharge& entry : line.allowancesCharges)
        parts.push_back(allowanceChargeText(entry) + ": " +
                        signedAmount(entry.charge ? "+" : "-", entry.amount, currency));
    if (!line.orderLineReference.empty())
        parts.push_back("Bestellposition " + line.orderLineReference);
    // An empty description or note leaves no blank line, since joined skips empty parts.
    return joined(parts, "\n");
}

std::string unitName(const std::string& code)
{
    std::string text = unitText(code);
    const std::string suffix = " (" + code + ")";
    // Strips a trailing " (code)" from unitText's text: for code "C", a text "Name (C)" gives
    // "Name". The text must be longer than the suffix, so a text that is only the suffix is kept
    // as it is.
    if (text.size() > suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        text.resize(text.size() - suffix.size());
    return text;
}

std::string percentText(const std::string& percent)
{
    return percent.empty() ? std::string() : germanNumber(percent, 0) + " %";
}

std::vector<LabelledValue> totalRows(const Invoice& invoice)
{
    const std::string& currency = invoice.currency;
    const InvoiceTotals& totals = invoice.totals;
    std::vector<LabelledValue> rows;
    append(rows, "Summe der Positionen (netto)", germanAmount(totals.lineTotal, currency));
    for (const InvoiceAllowanceCharge& entry : invoice.allowancesCharges)
        append(rows, allowanceChargeText(entry), signedAmount(entry.charge ? "+" : "-", entry.amount, currency));
    // The net total after document allowances is repeated only when such entries exist or its text
    // differs from the line total. The comparison is of strings, so "100" and "100.00" count as
    // different.
    if (!invoice.allowancesCharges.empty() || totals.taxExclusive != totals.lineTotal)
        append(rows, "Gesamtbetrag netto", germanAmount(totals.taxExclusive, currency));
    append(rows, "Umsatzsteuer", germanAmount(totals.taxTotal, currency));
    // VAT in a second currency appears only when that currency is set and differs from the invoice
    // currency.
    if (!invoice.taxCurrency.empty() && invoice.taxCurrency != currency)
        append(rows, "Umsatzsteuer in " + invoice.taxCurrency,
               germanAmount(totals.taxTotalTaxCurrency, invoice.taxCurrency));
    append(rows, "Gesamtbetrag brutto", germanAmount(totals.taxInclusive, currency));
    // Prepaid amounts carry a leading minus; an empty prepaid leaves the row out.
    append(rows, "Bereits gezahlt", signedAmount("-", totals.prepaid, currency));
    append(rows, "Rundung", germanAmount(totals.rounding, currency));
    append(rows, "Zahlbetrag", germanAmount(totals.payable, currency));
    return rows;
}

std::vector<std::string> paymentParagraphs(const Invoice& invoice)
{
    std::vector<std::string> paragraphs;
    append(paragraphs, invoice.paymentTerms);
    for (const InvoicePaymentMeans& means : invoice.paymentMeans) {
        std::vector<std::string> lines;
        // Each payment means gives one paragraph with at least its name line, taken from codeName
        // or else from the code.
        lines.push_back(means.codeName.empty() ? paymentMeansText(means.code) : means.codeName);
        const std::string& account = means.iban;
        // The IBAN line is pushed directly because it always has text; the BIC joins it only when
        // present.
        if (!account.empty())
            lines.push_back(joined({"IBAN " + account, means.bic.empty() ? "" : "BIC " + means.bic}, ", "));
        append(lines, means.accountName.empty() ? "" : "Kontoinhaber " + means.accountName);
        append(lines, means.cardNumber.empty() ? "" : "Karte " + means.cardNumber + " " + means.cardHolder);
        append(lines, means.mandate.empty() ? "" : "Mandatsreferenz " + means.mandate);
        append(lines, means.debitedAccount.empty() ? "" : "Belastetes Konto " + means.debitedAccount);
        append(lines, means.paymentId.empty() ? "" : "Verwendungszweck " + means.paymentId);
        paragraphs.push_back(joined(lines, "\n"));
    }
    return paragraphs;
}

std::vector<std::string> noteParagraphs(const Invoice& invoice)
{
    std::vector<std::string> paragraphs;
    for (const std::string& note : invoice.notes)
        append(paragraphs, withoutSubjectCode(note));
    return paragraphs;
}

std::vector<LabelledValue> furtherSections(const Invoice& invoice)
{
    std::vector<LabelledValue> sections;
    const InvoiceDelivery& delivery = invoice.delivery;
    // The delivery recipient is wrapped in a temporary party so addressLines formats it like any
    // address; its trading name stays empty.
    InvoiceParty deliveryParty;
    deliveryParty.name = delivery.recipientName;
    deliveryParty.address = delivery.address;
    std::vector<std::string> deliveryLines = addressLines(deliveryParty);
    if (!delivery.locationId.value.empty())
        deliveryLines.push_back("Lieferort " + delivery.locationId.value);
    // Each heading is added only when its joined text is non-empty, so an invoice without delivery
    // data gets no delivery section.
    append(sections, "Lieferanschrift", joined(deliveryLines, "\n"));
    append(sections, "Zahlungsempf\xc3\xa4nger", joined(addressLines(invoice.payee), "\n"));
    std::vector<std::string> representative = addressLines(invoice.taxRepresentative);
    if (!invoice.taxRepresentative.vatId.empty())
        representative.push_back("USt-IdNr. " + invoice.taxRepresentative.vatId);
    append(sections, "Steuerlicher Vertreter", joined(representative, "\n"));
    std::vector<std::string> payments;
    for (const InvoicePrepaidPayment& payment : invoice.prepaidPayments)
        payments.push_back(
            joined({payment.id, germanAmount(payment.amount, invoice.currency), payment.instruction}, ", "));
    append(sections, "Vorauszahlungen", joined(payments, "\n"));
    std::vector<std::string> attachments;
    for (const InvoiceAttachment& attachment : invoice.attachments)
        attachments.push_back(
            joined({attachment.id, attachment.description, attachment.embedded ? attachment.fileName : attachment.uri},
                   " \xe2\x80\x93 "));
    append(sections, "Anlagen (in der elektronischen Rechnung)", joined(attachments, "\n"));
    return sections;
}

std::vector<std::vector<std::string>> footerColumns(const Invoice& invoice)
{
    const InvoiceParty& seller = invoice.seller;
    // There are always four columns in fixed order, and any of them may be empty.
    std::vector<std::vector<std::string>> columns(4);
    append(columns[0], seller.name.empty() ? seller.tradingName : seller.name);
    append(columns[0], seller.address.street);
    append(columns[0],
           joined({seller.address.country == "DE" ? "" : seller.address.country, cityLine(seller.address)}, "-"));
    append(columns[1], seller.vatId.empty() ? "" : "USt-IdNr. " + seller.vatId);
    append(columns[1], seller.taxNumber.empty() ? "" : "Steuernummer " + seller.taxNumber);
    append(columns[1], seller.legalId.value.empty() ? "" : "Register " + seller.legalId.value);
    append(columns[1], seller.legalForm);
    append(columns[2], seller.contactName);
    append(columns[2], seller.telephone.empty() ? "" : "Telefon " + seller.telephone);
    append(columns[2], seller.email.empty() ? "" : "E-Mail " + seller.email);
    // Only the first payment means with an IBAN fills the bank column; the break stops after it.
    for (const InvoicePaymentMeans& means : invoice.paymentMeans) {
        if (means.iban.empty())
            continue;
        append(columns[3], means.accountName);
        append(columns[3], "IBAN " + means.iban);
        append(columns[3], means.bic.empty() ? "" : "BIC " + means.bic);
        break;
    }
    return columns;
}
