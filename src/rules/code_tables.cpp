/*
 * Maps German unit names, country names or codes, and tax-exemption choices to the codes an
 * invoice carries. Unit lookups scan kUnitCodes, splitting each row at its first blank. Country
 * lookups go through findCountry (code, then equal name, then a table name that contains the
 * input) or OwnCountryCode (equal name, then an input that contains a table name, then code), and
 * both end in finishCountryCode. finishCountryCode cuts the result to two upper-case letters,
 * replaces withdrawn codes and falls back on "DE". exemptionChoice reads the order's position
 * lines and the chosen selection-list text, which exemptionReasonItems builds from TaxCodes().
 */
#include "rules/code_tables.h"

#include <cmath>

#include "common/cp1252_literal.h"
#include "common/encoding.h"
#include "model/json_value.h"
#include "model/kmjson_object.h"
#include "rules/text_rules.h"

namespace {

// Code, one blank, unit name; the first row whose name matches wins, so the order matters.
// "Anzahl von Paaren" carries "PR" (pair): the older "NPR" left Recommendation 20 and is refused by the
// code list of the official invoice rules. Bottle, case and pallet are packages, whose codes come from
// Recommendation 21 with the prefix "X" (XBO, XCS, XPX); the Recommendation 20 codes FL, KI and PAL
// mean flake ton, kilogram of imported meat and pascal litre.
constexpr const char* kUnitCodes[] = {
    "C62 Stück"_cp1252,
    "C62 St.",
    "C62 St",
    "DAY Tag",
    "H87 Teile",
    "HUR Stunde",
    "KGM Kilogramm",
    "KMT Kilometer",
    "KWH Kilowattstunde",
    "LS Pauschale",
    "LTR Liter",
    "MIN Minute",
    "MMK Quadratmillimeter",
    "MMT Millimeter ml",
    "MTK Quadratmeter m²"_cp1252,
    "MTQ Kubikmeter m³"_cp1252,
    "MTR Meter lfm",
    "MTR M",
    "NAR Anzahl von Artikeln",
    "PR Anzahl von Paaren",
    "P1 Prozent",
    "SET Satz",
    "TNE Tonne",
    "WEE Woche",
    "XBO Flasche",
    "GRO Gros",
    "XCS Kiste",
    "KWH Kilowattstunde",
    "MIN Minute",
    "XPX Palette",
};

// German country names with their codes, in lookup order. A few rows carry codes that ISO 3166-1 has
// withdrawn or never had; soundCountryCode maps them when a lookup returns.
constexpr std::array<TCountryRow, kCountryCount> kCountries = {{
    {"Afghanistan", "AF"},
    {"Ägypten"_cp1252, "EG"},
    {"Albanien", "AL"},
    {"Algerien", "DZ"},
    {"Andorra", "AD"},
    {"Angola", "AO"},
    {"Anguilla", "AI"},
    {"Antarktis", "AQ"},
    {"Antigua und Barbuda", "AG"},
    {"Äquatorial Guinea"_cp1252, "GQ"},
    {"Argentinien", "AR"},
    {"Armenien", "AM"},
    {"Aruba", "AW"},
    {"Aserbaidschan", "AZ"},
    {"Äthiopien"_cp1252, "ET"},
    {"Australien", "AU"},
    {"Bahamas", "BS"},
    {"Bahrain", "BH"},
    {"Bangladesh", "BD"},
    {"Barbados", "BB"},
    {"Belgien", "BE"},
    {"Belize", "BZ"},
    {"Benin", "BJ"},
    {"Bermudas", "BM"},
    {"Bhutan", "BT"},
    {"Birma", "MM"},
    {"Bolivien", "BO"},
    {"Bosnien-Herzegowina", "BA"},
    {"Botswana", "BW"},
    {"Bouvet Inseln", "BV"},
    {"Brasilien", "BR"},
    {"Britisch-Indischer Ozean", "IO"},
    {"Brunei", "BN"},
    {"Bulgarien", "BG"},
    {"Burkina Faso", "BF"},
    {"Burundi", "BI"},
    {"Chile", "CL"},
    {"China", "CN"},
    {"Christmas Island", "CX"},
    {"Cook Inseln", "CK"},
    {"Costa Rica", "CR"},
    {"Dänemark"_cp1252, "DK"},
    {"Deutschland", "DE"},
    {"Germany", "DE"},
    {"Djibuti", "DJ"},
    {"Dominika", "DM"},
    {"Dominikanische Republik", "DO"},
    {"Ecuador", "EC"},
    {"El Salvador", "SV"},
    {"Elfenbeinküste"_cp1252, "CI"},
    {"Eritrea", "ER"},
    {"Estland", "EE"},
    {"Falkland Inseln", "FK"},
    {"Färöer Inseln"_cp1252, "FO"},
    {"Fidschi", "FJ"},
    {"Finnland", "FI"},
    {"Frankreich", "FR"},
    {"französisch Guyana"_cp1252, "GF"},
    {"Französisch Polynesien"_cp1252, "PF"},
    {"Französisches Süd-Territorium"_cp1252, "TF"},
    {"Gabun", "GA"},
    {"Gambia", "GM"},
    {"Georgien", "GE"},
    {"Ghana", "GH"},
    {"Gibraltar", "GI"},
    {"Grenada", "GD"},
    {"Griechenland", "GR"},
    {"Grönland"_cp1252, "GL"},
    {"Großbritannien"_cp1252, "UK"},
    {"Großbritannien (UK)"_cp1252, "GB"},
    {"Guadeloupe", "GP"},
    {"Guam", "GU"},
    {"Guatemala", "GT"},
    {"Guinea", "GN"},
    {"Guinea Bissau", "GW"},
    {"Guyana", "GY"},
    {"Haiti", "HT"},
    {"Heard und McDonald Islands", "HM"},
    {"Honduras", "HN"},
    {"Hong Kong", "HK"},
    {"Indien", "IN"},
    {"Indonesien", "ID"},
    {"Irak", "IQ"},
    {"Iran", "IR"},
    {"Irland", "IE"},
    {"Island", "IS"},
    {"Israel", "IL"},
    {"Italien", "IT"},
    {"Jamaika", "JM"},
    {"Japan", "JP"},
    {"Jemen", "YE"},
    {"Jordanien", "JO"},
    {"Jugoslawien", "YU "},
    {"Kaiman Inseln", "KY"},
    {"Kambodscha", "KH"},
    {"Kamerun", "CM"},
    {"Kanada", "CA"},
    {"Kap Verde", "CV"},
    {"Kasachstan", "KZ"},
    {"Kenia", "KE"},
    {"Kirgisistan", "KG"},
    {"Kiribati", "KI"},
    {"Kokosinseln", "CC"},
    {"Kolumbien", "CO"},
    {"Komoren", "KM"},
    {"Kongo", "CG"},
    {"Kongo, Demokratische Republik", "CD"},
    {"Kroatien", "HR"},
    {"Kuba", "CU"},
    {"Kuwait", "KW"},
    {"Laos", "LA"},
    {"Lesotho", "LS"},
    {"Lettland", "LV"},
    {"Libanon", "LB"},
    {"Liberia", "LR"},
    {"Libyen", "LY"},
    {"Liechtenstein", "LI"},
    {"Liechtenstein", "LIE"},
    {"Litauen", "LT"},
    {"Luxemburg", "LU"},
    {"Macao", "MO"},
    {"Madagaskar", "MG"},
    {"Malawi", "MW"},
    {"Malaysia", "MY"},
    {"Malediven", "MV"},
    {"Mali", "ML"},
    {"Malta", "MT"},
    {"Marianen", "MP"},
    {"Marokko", "MA"},
    {"Marshall Inseln", "MH"},
    {"Martinique", "MQ"},
    {"Mauretanien", "MR"},
    {"Mauritius", "MU"},
    {"Mayotte", "YT"},
    {"Mazedonien", "MK"},
    {"Mexiko", "MX"},
    {"Mikronesien", "FM"},
    {"Mocambique", "MZ"},
    {"Moldavien", "MD"},
    {"Monaco", "MC"},
    {"Mongolei", "MN"},
    {"Montserrat", "MS"},
    {"Namibia", "NA"},
    {"Nauru", "NR"},
    {"Nepal", "NP"},
    {"Neukaledonien", "NC"},
    {"Neuseeland", "NZ"},
    {"Nicaragua", "NI"},
    {"Niederlande", "NL"},
    {"Niederländische Antillen"_cp1252, "AN"},
    {"Niger", "NE"},
    {"Nigeria", "NG"},
    {"Niue", "NU"},
    {"Nord Korea", "KP"},
    {"Norfolk Inseln", "NF"},
    {"Norwegen", "NO"},
    {"Oman", "OM"},
    {"Österreich"_cp1252, "AT"},
    {"Pakistan", "PK"},
    {"Palästina"_cp1252, "PS"},
    {"Palau", "PW"},
    {"Panama", "PA"},
    {"Papua Neuguinea", "PG"},
    {"Paraguay", "PY"},
    {"Peru", "PE"},
    {"Philippinen", "PH"},
    {"Pitcairn", "PN"},
    {"Polen", "PL"},
    {"Portugal", "PT"},
    {"Puerto Rico", "PR"},
    {"Qatar", "QA"},
    {"Reunion", "RE"},
    {"Ruanda", "RW"},
    {"Rumänien"_cp1252, "RO"},
    {"Rußland"_cp1252, "RU"},
    {"Saint Lucia", "LC"},
    {"Sambia", "ZM"},
    {"Samoa", "WS"},
    {"Amerikanisch-Samoa", "AS"},
    {"San Marino", "SM"},
    {"Sao Tome", "ST"},
    {"Saudi Arabien", "SA"},
    {"Schweden", "SE"},
    {"Schweiz", "CH"},
    {"Senegal", "SN"},
    {"Seychellen", "SC"},
    {"Sierra Leone", "SL"},
    {"Singapur", "SG"},
    {"Slowakei -slowakische Republik-", "SK"},
    {"Slowenien", "SI"},
    {"Solomon Inseln", "SB"},
    {"Somalia", "SO"},
    {"South Georgia, South Sandwich Isl.", "GS"},
    {"Spanien", "ES"},
    {"Sri Lanka", "LK"},
    {"St. Helena", "SH"},
    {"St. Kitts Nevis Anguilla", "KN"},
    {"St. Pierre und Miquelon", "PM"},
    {"St. Vincent", "VC"},
    {"Süd Korea"_cp1252, "KR"},
    {"Südafrika"_cp1252, "ZA"},
    {"Sudan", "SD"},
    {"Surinam", "SR"},
    {"Svalbard und Jan Mayen Islands", "SJ"},
    {"Swasiland", "SZ"},
    {"Syrien", "SY"},
    {"Tadschikistan", "TJ"},
    {"Taiwan", "TW"},
    {"Tansania", "TZ"},
    {"Thailand", "TH"},
    {"Timor", "TP"},
    {"Togo", "TG"},
    {"Tokelau", "TK"},
    {"Tonga", "TO"},
    {"Trinidad Tobago", "TT"},
    {"Tschad", "TD"},
    {"Tschechische Republik", "CZ"},
    {"Tunesien", "TN"},
    {"Türkei"_cp1252, "TR"},
    {"Turkmenistan", "TM"},
    {"Turks und Kaikos Inseln", "TC"},
    {"Tuvalu", "TV"},
    {"Uganda", "UG"},
    {"Ukraine", "UA"},
    {"Ungarn", "HU"},
    {"Uruguay", "UY"},
    {"Usbekistan", "UZ"},
    {"Vanuatu", "VU"},
    {"Vatikan", "VA"},
    {"Venezuela", "VE"},
    {"Vereinigte Arabische Emirate", "AE"},
    {"Vereinigte Staaten von Amerika", "US"},
    {"Vietnam", "VN"},
    {"Virgin Island (Brit.)", "VG"},
    {"Virgin Island (USA)", "VI"},
    {"Wallis et Futuna", "WF"},
    {"Weißrußland"_cp1252, "BY"},
    {"Westsahara", "EH"},
    {"Zentralafrikanische Republik", "CF"},
    {"Zimbabwe", "ZW"},
    {"Zypern", "CY"},
}};

// Withdrawn or invalid codes of the table and the code an invoice must carry instead: the official
// invoice rules refuse every code outside ISO 3166-1. Yugoslavia and the Netherlands Antilles go to
// their largest successor.
std::string soundCountryCode(const std::string& code)
{
    // Only the two-letter cut reaches this function: the row "Jugoslawien" stores "YU " with a
    // blank, and finishCountryCode has already cut that to "YU" before it becomes "RS".
    if (code == "UK")
        return "GB";
    if (code == "YU")
        return "RS";
    if (code == "AN")
        return "CW";
    if (code == "TP")
        return "TL";
    // Any other code passes unchanged, whether or not it is in ISO 3166-1.
    return code;
}

// The last step of both lookups: upper case, the first two characters without blanks, "DE" unless
// exactly two characters remain.
std::string finishCountryCode(const std::string& found)
{
    // The cut comes before trimming, so the row "Liechtenstein" with "LIE" yields "LI". An empty
    // result from a failed lookup stays empty.
    const std::string upper = cp1252UpperCase(found).substr(0, 2);
    std::string code;
    for (char c : trimText(upper)) {
        if (c != ' ')
            code += c;
    }
    // An empty input, or a cut that lost a blank and kept one letter, has the wrong length and
    // becomes "DE".
    if (code.size() != 2)
        return "DE";
    return soundCountryCode(code);
}

bool sameTextCp1252(std::string_view a, std::string_view b)
{
    // Letter case is ignored by comparing both upper-cased. Texts of different length are unequal
    // at once, without converting.
    return a.size() == b.size() && cp1252UpperCase(a) == cp1252UpperCase(b);
}

bool containsIgnoringCase(std::string_view haystack, std::string_view needle)
{
    // An empty needle would be found at position 0 of every name, so an empty input would match
    // the first row, "Afghanistan". This guard makes that input find nothing.
    if (haystack.empty() || needle.empty())
        return false;
    return cp1252UpperCase(haystack).find(cp1252UpperCase(needle)) != std::string::npos;
}

bool isOwnCountryRow(const TCountryRow& row)
{
    // The comparison is exact and case-sensitive; only the row named "Germany" is left out, and
    // "Deutschland" still gives "DE".
    return std::string_view(row.Name) != "Germany";
}

const TCountryRow* findEqualName(std::string_view name, bool ownCountries)
{
    if (name.empty())
        return nullptr;
    // The first equal row wins, so of the two "Liechtenstein" rows the one with "LI" is always
    // returned.
    for (const TCountryRow& row : kCountries) {
        if (ownCountries && !isOwnCountryRow(row))
            continue;
        if (sameTextCp1252(row.Name, name))
            return &row;
    }
    return nullptr;
}

} // namespace

