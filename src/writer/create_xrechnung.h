#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "writer/attachment_folder.h"
#include "writer/xml_lines.h"

class TKMJSONObject;
class TSelfSetup;
class TCustomerSetup;

// The XRechnung writer's entry: builds the lines of one UBL 2.1 invoice (XRechnung 3.0, PEPPOL BIS
// Billing 3.0, EUR) from the order document and the two settings records.

inline constexpr std::string_view kCustomizationID =
    "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0";
inline constexpr std::string_view kProfileID = "urn:fdc:peppol.eu:2017:poacc:billing:01:1.0";

// Fills lines with the invoice, one physical UTF-8 line per entry, and returns true. The billing
// references of a final invoice come from the process-wide billing table of the last billing query
// (none while it is empty). The attachment list
// of customer may lose lines of vanished files; the order document is normalized (credit positions).
// Raises EKMError "KMJSONObject.KMJSONValid: false" for an invalid order document, "Es werden nur
// Aufträge in Netto unterstützt." unless "NettoPrices" is true in both the root and the order object, EXMLException for
// the first rejected field value and EKMError for faulty positions, delivery data, advance invoices or attachments.
// After a failure lines holds what was written so far. Unlisted files of the attachment folder are deleted only
// with AttachmentTidy::DeleteUnlisted.
bool CreateXRechnung(TKMJSONObject& order, TSelfSetup& seller, TCustomerSetup& customer, XmlLines& lines,
                     const std::string& attachmentFolder, AttachmentTidy tidy = AttachmentTidy::DeleteUnlisted);

// Rebuilds Windows-1252 entries (which may hold CR LF, lone CR or lone LF) as UTF-8 entries of exactly
// one physical line each, as if all entries were joined with CR LF after each and split again.
void convertLinesToUtf8(XmlLines& lines);

// The text of the invoice file: every line followed by CR LF.
[[nodiscard]] std::string invoiceFileText(const XmlLines& lines);

// The name of the order's invoice file: "xrechnung-" + "PrintName", "PrintUID" and "adresssmart" joined by
// blanks, without control and path characters, blanks made "-", lower case, ".xml", and every character
// other than a-z, A-Z, 0-9, ".", "_", "-" made "-". Raises EJSONError for an invalid order document.
[[nodiscard]] std::string invoiceFileName(const TKMJSONObject& order);
