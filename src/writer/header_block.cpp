#include "writer/header_block.h"

#include <charconv>

#include "common/cp1252_literal.h"
#include "common/date_value.h"
#include "common/error.h"
#include "model/kmjson_object.h"
#include "model/settings.h"
#include "rules/check_table.h"
#include "rules/field_validators.h"
#include "rules/text_rules.h"
#include "rules/xml_exception.h"
#include "writer/rtf_text.h"

namespace {

constexpr int kDefaultPaymentDays = 14;
constexpr std::size_t kNoteLimit = 255;
constexpr std::size_t kPaymentIdLimit = 200;

std::string orderText(TKMJSONObject& order, std::string_view key)
{
    return (*order.Order())[key].asText();
}

// A date the invoice can write: years 1 to 9999.
bool isCalendarDate(TDateTime value)
{
    return decodeDateTime(value).year != 0;
}

TDateTime invoiceDate(TKMJSONObject& order)
{
    return isoDateOf(orderText(order, "Date"));
}

std::string missingDateMessage(const std::string& text)
{
    constexpr std::size_t kQuotedLimit = 40;
    if (trimText(text).empty())
        return "Der Auftrag hat kein Rechnungsdatum. Geben Sie in Kalmora ein Datum ein und speichern Sie den "
               "Auftrag.";
    return "Das Rechnungsdatum \"" + ShortenText(text, kQuotedLimit) +
           "\" des Auftrags ist kein gültiges Datum. Geben Sie in Kalmora ein Datum ein und speichern Sie den "
           "Auftrag."_cp1252;
}

void appendReference(XmlLines& lines, const std::string& value, int slot, const char* element)
{
    const std::string text = XMLText(CheckField(value, slot));
    if (text.empty())
        return;
    lines.push_back(std::string("<cac:") + element + ">");
    lines.push_back("<cbc:ID>" + text + "</cbc:ID>");
    lines.push_back(std::string("</cac:") + element + ">");
}

} // namespace

TDateTime isoDateOf(std::string_view text)
{
    // A zone offset ("+01:00", "-0500") is ignored like the "Z" designator: the invoice wants the day
    // that Kalmora wrote.
    if (text.size() > 19) {
        const auto sign = text.find_first_of("+-", 19);
        if (sign != std::string_view::npos)
            text = text.substr(0, sign);
    }
    return isoTextToDate(text);
}

std::string invoiceNumberOf(TKMJSONObject& order)
{
    return invoiceNumberWithoutPrefix(orderText(order, "UID"));
}

void appendInvoiceIdAndDates(XmlLines& lines, TKMJSONObject& order)
{
    const std::string number = invoiceNumberOf(order);
    // The official rules refuse an invoice without a number (an empty "UID", or one of blanks only).
    if (number.empty())
        throw EKMError("Die Rechnungsnummer fehlt.");
    lines.push_back("<cbc:ID>" + number + "</cbc:ID>");
    const TDateTime date = invoiceDate(order);
    // Unreadable text reads as day zero (30.12.1899); an invoice with that date would pass every rule and
    // still be wrong, so it is refused like a date outside the calendar.
    if (date == 0)
        throw EKMError(missingDateMessage(orderText(order, "Date")));
    if (!isCalendarDate(date))
        throw EKMError("Das Rechnungsdatum liegt nicht zwischen den Jahren 1 und 9999.");
    lines.push_back("   <cbc:IssueDate>" + dateToXmlText(date) + "</cbc:IssueDate>");
    auto days = (*order.Order())["zz.days"].asInteger();
    if (days == 0)
        days = kDefaultPaymentDays;
    const TDateTime due = date + static_cast<double>(days);
    // A payment term that leads out of the calendar would give a due date the schema refuses.
    if (!isCalendarDate(due))
        throw EKMError("Das Fälligkeitsdatum (Rechnungsdatum "_cp1252 + dateToGermanText(date) + " plus " +
                       std::to_string(days) + " Tage Zahlungsziel) liegt nicht zwischen den Jahren 1 und 9999.");
    lines.push_back("   <cbc:DueDate>" + dateToXmlText(due) + "</cbc:DueDate>");
}

