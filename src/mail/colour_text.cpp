/*
 * Converts colours to and from their text form. colorToText returns the first table name whose
 * value matches, else "$" and eight hex digits; colorFromText tries every name first and only then
 * parses a number through numberFromText. A named colour comes back by its name and an unnamed one
 * by its hex text, and either reads back to the same 32 bits.
 */
#include "mail/colour_text.h"

#include "common/encoding.h"
#include "common/text_scan.h"

#include <cstdio>
#include <limits>

namespace {

// One entry of the name table; both directions scan the table in order and take the first match.
struct NamedColor
{
    TColor color;
    const char* name;
};

// Base of the system colours; each entry ORs its index into the low byte, so kSystemColor | 5 is
// 0xFF000005.
constexpr TColor kSystemColor = static_cast<TColor>(0xFF000000u);

// Table order decides which name colorToText writes when two entries share a value. Index 25 has
// no entry, so 0xFF000019 is written as "$FF000019".
const NamedColor kNamedColors[] = {
    {0x000000, "clBlack"},
    {0x000080, "clMaroon"},
    {0x008000, "clGreen"},
    {0x008080, "clOlive"},
    {0x800000, "clNavy"},
    {0x800080, "clPurple"},
    {0x808000, "clTeal"},
    {0x808080, "clGray"},
    {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},
    {0x00FF00, "clLime"},
    {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},
    {0xFF00FF, "clFuchsia"},
    {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0xC0DCC0, "clMoneyGreen"},
    {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},
    {0xA4A0A0, "clMedGray"},
    {kSystemColor | 0, "clScrollBar"},
    {kSystemColor | 1, "clBackground"},
    {kSystemColor | 2, "clActiveCaption"},
    {kSystemColor | 3, "clInactiveCaption"},
    {kSystemColor | 4, "clMenu"},
    {kSystemColor | 5, "clWindow"},
    {kSystemColor | 6, "clWindowFrame"},
    {kSystemColor | 7, "clMenuText"},
    {kSystemColor | 8, "clWindowText"},
    {kSystemColor | 9, "clCaptionText"},
    {kSystemColor | 10, "clActiveBorder"},
    {kSystemColor | 11, "clInactiveBorder"},
    {kSystemColor | 12, "clAppWorkSpace"},
    {kSystemColor | 13, "clHighlight"},
    {kSystemColor | 14, "clHighlightText"},
    {kSystemColor | 15, "clBtnFace"},
    {kSystemColor | 16, "clBtnShadow"},
    {kSystemColor | 17, "clGrayText"},
    {kSystemColor | 18, "clBtnText"},
    {kSystemColor | 19, "clInactiveCaptionText"},
    {kSystemColor | 20, "clBtnHighlight"},
    {kSystemColor | 21, "cl3DDkShadow"},
    {kSystemColor | 22, "cl3DLight"},
    {kSystemColor | 23, "clInfoText"},
    {kSystemColor | 24, "clInfoBk"},
    {kSystemColor | 26, "clHotLight"},
    {kSystemColor | 27, "clGradientActiveCaption"},
    {kSystemColor | 28, "clGradientInactiveCaption"},
    {kSystemColor | 29, "clMenuHighlight"},
    {kSystemColor | 30, "clMenuBar"},
    {kColorNone, "clNone"},
    {0x20000000, "clDefault"},
};

// Parses an optional sign, then a "$" or "0x" prefix, then digits of that base. "0x" needs at
// least one character after it, so a bare "0x" is read as decimal and fails at the 'x'.
std::optional<TColor> numberFromText(std::string_view text)
{
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    if (!text.empty() && text.front() == '$') {
        base = 16;
        text.remove_prefix(1);
    } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = base == 16 ? hexDigitValue(c) : (isAsciiDigit(c) ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Checked after every digit, so the value never exceeds 2^32 * 16 and the 64-bit sum
        // cannot wrap.
        if (value > 0xFFFFFFFFull)
            return std::nullopt;
    }
    // Hex texts carry the 32 bits as they are ("$FF000005" is a system colour); decimal ones are signed.
    if (base == 16 && !negative)
        return static_cast<TColor>(static_cast<std::uint32_t>(value));
    // Negative hex and all decimal texts must fit the signed range: "-$10" gives -16,
    // "-2147483648" is accepted, "4294967295" is rejected.
    const std::int64_t signedValue = negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    if (signedValue < std::numeric_limits<TColor>::min() || signedValue > std::numeric_limits<TColor>::max())
        return std::nullopt;
    return static_cast<TColor>(signedValue);
}

} // namespace

std::string colorToText(TColor color)
{
    for (const NamedColor& named : kNamedColors) {
        if (named.color == color)
            return named.name;
    }
    char text[10];
    // Going through uint32 prints negative colours as their 32 bits (-1 gives "$FFFFFFFF"); ten
    // bytes hold "$", eight digits and the terminator.
    std::snprintf(text, sizeof text, "$%08X", static_cast<unsigned>(static_cast<std::uint32_t>(color)));
    return text;
}

std::optional<TColor> colorFromText(std::string_view text)
{
    for (const NamedColor& named : kNamedColors) {
        // Names are tried before numbers, so a text matching a name never reaches numberFromText.
        if (sameTextAscii(text, named.name))
            return named.color;
    }
    return numberFromText(text);
}
