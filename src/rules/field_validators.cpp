#include "rules/field_validators.h"

#include <utility>
#include <vector>

#include "common/cp1252_literal.h"
#include "common/encoding.h"
#include "common/error.h"
#include "common/local_clock.h"
#include "common/text_scan.h"
#include "model/settings.h"
#include "rules/code_tables.h"
#include "rules/text_rules.h"

namespace {

constexpr const char* kMsgBothTaxFieldsEmpty =
    "Eines der beiden Felder Umsatzsteuer ID oder Steuernummer muss ausgefüllt werden."_cp1252;
constexpr const char* kMsgOwnVatIdMalformed = "Ihre Umsatzsteuer ID scheint falsch zu sein.";

TSellerSetupProvider& sellerProvider()
{
    static TSellerSetupProvider provider;
    return provider;
}

TCustomerSetupProvider& customerProvider()
{
    static TCustomerSetupProvider provider;
    return provider;
}

bool isUpperLetter(char c)
{
    return c >= 'A' && c <= 'Z';
}

std::string withoutBlanks(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (c != ' ')
            result += c;
    }
    return result;
}

std::string asciiUpperCase(std::string_view text)
{
    std::string result(text);
    for (char& c : result) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return result;
}

// The remainder modulo 97 of the decimal number that a text of digits and letters A-Z stands for, each
// letter read as its number 10-35 written in decimal. Computed digit by digit, which equals the usual
// piecewise computation on nine-digit chunks. Raises EKMError "Invalid character!" for anything else.
int mod97OfAlphanumeric(std::string_view text)
{
    int remainder = 0;
    for (char c : text) {
        if (isAsciiDigit(c)) {
            remainder = (remainder * 10 + (c - '0')) % 97;
        } else if (isUpperLetter(c)) {
            const int value = c - 'A' + 10;
            remainder = (remainder * 100 + value) % 97;
        } else {
            throw EKMError("Invalid character!");
        }
    }
    return remainder;
}

// Prefixes that a VAT identifier may carry: ISO 3166-1 alpha-2 codes, "EL" for Greece and "XI" for
// Northern Ireland, as the official invoice rules list them.
constexpr std::string_view kVatPrefixes =
    " AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW BY BZ"
    " CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM DO DZ EC EE EG EH EL ER ES ET FI FJ FK FM"
    " FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU ID IE IL IM IN IO IQ IR IS IT"
    " JE JM JO JP KE KG KH KI KM KN KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME MF MG MH MK ML MM MN"
    " MO MP MQ MR MS MT MU MV MW MX MY MZ NA NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM PN PR PS PT"
    " PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL"
    " TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI VN VU WF WS XI YE YT ZA ZM ZW ";

bool hasVatPrefix(std::string_view id)
{
    if (id.size() < 2 || !isUpperLetter(id[0]) || !isUpperLetter(id[1]))
        return false;
    const std::string needle = " " + std::string(id.substr(0, 2)) + " ";
    return kVatPrefixes.find(needle) != std::string_view::npos;
}

std::string trimmedSetting(const std::string& text)
{
    return trimText(text);
}

bool sellerHasVatId()
{
    const TSelfSetup* seller = SellerSetupProvider();
    return seller && !trimmedSetting(seller->AdressCompanyID).empty();
}

bool sellerHasTaxNumber()
{
    const TSelfSetup* seller = SellerSetupProvider();
    return seller && !trimmedSetting(seller->AdressCompanyIDTax).empty();
}

// The e-mail expression [_a-zA-Z\d\-\.]+@[_a-zA-Z\d\-]+(\.[_a-zA-Z\d\-]+)+ counts only where it stands on
// its own: bounded by the start or end of the text, blanks, "<", ">" or commas. A match inside a longer word
// would be an address cut at a letter the expression cannot take ("m\xfcller@x.de" gave "ller@x.de"), and mail
// would go to somebody else. Since none of the bounding characters belongs to the expression, a bounded match
// is always one whole word between them.
bool isMailDomainChar(char c)
{
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '_' || c == '-';
}

bool isMailLocalChar(char c)
{
    return isMailDomainChar(c) || c == '.';
}

