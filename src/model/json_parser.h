#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/json_value.h"

struct TJSONParseResult
{
    bool ok = false;
    std::size_t offset = 0; // where parsing stopped on failure
    std::string message;    // what went wrong
};

// Parses Windows-1252 JSON text (up to its first zero byte) into root. Nesting deeper than
// kMaxJSONDepth fails. Never throws for bad input.
inline constexpr int kMaxJSONDepth = 512;
[[nodiscard]] TJSONParseResult ParseJSON(std::string_view text, TJSONValue& root);
