/*
 * Turns raw invoice values into German display text. Numbers get dot thousands separators and a
 * decimal comma, amounts get at least two decimals and a currency, ISO dates become
 * day.month.year, and codes are looked up in four fixed tables to give a name followed by the code
 * in parentheses. Each function returns its input unchanged when the input lacks the expected
 * shape or the code is not listed.
 */
#include "preview/preview_codes.h"

#include <array>
#include <utility>

namespace {

using CodeName = std::pair<std::string_view, std::string_view>;

// Several codes share a name, such as the three that read Stück; the code that named appends keeps
// them apart in the output.
constexpr std::array kUnits{
    CodeName{"C62", "Einheit"},
    CodeName{"H87", "Stück"},
    CodeName{"XPP", "Stück"},
    CodeName{"EA", "Stück"},
    CodeName{"HUR", "Stunde"},
    CodeName{"MIN", "Minute"},
    CodeName{"SEC", "Sekunde"},
    CodeName{"DAY", "Tag"},
    CodeName{"WEE", "Woche"},
    CodeName{"MON", "Monat"},
    CodeName{"ANN", "Jahr"},
    CodeName{"KGM", "Kilogramm"},
    CodeName{"GRM", "Gramm"},
    CodeName{"TNE", "Tonne"},
    CodeName{"MTR", "Meter"},
    CodeName{"CMT", "Zentimeter"},
    CodeName{"MMT", "Millimeter"},
    CodeName{"KMT", "Kilometer"},
    CodeName{"MTK", "Quadratmeter"},
    CodeName{"MTQ", "Kubikmeter"},
    CodeName{"LTR", "Liter"},
    CodeName{"KWH", "Kilowattstunde"},
    CodeName{"MWH", "Megawattstunde"},
    CodeName{"SET", "Satz"},
    CodeName{"PR", "Paar"},
    CodeName{"LS", "Pauschale"},
    CodeName{"P1", "Prozent"},
    CodeName{"E48", "Serviceeinheit"},
    CodeName{"XPK", "Packung"},
    CodeName{"XBX", "Karton"},
    CodeName{"XPA", "Päckchen"},
    CodeName{"XRO", "Rolle"},
    CodeName{"XBO", "Flasche"},
    CodeName{"XCT", "Karton"},
    CodeName{"XSA", "Sack"},
    CodeName{"XPX", "Palette"},
    CodeName{"LTN", "Liter (netto)"},
    CodeName{"NAR", "Anzahl Artikel"},
    CodeName{"D64", "Block"},
    CodeName{"MLT", "Milliliter"},
    CodeName{"HAR", "Hektar"},
    CodeName{"QAN", "Quartal"},
};

constexpr std::array kTaxCategories{
    CodeName{"S", "Umsatzsteuer mit Normalsatz"},
    CodeName{"Z", "nach dem Nullsatz zu versteuernde Waren"},
    CodeName{"E", "steuerbefreit"},
    CodeName{"AE", "Umkehrung der Steuerschuldnerschaft"},
    CodeName{"K", "innergemeinschaftliche Lieferung, von der Umsatzsteuer befreit"},
    CodeName{"G", "Ausfuhr aus der EU, von der Umsatzsteuer befreit"},
    CodeName{"O", "nicht der Umsatzsteuer unterliegend"},
    CodeName{"L", "IGIC (Kanarische Inseln)"},
    CodeName{"M", "IPSI (Ceuta und Melilla)"},
};

constexpr std::array kInvoiceTypes{
    CodeName{"326", "Teilrechnung"},
    CodeName{"380", "Rechnung"},
    CodeName{"381", "Gutschrift"},
    CodeName{"383", "Belastungsanzeige"},
    CodeName{"384", "Rechnungskorrektur"},
    CodeName{"386", "Vorauszahlungsrechnung"},
    CodeName{"389", "Selbst ausgestellte Rechnung"},
    CodeName{"261", "Selbst ausgestellte Gutschrift"},
    CodeName{"875", "Teilrechnung (Bauleistung)"},
    CodeName{"876", "Teilschlussrechnung (Bauleistung)"},
    CodeName{"877", "Schlussrechnung (Bauleistung)"},
    CodeName{"751", "Rechnungsinformation für Buchhaltungszwecke"},
};

constexpr std::array kPaymentMeans{
    CodeName{"1", "nicht definiert"},   CodeName{"10", "Barzahlung"},
    CodeName{"20", "Scheck"},           CodeName{"30", "Überweisung"},
    CodeName{"31", "Lastschrift"},      CodeName{"42", "Zahlung auf ein Bankkonto"},
    CodeName{"48", "Bankkarte"},        CodeName{"49", "Lastschrift"},
    CodeName{"54", "Kreditkarte"},      CodeName{"55", "Debitkarte"},
    CodeName{"57", "Dauerauftrag"},     CodeName{"58", "SEPA-Überweisung"},
    CodeName{"59", "SEPA-Lastschrift"}, CodeName{"68", "Online-Zahlungsdienst"},
    CodeName{"97", "Verrechnung"},      CodeName{"ZZZ", "gegenseitig vereinbart"},
};

// Linear search with exact, case-sensitive comparison, so the first matching entry wins. For
// example, HUR in kUnits gives Stunde (HUR), while hur comes back as hur.
template <std::size_t N> std::string named(const std::array<CodeName, N>& table, std::string_view code)
{
    for (const auto& [key, name] : table)
        if (key == code)
            return std::string(name) + " (" + std::string(code) + ")";
    return std::string(code);
}

// Empty text counts as not numeric, so an empty integer part makes germanNumber return its input
// unchanged, as for .5 or an empty string.
bool allDigits(std::string_view text)
{
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::string germanNumber(std::string_view number, int minDecimals)
{
    std::string_view rest = number;
    std::string sign;
    // A leading minus is kept in the result, and a leading plus is dropped.
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        if (rest.front() == '-')
            sign = "-";
        rest.remove_prefix(1);
    }
    const auto point = rest.find('.');
    std::string_view whole = rest.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : rest.substr(point + 1);
    // An empty fraction after the point is accepted, so 7. becomes 7 plus any padding zeros. A
    // non-digit anywhere, as in 1e5 or 1,5, returns the input as given, sign included.
    if (!allDigits(whole) || (point != std::string_view::npos && !fraction.empty() && !allDigits(fraction)))
        return std::string(number);
    std::string text = sign;
    for (std::size_t i = 0; i < whole.size(); ++i) {
        // Puts a dot before each position whose count of remaining digits is a multiple of three.
        // For 1234567 (size 7), dots go before indices 1 and 4, giving 1.234.567.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            text += '.';
        text += whole[i];
    }
    std::string decimals(fraction);
    // Pads with zeros up to minDecimals but never cuts or rounds longer fractions: 12.5 with 2
    // gives 12,50, and 1.005 stays 1,005.
    while (decimals.size() < static_cast<std::size_t>(minDecimals))
        decimals += '0';
    if (!decimals.empty())
        text += "," + decimals;
    return text;
}

std::string germanAmount(std::string_view amount, std::string_view currency)
{
    // An empty amount gives empty text even when a currency is passed, so no lone currency code is
    // shown.
    if (amount.empty())
        return {};
    std::string text = germanNumber(amount, 2);
    if (!currency.empty())
        text += " " + std::string(currency);
    return text;
}

std::string germanDate(std::string_view isoDate)
{
    // Only the shape yyyy-mm-dd with digit fields is checked, not whether the month and day are in
    // range. Anything else, including a value with a time or zone suffix, is returned unchanged.
    if (isoDate.size() != 10 || isoDate[4] != '-' || isoDate[7] != '-' || !allDigits(isoDate.substr(0, 4)) ||
        !allDigits(isoDate.substr(5, 2)) || !allDigits(isoDate.substr(8, 2)))
        return std::string(isoDate);
    return std::string(isoDate.substr(8, 2)) + "." + std::string(isoDate.substr(5, 2)) + "." +
           std::string(isoDate.substr(0, 4));
}

// The four wrappers differ only in their table; an empty or unlisted code is returned as it came,
// since no table has an empty key.
std::string unitText(std::string_view code)
{
    return named(kUnits, code);
}

std::string taxCategoryText(std::string_view code)
{
    return named(kTaxCategories, code);
}

std::string invoiceTypeText(std::string_view code)
{
    return named(kInvoiceTypes, code);
}

std::string paymentMeansText(std::string_view code)
{
    return named(kPaymentMeans, code);
}
