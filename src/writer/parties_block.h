#pragma once

#include <string>
#include <vector>

#include "writer/xml_lines.h"

class TKMJSONObject;
class TSelfSetup;
class TCustomerSetup;
struct TTaxCode;

// The seller and buyer parties, the delivery block and the payee account of the XRechnung document.
// Every value of an editor field passes CheckField with its slot; the first rejection raises EXMLException.

// Appends the seller's endpoint, identification, postal address, tax schemes, legal entity and contact
// (between the frame's " <cac:Party>" and " </cac:Party>").
void appendSellerParty(XmlLines& lines, const TSelfSetup& seller, const TCustomerSetup& customer);

// Appends the buyer's endpoint, postal address, VAT scheme, legal entity and contact. A tax-free invoice
// requires the buyer's VAT identifier, an intra-community supply also the seller's (EXMLException, slots
// 13 and 22).
void appendBuyerParty(XmlLines& lines, TKMJSONObject& order, const TSelfSetup& seller, const TCustomerSetup& customer,
                      const TTaxCode& taxCode);

// Appends " <cac:Delivery>" when the delivery switch is on or the tax exemption requires delivery data.
// Raises EKMError "Sie haben <reason> gewählt, in dem Fall müssen Sie Lieferangaben machen." when
// required data is switched off, and EXMLException (slot 28) for a missing date, city or postal code.
void appendDelivery(XmlLines& lines, TKMJSONObject& order, const TCustomerSetup& customer, const TTaxCode& taxCode);

// Checks the delivery date text: accepted when it is an ISO 8601 date; cleaned is "yyyy-mm-dd".
bool CheckDeliveryDate(const std::string& value, std::string& cleaned);

// Appends the account identifier (IBAN) and the account holder inside " <cac:PayeeFinancialAccount>".
void appendPayeeAccount(XmlLines& lines, const TSelfSetup& seller);
// Appends the BIC inside " <cac:FinancialInstitutionBranch>".
void appendPayeeBranch(XmlLines& lines, const TSelfSetup& seller);