bool isMailBoundary(char c)
{
    return static_cast<unsigned char>(c) <= 32 || c == '<' || c == '>' || c == ',';
}

// Whether the whole word is an address of the expression: a local part, "@", and at least two domain labels.
bool isWholeMailAddress(std::string_view word)
{
    const std::size_t at = word.find('@');
    if (at == 0 || at == std::string_view::npos)
        return false;
    for (std::size_t i = 0; i < at; ++i) {
        if (!isMailLocalChar(word[i]))
            return false;
    }
    std::size_t labels = 0;
    std::size_t labelLength = 0;
    for (std::size_t i = at + 1; i < word.size(); ++i) {
        if (word[i] == '.') {
            if (labelLength == 0)
                return false;
            ++labels;
            labelLength = 0;
        } else if (isMailDomainChar(word[i])) {
            ++labelLength;
        } else {
            return false;
        }
    }
    return labelLength > 0 && labels >= 1;
}

// The number of addresses standing on their own in s; the first one's place in begin and end.
std::size_t findMailAddresses(std::string_view s, std::size_t& begin, std::size_t& end)
{
    std::size_t found = 0;
    std::size_t p = 0;
    while (p < s.size()) {
        if (isMailBoundary(s[p])) {
            ++p;
            continue;
        }
        std::size_t q = p;
        while (q < s.size() && !isMailBoundary(s[q]))
            ++q;
        if (isWholeMailAddress(s.substr(p, q - p)) && found++ == 0) {
            begin = p;
            end = q;
        }
        p = q;
    }
    return found;
}

// A telephone number as people type it: an optional plus sign (with blanks after it), then groups of
// digits, each group optionally in parentheses, separated by blanks, "/", "." or "-" ("030 1234567",
// "+49 (0)30 123-45", "030/123.45"). It is the expression
//     (\+ *)?\(?\d+\)?([ /.\-]*\(?\d+\)?)*
// matched at one position with the preferences of a greedy backtracking engine, which keeps the whole
// number and stops after its last digit or closing parenthesis. Returns the end of the match or npos.
bool isPhoneSeparator(char c)
{
    return c == ' ' || c == '/' || c == '.' || c == '-';
}

// One group \(?\d+\)? at p.
std::size_t matchPhoneGroup(std::string_view s, std::size_t p)
{
    std::size_t q = p;
    if (q < s.size() && s[q] == '(')
        ++q;
    if (q >= s.size() || !isAsciiDigit(s[q]))
        return std::string_view::npos;
    while (q < s.size() && isAsciiDigit(s[q]))
        ++q;
    if (q < s.size() && s[q] == ')')
        ++q;
    return q;
}

std::size_t matchPhoneAt(std::string_view s, std::size_t p)
{
    std::size_t q = p;
    if (s[q] == '+') {
        ++q;
        while (q < s.size() && s[q] == ' ')
            ++q;
    }
    std::size_t end = matchPhoneGroup(s, q);
    if (end == std::string_view::npos)
        return end;
    // A further group may only start right after the separators: a separator never starts a group.
    for (;;) {
        std::size_t next = end;
        while (next < s.size() && isPhoneSeparator(s[next]))
            ++next;
        const std::size_t groupEnd = matchPhoneGroup(s, next);
        if (groupEnd == std::string_view::npos)
            return end;
        end = groupEnd;
    }
}

// The current year, for period dates typed without one and for the century of two-digit years.
int currentYear()
{
    return decodeDateTime(nowLocal()).year;
}

bool parseSmallNumber(std::string_view digits, int& value)
{
    if (digits.empty() || digits.size() > 4)
        return false;
    value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return true;
}

} // namespace

void registerSetupProviders(TSellerSetupProvider seller, TCustomerSetupProvider customer)
{
    sellerProvider() = std::move(seller);
    customerProvider() = std::move(customer);
}

TSelfSetup* SellerSetupProvider()
{
    return sellerProvider() ? sellerProvider()() : nullptr;
}

TCustomerSetup* CustomerSetupProvider()
{
    return customerProvider() ? customerProvider()() : nullptr;
}

