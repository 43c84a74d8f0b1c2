#include "model/json_value.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <system_error>

#include "common/encoding.h"
#include "common/file_routines.h"
#include "common/text_scan.h"

namespace {

[[noreturn]] void raiseConversion(const std::string& name, TJSONKind from, TJSONKind to)
{
    throw EJSONError("Cannot convert \"" + name + "\" from " + JSONKindName(from) + " to " + JSONKindName(to));
}

// Decimal text with "." or "," as separator and an optional exponent; false for anything else
// (std::from_chars alone would also take "inf", "nan" and hexadecimal forms).
bool textToNumber(std::string_view text, double& result)
{
    text = trimControls(text);
    char buffer[128];
    if (text.empty() || text.size() >= sizeof buffer)
        return false;
    std::size_t n = 0;
    std::size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        if (text[i] == '-')
            buffer[n++] = '-';
        ++i;
    }
    int mantissaDigits = 0;
    while (i < text.size() && isAsciiDigit(text[i])) {
        buffer[n++] = text[i++];
        ++mantissaDigits;
    }
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        buffer[n++] = '.';
        ++i;
        while (i < text.size() && isAsciiDigit(text[i])) {
            buffer[n++] = text[i++];
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        buffer[n++] = 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            buffer[n++] = text[i++];
        int exponentDigits = 0;
        while (i < text.size() && isAsciiDigit(text[i])) {
            buffer[n++] = text[i++];
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    if (i != text.size())
        return false;
    double value = 0;
    auto [end, ec] = std::from_chars(buffer, buffer + n, value);
    if (ec != std::errc() || end != buffer + n)
        return false;
    result = value;
    return true;
}

// A whole decimal integer with an optional sign; false on anything else or overflow.
bool textToInteger(std::string_view text, std::int64_t& result)
{
    text = trimControls(text);
    if (!text.empty() && text[0] == '+')
        text.remove_prefix(1);
    if (text.empty() || text[0] == '+')
        return false;
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    if (ec != std::errc() || end != text.data() + text.size())
        return false;
    result = value;
    return true;
}

// Shortest general form with at most 15 significant digits and "." as separator.
std::string numberToText(double value)
{
    if (value == 0)
        return "0"; // also for -0
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    if (ec != std::errc())
        return "0";
    return std::string(buffer, end);
}

bool isJSONBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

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

const char* JSONKindName(TJSONKind kind)
{
    switch (kind) {
    case TJSONKind::Empty:
        return "empty";
    case TJSONKind::Null:
        return "null";
    case TJSONKind::Text:
        return "text";
    case TJSONKind::Number:
        return "number";
    case TJSONKind::Boolean:
        return "boolean";
    case TJSONKind::Object:
        return "object";
    case TJSONKind::Array:
        return "array";
    }
    return "unknown";
}

double memberNumber(const TJSONValue& object, std::string_view key)
{
    const TJSONValue* value = object.Find(key);
    return value ? value->AsNumber() : 0.0;
}

std::string memberText(const TJSONValue& object, std::string_view key)
{
    const TJSONValue* value = object.Find(key);
    return value ? value->AsText() : std::string();
}

TJSONValue::TJSONValue(const TJSONValue& other)
    : m_name(other.m_name), m_kind(other.m_kind), m_text(other.m_text), m_number(other.m_number),
      m_boolean(other.m_boolean)
{
    m_children.reserve(other.m_children.size());
    for (const auto& child : other.m_children)
        m_children.push_back(std::make_unique<TJSONValue>(*child));
}

TJSONValue& TJSONValue::operator=(const TJSONValue& other)
{
    if (this != &other) {
        TJSONValue copy(other); // built first: other may be a descendant of this value
        *this = std::move(copy);
    }
    return *this;
}

TJSONValue& TJSONValue::operator=(TJSONValue&& other) noexcept
{
    if (this != &other) {
        m_kind = other.m_kind;
        m_text = std::move(other.m_text);
        m_number = other.m_number;
        m_boolean = other.m_boolean;
        auto children = std::move(other.m_children); // other may live inside m_children
        m_children = std::move(children);
    }
    return *this;
}

TJSONValue& TJSONValue::operator[](std::string_view key)
{
    if (m_kind == TJSONKind::Empty)
        m_kind = TJSONKind::Object;
    if (m_kind != TJSONKind::Object)
        throw EJSONError("Cannot look up \"" + std::string(key) + "\": cannot convert \"" + m_name + "\" from " +
                         JSONKindName(m_kind) + " to object");
    if (TJSONValue* found = Find(key))
        return *found;
    return *m_children.emplace_back(std::make_unique<TJSONValue>(std::string(key)));
}

const TJSONValue* TJSONValue::Find(std::string_view key) const
{
    if (m_kind != TJSONKind::Object)
        return nullptr;
    for (const auto& child : m_children) {
        if (child->m_name.size() == key.size() && sameTextAscii(child->m_name, key))
            return child.get();
    }
    return nullptr;
}

TJSONValue* TJSONValue::Find(std::string_view key)
{
    return const_cast<TJSONValue*>(static_cast<const TJSONValue&>(*this).Find(key));
}

bool TJSONValue::Remove(std::string_view key)
{
    if (m_kind != TJSONKind::Object)
        return false;
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (sameTextAscii((*it)->m_name, key)) {
            m_children.erase(it);
            return true;
        }
    }
    return false;
}

TJSONValue& TJSONValue::Item(std::size_t index)
{
    if (m_kind == TJSONKind::Empty)
        m_kind = TJSONKind::Array;
    return const_cast<TJSONValue&>(static_cast<const TJSONValue&>(*this).Item(index));
}

const TJSONValue& TJSONValue::Item(std::size_t index) const
{
    if (m_kind != TJSONKind::Array && m_kind != TJSONKind::Empty)
        raiseConversion(m_name, m_kind, TJSONKind::Array);
    if (index >= m_children.size())
        throw EJSONError("Index " + std::to_string(index) + " out of range of array \"" + m_name + "\" with " +
                         std::to_string(m_children.size()) + " elements");
    return *m_children[index];
}

TJSONValue& TJSONValue::Add()
{
    AsArray();
    return *m_children.emplace_back(std::make_unique<TJSONValue>());
}

std::string TJSONValue::AsText() const
{
    switch (m_kind) {
    case TJSONKind::Text:
        return m_text;
    case TJSONKind::Number:
        return numberToText(m_number);
    case TJSONKind::Boolean:
        return m_boolean ? "true" : "false";
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return {};
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(m_name, m_kind, TJSONKind::Text);
}

double TJSONValue::AsNumber() const
{
    switch (m_kind) {
    case TJSONKind::Number:
        return m_number;
    case TJSONKind::Text: {
        double value = 0;
        return textToNumber(m_text, value) ? value : 0;
    }
    case TJSONKind::Boolean:
        return m_boolean ? 1 : 0;
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return 0;
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(m_name, m_kind, TJSONKind::Number);
}

std::int64_t TJSONValue::AsInteger() const
{
    switch (m_kind) {
    case TJSONKind::Number: {
        // Truncation toward zero; values beyond the range of the type are held at its limits.
        if (std::isnan(m_number))
            return 0;
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        if (m_number >= kLimit)
            return std::numeric_limits<std::int64_t>::max();
        if (m_number < -kLimit)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(m_number);
    }
    case TJSONKind::Text: {
        std::int64_t value = 0;
        return textToInteger(m_text, value) ? value : 0;
    }
    case TJSONKind::Boolean:
        return m_boolean ? 1 : 0;
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return 0;
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(m_name, m_kind, TJSONKind::Number);
}

bool TJSONValue::AsBoolean() const
{
    switch (m_kind) {
    case TJSONKind::Boolean:
        return m_boolean;
    case TJSONKind::Text:
        return sameTextAscii(m_text, "true");
    case TJSONKind::Number:
        return m_number != 0;
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return false;
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(m_name, m_kind, TJSONKind::Boolean);
}

TJSONValue& TJSONValue::AsObject()
{
    if (m_kind == TJSONKind::Empty)
        m_kind = TJSONKind::Object;
    if (m_kind != TJSONKind::Object)
        raiseConversion(m_name, m_kind, TJSONKind::Object);
    return *this;
}

TJSONValue& TJSONValue::AsArray()
{
    if (m_kind == TJSONKind::Empty)
        m_kind = TJSONKind::Array;
    if (m_kind != TJSONKind::Array)
        raiseConversion(m_name, m_kind, TJSONKind::Array);
    return *this;
}

void TJSONValue::SetText(std::string text)
{
    Clear();
    m_kind = TJSONKind::Text;
    m_text = std::move(text);
}

void TJSONValue::SetNumber(double number)
{
    Clear();
    m_kind = TJSONKind::Number;
    m_number = number;
}

void TJSONValue::SetInteger(std::int64_t number)
{
    SetNumber(static_cast<double>(number));
}

void TJSONValue::SetBoolean(bool value)
{
    Clear();
    m_kind = TJSONKind::Boolean;
    m_boolean = value;
}

void TJSONValue::SetNull()
{
    Clear();
    m_kind = TJSONKind::Null;
}

void TJSONValue::Clear()
{
    m_kind = TJSONKind::Empty;
    m_text.clear();
    m_number = 0;
    m_boolean = false;
    m_children.clear();
}

std::string TJSONValue::ToJSON(bool formatted) const
{
    std::string out;
    out.reserve(4096);
    TJSONWriter(out, formatted).value(*this, 0);
    return out;
}

TJSONParseResult ParseJSON(std::string_view text, TJSONValue& root)
{
    // The text ends at its first zero byte, as with Kalmora's files.
    if (const void* zero = std::memchr(text.data(), 0, text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
    root.Clear();
    return TJSONParser(text).run(root);
}

bool IsJSONFileTooLarge(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    return !ec && size > kMaxJSONFileBytes;
}

bool LoadJSONFile(const std::filesystem::path& path, TJSONValue& root)
{
    root.Clear();
    if (IsJSONFileTooLarge(path))
        return false;
    const std::optional<std::string> bytes = readFileBytes(path);
    return bytes && ParseJSON(*bytes, root).ok;
}

bool LoadJSONFileWithBackup(const std::filesystem::path& path, TJSONValue& root, bool allowBackup)
{
    root.Clear();
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec))
        return false; // a missing file is no failure that the twin could repair
    if (LoadJSONFile(path, root))
        return true;
    // The twin is tried once; its own twin would be itself.
    const std::filesystem::path twin = BackupPathOf(path);
    if (allowBackup && twin != path && std::filesystem::exists(twin, ec) && LoadJSONFile(twin, root))
        return true;
    root.Clear();
    return false;
}

bool SaveJSONFile(const std::filesystem::path& path, const TJSONValue& root, bool formatted)
{
    return saveFileBytes(path, root.ToJSON(formatted));
}

std::filesystem::path BackupPathOf(const std::filesystem::path& path)
{
    std::filesystem::path twin = path;
    twin.replace_extension(".~json");
    return twin;
}
