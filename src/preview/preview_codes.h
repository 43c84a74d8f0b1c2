#pragma once

#include <string>
#include <string_view>

// The German forms of the preview page (UTF-8): numbers in the German format, dates as day.month.year, and
// the code lists named in words. A value that is not of the expected form is shown as the file holds it.

// "1234.5" -> "1.234,50": at least minDecimals decimals, more when the file holds more.
[[nodiscard]] std::string germanNumber(std::string_view number, int minDecimals);
// An amount: two decimals (more when the file holds more), then the currency code.
[[nodiscard]] std::string germanAmount(std::string_view amount, std::string_view currency);
// "2024-03-31" -> "31.03.2024".
[[nodiscard]] std::string germanDate(std::string_view isoDate);

// "Stück (H87)"; an unknown code alone. Unit codes of UN/ECE recommendation 20 (and 21).
[[nodiscard]] std::string unitText(std::string_view code);
// "Umsatzsteuer mit Normalsatz (S)"; VAT category codes of UNTDID 5305.
[[nodiscard]] std::string taxCategoryText(std::string_view code);
// "Rechnung (380)"; invoice type codes of UNTDID 1001.
[[nodiscard]] std::string invoiceTypeText(std::string_view code);
// "SEPA-Überweisung (58)"; payment means codes of UNTDID 4461.
[[nodiscard]] std::string paymentMeansText(std::string_view code);
