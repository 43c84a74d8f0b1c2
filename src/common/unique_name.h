#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ELF hash over the bytes of the text; below 2^28.
[[nodiscard]] std::uint32_t elfHash(std::string_view text);
// A fresh random GUID as 36 upper-case characters 8-4-4-4-12, without braces.
[[nodiscard]] std::string newGuidText();
// The decimal ELF hash of a fresh GUID: the name of query result and account files.
[[nodiscard]] std::string uniqueTempName();
