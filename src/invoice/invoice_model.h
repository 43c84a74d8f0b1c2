#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The business terms of one e-invoice (EN 16931), whatever syntax it came in: the product's invoice model. The
// readers (UBL 2.1 Invoice or CreditNote, CII D16B) fill it; the preview, the receiver's checks and the writers of
// the other syntaxes only read it. Every text is UTF-8 exactly as the file holds it (trimmed of surrounding white
// space); numbers and dates stay text, so nothing is rounded or reinterpreted on the way. An empty text means the
// file has no such value.

struct InvoiceId
{
    std::string value;
    std::string scheme; // schemeID or listID, when the file gives one
};

struct InvoiceAddress
{
    std::string street, additionalStreet, line, city, postalZone, subdivision, country;
};

struct InvoiceParty
{
    std::string name;        // legal registration name
    std::string tradingName; // party name
    std::vector<InvoiceId> identifiers;
    InvoiceId endpoint; // electronic address
    InvoiceAddress address;
    std::string vatId;     // tax scheme VAT
    std::string taxNumber; // any other tax scheme (the German tax number)
    InvoiceId legalId;
    std::string legalForm;
    std::string contactName, telephone, email;
};

struct InvoicePeriod
{
    std::string start, end;
};

struct InvoiceAllowanceCharge
{
    bool charge = false;
    std::string amount, baseAmount, percent, reason, reasonCode, taxCategory, taxPercent;
};

struct InvoiceDocumentReference
{
    std::string id, date;
};

struct InvoicePaymentMeans
{
    std::string code, codeName, paymentId;
    std::string iban, accountName, bic;  // credit transfer
    std::string cardNumber, cardHolder;  // payment card
    std::string mandate, debitedAccount; // direct debit
};

struct InvoiceAttribute
{
    std::string name, value;
};

struct InvoiceLine
{
    int level = 0; // 0 for an invoice line, 1 for its sub-line, 2 for a sub-line of that (the extension)
    std::string id, note;
    InvoiceId objectId; // the invoiced object of the line
    std::string quantity, unitCode, netAmount, orderLineReference, accountingCost;
    InvoicePeriod period;
    std::vector<InvoiceAllowanceCharge> allowancesCharges;
    std::string itemName, description;
    std::string sellerItemId, buyerItemId;
    InvoiceId standardItemId;
    std::vector<InvoiceId> classifications;
    std::string originCountry;
    std::vector<InvoiceAttribute> attributes;
    std::string taxCategory, taxPercent;
    std::string price, baseQuantity, baseUnitCode, priceDiscount, grossPrice;
};

struct InvoicePrepaidPayment
{
    std::string id, amount, instruction;
};

struct InvoiceTaxSubtotal
{
    std::string taxableAmount, taxAmount, category, percent, exemptionReason, exemptionCode;
};

struct InvoiceTotals
{
    std::string lineTotal, taxExclusive, taxInclusive, allowanceTotal, chargeTotal, prepaid, rounding, payable;
    std::string taxTotal;            // in the document currency
    std::string taxTotalTaxCurrency; // in the tax currency, when the invoice names one
};

struct InvoiceAttachment
{
    std::string id, description, typeCode;
    std::string fileName, mimeCode; // embedded document
    std::string uri;                // external document
    bool embedded = false;
    bool damaged = false; // the embedded content is no valid base64
    std::string data;     // the decoded content of an embedded document
};

struct InvoiceDelivery
{
    std::string date;
    InvoiceId locationId;
    InvoiceAddress address;
    std::string recipientName;
};

struct Invoice
{
    bool creditNote = false; // the document is a UBL CreditNote
    std::string customizationId, profileId;
    std::string number, typeCode, issueDate, dueDate, taxPointDate, currency, taxCurrency;
    std::string buyerReference; // Leitweg-ID
    std::string accountingCost;
    std::vector<std::string> notes;
    InvoicePeriod period;
    std::string orderReference, salesOrderReference, contractReference, projectReference, tenderReference,
        receivingAdviceReference, despatchAdviceReference;
    InvoiceId invoicedObject;
    std::vector<InvoiceDocumentReference> precedingInvoices;
    InvoiceParty seller, taxRepresentative, buyer, payee;
    InvoiceDelivery delivery;
    std::vector<InvoicePaymentMeans> paymentMeans;
    std::string paymentTerms;
    std::vector<InvoicePrepaidPayment> prepaidPayments; // the extension's payments made in advance
    std::vector<InvoiceAllowanceCharge> allowancesCharges;
    std::vector<InvoiceTaxSubtotal> taxSubtotals;
    InvoiceTotals totals;
    std::vector<InvoiceAttachment> attachments;
    std::vector<InvoiceLine> lines; // sub-lines follow their line, in the order of the file
};
