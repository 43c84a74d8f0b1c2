/*
 * Checks a received invoice against a selection of EN 16931 business rules and produces German
 * findings and notes in Windows-1252. Amounts are parsed into integer millionths. Each sum is
 * compared with its stated total after rounding both to whole cents. Checker walks required terms,
 * document sums, the tax breakdown per category, IBAN check digits and finally notes on due date,
 * credit notes and the Leitweg-ID. Entries are appended in that order. A finding marks a rule
 * broken; a note only informs, and findingCount counts just the findings.
 */
#include "invoice/invoice_checks.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

#include "common/encoding.h"

namespace {

// Amounts in millionths: every amount of an e-invoice has at most a few decimals, and integers add up exactly
// where binary floating point would drift below the cent.
using Micros = std::int64_t;
constexpr Micros kMicros = 1'000'000;

// An optional sign, then digits with at most one point; anything else, an empty text or more than
// 30 characters gives nullopt. Fraction digits beyond the sixth are dropped without rounding, so
// "-12.3456789" gives -12345678.
std::optional<Micros> parseAmount(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 30)
        return std::nullopt;
    Micros whole = 0, fraction = 0, scale = kMicros;
    bool digits = false, point = false;
    for (const char c : text) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        digits = true;
        if (!point) {
            if (whole > 9'000'000'000'000)
                return std::nullopt;
            whole = whole * 10 + (c - '0');
        } else if (scale > 1) {
            scale /= 10;
            fraction += (c - '0') * scale;
        }
    }
    if (!digits)
        return std::nullopt;
    const Micros value = whole * kMicros + fraction;
    return negative ? -value : value;
}

// Rounded half away from zero to whole cents, as the sums of EN 16931 are.
Micros cents(Micros micros)
{
    const Micros cent = kMicros / 100;
    // The half cent is added to the magnitude, so the sign does not change the rounding. 1,234,567
    // micros becomes (1,234,567 + 5,000) / 10,000 = 123 cents, and -1,235,000 becomes -124.
    return micros >= 0 ? (micros + cent / 2) / cent : -((-micros + cent / 2) / cent);
}

// "1.234,56 EUR": the German form of an amount, in cents.
std::string germanCents(Micros centsValue, const std::string& currency)
{
    // Points are inserted every three digits from the right. 123456 cents becomes whole "1234",
    // then "1.234", with rest 56, giving "1.234,56 EUR"; a rest of 5 prints as ",05".
    const bool negative = centsValue < 0;
    const Micros value = negative ? -centsValue : centsValue;
    std::string whole = std::to_string(value / 100);
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3)
        whole.insert(static_cast<std::size_t>(i), ".");
    const Micros rest = value % 100;
    return (negative ? "-" : "") + whole + "," + (rest < 10 ? "0" : "") + std::to_string(rest) +
           (currency.empty() ? "" : " " + toCp1252FromUtf8(currency));
}

// Converts the UTF-8 text to Windows-1252 and encloses it between two Windows-1252 quotation
// marks, matching the encoding of the messages.
std::string quoted(const std::string& utf8)
{
    return "\x84" + toCp1252FromUtf8(utf8) + "\x93";
}

std::string germanDate(const std::string& iso)
{
    // Only a text shaped like YYYY-MM-DD is reordered to DD.MM.YYYY; anything else is shown
    // unchanged.
    if (iso.size() != 10 || iso[4] != '-' || iso[7] != '-')
        return iso;
    return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4);
}

bool isIsoDate(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// The remainder modulo 97 of a text whose letters count as the numbers 10 to 35 (IBAN, Leitweg-ID);
// nullopt for any other character.
std::optional<int> mod97(std::string_view text)
{
    int rest = 0;
    for (const char c : text) {
        int value;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'A' && c <= 'Z')
            value = c - 'A' + 10;
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 10;
        else
            return std::nullopt;
        // A letter stands for two decimal digits, so the running rest shifts by 100 instead of 10.
        // Reducing after every character keeps rest below 97, so an int cannot overflow at any
        // length.
        rest = (value >= 10 ? rest * 100 : rest * 10) + value;
        rest %= 97;
    }
    return rest;
}

// Runs each check once over one invoice and collects the results. It holds a reference to the
// invoice, so the invoice must outlive it. run() moves the results out, so each Checker serves one
// run.
class Checker
{
public:
    Checker(const Invoice& invoice, const std::string& today) : m_inv(invoice), m_today(today) {}

