#pragma once

#include <string>
#include <utility>
#include <vector>

#include "invoice/invoice_model.h"

// The texts of the printed invoice, UTF-8, taken from the model: what each part of the page says, apart from how
// it is drawn. Values the invoice does not hold leave their line out.

using LabelledValue = std::pair<std::string, std::string>;

// The lines of an address block: name, street, additional lines, postal code and city, country (not "DE").
[[nodiscard]] std::vector<std::string> addressLines(const InvoiceParty& party);
// An address in one line: street, postal code and city.
[[nodiscard]] std::string oneLineAddress(const InvoiceAddress& address);
// The seller's address in one line for the return address above the buyer's block.
[[nodiscard]] std::string returnAddress(const InvoiceParty& seller);
// Number, dates, Leitweg-ID and the references of the invoice: the block beside the address.
[[nodiscard]] std::vector<LabelledValue> invoiceFacts(const Invoice& invoice);
// The smaller text below a position's name: its description, then its note, period, price base and allowances.
[[nodiscard]] std::string positionDetails(const InvoiceLine& line, const std::string& currency);
// The unit in words without its code ("Stück"), the code where the unit has no name.
[[nodiscard]] std::string unitName(const std::string& code);
// "19 %"; empty for an empty percent.
[[nodiscard]] std::string percentText(const std::string& percent);
// The rows of the totals block, from the sum of the positions to the amount due; allowances and charges of the
// document between them, each with its reason and VAT rate.
[[nodiscard]] std::vector<LabelledValue> totalRows(const Invoice& invoice);
// How to pay: the payment terms, then one paragraph per payment means (account, card or direct debit).
[[nodiscard]] std::vector<std::string> paymentParagraphs(const Invoice& invoice);
// The notes without their subject code ("#ADU#").
[[nodiscard]] std::vector<std::string> noteParagraphs(const Invoice& invoice);
// Further paragraphs under their headings: delivery, payee, tax representative, advance payments, attachments.
[[nodiscard]] std::vector<LabelledValue> furtherSections(const Invoice& invoice);
// The four columns of the footer: seller's address, tax numbers, contact, bank account.
[[nodiscard]] std::vector<std::vector<std::string>> footerColumns(const Invoice& invoice);
