#pragma once

#include <filesystem>
#include <string>

#include "syntax/invoice_format.h"

class TKMJSONObject;

// The format each buyer gets the invoice in, kept in "formats.json" below "XRE.Files": one member per buyer, named
// by the order's address record, holding the format's name ("xrechnung-cii", ...). The settings records of the
// orders and the seller are not touched. A buyer without a kept choice, or with one the file cannot give, gets
// XRechnung (UBL).

// The file of the choices of a database folder (Windows-1252, with its folder end).
[[nodiscard]] std::filesystem::path formatChoiceFile(const std::string& databaseFolder);
// The buyer of the order as the choices name it: the address record's "Company", "Street", "ZipCode", "Town" and
// "Country" (else its "adresssmart"), joined by " | "; empty when the order names no buyer or is no valid order.
[[nodiscard]] std::string formatChoiceBuyer(const TKMJSONObject& order);
// The format kept for the buyer; XRechnung (UBL) for an empty buyer, a missing or broken file or an unknown name.
[[nodiscard]] InvoiceFormat loadFormatChoice(const std::filesystem::path& file, const std::string& buyer);
// Keeps the format for the buyer (the other buyers' choices stay); nothing for an empty buyer. Raises EKMError
// with a German message when the file cannot be written.
void saveFormatChoice(const std::filesystem::path& file, const std::string& buyer, InvoiceFormat format);