    std::vector<InvoiceCheck> run()
    {
        requiredTerms();
        sums();
        taxBreakdown();
        accounts();
        notes();
        // The results come out in call order, so every finding on the totals precedes the tax
        // breakdown, account and note entries.
        return std::move(m_checks);
    }

private:
    void finding(std::string rule, std::string text) { m_checks.push_back({true, std::move(rule), std::move(text)}); }
    void note(std::string rule, std::string text) { m_checks.push_back({false, std::move(rule), std::move(text)}); }

    // The value of an amount term, a finding when it is there but no number; nullopt for missing or no number.
    std::optional<Micros> amount(const std::string& text, const char* term)
    {
        if (text.empty())
            return std::nullopt;
        const auto value = parseAmount(text);
        // The key joins term and text, so the same bad text under the same term is named once,
        // even when several lines carry it. A missing amount yields no finding here, because
        // requiredTerms reports the mandatory ones.
        if (!value && m_flagged.emplace(term + text, true).second)
            finding(term, "Der Betrag " + quoted(text) + " (" + term + ") ist keine Zahl.");
        return value;
    }

    void missing(bool absent, const char* rule, const char* what)
    {
        if (absent)
            finding(rule, std::string("Pflichtangabe fehlt: ") + what + ".");
    }

    static bool hasAddress(const InvoiceAddress& a)
    {
        // An address counts as present when any one of its parts is filled, which lets BR-08 and
        // BR-09 (or BR-10 and BR-11) never both fire.
        return !(a.street.empty() && a.additionalStreet.empty() && a.line.empty() && a.city.empty() &&
                 a.postalZone.empty() && a.subdivision.empty() && a.country.empty());
    }

    void requiredTerms()
    {
        const Invoice& inv = m_inv;
        missing(inv.customizationId.empty(), "BR-01", "die Spezifikationskennung (BT-24)");
        missing(inv.number.empty(), "BR-02", "die Rechnungsnummer (BT-1)");
        missing(inv.issueDate.empty(), "BR-03", "das Rechnungsdatum (BT-2)");
        missing(inv.typeCode.empty(), "BR-04", "der Code der Rechnungsart (BT-3)");
        missing(inv.currency.empty(), "BR-05", "der W\xe4hrungscode der Rechnung (BT-5)");
        missing(inv.seller.name.empty(), "BR-06", "der Name des Verk\xe4ufers (BT-27)");
        missing(inv.buyer.name.empty(), "BR-07", "der Name des K\xe4ufers (BT-44)");
        missing(!hasAddress(inv.seller.address), "BR-08", "die Anschrift des Verk\xe4ufers (BG-5)");
        missing(hasAddress(inv.seller.address) && inv.seller.address.country.empty(), "BR-09",
                "der L\xe4ndercode in der Anschrift des Verk\xe4ufers (BT-40)");
        missing(!hasAddress(inv.buyer.address), "BR-10", "die Anschrift des K\xe4ufers (BG-8)");
        missing(hasAddress(inv.buyer.address) && inv.buyer.address.country.empty(), "BR-11",
                "der L\xe4ndercode in der Anschrift des K\xe4ufers (BT-55)");
        missing(inv.totals.lineTotal.empty(), "BR-12", "die Summe der Nettobetr\xe4ge der Positionen (BT-106)");
        missing(inv.totals.taxExclusive.empty(), "BR-13", "der Gesamtbetrag ohne Umsatzsteuer (BT-109)");
        missing(inv.totals.taxInclusive.empty(), "BR-14", "der Gesamtbetrag mit Umsatzsteuer (BT-112)");
        missing(inv.totals.payable.empty(), "BR-15", "der f\xe4llige Zahlungsbetrag (BT-115)");
        missing(inv.lines.empty(), "BR-16", "mindestens eine Rechnungsposition (BG-25)");
    }

    // A sum that should equal a stated amount, to the cent.
    void compare(const std::string& rule, std::optional<Micros> computed, const std::string& how,
                 std::optional<Micros> stated, const char* term, const char* name)
    {
        // Both sides are compared as rounded cents, so 10.004 and 10.00 agree. An absent side,
        // whether empty or not a number, skips the rule instead of reporting a difference.
        if (!computed || !stated || cents(*computed) == cents(*stated))
            return;
        finding(rule, std::string("Die Summen gehen nicht auf: ") + how + " ergibt " +
                          germanCents(cents(*computed), m_inv.currency) + ", in der Rechnung steht als " + name + " (" +
                          term + ") " + germanCents(cents(*stated), m_inv.currency) + ".");
    }

