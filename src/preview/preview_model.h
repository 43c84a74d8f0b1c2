#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The business terms of one XRechnung (UBL 2.1 Invoice or CreditNote) as the preview shows them. Every text
// is UTF-8 exactly as the file holds it (trimmed of surrounding white space); numbers and dates stay text, so
// nothing is rounded or reinterpreted on the way to the page. An empty text means the file has no such value.

struct PreviewId
{
    std::string value;
    std::string scheme; // schemeID or listID, when the file gives one
};

struct PreviewAddress
{
    std::string street, additionalStreet, line, city, postalZone, subdivision, country;
};

struct PreviewParty
{
    std::string name;        // legal registration name
    std::string tradingName; // party name
    std::vector<PreviewId> identifiers;
    PreviewId endpoint; // electronic address
    PreviewAddress address;
    std::string vatId;     // tax scheme VAT
    std::string taxNumber; // any other tax scheme (the German tax number)
    PreviewId legalId;
    std::string legalForm;
    std::string contactName, telephone, email;
};

struct PreviewPeriod
{
    std::string start, end;
};

struct PreviewAllowanceCharge
{
    bool charge = false;
    std::string amount, baseAmount, percent, reason, reasonCode, taxCategory, taxPercent;
};

struct PreviewDocumentReference
{
    std::string id, date;
};

struct PreviewPaymentMeans
{
    std::string code, codeName, paymentId;
    std::string iban, accountName, bic;  // credit transfer
    std::string cardNumber, cardHolder;  // payment card
    std::string mandate, debitedAccount; // direct debit
};

struct PreviewAttribute
{
    std::string name, value;
};

struct PreviewLine
{
    int level = 0; // 0 for an invoice line, 1 for its sub-line, 2 for a sub-line of that (the extension)
    std::string id, note;
    PreviewId objectId; // the invoiced object of the line
    std::string quantity, unitCode, netAmount, orderLineReference, accountingCost;
    PreviewPeriod period;
    std::vector<PreviewAllowanceCharge> allowancesCharges;
    std::string itemName, description;
    std::string sellerItemId, buyerItemId;
    PreviewId standardItemId;
    std::vector<PreviewId> classifications;
    std::string originCountry;
    std::vector<PreviewAttribute> attributes;
    std::string taxCategory, taxPercent;
    std::string price, baseQuantity, baseUnitCode, priceDiscount, grossPrice;
};

struct PreviewPrepaidPayment
{
    std::string id, amount, instruction;
};

struct PreviewTaxSubtotal
{
    std::string taxableAmount, taxAmount, category, percent, exemptionReason, exemptionCode;
};

struct PreviewTotals
{
    std::string lineTotal, taxExclusive, taxInclusive, allowanceTotal, chargeTotal, prepaid, rounding, payable;
    std::string taxTotal;            // in the document currency
    std::string taxTotalTaxCurrency; // in the tax currency, when the invoice names one
};

struct PreviewAttachment
{
    std::string id, description, typeCode;
    std::string fileName, mimeCode; // embedded document
    std::string uri;                // external document
    bool embedded = false;
    bool damaged = false; // the embedded content is no valid base64
    std::string data;     // the decoded content of an embedded document
};

struct PreviewDelivery
{
    std::string date;
    PreviewId locationId;
    PreviewAddress address;
    std::string recipientName;
};

struct PreviewInvoice
{
    bool creditNote = false; // the document is a UBL CreditNote
    std::string customizationId, profileId;
    std::string number, typeCode, issueDate, dueDate, taxPointDate, currency, taxCurrency;
    std::string buyerReference; // Leitweg-ID
    std::string accountingCost;
    std::vector<std::string> notes;
    PreviewPeriod period;
    std::string orderReference, salesOrderReference, contractReference, projectReference, tenderReference,
        receivingAdviceReference, despatchAdviceReference;
    PreviewId invoicedObject;
    std::vector<PreviewDocumentReference> precedingInvoices;
    PreviewParty seller, taxRepresentative, buyer, payee;
    PreviewDelivery delivery;
    std::vector<PreviewPaymentMeans> paymentMeans;
    std::string paymentTerms;
    std::vector<PreviewPrepaidPayment> prepaidPayments; // the extension's payments made in advance
    std::vector<PreviewAllowanceCharge> allowancesCharges;
    std::vector<PreviewTaxSubtotal> taxSubtotals;
    PreviewTotals totals;
    std::vector<PreviewAttachment> attachments;
    std::vector<PreviewLine> lines; // sub-lines follow their line, in the order of the file
};
