/*
 * Makes the raw material of generated orders: texts built from fixed pieces that test escaping,
 * Windows-1252 and control characters; digit strings; Leitweg-IDs and IBANs whose check digits
 * come from one mod-97 routine; and conversions between calendar days and a day count with two
 * text forms. TextMaker draws from the Random it holds by reference, so the order of its calls
 * fixes every later draw, and each switch is tested before its draw, so an excluded switch also
 * skips that draw.
 */
#include "differential/random_values.h"

#include <cctype>
#include <cstdio>

namespace generator {

namespace {

// Some literals are split so that a hex escape does not take in the hex letter after it, as in
// "Stra\xdf" "e".
const std::vector<std::string> kPlainPieces = {
    "Leistung",
    "Malerarbeiten",
    "M\xfcller & S\xf6hne",
    "<GmbH>",
    "\"Zur Post\"",
    "O'Brien",
    "Stra\xdf"
    "e",
    "\xc4\xd6\xdc \xe4\xf6\xfc \xdf",
    "1 < 2 > 0",
    "&amp; schon maskiert",
    "]]> Ende",
    "&#228; w\xf6rtlich",
    "\\Pfad/Teil",
    "50 % Anteil",
    "a\xa0"
    "b gesch\xfctzt",
    "Gr\xfc\xdf"
    "e \xac Trenner",
    "Zeile 1\r\nZeile 2",
    "Tab\tText",
    "Seite<-----NEUE SEITE-----\xac"
    "zwei",
    "\xe9t\xe9 \xe0 la cr\xe8me",
    "Ma\xdf: 3 m\xb2 / 2 m\xb3",
};

// Windows-1252 characters 0x80-0x9F, the five unassigned bytes among them.
const std::vector<std::string> kC1Pieces = {
    "\x80 100,-",
    "\x84"
    "Anf\xfchrung\x93",
    "\x96 Gedankenstrich \x97",
    "weiter\x85",
    "Marke\x99",
    "\x8a\x8c\x8e\x9a\x9c\x9e\x9f",
    "\x82\x83\x86\x87\x88\x89\x8b\x91\x92\x95\x98\x9b",
    "frei\x81\x8d\x8f\x90\x9d",
};

// Controls that XML cannot carry, as they arrive in texts pasted from other programs.
const std::vector<std::string> kControlPieces = {"Steuer\x01zeichen", "Glocke\x07",
                                                 "Feld\x1f"
                                                 "trenner"};

// The number of a text of digits and upper-case letters (A = 10 ... Z = 35) modulo 97.
int mod97(const std::string& text)
{
    // Digits are fed one at a time with the remainder kept below 97, so texts longer than any
    // integer type still work; each letter first becomes its two digits. Example: "A1" becomes
    // "101", and the remainder runs 1, 10, 101 % 97 = 4.
    int remainder = 0;
    for (const char c : text) {
        const std::string digits = (c >= 'A' && c <= 'Z') ? std::to_string(c - 'A' + 10) : std::string(1, c);
        for (const char d : digits)
            remainder = (remainder * 10 + (d - '0')) % 97;
    }
    return remainder;
}

std::string twoDigits(int value)
{
    return (value < 10 ? "0" : "") + std::to_string(value);
}

} // namespace

std::string TextMaker::odd()
{
    std::string text;
    const int pieces = m_random.between(1, 3);
    for (int i = 0; i < pieces; ++i)
        text += (i ? " " : "") + piece();
    return text;
}

std::string TextMaker::word(const std::string& plain)
{
    // The plain word comes first either way, so the field still begins with it when odd text is
    // appended.
    return m_random.chance(60) ? plain : plain + " " + odd();
}

std::string TextMaker::longText()
{
    std::string text;
    const std::size_t length = static_cast<std::size_t>(m_random.between(300, 700));
    while (text.size() < length)
        text += piece() + " ";
    return text;
}

std::string TextMaker::oneLine(std::string text)
{
    // The cast keeps bytes 0x80-0xFF, negative where char is signed, from counting as controls;
    // only 0-31 and 127 become blanks, and the length stays the same.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    return text;
}

std::string TextMaker::maybeLong(int percent)
{
    // The chance is drawn only when longTexts is on, so excluding that switch changes every later
    // draw as well.
    return m_switches.on("longTexts") && m_random.chance(percent) ? longText() : odd();
}

std::string TextMaker::piece()
{
    // C1 pieces come in 15 of 100 draws, control pieces in 4 of 100 of the rest.
    if (m_switches.on("c1Characters") && m_random.chance(15))
        return m_random.pick(kC1Pieces);
    if (m_switches.on("controlCharacters") && m_random.chance(4))
        return m_random.pick(kControlPieces);
    return m_random.pick(kPlainPieces);
}

std::string randomDigits(Random& random, int count)
{
    std::string digits;
    for (int i = 0; i < count; ++i)
        digits += static_cast<char>('0' + random.below(10));
    return digits;
}

std::string leitwegId(Random& random)
{
    std::string body = randomDigits(random, random.pick(std::vector<int>{2, 5, 8, 9, 12}));
    if (random.chance(70)) {
        std::string fine;
        const int length = random.between(1, 30);
        for (int i = 0; i < length; ++i)
            fine += random.chance(30) ? static_cast<char>('A' + random.below(26))
                                      : static_cast<char>('0' + random.below(10));
        body += "-" + fine;
    }
    // Check digits cover the address without its hyphens, with "00" appended and letters counted
    // as 10-35, and follow a last hyphen.
    std::string digits = body;
    std::erase(digits, '-');
    return body + "-" + twoDigits(98 - mod97(digits + "00"));
}

std::string iban(Random& random, bool& typedLower)
{
    const bool austrian = random.chance(20);
    const std::string country = austrian ? "AT" : "DE";
    const std::string bban = randomDigits(random, austrian ? 16 : 18);
    // The country letters and two zeros follow the account number for the remainder; D and E count
    // as 13 and 14, A and T as 10 and 29.
    const std::string code = country + twoDigits(98 - mod97(bban + country + "00")) + bban;
    typedLower = random.chance(30);
    if (!typedLower)
        return code;
    std::string grouped;
    // A blank goes before every fourth character from the start, so a 22-character German code
    // becomes six groups, the last of two, and a 20-character Austrian one five groups of four.
    for (std::size_t i = 0; i < code.size(); ++i)
        grouped += std::string(i && i % 4 == 0 ? " " : "") + static_cast<char>(std::tolower(code[i]));
    return grouped;
}

long daysFromCivil(Day d)
{
    // Years are counted from March, so the leap day falls at the end and January and February
    // belong to the year before.
    const int y = d.year - (d.month <= 2);
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

Day civilFromDays(long z)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts months from March: doy 306 gives mp 10, month 1, and months 1 and 2 add one to the
    // year below.
    const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    return {static_cast<int>(yoe + era * 400 + (month <= 2)), month, day};
}

std::string isoText(long days, const std::string& time, bool zulu)
{
    const Day d = civilFromDays(days);
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%s%s", d.year, d.month, d.day, time.c_str(), zulu ? "Z" : "");
    return buffer;
}

std::string germanDate(long days, bool shortYear)
{
    const Day d = civilFromDays(days);
    char buffer[24];
    if (shortYear)
        std::snprintf(buffer, sizeof buffer, "%d.%d.%02d", d.day, d.month, d.year % 100);
    else
        std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", d.day, d.month, d.year);
    return buffer;
}

} // namespace generator