std::string unitCodeOf(std::string_view unitName)
{
    // Each row splits at its first blank: "MTR Meter lfm" gives code "MTR" and name "Meter lfm".
    // The whole rest must match, so "Meter" alone does not.
    for (std::string_view row : kUnitCodes) {
        const std::size_t blank = row.find(' ');
        const std::string_view code = row.substr(0, blank);
        const std::string_view name = row.substr(blank + 1, 100);
        // The first matching row wins, so a later duplicate row with the same name is never
        // reached.
        if (!name.empty() && sameTextCp1252(name, unitName))
            return std::string(code);
    }
    // Unknown or empty unit names fall back on "C62", as the header promises.
    return "C62";
}

const std::array<TCountryRow, kCountryCount>& Countries()
{
    return kCountries;
}

namespace {

const TCountryRow* findCountry(std::string_view nameOrCode)
{
    // The input is upper-cased and compared with the stored code, so "de" finds "Deutschland", the
    // first row with "DE". A two-letter input never equals the stored "YU " or "LIE".
    const std::string upper = cp1252UpperCase(nameOrCode);
    for (const TCountryRow& row : kCountries) {
        if (upper == row.Code)
            return &row;
    }
    // A name that equals a row wins over an earlier row that merely contains it ("Island" is Iceland,
    // not "Christmas Island"; "Guinea" is not "Aequatorial Guinea").
    if (const TCountryRow* row = findEqualName(nameOrCode, false))
        return row;
    // Here the table name contains the input. "Korea" therefore finds "Nord Korea", the earlier of
    // the two Korea rows.
    for (const TCountryRow& row : kCountries) {
        if (containsIgnoringCase(row.Name, nameOrCode))
            return &row;
    }
    // A miss makes CountryCode return "DE" and IsKnownCountry return false.
    return nullptr;
}

} // namespace

