#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/date_value.h"
#include "writer/invoice_number.h"

class TKMJSONObject;
class TCustomerSetup;

// Header elements of the XRechnung document: invoice number, dates, note, buyer reference, invoicing
// period, the order, originator, contract and project references and the payment identifier.

// Reads an ISO 8601 date or date/time ("yyyy-mm-dd", optionally "Thh:nn", ":ss", ".zzz" and a zone
// designator, which is ignored); 0 when the text is no valid date.
[[nodiscard]] TDateTime IsoDateOf(std::string_view text);

// The invoice number: the order's "UID" through invoiceNumberWithoutPrefix (less the prefix, escaped; the whole
// "UID" when nothing would be left).
[[nodiscard]] std::string InvoiceNumber(TKMJSONObject& order);

// Appends "<cbc:ID>", "   <cbc:IssueDate>" and "   <cbc:DueDate>" ("zz.days" after the issue date, 14 when 0).
void AppendInvoiceIdAndDates(std::vector<std::string>& lines, TKMJSONObject& order);
// Appends "<cbc:Note>" with the header and footer texts (RTF made plain, at most 255 escaped characters)
// unless both are empty.
void AppendInvoiceNote(std::vector<std::string>& lines, TKMJSONObject& order);
// Appends "<cbc:BuyerReference>" with the checked Leitweg-ID; raises EXMLException (slot 5).
void AppendBuyerReference(std::vector<std::string>& lines, const TCustomerSetup& customer);
// Appends " <cac:InvoicePeriod>" with start and end date when a period is entered; raises EXMLException
// (slot 6) for a faulty period.
void AppendInvoicePeriod(std::vector<std::string>& lines, const TCustomerSetup& customer);
// Appends "<cac:OrderReference>" with the order reference and the sales order number, when either is set.
void AppendOrderReference(std::vector<std::string>& lines, const TCustomerSetup& customer);
// Appends "<cac:OriginatorDocumentReference>" when an award reference is entered.
void AppendOriginatorReference(std::vector<std::string>& lines, const TCustomerSetup& customer);
// Appends "<cac:ContractDocumentReference>" when a contract reference is entered.
void AppendContractReference(std::vector<std::string>& lines, const TCustomerSetup& customer);
// Appends "<cac:ProjectReference>" when a project reference is entered.
void AppendProjectReference(std::vector<std::string>& lines, const TCustomerSetup& customer);
// The remittance text "RE <number> vom dd.mm.yyyy <address short name>", at most 200 characters.
[[nodiscard]] std::string PaymentIdText(TKMJSONObject& order);
// Appends "<cbc:PaymentID>" with PaymentIdText.
void AppendPaymentId(std::vector<std::string>& lines, TKMJSONObject& order);