    void sums()
    {
        const Invoice& inv = m_inv;
        const InvoiceTotals& t = inv.totals;
        // With no lines there is no sum to compare; BR-16 already reports the missing lines.
        std::optional<Micros> lines = inv.lines.empty() ? std::nullopt : std::optional<Micros>(0);
        for (const auto& line : inv.lines) {
            // Every line's amount is parsed so sub-lines also get "no number" findings, but only
            // level-0 lines add to the sum. One unparsable level-0 amount makes the whole sum
            // nullopt, which skips BR-CO-10.
            const auto net = amount(line.netAmount, "BT-131");
            if (line.level == 0 && lines)
                lines = net ? std::optional<Micros>(*lines + *net) : std::nullopt;
        }
        Micros allowances = 0, charges = 0;
        bool allNumbers = true;
        for (const auto& entry : inv.allowancesCharges) {
            const auto value = amount(entry.amount, entry.charge ? "BT-99" : "BT-92");
            // Unparsable entries count as zero in the sums, but allNumbers then skips BR-CO-11 and
            // BR-CO-12 entirely.
            allNumbers = allNumbers && value;
            (entry.charge ? charges : allowances) += value.value_or(0);
        }
        const auto lineTotal = amount(t.lineTotal, "BT-106");
        const auto allowanceTotal = amount(t.allowanceTotal, "BT-107");
        const auto chargeTotal = amount(t.chargeTotal, "BT-108");
        const auto taxExclusive = amount(t.taxExclusive, "BT-109");
        const auto taxTotal = amount(t.taxTotal, "BT-110");
        const auto taxInclusive = amount(t.taxInclusive, "BT-112");
        const auto prepaid = amount(t.prepaid, "BT-113");
        const auto rounding = amount(t.rounding, "BT-114");
        const auto payable = amount(t.payable, "BT-115");
        // True when the total is either absent or a number; an empty total then counts as zero in
        // BR-CO-13, while a non-numeric one skips it.
        const bool allowanceNumber = t.allowanceTotal.empty() || allowanceTotal;
        const bool chargeNumber = t.chargeTotal.empty() || chargeTotal;

        compare("BR-CO-10", lines, "die Summe der Nettobetr\xe4ge der Positionen (BT-131)", lineTotal, "BT-106",
                "Summe der Positionen");
        if (allNumbers) {
            // An empty BT-107 matches a zero sum. With an empty BT-107 and a nonzero sum, the
            // stated side is nullopt and compare reports nothing.
            compare("BR-CO-11", allowances, "die Summe der Nachl\xe4sse auf Dokumentebene (BT-92)",
                    t.allowanceTotal.empty() && allowances == 0 ? std::optional<Micros>(0) : allowanceTotal, "BT-107",
                    "Summe der Nachl\xe4sse");
            compare("BR-CO-12", charges, "die Summe der Zuschl\xe4ge auf Dokumentebene (BT-99)",
                    t.chargeTotal.empty() && charges == 0 ? std::optional<Micros>(0) : chargeTotal, "BT-108",
                    "Summe der Zuschl\xe4ge");
        }
        if (lineTotal && allowanceNumber && chargeNumber)
            compare("BR-CO-13", *lineTotal - allowanceTotal.value_or(0) + chargeTotal.value_or(0),
                    "Summe der Positionen (BT-106) abz\xfcglich Nachl\xe4sse (BT-107) zuz\xfcglich Zuschl\xe4ge "
                    "(BT-108)",
                    taxExclusive, "BT-109", "Gesamtbetrag ohne Umsatzsteuer");
        // BT-110 may be absent and then counts as zero; if it is present but not a number,
        // BR-CO-15 is skipped.
        if (taxExclusive && (t.taxTotal.empty() || taxTotal))
            compare("BR-CO-15", *taxExclusive + taxTotal.value_or(0),
                    "Gesamtbetrag ohne Umsatzsteuer (BT-109) zuz\xfcglich Umsatzsteuer (BT-110)", taxInclusive,
                    "BT-112", "Gesamtbetrag mit Umsatzsteuer");
        // The extension's payments to third parties (BG-DEX-09) are added to the amount due (BR-DEX-09).
        std::optional<Micros> thirdParty = 0;
        for (const auto& payment : inv.prepaidPayments) {
            const auto value = amount(payment.amount, "BT-DEX-002");
            // One unparsable payment makes the third-party total nullopt, which skips the payable
            // check below.
            thirdParty = thirdParty && value ? std::optional<Micros>(*thirdParty + *value) : std::nullopt;
        }
        if (taxInclusive && thirdParty && (t.prepaid.empty() || prepaid) && (t.rounding.empty() || rounding))
            compare(inv.prepaidPayments.empty() ? "BR-CO-16" : "BR-DEX-09",
                    *taxInclusive - prepaid.value_or(0) + rounding.value_or(0) + *thirdParty,
                    std::string("Gesamtbetrag mit Umsatzsteuer (BT-112) abz\xfcglich Vorauszahlungen (BT-113) "
                                "zuz\xfcglich Rundung (BT-114)") +
                        (inv.prepaidPayments.empty() ? "" : " zuz\xfcglich Zahlungen an Dritte (BT-DEX-002)"),
                    payable, "BT-115", "f\xe4lliger Betrag");
    }

