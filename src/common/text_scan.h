#pragma once

#include <cstddef>
#include <string_view>

// Byte classes and the trimming rule that the parsers and writers of the core share. Text is
// Windows-1252; only ASCII bytes belong to the digit, letter and hexadecimal classes.

// True for '0' to '9'.
[[nodiscard]] constexpr bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// True for 'A' to 'Z' and 'a' to 'z'.
[[nodiscard]] constexpr bool isAsciiLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The value of a hexadecimal digit (either case), or -1 for any other byte.
[[nodiscard]] constexpr int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// True for the bytes Kalmora trims from both ends of a text: every code up to 32 (controls and the blank).
[[nodiscard]] constexpr bool isTrimmedByte(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

// The text without leading and trailing bytes up to 32, as Kalmora trims; a view into the same text.
[[nodiscard]] constexpr std::string_view trimControls(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isTrimmedByte(text[begin]))
        ++begin;
    while (end > begin && isTrimmedByte(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
