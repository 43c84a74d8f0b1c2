#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The business terms of one e-invoice (EN 16931), whatever syntax it came in: the product's invoice model. The
// readers (UBL 2.1 Invoice or CreditNote, CII D16B) fill it; the preview, the receiver's checks and the writers of
// the other syntaxes only read it. Every text is UTF-8 exactly as the file holds it (trimmed of surrounding white
// space); numbers and dates stay text, so nothing is rounded or reinterpreted on the way (dates as yyyy-mm-dd, the
// CII's format 102 converted). An empty text means the file has no such value. Each member names its business
// term (BT) or group (BG).

struct InvoiceId
{
    std::string value;
    std::string scheme; // schemeID or listID, when the file gives one (BT-xx-1)
};

// BG-5, BG-8, BG-12, BG-15: a postal address (the numbers of the seller's address; the others alike).
struct InvoiceAddress
{
    std::string street;           // BT-35 address line 1
    std::string additionalStreet; // BT-36 address line 2
    std::string line;             // BT-162 address line 3
    std::string city;             // BT-37
    std::string postalZone;       // BT-38
    std::string subdivision;      // BT-39 country subdivision
    std::string country;          // BT-40 country code
};

// BG-4 seller, BG-7 buyer, BG-10 payee, BG-11 seller's tax representative (the seller's numbers; the others alike).
struct InvoiceParty
{
    std::string name;                   // BT-27 (BT-44) legal registration name
    std::string tradingName;            // BT-28 (BT-45) trading name; BT-59 payee name, BT-62 representative
    std::vector<InvoiceId> identifiers; // BT-29 (BT-46, BT-60), BT-90 with the scheme "SEPA"
    InvoiceId endpoint;                 // BT-34 (BT-49) electronic address
    InvoiceAddress address;             // BG-5 (BG-8, BG-12)
    std::string vatId;                  // BT-31 (BT-48, BT-63) VAT identifier
    std::string taxNumber;              // BT-32 tax registration identifier (the German tax number)
    InvoiceId legalId;                  // BT-30 (BT-47, BT-61) legal registration identifier
    std::string legalForm;              // BT-33 additional legal information
    std::string contactName;            // BT-41 (BT-56) contact point
    std::string telephone;              // BT-42 (BT-57)
    std::string email;                  // BT-43 (BT-58)
};

// BG-14 invoicing period, BG-26 line period.
struct InvoicePeriod
{
    std::string start; // BT-73 (BT-134)
    std::string end;   // BT-74 (BT-135)
};

// BG-20 document allowance, BG-21 document charge, BG-27 line allowance, BG-28 line charge.
struct InvoiceAllowanceCharge
{
    bool charge = false;
    std::string amount;      // BT-92 (BT-99, BT-136, BT-141)
    std::string baseAmount;  // BT-93 (BT-100, BT-137, BT-142)
    std::string percent;     // BT-94 (BT-101, BT-138, BT-143)
    std::string reason;      // BT-97 (BT-104, BT-139, BT-144)
    std::string reasonCode;  // BT-98 (BT-105, BT-140, BT-145)
    std::string taxCategory; // BT-95 (BT-102), document level only
    std::string taxPercent;  // BT-96 (BT-103), document level only
};

// BG-3 preceding invoice reference.
struct InvoiceDocumentReference
{
    std::string id;   // BT-25
    std::string date; // BT-26
};

// BG-16 payment instructions: one way to pay.
struct InvoicePaymentMeans
{
    std::string code;           // BT-81 payment means type code
    std::string codeName;       // BT-82 payment means text
    std::string paymentId;      // BT-83 remittance information
    std::string iban;           // BT-84 payment account identifier (BG-17 credit transfer)
    std::string accountName;    // BT-85
    std::string bic;            // BT-86 payment service provider
    std::string cardNumber;     // BT-87 (BG-18 payment card)
    std::string cardHolder;     // BT-88
    std::string mandate;        // BT-89 mandate reference (BG-19 direct debit)
    std::string debitedAccount; // BT-91 debited account
};

// BG-32 item attribute.
struct InvoiceAttribute
{
    std::string name;  // BT-160
    std::string value; // BT-161
};

// BG-25 invoice line (and the XRechnung extension's sub-lines).
struct InvoiceLine
{
    int level = 0;         // 0 for an invoice line, 1 for its sub-line, 2 for a sub-line of that (the extension)
    std::string id;        // BT-126
    std::string note;      // BT-127 (several joined by line breaks)
    InvoiceId objectId;    // BT-128 invoiced object of the line
    std::string quantity;  // BT-129
    std::string unitCode;  // BT-130
    std::string netAmount; // BT-131
    std::string orderLineReference;                        // BT-132
    std::string accountingCost;                            // BT-133
    InvoicePeriod period;                                  // BG-26
    std::vector<InvoiceAllowanceCharge> allowancesCharges; // BG-27, BG-28
    std::string itemName;                                  // BT-153
    std::string description;                               // BT-154
    std::string sellerItemId;                              // BT-155
    std::string buyerItemId;                               // BT-156
    InvoiceId standardItemId;                              // BT-157
    std::vector<InvoiceId> classifications;                // BT-158
    std::string originCountry;                             // BT-159
    std::vector<InvoiceAttribute> attributes;              // BG-32
    std::string taxCategory;                               // BT-151
    std::string taxPercent;                                // BT-152
    std::string price;                                     // BT-146 item net price
    std::string baseQuantity;                              // BT-149
    std::string baseUnitCode;                              // BT-150
    std::string priceDiscount;                             // BT-147
    std::string grossPrice;                                // BT-148
};

