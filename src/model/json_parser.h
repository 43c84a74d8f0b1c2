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

// The deepest nesting of objects and arrays that a document may have.
inline constexpr int kMaxJSONDepth = 512;
// The tree of a document may take this many heap bytes per byte of its text, plus the slack (so that a small
// document is never refused for its size); a document that would need more ("JSON document needs too much
// memory for its size", chains of nested one-element containers for instance) fails. With the text itself
// held while it is read, reading a file never needs more than ten times its size.
inline constexpr std::size_t kJSONMemoryPerTextByte = 9;
inline constexpr std::size_t kJSONMemorySlack = 64 * 1024;

// Parses Windows-1252 JSON text (up to its first zero byte) into root. Nesting deeper than kMaxJSONDepth
// fails, and so does a tree above its memory budget. Never throws for bad input.
[[nodiscard]] TJSONParseResult parseJSON(std::string_view text, TJSONValue& root);