std::string CountryCode(std::string_view nameOrCode)
{
    const TCountryRow* row = findCountry(nameOrCode);
    // The empty string on a miss is what makes finishCountryCode fall back on "DE".
    return finishCountryCode(row ? std::string(row->Code) : std::string());
}

bool IsKnownCountry(std::string_view nameOrCode)
{
    // A found row counts as known even when its code is later replaced, as "YU" is for
    // "Jugoslawien".
    return findCountry(nameOrCode) != nullptr;
}

std::string OwnCountryCode(std::string_view nameOrCode)
{
    // An equal name first: "Nigeria" contains the earlier row "Niger", "Dominikanische Republik" the
    // earlier "Dominika".
    if (const TCountryRow* row = findEqualName(nameOrCode, true))
        return finishCountryCode(row->Code);
    // This is the reverse of findCountry: the input contains the table name, so "Bundesrepublik
    // Deutschland" finds "Deutschland".
    for (const TCountryRow& row : kCountries) {
        if (isOwnCountryRow(row) && containsIgnoringCase(nameOrCode, row.Name))
            return finishCountryCode(row.Code);
    }
    // Codes are tried last. An input such as "at" matches no name by equality or containment, so
    // it reaches this loop and gives "AT".
    const std::string upper = cp1252UpperCase(nameOrCode);
    for (const TCountryRow& row : kCountries) {
        if (isOwnCountryRow(row) && upper == row.Code)
            return finishCountryCode(row.Code);
    }
    // Nothing matched, so the empty string turns into "DE".
    return finishCountryCode(std::string());
}

