#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "common/date_value.h"

class TSelfSetup;
class TCustomerSetup;

// The checks of the editor fields, plain functions without shared state (the editor may call them on every
// keystroke). Each takes the raw value, writes the value to use into cleaned and returns whether the value is
// accepted. Only CheckLeitwegId raises (EKMError "Invalid character!").

// Trimmed value; always accepted.
bool CheckTrimmed(const std::string& value, std::string& cleaned);
// Trimmed value; accepted when not empty.
bool CheckNotEmpty(const std::string& value, std::string& cleaned);
// Trimmed value; accepted when it has more than three characters.
bool CheckPostalCode(const std::string& value, std::string& cleaned);
// OwnCountryCode of the trimmed value (always two letters, "DE" for what it cannot find); always accepted.
bool CheckOwnCountry(const std::string& value, std::string& cleaned);
// The VAT identifier rule: trimmed, ASCII upper case; "DE..." needs exactly 11 characters, any other
// needs to be empty or to begin with a country prefix that VAT identifiers may carry (ISO 3166-1 alpha-2,
// "EL", "XI").
bool VatIdFormat(const std::string& value, std::string& cleaned);
// Buyer VAT identifier: VatIdFormat; empty is accepted.
bool CheckVatId(const std::string& value, std::string& cleaned);
// VatIdFormat and more than three characters; empty is rejected.
bool CheckVatIdStrict(const std::string& value, std::string& cleaned);
// Seller VAT identifier: VatIdFormat, and not empty unless the seller has a tax number.
bool CheckOwnVatId(const std::string& value, std::string& cleaned);
// Why CheckOwnVatId rejects value: a malformed identifier, or neither identifier nor tax number.
[[nodiscard]] std::string ownVatIdRejection(const std::string& value);
// Seller tax number: trimmed, and not empty unless the seller has a VAT identifier.
bool CheckTaxNumber(const std::string& value, std::string& cleaned);
// Why CheckTaxNumber rejects: neither identifier nor tax number.
[[nodiscard]] std::string taxNumberRejection();
// Seller identification at the buyer: trimmed; not empty unless the seller has a VAT identifier.
bool CheckSellerIdentification(const std::string& value, std::string& cleaned);
// Leitweg-ID: trimmed; accepted when its last two characters are the ISO 7064 MOD 97-10 check digits of
// the rest. Raises EKMError "Invalid character!" for a character other than 0-9, A-Z, "-" in the body.
bool CheckLeitwegId(const std::string& value, std::string& cleaned);
// IBAN: upper case without blanks; accepted when it has the form of an IBAN (two letters, two digits, up
// to 30 letters or digits) and its ISO 13616 check (mod 97) gives 1.
bool CheckIBAN(const std::string& value, std::string& cleaned);
// BIC: upper case without blanks; accepted when 8 or 11 characters, each a digit or a letter A-Z.
bool CheckBIC(const std::string& value, std::string& cleaned);
// E-mail: accepted when the value contains exactly one address standing on its own (bounded by the text's
// start or end, blanks, "<", ">" or commas; ASCII letters, digits, "_", "-" and "." only); cleaned is that
// address only. An address with other letters, or two addresses, are rejected.
bool CheckEMail(const std::string& value, std::string& cleaned);
// Telephone: accepted when the value contains a number; cleaned is the whole number, from an optional
// plus sign to its last digit, with the blanks, "/", ".", "-" and parentheses typed inside it.
bool CheckPhone(const std::string& value, std::string& cleaned);
// Invoicing period: empty, or one or two dates (the second not before the first); cleaned is the dates
// as "dd.mm.yyyy", joined by one blank.
bool CheckInvoicePeriod(const std::string& value, std::string& cleaned);

// The result of reading a period text: 0 stands for a date that is absent.
struct TInvoicePeriod
{
    bool Accepted = false; // empty, or at least one date and the first not after the second
    bool Empty = false;    // the text held nothing but blanks
    TDateTime Start = 0;
    TDateTime End = 0;
};
// Reads a period text of one or two dates (day.month.year; "-", ",", "/", "\" count as points; a missing
// year is the current one; a two-digit year lies within 50 years of the current one). With a single date,
// it is the start. Never fails.
[[nodiscard]] TInvoicePeriod readInvoicePeriod(std::string_view text);
// One date part of a period text, or 0 when it is no valid date.
[[nodiscard]] TDateTime readPeriodDate(std::string_view part);

// The records the checks consult for the seller's other fields. The editor registers them when its
// window is created; without a registration (or after registering empty functions) they return nullptr.
using TSellerSetupProvider = std::function<TSelfSetup*()>;
using TCustomerSetupProvider = std::function<TCustomerSetup*()>;
void registerSetupProviders(TSellerSetupProvider seller, TCustomerSetupProvider customer);
[[nodiscard]] TSelfSetup* SellerSetupProvider();
[[nodiscard]] TCustomerSetup* CustomerSetupProvider();
