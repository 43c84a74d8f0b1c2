#pragma once

#include <filesystem>
#include <string>
#include <string_view>

class TKMJSONObject;

// The first stage of the billing references to earlier invoices: when an order is loaded, read Kalmora's
// invoice number prefix length and find the advance invoices that the order's info lines point to. The
// result lands in the writer's process-wide state (InvoiceNumberPrefixLength(), billingTable()), which the
// billing block of the next CreateXRechnung turns into "<cac:BillingReference>" blocks.

// Kalmora's setup row 15004 holds the number of leading characters to drop from invoice numbers.
inline constexpr std::string_view kPrefixLengthStatement = "SELECT * from Setup where Ident=15004";

// The IDs of the info lines ("ORG_ID", in the sorted order of the lines) joined by ","; "" for none.
[[nodiscard]] std::string infoLineIdList(std::string_view infoLinesText);
// The statement that selects the issued advance invoices (pot 1, status 2 or 4) among the ids, in Kalmora's
// exact wording.
[[nodiscard]] std::string earlierInvoicesStatement(std::string_view idList);

// The load-and-prepare step: clears the prefix length and the billing table, loads the order file into
// order (backup allowed), reads the prefix length and the earlier invoices through Kalmora's "ANYQUERY"
// and stores them. Raises EKMError "KMJSONValid invalid" for an
// order file that is no valid order document, the table's EDatabaseError when the setup query failed
// ("Das Feld 'StringItem' wurde nicht gefunden"), EKMError with the query's error text when the earlier
// invoices cannot be read, and the JSON layer's EJSONError for a broken order file. After a failure the
// billing table is empty.
void prepareBillingReferences(TKMJSONObject& order, const std::filesystem::path& orderFile,
                              std::string_view databaseFolder);