    void taxBreakdown()
    {
        const Invoice& inv = m_inv;
        std::optional<Micros> taxSum = 0;
        for (const auto& subtotal : inv.taxSubtotals) {
            const auto taxable = amount(subtotal.taxableAmount, "BT-116");
            const auto tax = amount(subtotal.taxAmount, "BT-117");
            // An empty percent counts as rate 0, as in the lines and allowances below, so
            // categories without a rate, such as exempt ones, still match their lines.
            const auto rate = parseAmount(subtotal.percent.empty() ? "0" : subtotal.percent);
            // Every category's tax adds to BR-CO-14's sum, even one whose rate is not a number and
            // is skipped below.
            taxSum = taxSum && tax ? std::optional<Micros>(*taxSum + *tax) : std::nullopt;
            const std::string category =
                toCp1252FromUtf8(subtotal.category) +
                (subtotal.percent.empty() ? "" : " " + toCp1252FromUtf8(subtotal.percent) + " %");
            if (!rate)
                continue;
            // The taxable amount of a category: its lines, less its allowances, plus its charges.
            std::optional<Micros> basis = 0;
            for (const auto& line : inv.lines) {
                const auto lineRate = parseAmount(line.taxPercent.empty() ? "0" : line.taxPercent);
                // A line belongs to the category when both the category code and the parsed rate
                // match; comparing parsed values makes "19" and "19.00" equal.
                if (line.level != 0 || line.taxCategory != subtotal.category || lineRate != rate)
                    continue;
                // parseAmount is used here instead of amount(), so the same bad texts are not
                // reported twice after sums().
                const auto net = parseAmount(line.netAmount);
                basis = basis && net ? std::optional<Micros>(*basis + *net) : std::nullopt;
            }
            for (const auto& entry : inv.allowancesCharges) {
                const auto entryRate = parseAmount(entry.taxPercent.empty() ? "0" : entry.taxPercent);
                if (entry.taxCategory != subtotal.category || entryRate != rate)
                    continue;
                const auto value = parseAmount(entry.amount);
                basis =
                    basis && value ? std::optional<Micros>(*basis + (entry.charge ? *value : -*value)) : std::nullopt;
            }
            // A short category code names its own rules, as "S" gives BR-S-08 and BR-S-09; a
            // longer code falls back to BR-CO-08 and BR-CO-09.
            const std::string rule = "BR-" + (subtotal.category.size() <= 2 ? subtotal.category : "CO");
            compare(rule + "-08", basis,
                    "f\xfcr die Kategorie " + category +
                        " die Summe der Positionen, Nachl\xe4sse und Zuschl\xe4ge dieser Kategorie",
                    taxable, "BT-116", "steuerpflichtiger Betrag");
            if (taxable) {
                // The tax of a category: its taxable amount times its rate, rounded to the cent.
                const long double exact = static_cast<long double>(*taxable) * static_cast<long double>(*rate) /
                                          static_cast<long double>(100 * kMicros);
                // exact is the tax in micros. For taxable 100.00 (100,000,000) at rate 19
                // (19,000,000), it is 100,000,000 x 19,000,000 / 100,000,000 = 19,000,000.
                // Dividing by 10,000, rounding half away from zero and multiplying back gives
                // whole cents.
                compare(rule + "-09", static_cast<Micros>(std::llround(exact / (kMicros / 100))) * (kMicros / 100),
                        "f\xfcr die Kategorie " + category +
                            " der steuerpflichtige Betrag (BT-116) mal Steuersatz (BT-119)",
                        tax, "BT-117", "Steuerbetrag");
            }
        }
        // Checked only when both the breakdown and the stated total exist; a non-numeric BT-110
        // gives nullopt there, and the comparison is skipped.
        if (!inv.taxSubtotals.empty() && !inv.totals.taxTotal.empty())
            compare("BR-CO-14", taxSum, "die Summe der Steuerbetr\xe4ge der Kategorien (BT-117)",
                    parseAmount(inv.totals.taxTotal), "BT-110", "Umsatzsteuer");
    }

