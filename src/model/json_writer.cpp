/*
 * Turns a TJSONValue tree into JSON text. value dispatches on the kind, container walks the
 * children block by block and recurses through value with the next level, and string and number
 * write the scalars. All output is appended to the one string m_out that toJSON hands in.
 * Formatted output adds CR LF and two blanks per level before each child and before a non-empty
 * container's closing bracket.
 */
#include "model/json_writer.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "model/json_node_storage.h"

using json_storage::forEachBlock;
using json_storage::TJSONBlock;

namespace {

// The escaped form of every byte inside a string; empty for bytes written as they are.
struct EscapeTable
{
    // For each byte, its escape sequence and that sequence's length. A length of zero means the
    // byte is copied as it is.
    std::array<std::array<char, 8>, 256> text{};
    std::array<unsigned char, 256> length{};

    EscapeTable()
    {
        static const char kHex[] = "0123456789abcdef";
        for (int c = 0; c < 256; ++c) {
            const char* special = nullptr;
            switch (c) {
            case '\b':
                special = "\\b";
                break;
            case '\t':
                special = "\\t";
                break;
            case '\n':
                special = "\\n";
                break;
            case '\f':
                special = "\\f";
                break;
            case '\r':
                special = "\\r";
                break;
            case '"':
                special = "\\\"";
                break;
            case '/':
                special = "\\/";
                break;
            case '\\':
                special = "\\\\";
                break;
            case 0x80:
                special = "\\u20ac";
                break;
            default:
                break;
            }
            if (special) {
                length[c] = static_cast<unsigned char>(std::strlen(special));
                std::memcpy(text[c].data(), special, length[c]);
            } else if (c < 0x20 || c >= 0x80) {
                const char form[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
                std::memcpy(text[c].data(), form, 6);
                length[c] = 6;
            }
        }
    }
};

const EscapeTable& escapeTable()
{
    // Built once on first use; a function-local static is initialised exactly once, even with
    // concurrent callers.
    static const EscapeTable table;
    return table;
}

} // namespace

void TJSONWriter::value(const TJSONValue& v, int level)
{
    switch (v.kind()) {
    case TJSONKind::Empty:
    case TJSONKind::Null:
        m_out += "null";
        break;
    case TJSONKind::Text:
        string(v.textView());
        break;
    case TJSONKind::Number:
        number(std::bit_cast<double>(v.m_payload));
        break;
    case TJSONKind::Boolean:
        m_out += v.m_payload ? "true" : "false";
        break;
    case TJSONKind::Object:
    case TJSONKind::Array:
        container(v, level);
        break;
    }
}

void TJSONWriter::string(std::string_view s)
{
    const EscapeTable& table = escapeTable();
    m_out += '"';
    std::size_t runStart = 0;
    // Bytes that need no escape are not appended one by one. The run since runStart is appended in
    // one piece when an escaped byte or the end of the string is reached.
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (table.length[c] == 0)
            continue;
        m_out.append(s.data() + runStart, i - runStart);
        m_out.append(table.text[c].data(), table.length[c]);
        runStart = i + 1;
    }
    m_out.append(s.data() + runStart, s.size() - runStart);
    m_out += '"';
}

// Numbers are written in their shortest form that reads back to the same value; JSON has no
// spelling for infinities and NaN, which become null.
void TJSONWriter::number(double v)
{
    if (!std::isfinite(v)) {
        m_out += "null";
        return;
    }
    // Zero, negative zero included, is written as 0.
    if (v == 0) {
        m_out += '0';
        return;
    }
    char buffer[64];
    // std::to_chars without a format gives the shortest text that reads back to the same double;
    // for example, 0.1 is written as 0.1 and 1e21 as 1e+21.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
    m_out.append(buffer, ec == std::errc() ? end : buffer);
}

void TJSONWriter::newLine(int level)
{
    if (!m_formatted)
        return;
    m_out += "\r\n";
    m_out.append(static_cast<std::size_t>(level) * 2, ' ');
}

// Flattened, so that the calls per child (value, string, number, newLine and the node accessors) are
// inlined into this walk: left to the inliner's budget in this small unit, they stay calls, and writing
// an order document takes some 5 % more instructions.
[[gnu::flatten]] void TJSONWriter::container(const TJSONValue& v, int level)
{
    const bool isObject = v.kind() == TJSONKind::Object;
    m_out += isObject ? '{' : '[';
    // first decides both the comma before each child and whether the closing bracket gets its own
    // line. An empty container is written as {} or [] with no line break.
    bool first = true;
    forEachBlock(v.m_payload, [&](TJSONBlock& block) {
        for (std::uint32_t i = 0; i < block.count; ++i) {
            if (!first)
                m_out += ',';
            first = false;
            newLine(level + 1);
            const TJSONValue& child = block.items()[i];
            if (isObject) {
                string(child.nameView());
                m_out += m_formatted ? ": " : ":";
            }
            value(child, level + 1);
        }
    });
    if (!first)
        newLine(level);
    m_out += isObject ? '}' : ']';
}

std::string TJSONValue::toJSON(bool formatted) const
{
    std::string out;
    // Reserving room up front lets documents of up to 4096 bytes be written without reallocating.
    out.reserve(4096);
    TJSONWriter(out, formatted).value(*this, 0);
    return out;
}
