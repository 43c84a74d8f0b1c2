#include "model/json_value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "common/encoding.h"

namespace {

// The escaped form of every byte inside a string; empty for bytes written as they are.
struct EscapeTable
{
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
    static const EscapeTable table;
    return table;
}

class TJSONWriter
{
public:
    TJSONWriter(std::string& out, bool formatted) : m_out(out), m_formatted(formatted) {}

    void value(const TJSONValue& v, int level)
    {
        switch (v.Kind()) {
        case TJSONKind::Empty:
        case TJSONKind::Null:
            m_out += "null";
            break;
        case TJSONKind::Text:
            string(v.AsText());
            break;
        case TJSONKind::Number:
            number(v.AsNumber());
            break;
        case TJSONKind::Boolean:
            m_out += v.AsBoolean() ? "true" : "false";
            break;
        case TJSONKind::Object:
        case TJSONKind::Array:
            container(v, level);
            break;
        }
    }

    void string(std::string_view s)
    {
        const EscapeTable& table = escapeTable();
        m_out += '"';
        std::size_t runStart = 0;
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

private:
    // Numbers are written in their shortest form that reads back to the same value; JSON has no
    // spelling for infinities and NaN, which become null.
    void number(double v)
    {
        if (!std::isfinite(v)) {
            m_out += "null";
            return;
        }
        if (v == 0) {
            m_out += '0';
            return;
        }
        char buffer[64];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, v);
        m_out.append(buffer, ec == std::errc() ? end : buffer);
    }

    void newLine(int level)
    {
        if (!m_formatted)
            return;
        m_out += "\r\n";
        m_out.append(static_cast<std::size_t>(level) * 2, ' ');
    }

    void container(const TJSONValue& v, int level)
    {
        const bool isObject = v.Kind() == TJSONKind::Object;
        m_out += isObject ? '{' : '[';
        for (std::size_t i = 0; i < v.Count(); ++i) {
            if (i > 0)
                m_out += ',';
            newLine(level + 1);
            const TJSONValue& child = v.Child(i);
            if (isObject) {
                string(child.Name());
                m_out += m_formatted ? ": " : ":";
            }
            value(child, level + 1);
        }
        if (v.Count() > 0)
            newLine(level);
        m_out += isObject ? '}' : ']';
    }

    std::string& m_out;
    bool m_formatted;
};

} // namespace

std::string TJSONValue::ToJSON(bool formatted) const
{
    std::string out;
    out.reserve(4096);
    TJSONWriter(out, formatted).value(*this, 0);
    return out;
}