    void checkIban(const std::string& text, const char* term)
    {
        std::string iban;
        for (const char c : text)
            if (c != ' ')
                iban += c;
        // Only what has the form of an IBAN: two letters, two digits, up to 30 letters and digits.
        if (iban.size() < 15 || iban.size() > 34 || !std::isalpha(static_cast<unsigned char>(iban[0])) ||
            !std::isalpha(static_cast<unsigned char>(iban[1])) || !std::isdigit(static_cast<unsigned char>(iban[2])) ||
            !std::isdigit(static_cast<unsigned char>(iban[3])))
            return;
        // The first four characters move to the end and the rest modulo 97 must be 1. A character
        // other than a letter or digit gives nullopt, and no finding is made.
        const auto rest = mod97(iban.substr(4) + iban.substr(0, 4));
        if (rest && *rest != 1)
            finding(term, "Die Pr\xfc"
                          "fziffern der IBAN " +
                              toCp1252FromUtf8(text) + " (" + term + ") stimmen nicht; die IBAN ist falsch.");
    }

    void accounts()
    {
        for (const auto& means : m_inv.paymentMeans) {
            checkIban(means.iban, "BT-84");
            checkIban(means.debitedAccount, "BT-91");
        }
    }

    void notes()
    {
        const Invoice& inv = m_inv;
        // Both dates have the fixed YYYY-MM-DD form, so comparing them as strings orders them like
        // dates.
        if (isIsoDate(inv.dueDate) && isIsoDate(m_today) && inv.dueDate < m_today)
            note("BT-9", "Das F\xe4lligkeitsdatum " + germanDate(inv.dueDate) + " (BT-9) ist verstrichen.");
        if (inv.creditNote || inv.typeCode == "381")
            note("BT-3", "Das Dokument ist eine Gutschrift (Rechnungsart 381)" +
                             (inv.totals.payable.empty()
                                  ? std::string(".")
                                  : ": der Betrag " +
                                        germanCents(cents(parseAmount(inv.totals.payable).value_or(0)), inv.currency) +
                                        " wird dem K\xe4ufer gutgeschrieben."));
        leitwegId();
    }

    // A Leitweg-ID: coarse address, optional fine address, two check digits (ISO 7064, MOD 97-10), joined by
    // hyphens. A buyer reference of another form is no Leitweg-ID and not checked.
    void leitwegId()
    {
        const std::string& id = m_inv.buyerReference;
        const auto first = id.find('-');
        const auto last = id.rfind('-');
        // Requires digits before the first hyphen, between 2 and 12 of them, and exactly two
        // characters after the last hyphen, which are tested as digits next. first and last may be
        // the same hyphen when there is no fine address.
        if (first == std::string::npos || last + 3 != id.size() || first < 2 || first > 12)
            return;
        for (std::size_t i = 0; i < first; ++i)
            if (!std::isdigit(static_cast<unsigned char>(id[i])))
                return;
        if (!std::isdigit(static_cast<unsigned char>(id[last + 1])) ||
            !std::isdigit(static_cast<unsigned char>(id[last + 2])))
            return;
        std::string body;
        for (std::size_t i = 0; i < last; ++i)
            if (id[i] != '-')
                body += id[i];
        const auto rest = mod97(body + id.substr(last + 1));
        // The correct check digits are 98 minus the rest of the body with "00" appended. For
        // "991-35", mod97("99100") is 63, so 98 - 63 = 35, and "99135" gives rest 1 as required.
        const auto expected = mod97(body + "00");
        if (!rest || !expected || *rest == 1)
            return;
        // expected lies between 0 and 96, so digits lies between 2 and 98 and is printed with two
        // digits.
        const int digits = 98 - *expected;
        note("BT-10", "Die Pr\xfc"
                      "fziffer der Leitweg-ID " +
                          toCp1252FromUtf8(id) +
                          " (BT-10) stimmt nicht; "
                          "richtig w\xe4re " +
                          (digits < 10 ? "0" : "") + std::to_string(digits) + ".");
    }

    const Invoice& m_inv;
    std::string m_today;
    std::vector<InvoiceCheck> m_checks;
    // Keys are term plus text; only the key's presence is used, to report each unparsable amount
    // once.
    std::map<std::string, bool> m_flagged; // amounts already named as no number
};

} // namespace

std::vector<InvoiceCheck> checkReceivedInvoice(const Invoice& invoice, const std::string& today)
{
    // today is expected as YYYY-MM-DD; any other form only turns off the due-date note.
    return Checker(invoice, today).run();
}

std::size_t findingCount(const std::vector<InvoiceCheck>& checks)
{
    // Notes, whose flag is false, are not counted, so a result of 0 can still come with notes.
    std::size_t count = 0;
    for (const auto& check : checks)
        count += check.finding ? 1 : 0;
    return count;
}
