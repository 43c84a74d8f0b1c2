#include "model/json_parser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "common/encoding.h"
#include "common/text_scan.h"
#include "model/json_number_text.h"
#include "model/json_value.h"

namespace {

bool isJSONBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Recursive-descent reader of the file rules. Depth is bounded, so no input can exhaust the stack.
class TJSONParser
{
public:
    explicit TJSONParser(std::string_view text)
        : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size())
    {
    }

    TJSONParseResult run(TJSONValue& root)
    {
        TJSONParseResult result;
        skipBlank();
        if (m_p == m_end || (*m_p != '{' && *m_p != '[')) {
            fail("JSON text must begin with { or [");
        } else if (parseValue(root, 1)) {
            skipBlank();
            if (m_p != m_end)
                fail("Unexpected data after the JSON document");
            else
                result.ok = true;
        }
        if (!result.ok) {
            root.Clear();
            result.offset = m_errorOffset;
            result.message = m_error;
        }
        return result;
    }

private:
    bool fail(const char* message)
    {
        if (m_error.empty()) {
            m_error = message;
            m_errorOffset = static_cast<std::size_t>(m_p - m_begin);
        }
        return false;
    }

    void skipBlank()
    {
        while (m_p != m_end && isJSONBlank(*m_p))
            ++m_p;
    }

    bool literal(std::string_view word)
    {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0)
            return fail("Invalid literal");
        m_p += word.size();
        return true;
    }

    bool parseValue(TJSONValue& v, int depth)
    {
        if (m_p == m_end)
            return fail("Unexpected end of JSON text");
        switch (*m_p) {
        case '{':
        case '[':
            if (depth > kMaxJSONDepth)
                return fail("JSON nesting too deep");
            return *m_p == '{' ? parseObject(v, depth) : parseArray(v, depth);
        case '"':
            v.m_kind = TJSONKind::Text;
            return parseString(v.m_text);
        case 't':
            v.m_kind = TJSONKind::Boolean;
            v.m_boolean = true;
            return literal("true");
        case 'f':
            v.m_kind = TJSONKind::Boolean;
            v.m_boolean = false;
            return literal("false");
        case 'n':
            v.m_kind = TJSONKind::Null;
            return literal("null");
        default:
            return parseNumber(v);
        }
    }

    bool parseObject(TJSONValue& v, int depth)
    {
        v.m_kind = TJSONKind::Object;
        return parseList('}', "Expected ',' or '}'", [&] {
            if (m_p == m_end || *m_p != '"')
                return fail("Expected a key");
            std::string key;
            if (!parseString(key))
                return false;
            skipBlank();
            if (m_p == m_end || *m_p != ':')
                return fail("Expected ':'");
            ++m_p;
            skipBlank();
            auto& child = v.m_children.emplace_back(std::make_unique<TJSONValue>(std::move(key)));
            return parseValue(*child, depth + 1);
        });
    }

    bool parseArray(TJSONValue& v, int depth)
    {
        v.m_kind = TJSONKind::Array;
        return parseList(']', "Expected ',' or ']'", [&] {
            auto& child = v.m_children.emplace_back(std::make_unique<TJSONValue>());
            return parseValue(*child, depth + 1);
        });
    }

    // The members of an object and the elements of an array alike: at the opening bracket, items read by
    // parseItem (called at the item's first non-blank byte) separated by commas, up to the closing bracket.
    template <typename ParseItem> bool parseList(char close, const char* expectedSeparator, ParseItem parseItem)
    {
        ++m_p; // the opening bracket
        skipBlank();
        if (m_p != m_end && *m_p == close) {
            ++m_p;
            return true;
        }
        for (;;) {
            skipBlank();
            if (!parseItem())
                return false;
            skipBlank();
            if (m_p == m_end)
                return fail("Unexpected end of JSON text");
            if (*m_p == close) {
                ++m_p;
                return true;
            }
            if (*m_p != ',')
                return fail(expectedSeparator);
            ++m_p;
        }
    }

    // Strings are single-byte text; "\u" escapes yield one byte each (the euro sign 0x80, any other
    // code its low byte, surrogate halves included), the inverse of what the writer produces.
    bool parseString(std::string& out)
    {
        ++m_p; // opening quote
        const char* start = m_p;
        while (m_p != m_end && *m_p != '"' && *m_p != '\\')
            ++m_p;
        if (m_p == m_end)
            return fail("Unterminated string");
        if (*m_p == '"') {
            out.assign(start, m_p);
            ++m_p;
            return true;
        }
        out.assign(start, m_p);
        while (m_p != m_end) {
            const char c = *m_p;
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c != '\\') {
                const char* run = m_p;
                while (m_p != m_end && *m_p != '"' && *m_p != '\\')
                    ++m_p;
                out.append(run, m_p);
                continue;
            }
            ++m_p;
            if (m_p == m_end)
                break;
            switch (*m_p) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                if (m_end - m_p < 5)
                    return fail("Invalid \\u escape");
                unsigned code = 0;
                for (int k = 1; k <= 4; ++k) {
                    const int digit = hexDigitValue(m_p[k]);
                    if (digit < 0)
                        return fail("Invalid \\u escape");
                    code = code * 16 + static_cast<unsigned>(digit);
                }
                out += code == 0x20AC ? '\x80' : static_cast<char>(code & 0xFF);
                m_p += 4;
                break;
            }
            default:
                return fail("Invalid escape");
            }
            ++m_p;
        }
        return fail("Unterminated string");
    }

    bool parseNumber(TJSONValue& v)
    {
        const char* start = m_p;
        if (m_p != m_end && *m_p == '-')
            ++m_p;
        const char* digits = m_p;
        while (m_p != m_end && isAsciiDigit(*m_p))
            ++m_p;
        if (m_p == digits)
            return fail("Invalid value");
        if (m_p != m_end && *m_p == '.') {
            ++m_p;
            const char* fraction = m_p;
            while (m_p != m_end && isAsciiDigit(*m_p))
                ++m_p;
            if (m_p == fraction)
                return fail("Invalid number");
        }
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            const char* exponent = m_p;
            while (m_p != m_end && isAsciiDigit(*m_p))
                ++m_p;
            if (m_p == exponent)
                return fail("Invalid number");
        }
        double value = 0;
        auto [end, ec] = std::from_chars(start, m_p, value);
        if (ec == std::errc::result_out_of_range) {
            m_p = start;
            return fail("Number out of range");
        }
        if (ec != std::errc() || end != m_p)
            return fail("Invalid number");
        v.m_kind = TJSONKind::Number;
        v.m_number = value;
        return true;
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    std::string m_error;
    std::size_t m_errorOffset = 0;
};

TJSONParseResult ParseJSON(std::string_view text, TJSONValue& root)
{
    // The text ends at its first zero byte, as with Kalmora's files.
    if (const void* zero = std::memchr(text.data(), 0, text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
    root.Clear();
    return TJSONParser(text).run(root);
}