const std::array<TTaxCode, kTaxCodeCount>& TaxCodes()
{
    // The table is built once, on the first call. The four numbers fill NeedsBuyerVatId,
    // NeedsDelivery, Index and Active in that order. "K" needs the buyer's VAT identifier and
    // delivery data, and carries Index 1, its own row.
    static const std::array<TTaxCode, kTaxCodeCount> rows = {{
        {"AE", "Reverse Charge § 13b UstG"_cp1252, 1, 0, 0, 0},
        {"K", "Innergemeinschaftliche Lieferung", 1, 1, 1, 0},
    }};
    return rows;
}

std::vector<std::string> exemptionReasonItems()
{
    std::vector<std::string> items;
    for (const TTaxCode& row : TaxCodes())
        items.push_back(row.Reason + " [" + row.Code + "]");
    return items;
}

TTaxCode exemptionChoice(const TKMJSONObject& order, std::string_view tax0CodeId)
{
    // The default is "Z" with every flag 0. It is returned as soon as any position line carries
    // tax.
    TTaxCode choice;
    if (const TJSONValue* parts = order.Parts()) {
        for (std::size_t i = 0; i < parts->count(); ++i) {
            // Only position lines count; the order's other parts never force "Z".
            if (!order.IsPositionLine(i))
                continue;
            // The absolute value is compared with 0.1, so rates of 19 and -19 both return "Z",
            // while 0.05 still counts as tax-free. Without parts, the order counts as tax-free.
            if (std::fabs(memberNumber(parts->item(i), "TaxRate")) > 0.1)
                return choice;
        }
    }
    // Row 0, reverse charge "AE", is chosen when no "[Code]" tag occurs in the text.
    std::size_t chosen = 0;
    // The loop does not stop at a match, so the last matching row wins: a text with both "[AE]"
    // and "[K]" picks row 1.
    for (std::size_t row = 0; row < kTaxCodeCount; ++row) {
        if (tax0CodeId.find("[" + TaxCodes()[row].Code + "]") != std::string_view::npos)
            chosen = row;
    }
    choice = TaxCodes()[chosen];
    // Index is set to the row actually chosen, and Active marks that the exemption row applies to
    // this run.
    choice.Index = static_cast<std::uint8_t>(chosen);
    choice.Active = 1;
    return choice;
}
