#pragma once

#include <charconv>
#include <cstdio>
#include <string>
#include <string_view>

// JSON text as Kalmora writes it: Windows-1252 bytes, the euro sign as "\u20ac", every other byte at or
// above 0x80 and every control as "\u00xx"; numbers in their shortest form.
namespace json_text {

// The text as a quoted JSON string.
inline std::string quoted(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\' || c == '/') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (b == 0x80) {
            out += "\\u20ac";
        } else if (b < 0x20 || b >= 0x80) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u00%02x", b);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// A number in its shortest form ("12.5", "-0.333", "19").
inline std::string number(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// The members of one JSON object, added in order; text() closes it.
class Members
{
public:
    Members& text(std::string_view key, std::string_view value) { return raw(key, quoted(value)); }
    Members& number(std::string_view key, double value) { return raw(key, json_text::number(value)); }
    Members& boolean(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
    // A member whose value is already JSON text (an array or an object).
    Members& raw(std::string_view key, std::string_view json)
    {
        m_text += (m_text.empty() ? "" : ",") + quoted(key) + ":" + std::string(json);
        return *this;
    }
    [[nodiscard]] std::string object() const { return "{" + m_text + "}"; }

private:
    std::string m_text;
};

} // namespace json_text
