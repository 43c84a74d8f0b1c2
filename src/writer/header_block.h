#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/date_value.h"
#include "writer/invoice_number.h"
#include "writer/xml_lines.h"

class TKMJSONObject;
class TCustomerSetup;

// Header elements of the XRechnung document: invoice number, dates, note, buyer reference, invoicing
// period, the order, originator, contract and project references and the payment identifier.

// Reads an ISO 8601 date or date/time ("yyyy-mm-dd", optionally "Thh:nn", ":ss", ".zzz" and a zone
// designator, which is ignored); 0 when the text is no valid date.
[[nodiscard]] TDateTime isoDateOf(std::string_view text);

// The invoice number: the order's "UID" through invoiceNumberWithoutPrefix (less the prefix, escaped; the whole
// "UID" when nothing would be left).
[[nodiscard]] std::string invoiceNumberOf(TKMJSONObject& order);

// Appends "<cbc:ID>", "   <cbc:IssueDate>" and "   <cbc:DueDate>" ("zz.days" after the issue date, 14 when 0).
// Raises EKMError when either date falls outside the years 1 to 9999.
void appendInvoiceIdAndDates(XmlLines& lines, TKMJSONObject& order);
// Appends "<cbc:Note>" with the header and footer texts (RTF made plain, at most 255 escaped characters)
// unless both are empty.
void appendInvoiceNote(XmlLines& lines, TKMJSONObject& order);
// Appends "<cbc:BuyerReference>" with the checked Leitweg-ID; raises EXMLException (slot 5).
void appendBuyerReference(XmlLines& lines, const TCustomerSetup& customer);
// Appends " <cac:InvoicePeriod>" with start and end date when a period is entered; raises EXMLException
// (slot 6) for a faulty period.
void appendInvoicePeriod(XmlLines& lines, const TCustomerSetup& customer);
// The order reference written when only a sales order number is entered.
inline constexpr const char* kNoOrderReference = "NA";
// Appends "<cac:OrderReference>" with the order reference and the sales order number, when either is set;
// without an order reference its ID is kNoOrderReference.
void appendOrderReference(XmlLines& lines, const TCustomerSetup& customer);
// Appends "<cac:OriginatorDocumentReference>" when an award reference is entered.
void appendOriginatorReference(XmlLines& lines, const TCustomerSetup& customer);
// Appends "<cac:ContractDocumentReference>" when a contract reference is entered.
void appendContractReference(XmlLines& lines, const TCustomerSetup& customer);
// Appends "<cac:ProjectReference>" when a project reference is entered.
void appendProjectReference(XmlLines& lines, const TCustomerSetup& customer);
// The remittance text "RE <number> vom dd.mm.yyyy <address short name>", at most 200 characters.
[[nodiscard]] std::string paymentIdText(TKMJSONObject& order);
// Appends "<cbc:PaymentID>" with paymentIdText.
void appendPaymentId(XmlLines& lines, TKMJSONObject& order);