bool CheckTrimmed(const std::string& value, std::string& cleaned)
{
    cleaned = trimText(value);
    return true;
}

bool CheckNotEmpty(const std::string& value, std::string& cleaned)
{
    cleaned = trimText(value);
    // A text of nothing but what the file cannot carry (the page-break marker, forbidden control characters)
    // would be written as an empty element: it counts as missing.
    return !XMLText(cleaned).empty();
}

bool CheckPostalCode(const std::string& value, std::string& cleaned)
{
    cleaned = trimText(value);
    return cleaned.size() > 3 && !XMLText(cleaned).empty();
}

bool CheckOwnCountry(const std::string& value, std::string& cleaned)
{
    cleaned = OwnCountryCode(trimText(value));
    return cleaned.size() == 2;
}

bool VatIdFormat(const std::string& value, std::string& cleaned)
{
    cleaned = asciiUpperCase(trimText(value));
    if (cleaned.starts_with("DE"))
        return cleaned.size() == 11;
    // The official rules refuse a VAT identifier whose first two letters name no country, so an
    // arbitrary pair of letters is not enough.
    return cleaned.empty() || hasVatPrefix(cleaned);
}

bool CheckVatId(const std::string& value, std::string& cleaned)
{
    if (!VatIdFormat(value, cleaned))
        return false;
    return cleaned.empty() || hasVatPrefix(cleaned);
}

bool CheckVatIdStrict(const std::string& value, std::string& cleaned)
{
    const bool valid = VatIdFormat(value, cleaned);
    return valid && cleaned.size() > 3;
}

bool CheckOwnVatId(const std::string& value, std::string& cleaned)
{
    const bool formatValid = VatIdFormat(value, cleaned);
    return formatValid && (!cleaned.empty() || sellerHasTaxNumber());
}

std::string ownVatIdRejection(const std::string& value)
{
    std::string cleaned;
    return VatIdFormat(value, cleaned) ? kMsgBothTaxFieldsEmpty : kMsgOwnVatIdMalformed;
}

bool CheckTaxNumber(const std::string& value, std::string& cleaned)
{
    cleaned = trimText(value);
    return !cleaned.empty() || sellerHasVatId();
}

std::string taxNumberRejection()
{
    return kMsgBothTaxFieldsEmpty;
}

bool CheckSellerIdentification(const std::string& value, std::string& cleaned)
{
    cleaned = trimText(value);
    return !cleaned.empty() || sellerHasVatId();
}

bool CheckLeitwegId(const std::string& value, std::string& cleaned)
{
    cleaned = trimText(value);
    const std::string& id = cleaned;
    // Without a body in front of the separator and the check digits there is nothing to check; the bare
    // text "98" would otherwise pass, as 98 is the check number of an empty body.
    if (id.size() < 4)
        return false;
    std::string body;
    for (char c : std::string_view(id).substr(0, id.size() - 3)) {
        if (c != '-')
            body += c;
    }
    body += "00";
    const int expected = 98 - mod97OfAlphanumeric(body);
    const char checkDigits[3] = {static_cast<char>('0' + expected / 10), static_cast<char>('0' + expected % 10), 0};
    return id.compare(id.size() - 2, 2, checkDigits) == 0;
}

bool CheckIBAN(const std::string& value, std::string& cleaned)
{
    cleaned = trimText(withoutBlanks(cp1252UpperCase(value)));
    if (cleaned.size() > 34 || cleaned.size() < 4)
        return false;
    // The form of every IBAN: country code, two check digits, then letters and digits only.
    if (!isUpperLetter(cleaned[0]) || !isUpperLetter(cleaned[1]) || !isAsciiDigit(cleaned[2]) ||
        !isAsciiDigit(cleaned[3]))
        return false;
    for (char c : cleaned) {
        if (!isUpperLetter(c) && !isAsciiDigit(c))
            return false;
    }
    const std::string rearranged = cleaned.substr(4) + cleaned.substr(0, 4);
    return mod97OfAlphanumeric(rearranged) == 1;
}