// The XRechnung extension's payment made in advance (BG-X-...).
struct InvoicePrepaidPayment
{
    std::string id, amount, instruction;
};

// BG-23 VAT breakdown: one category and rate.
struct InvoiceTaxSubtotal
{
    std::string taxableAmount;   // BT-116
    std::string taxAmount;       // BT-117
    std::string category;        // BT-118
    std::string percent;         // BT-119
    std::string exemptionReason; // BT-120
    std::string exemptionCode;   // BT-121
};

// BG-22 document totals.
struct InvoiceTotals
{
    std::string lineTotal;           // BT-106 sum of line net amounts
    std::string taxExclusive;        // BT-109 total without VAT
    std::string taxInclusive;        // BT-112 total with VAT
    std::string allowanceTotal;      // BT-107
    std::string chargeTotal;         // BT-108
    std::string prepaid;             // BT-113
    std::string rounding;            // BT-114
    std::string payable;             // BT-115 amount due for payment
    std::string taxTotal;            // BT-110 in the document currency
    std::string taxTotalTaxCurrency; // BT-111 in the tax currency, when the invoice names one
};

// BG-24 additional supporting document.
struct InvoiceAttachment
{
    std::string id;          // BT-122
    std::string description; // BT-123
    std::string typeCode;    // the document's type code (916 for a supporting document)
    std::string fileName;    // BT-125-2 embedded document
    std::string mimeCode;    // BT-125-1
    std::string uri;         // BT-124 external document
    bool embedded = false;
    bool damaged = false; // the embedded content is no valid base64
    std::string data;     // BT-125 the decoded content of an embedded document
};

// BG-13 delivery information, with BG-15 deliver-to address.
struct InvoiceDelivery
{
    std::string date;          // BT-72 actual delivery date
    InvoiceId locationId;      // BT-71
    InvoiceAddress address;    // BG-15
    std::string recipientName; // BT-70
};

struct Invoice
{
    bool creditNote = false;              // a credit note: a UBL CreditNote, or a CII of type code 381
    std::string customizationId;          // BT-24 the guideline the invoice follows (CustomizationID)
    std::string profileId;                // BT-23 business process type
    std::string number;                   // BT-1
    std::string typeCode;                 // BT-3
    std::string issueDate;                // BT-2
    std::string dueDate;                  // BT-9
    std::string taxPointDate;             // BT-7
    std::string taxPointDateCode;         // BT-8 value added tax point date code
    std::string currency;                 // BT-5
    std::string taxCurrency;              // BT-6
    std::string buyerReference;           // BT-10 (the Leitweg-ID)
    std::string accountingCost;           // BT-19
    std::vector<std::string> notes;       // BG-1 BT-22, with the subject code BT-21 as "#code#" in front
    InvoicePeriod period;                 // BG-14
    std::string orderReference;           // BT-13 purchase order reference
    std::string salesOrderReference;      // BT-14
    std::string contractReference;        // BT-12
    std::string projectReference;         // BT-11
    std::string tenderReference;          // BT-17 tender or lot reference
    std::string receivingAdviceReference; // BT-15
    std::string despatchAdviceReference;  // BT-16
    InvoiceId invoicedObject;             // BT-18
    std::vector<InvoiceDocumentReference> precedingInvoices; // BG-3
    InvoiceParty seller;                                     // BG-4
    InvoiceParty taxRepresentative;                          // BG-11
    InvoiceParty buyer;                                      // BG-7
    InvoiceParty payee;                                      // BG-10
    InvoiceDelivery delivery;                                // BG-13
    std::vector<InvoicePaymentMeans> paymentMeans;           // BG-16
    std::string paymentTerms;                                // BT-20
    std::vector<InvoicePrepaidPayment> prepaidPayments;      // the extension's payments made in advance
    std::vector<InvoiceAllowanceCharge> allowancesCharges;   // BG-20, BG-21
    std::vector<InvoiceTaxSubtotal> taxSubtotals;            // BG-23
    InvoiceTotals totals;                                    // BG-22
    std::vector<InvoiceAttachment> attachments;              // BG-24
    std::vector<InvoiceLine> lines; // BG-25; sub-lines follow their line, in the order of the file
};
