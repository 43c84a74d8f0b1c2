#pragma once

#include <array>
#include <cstddef>

// German text of the core written readably in the (UTF-8) source: "Straße fehlt."_cp1252 is the Windows-1252
// bytes "Stra\xdf" "e fehlt." as a const char*, converted while compiling, so the program holds the same bytes
// as the escaped literal did. A character that Windows-1252 cannot hold stops the compilation.

namespace cp1252_literal {

// A UTF-8 string literal as a template argument.
template <std::size_t N>
struct Utf8Text
{
    char bytes[N]{};
    consteval Utf8Text(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            bytes[i] = text[i];
    }
};

// The Windows-1252 byte of a code point; not a constant (so no compilation) for one it cannot hold.
consteval char byteOf(char32_t c)
{
    if (c < 0x80 || (c >= 0xa0 && c <= 0xff))
        return static_cast<char>(c);
    // The printable characters Windows-1252 keeps in 0x80-0x9f, in the order of their bytes.
    constexpr char32_t kHigh[32] = {0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,
                                    0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == c)
            return static_cast<char>(0x80 + i);
    throw "character outside Windows-1252";
}

// Reads the code point that starts at bytes[i] and moves i past it (well-formed UTF-8, as the compiler made it).
template <std::size_t N>
consteval char32_t nextCodePoint(const Utf8Text<N>& text, std::size_t& i)
{
    const auto lead = static_cast<unsigned char>(text.bytes[i++]);
    if (lead < 0x80)
        return lead;
    const int more = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : 1;
    char32_t c = lead & (0x3f >> more);
    for (int k = 0; k < more; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text.bytes[i++]) & 0x3f);
    return c;
}

// The number of characters before the closing NUL.
template <std::size_t N>
consteval std::size_t characterCount(const Utf8Text<N>& text)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i + 1 < N;) {
        nextCodePoint(text, i);
        ++count;
    }
    return count;
}

template <std::size_t Size, std::size_t N>
consteval std::array<char, Size + 1> toCp1252(const Utf8Text<N>& text)
{
    std::array<char, Size + 1> out{};
    std::size_t o = 0;
    for (std::size_t i = 0; i + 1 < N;)
        out[o++] = byteOf(nextCodePoint(text, i));
    return out;
}

template <Utf8Text Text>
inline constexpr auto kConverted = toCp1252<characterCount(Text)>(Text);

} // namespace cp1252_literal

// The Windows-1252 bytes of a UTF-8 string literal, NUL-terminated, with static storage.
template <cp1252_literal::Utf8Text Text>
consteval const char* operator""_cp1252()
{
    return cp1252_literal::kConverted<Text>.data();
}