bool CheckBIC(const std::string& value, std::string& cleaned)
{
    cleaned = trimText(withoutBlanks(cp1252UpperCase(value)));
    if (cleaned.size() != 8 && cleaned.size() != 11)
        return false;
    for (char c : cleaned) {
        if (!isUpperLetter(c) && !isAsciiDigit(c))
            return false;
    }
    return true;
}

bool CheckEMail(const std::string& value, std::string& cleaned)
{
    std::size_t begin = 0;
    std::size_t end = 0;
    // Two addresses cannot both be served (the invoice has room for one, the mail goes to one): refused.
    if (findMailAddresses(value, begin, end) != 1) {
        cleaned = value;
        return false;
    }
    cleaned = value.substr(begin, end - begin);
    return true;
}

bool CheckPhone(const std::string& value, std::string& cleaned)
{
    for (std::size_t p = 0; p < value.size(); ++p) {
        const std::size_t end = matchPhoneAt(value, p);
        if (end != std::string_view::npos) {
            cleaned = value.substr(p, end - p);
            return true;
        }
    }
    cleaned = value;
    return false;
}

TDateTime readPeriodDate(std::string_view part)
{
    std::string pointed;
    for (char c : part) {
        if (c == '-' || c == ',' || c == '/' || c == '\\')
            c = '.';
        if (c == '.' && !pointed.empty() && pointed.back() == '.')
            continue;
        pointed += c;
    }
    std::string kept;
    for (char c : pointed) {
        if (c == ' ' && !kept.empty())
            break;
        if (isAsciiDigit(c) || c == '.')
            kept += c;
    }
    // day.month or day.month.year; one trailing point is tolerated ("1.5." is the first of May).
    if (!kept.empty() && kept.back() == '.')
        kept.pop_back();
    std::vector<std::string_view> fields;
    std::string_view rest = kept;
    while (true) {
        const std::size_t point = rest.find('.');
        fields.push_back(rest.substr(0, point));
        if (point == std::string_view::npos)
            break;
        rest.remove_prefix(point + 1);
    }
    if (fields.size() < 2 || fields.size() > 3)
        return 0;
    int day = 0;
    int month = 0;
    int year = currentYear();
    if (!parseSmallNumber(fields[0], day) || !parseSmallNumber(fields[1], month))
        return 0;
    if (fields.size() == 3) {
        if (!parseSmallNumber(fields[2], year))
            return 0;
        if (fields[2].size() <= 2) {
            // Two-digit years fall into the hundred years that begin 50 years before the current one.
            const int threshold = currentYear() - 50;
            year += threshold / 100 * 100;
            if (year < threshold)
                year += 100;
        }
    }
    return encodeDateTime(year, month, day);
}

TInvoicePeriod readInvoicePeriod(std::string_view text)
{
    std::string reduced;
    for (char c : trimText(text)) {
        if (c == ' ' && !reduced.empty() && reduced.back() == ' ')
            continue;
        reduced += c;
    }
    TInvoicePeriod period;
    if (reduced.empty()) {
        period.Accepted = true;
        period.Empty = true;
        return period;
    }
    const std::size_t blank = reduced.find(' ');
    const std::string_view first = std::string_view(reduced).substr(0, blank);
    const std::string_view second =
        blank == std::string::npos ? std::string_view() : std::string_view(reduced).substr(blank + 1, 100);
    const TDateTime firstDate = readPeriodDate(first);
    const TDateTime secondDate = second.empty() ? 0 : readPeriodDate(second);
    if (firstDate != 0 && secondDate != 0) {
        period.Start = firstDate;
        period.End = secondDate;
        period.Accepted = firstDate <= secondDate;
    } else {
        period.Start = firstDate != 0 ? firstDate : secondDate;
        period.Accepted = period.Start != 0;
    }
    return period;
}

bool CheckInvoicePeriod(const std::string& value, std::string& cleaned)
{
    const TInvoicePeriod period = readInvoicePeriod(value);
    cleaned.clear();
    if (period.Start != 0)
        cleaned = dateToGermanText(period.Start);
    if (period.End != 0)
        cleaned += " " + dateToGermanText(period.End);
    return period.Accepted;
}