void appendInvoiceNote(XmlLines& lines, TKMJSONObject& order)
{
    const std::string header = rtfToPlainText(orderText(order, "HeaderText"));
    const std::string footer = rtfToPlainText(orderText(order, "FooterText"));
    const std::string text = XMLTextMax(header + "\r\n" + footer, kNoteLimit);
    if (!text.empty())
        lines.push_back("<cbc:Note>" + text + "</cbc:Note>");
}

void appendBuyerReference(XmlLines& lines, const TCustomerSetup& customer)
{
    const std::string value = XMLText(CheckField(customer.BuyerReference, kSlotBuyerReference));
    lines.push_back("<cbc:BuyerReference>" + value + "</cbc:BuyerReference>");
}

void appendInvoicePeriod(XmlLines& lines, const TCustomerSetup& customer)
{
    const std::string cleaned = CheckField(customer.InvoicePeriod, kSlotInvoicePeriod);
    const TInvoicePeriod period = readInvoicePeriod(cleaned);
    if (!period.Accepted || period.Empty || (period.Start == 0 && period.End == 0))
        return;
    std::string entry = " <cac:InvoicePeriod>\r\n";
    if (period.Start != 0)
        entry += "  <cbc:StartDate>" + dateToXmlText(period.Start) + "</cbc:StartDate>\r\n";
    if (period.End != 0)
        entry += "  <cbc:EndDate>" + dateToXmlText(period.End) + "</cbc:EndDate>\r\n";
    entry += " </cac:InvoicePeriod>\r\n";
    lines.push_back(std::move(entry));
}

void appendOrderReference(XmlLines& lines, const TCustomerSetup& customer)
{
    const std::string orderReference = XMLText(CheckField(customer.OrderReference, kSlotOrderReference));
    const std::string salesOrderId = XMLText(CheckField(customer.SalesOrderID, kSlotSalesOrderID));
    if (orderReference.empty() && salesOrderId.empty())
        return;
    // cac:OrderReference must carry an ID; with only a sales order number, "NA" stands in for the buyer's
    // order reference, as the billing rules of the profile prescribe.
    lines.push_back("<cac:OrderReference>");
    lines.push_back("<cbc:ID>" + (orderReference.empty() ? std::string(kNoOrderReference) : orderReference) +
                    "</cbc:ID>");
    if (!salesOrderId.empty())
        lines.push_back("<cbc:SalesOrderID>" + salesOrderId + "</cbc:SalesOrderID>");
    lines.push_back("</cac:OrderReference>");
}

void appendOriginatorReference(XmlLines& lines, const TCustomerSetup& customer)
{
    appendReference(lines, customer.OriginatorDocumentReference, kSlotOriginatorReference,
                    "OriginatorDocumentReference");
}

void appendContractReference(XmlLines& lines, const TCustomerSetup& customer)
{
    appendReference(lines, customer.ContractDocumentReference, kSlotContractReference, "ContractDocumentReference");
}

void appendProjectReference(XmlLines& lines, const TCustomerSetup& customer)
{
    appendReference(lines, customer.ProjectReference, kSlotProjectReference, "ProjectReference");
}

std::string paymentIdText(TKMJSONObject& order)
{
    // The payment identifier reads the date by its fixed character positions only.
    const TDateTime date = isoTextToDate(orderText(order, "Date"));
    const std::string text = "RE " + invoiceNumberOf(order) + " vom " + dateToGermanText(date) + " " +
                             XMLText((*order.Adress())["AdressSmart"].asText());
    return ShortenText(text, kPaymentIdLimit);
}

void appendPaymentId(XmlLines& lines, TKMJSONObject& order)
{
    lines.push_back("<cbc:PaymentID>" + paymentIdText(order) + "</cbc:PaymentID>");
}
