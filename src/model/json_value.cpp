#include "model/json_value.h"

#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "common/encoding.h"
#include "common/file_routines.h"
#include "common/text_scan.h"

namespace {

// ---- storage of the nodes

static_assert(std::endian::native == std::endian::little, "short texts sit in the low bytes of the payload");

// A key shared by every value that carries it: reference count, length, then the bytes.
struct TJSONName
{
    std::atomic<std::uint32_t> refs;
    std::uint32_t length;
    [[nodiscard]] const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};

// A text longer than fits into the payload: length, then the bytes.
struct TJSONText
{
    std::uint64_t length;
    [[nodiscard]] const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};

// Children side by side; the block of a parsed container holds exactly its children.
struct TJSONBlock
{
    std::uint32_t count;
    std::uint32_t capacity;
    [[nodiscard]] TJSONValue* items() { return reinterpret_cast<TJSONValue*>(this + 1); }
};

// A container that grew past its block: the blocks in order (none of them moves, so no child moves).
struct TJSONBlockList
{
    std::uint32_t count;
    std::uint32_t blocks;
    std::uint32_t room;
    std::uint32_t unused;
    [[nodiscard]] TJSONBlock** list() { return reinterpret_cast<TJSONBlock**>(this + 1); }
};

static_assert(sizeof(TJSONName) == 8 && sizeof(TJSONText) == 8 && sizeof(TJSONBlock) == 8);
static_assert(sizeof(TJSONValue) == 16, "a node is two machine words");

constexpr std::uint64_t kInlineFlag = 1;         // payload low bit of a short text
constexpr std::uint64_t kBlockListFlag = 1;      // payload low bit of a container with several blocks
constexpr std::size_t kInlineTextMax = 7;        // bytes of a short text
constexpr std::uint32_t kFirstBlockCapacity = 4; // of a container built by adding

void* allocate(std::size_t bytes)
{
    void* memory = std::malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

TJSONName* newName(std::string_view text)
{
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("JSON key too long");
    auto* name = static_cast<TJSONName*>(allocate(sizeof(TJSONName) + text.size()));
    name->refs.store(1, std::memory_order_relaxed);
    name->length = static_cast<std::uint32_t>(text.size());
    std::memcpy(const_cast<char*>(name->text()), text.data(), text.size());
    return name;
}

void retainName(TJSONName* name)
{
    if (name)
        name->refs.fetch_add(1, std::memory_order_relaxed);
}

void releaseName(TJSONName* name)
{
    if (name && name->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        std::free(name);
}

TJSONName* nameOf(std::uintptr_t head)
{
    return reinterpret_cast<TJSONName*>(head & ~std::uintptr_t{7});
}

TJSONBlock* newBlock(std::uint32_t capacity)
{
    auto* block = static_cast<TJSONBlock*>(allocate(sizeof(TJSONBlock) + std::size_t{capacity} * sizeof(TJSONValue)));
    block->count = 0;
    block->capacity = capacity;
    return block;
}

// The children of a container payload, block by block.
template <typename Visit> void forEachBlock(std::uint64_t payload, Visit visit)
{
    if (payload == 0)
        return;
    if (payload & kBlockListFlag) {
        auto* list = reinterpret_cast<TJSONBlockList*>(payload & ~kBlockListFlag);
        for (std::uint32_t i = 0; i < list->blocks; ++i)
            visit(*list->list()[i]);
    } else {
        visit(*reinterpret_cast<TJSONBlock*>(payload));
    }
}

std::uint32_t childCount(std::uint64_t payload)
{
    if (payload == 0)
        return 0;
    if (payload & kBlockListFlag)
        return reinterpret_cast<TJSONBlockList*>(payload & ~kBlockListFlag)->count;
    return reinterpret_cast<TJSONBlock*>(payload)->count;
}

TJSONValue* childAt(std::uint64_t payload, std::size_t index)
{
    TJSONValue* found = nullptr;
    forEachBlock(payload, [&](TJSONBlock& block) {
        if (found)
            return;
        if (index < block.count)
            found = block.items() + index;
        else
            index -= block.count;
    });
    return found;
}

bool isContainer(TJSONKind kind)
{
    return kind == TJSONKind::Object || kind == TJSONKind::Array;
}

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

} // namespace

// Writes values as JSON text by the escape rules of the files.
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

    std::string& m_out;
    bool m_formatted;
};

// Recursive-descent reader of the file rules. Depth is bounded, so no input can exhaust the stack.
class TJSONParser
{
public:
    explicit TJSONParser(std::string_view text)
        : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size())
    {
    }
    ~TJSONParser()
    {
        for (const auto& entry : m_names)
            releaseName(entry.second);
    }
    TJSONParser(const TJSONParser&) = delete;
    TJSONParser& operator=(const TJSONParser&) = delete;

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
            m_scratch.clear();
            if (!parseString(m_scratch))
                return false;
            v.setTextContent(m_scratch);
            v.setKind(TJSONKind::Text);
            return true;
        case 't':
            v.m_payload = 1;
            v.setKind(TJSONKind::Boolean);
            return literal("true");
        case 'f':
            v.m_payload = 0;
            v.setKind(TJSONKind::Boolean);
            return literal("false");
        case 'n':
            v.setKind(TJSONKind::Null);
            return literal("null");
        default:
            return parseNumber(v);
        }
    }

    bool parseObject(TJSONValue& v, int depth)
    {
        v.setKind(TJSONKind::Object);
        const bool ok = parseList('}', "Expected ',' or '}'", [&] {
            if (m_p == m_end || *m_p != '"')
                return fail("Expected a key");
            m_scratch.clear();
            if (!parseString(m_scratch))
                return false;
            skipBlank();
            if (m_p == m_end || *m_p != ':')
                return fail("Expected ':'");
            ++m_p;
            skipBlank();
            return parseValue(newChild(v, sharedName(m_scratch)), depth + 1);
        });
        return ok && fitBlock(v);
    }

    bool parseArray(TJSONValue& v, int depth)
    {
        v.setKind(TJSONKind::Array);
        const bool ok =
            parseList(']', "Expected ',' or ']'", [&] { return parseValue(newChild(v, nullptr), depth + 1); });
        return ok && fitBlock(v);
    }

    // The name block for a key: keys repeat in every position of an order, so each distinct key is held once.
    TJSONName* sharedName(std::string_view key)
    {
        if (key.empty())
            return nullptr;
        if (const auto found = m_names.find(key); found != m_names.end()) {
            retainName(found->second);
            return found->second;
        }
        TJSONName* name = newName(key);
        if (m_names.size() < kSharedNamesMax) {
            retainName(name); // the table's own reference
            m_names.emplace(std::string_view(name->text(), name->length), name);
        }
        return name;
    }

    // A new last child of the container being read; its block grows while the container is read (nothing
    // refers to its children yet) and is fitted to them at the end. Takes over the reference to name.
    TJSONValue& newChild(TJSONValue& v, TJSONName* name)
    {
        auto* block = reinterpret_cast<TJSONBlock*>(v.m_payload);
        if (!block || block->count == block->capacity) {
            const std::uint32_t capacity = block ? block->capacity * 2 : 1;
            if (block && capacity <= block->capacity) {
                releaseName(name);
                throw std::length_error("JSON container too large");
            }
            void* grown = std::realloc(block, sizeof(TJSONBlock) + std::size_t{capacity} * sizeof(TJSONValue));
            if (!grown) {
                releaseName(name);
                throw std::bad_alloc();
            }
            block = static_cast<TJSONBlock*>(grown);
            if (v.m_payload == 0)
                block->count = 0;
            block->capacity = capacity;
            v.m_payload = reinterpret_cast<std::uint64_t>(block);
        }
        TJSONValue* child = new (block->items() + block->count) TJSONValue();
        child->m_head = reinterpret_cast<std::uintptr_t>(name);
        ++block->count;
        return *child;
    }

    // Gives the finished container's block back what it does not use.
    static bool fitBlock(TJSONValue& v)
    {
        auto* block = reinterpret_cast<TJSONBlock*>(v.m_payload);
        if (block && block->count < block->capacity) {
            if (void* fitted = std::realloc(block, sizeof(TJSONBlock) + block->count * sizeof(TJSONValue))) {
                block = static_cast<TJSONBlock*>(fitted);
                v.m_payload = reinterpret_cast<std::uint64_t>(block);
            }
            block->capacity = block->count;
        }
        return true;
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
        v.m_payload = std::bit_cast<std::uint64_t>(value);
        v.setKind(TJSONKind::Number);
        return true;
    }

    static constexpr std::size_t kSharedNamesMax = 4096;

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    std::string m_error;
    std::size_t m_errorOffset = 0;
    std::string m_scratch; // the string being read
    std::unordered_map<std::string_view, TJSONName*> m_names;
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

TJSONValue::TJSONValue(std::string_view name)
{
    if (!name.empty())
        m_head = reinterpret_cast<std::uintptr_t>(newName(name));
}

TJSONValue::TJSONValue(const TJSONValue& other) : m_head(other.m_head)
{
    retainName(nameOf(m_head));
    try {
        copyContent(other);
    } catch (...) {
        destroyContent();
        releaseName(nameOf(m_head));
        throw;
    }
}

void TJSONValue::copyContent(const TJSONValue& other)
{
    switch (other.Kind()) {
    case TJSONKind::Text:
        m_payload = 0;
        setKind(TJSONKind::Empty); // a failed copy leaves nothing to free
        setTextContent(other.textView());
        setKind(TJSONKind::Text);
        break;
    case TJSONKind::Object:
    case TJSONKind::Array: {
        const std::uint32_t count = childCount(other.m_payload);
        m_payload = 0;
        if (count == 0)
            break;
        const TJSONKind kind = other.Kind();
        setKind(TJSONKind::Empty);
        TJSONBlock* block = newBlock(count);
        m_payload = reinterpret_cast<std::uint64_t>(block);
        setKind(kind); // from here on the children built so far are freed with this value
        forEachBlock(other.m_payload, [&](TJSONBlock& from) {
            for (std::uint32_t i = 0; i < from.count; ++i) {
                new (block->items() + block->count) TJSONValue(from.items()[i]);
                ++block->count;
            }
        });
        break;
    }
    default:
        m_payload = other.m_payload;
        break;
    }
}

TJSONValue::TJSONValue(TJSONValue&& other) noexcept : m_head(other.m_head), m_payload(other.m_payload)
{
    other.m_head = 0;
    other.m_payload = 0;
}

TJSONValue::~TJSONValue()
{
    destroyContent();
    releaseName(nameOf(m_head));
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
    if (this != &other)
        takeContent(other);
    return *this;
}

void TJSONValue::takeContent(TJSONValue& other) noexcept
{
    // other may live among this value's descendants: its content is taken before this content is freed.
    const TJSONKind kind = other.Kind();
    const std::uint64_t payload = other.m_payload;
    other.setKind(TJSONKind::Empty);
    other.m_payload = 0;
    destroyContent();
    setKind(kind);
    m_payload = payload;
}

void TJSONValue::destroyContent() noexcept
{
    switch (Kind()) {
    case TJSONKind::Text:
        if ((m_payload & kInlineFlag) == 0)
            std::free(reinterpret_cast<void*>(m_payload));
        break;
    case TJSONKind::Object:
    case TJSONKind::Array: {
        forEachBlock(m_payload, [](TJSONBlock& block) {
            for (std::uint32_t i = 0; i < block.count; ++i)
                block.items()[i].~TJSONValue();
            std::free(&block);
        });
        if (m_payload & kBlockListFlag)
            std::free(reinterpret_cast<void*>(m_payload & ~kBlockListFlag));
        break;
    }
    default:
        break;
    }
}

std::string_view TJSONValue::nameView() const
{
    const TJSONName* name = nameOf(m_head);
    return name ? std::string_view(name->text(), name->length) : std::string_view();
}

std::string_view TJSONValue::textView() const
{
    if (m_payload & kInlineFlag) {
        const char* bytes = reinterpret_cast<const char*>(&m_payload);
        return {bytes + 1, static_cast<std::size_t>((m_payload >> 1) & 7)};
    }
    const auto* text = reinterpret_cast<const TJSONText*>(m_payload);
    return text ? std::string_view(text->text(), static_cast<std::size_t>(text->length)) : std::string_view();
}

void TJSONValue::setTextContent(std::string_view text)
{
    // Expects a value without content (kind Empty); the kind is set by the caller.
    if (text.size() <= kInlineTextMax) {
        std::uint64_t payload = kInlineFlag | (static_cast<std::uint64_t>(text.size()) << 1);
        std::memcpy(reinterpret_cast<char*>(&payload) + 1, text.data(), text.size());
        m_payload = payload;
        return;
    }
    auto* block = static_cast<TJSONText*>(allocate(sizeof(TJSONText) + text.size()));
    block->length = text.size();
    std::memcpy(const_cast<char*>(block->text()), text.data(), text.size());
    m_payload = reinterpret_cast<std::uint64_t>(block);
}

TJSONValue& TJSONValue::appendChild(std::string_view name)
{
    // Children never move: a full block stays as it is and the next one goes into a new, larger block.
    TJSONBlock* last = nullptr;
    std::uint32_t total = 0;
    if (m_payload == 0) {
        m_payload = reinterpret_cast<std::uint64_t>(newBlock(kFirstBlockCapacity));
        last = reinterpret_cast<TJSONBlock*>(m_payload);
    } else if (m_payload & kBlockListFlag) {
        auto* list = reinterpret_cast<TJSONBlockList*>(m_payload & ~kBlockListFlag);
        total = list->count;
        last = list->list()[list->blocks - 1];
    } else {
        last = reinterpret_cast<TJSONBlock*>(m_payload);
        total = last->count;
    }
    if (total == std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("JSON container too large");
    if (last->count == last->capacity) {
        auto* list =
            (m_payload & kBlockListFlag) ? reinterpret_cast<TJSONBlockList*>(m_payload & ~kBlockListFlag) : nullptr;
        const std::uint32_t blocks = list ? list->blocks : 1;
        if (!list || list->blocks == list->room) {
            const std::uint32_t room = blocks * 2;
            auto* grown = static_cast<TJSONBlockList*>(allocate(sizeof(TJSONBlockList) + room * sizeof(TJSONBlock*)));
            grown->count = total;
            grown->blocks = blocks;
            grown->room = room;
            grown->unused = 0;
            if (list) {
                std::memcpy(grown->list(), list->list(), blocks * sizeof(TJSONBlock*));
                std::free(list);
            } else {
                grown->list()[0] = last;
            }
            list = grown;
            m_payload = reinterpret_cast<std::uint64_t>(list) | kBlockListFlag;
        }
        last = newBlock(std::max(kFirstBlockCapacity, std::min<std::uint32_t>(total, 1u << 20)));
        list->list()[list->blocks++] = last;
    }
    TJSONValue* child = new (last->items() + last->count) TJSONValue(name);
    ++last->count;
    if (m_payload & kBlockListFlag)
        ++reinterpret_cast<TJSONBlockList*>(m_payload & ~kBlockListFlag)->count;
    return *child;
}

std::size_t TJSONValue::Count() const
{
    return isContainer(Kind()) ? childCount(m_payload) : 0;
}

TJSONValue& TJSONValue::Child(std::size_t index)
{
    TJSONValue* child = isContainer(Kind()) ? childAt(m_payload, index) : nullptr;
    if (!child)
        throw std::out_of_range("JSON child index out of range");
    return *child;
}

const TJSONValue& TJSONValue::Child(std::size_t index) const
{
    return const_cast<TJSONValue&>(*this).Child(index);
}

TJSONValue& TJSONValue::operator[](std::string_view key)
{
    if (Kind() == TJSONKind::Empty)
        setKind(TJSONKind::Object);
    if (Kind() != TJSONKind::Object)
        throw EJSONError("Cannot look up \"" + std::string(key) + "\": cannot convert \"" + Name() + "\" from " +
                         JSONKindName(Kind()) + " to object");
    if (TJSONValue* found = Find(key))
        return *found;
    return appendChild(key);
}

const TJSONValue* TJSONValue::Find(std::string_view key) const
{
    if (Kind() != TJSONKind::Object)
        return nullptr;
    const TJSONValue* found = nullptr;
    forEachBlock(m_payload, [&](TJSONBlock& block) {
        for (std::uint32_t i = 0; i < block.count && !found; ++i) {
            const std::string_view name = block.items()[i].nameView();
            if (name.size() == key.size() && sameTextAscii(name, key))
                found = block.items() + i;
        }
    });
    return found;
}

TJSONValue* TJSONValue::Find(std::string_view key)
{
    return const_cast<TJSONValue*>(static_cast<const TJSONValue&>(*this).Find(key));
}

bool TJSONValue::Remove(std::string_view key)
{
    if (Kind() != TJSONKind::Object)
        return false;
    bool removed = false;
    forEachBlock(m_payload, [&](TJSONBlock& block) {
        for (std::uint32_t i = 0; i < block.count && !removed; ++i) {
            if (!sameTextAscii(block.items()[i].nameView(), key))
                continue;
            // The members behind it in its block move up one place.
            TJSONValue* items = block.items();
            for (std::uint32_t k = i; k + 1 < block.count; ++k) {
                TJSONValue moved(std::move(items[k + 1]));
                items[k].~TJSONValue();
                new (items + k) TJSONValue(std::move(moved));
            }
            items[block.count - 1].~TJSONValue();
            --block.count;
            removed = true;
        }
    });
    if (removed && (m_payload & kBlockListFlag))
        --reinterpret_cast<TJSONBlockList*>(m_payload & ~kBlockListFlag)->count;
    return removed;
}

TJSONValue& TJSONValue::Item(std::size_t index)
{
    if (Kind() == TJSONKind::Empty)
        setKind(TJSONKind::Array);
    return const_cast<TJSONValue&>(static_cast<const TJSONValue&>(*this).Item(index));
}

const TJSONValue& TJSONValue::Item(std::size_t index) const
{
    if (Kind() != TJSONKind::Array && Kind() != TJSONKind::Empty)
        raiseConversion(Name(), Kind(), TJSONKind::Array);
    const std::size_t count = Count();
    if (index >= count)
        throw EJSONError("Index " + std::to_string(index) + " out of range of array \"" + Name() + "\" with " +
                         std::to_string(count) + " elements");
    return *childAt(m_payload, index);
}

TJSONValue& TJSONValue::Add()
{
    AsArray();
    return appendChild({});
}

std::string TJSONValue::AsText() const
{
    switch (Kind()) {
    case TJSONKind::Text:
        return std::string(textView());
    case TJSONKind::Number:
        return numberToText(std::bit_cast<double>(m_payload));
    case TJSONKind::Boolean:
        return m_payload ? "true" : "false";
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return {};
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(Name(), Kind(), TJSONKind::Text);
}

double TJSONValue::AsNumber() const
{
    switch (Kind()) {
    case TJSONKind::Number:
        return std::bit_cast<double>(m_payload);
    case TJSONKind::Text: {
        double value = 0;
        return textToNumber(textView(), value) ? value : 0;
    }
    case TJSONKind::Boolean:
        return m_payload ? 1 : 0;
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return 0;
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(Name(), Kind(), TJSONKind::Number);
}

std::int64_t TJSONValue::AsInteger() const
{
    switch (Kind()) {
    case TJSONKind::Number: {
        // Truncation toward zero; values beyond the range of the type are held at its limits.
        const double number = std::bit_cast<double>(m_payload);
        if (std::isnan(number))
            return 0;
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        if (number >= kLimit)
            return std::numeric_limits<std::int64_t>::max();
        if (number < -kLimit)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(number);
    }
    case TJSONKind::Text: {
        std::int64_t value = 0;
        return textToInteger(textView(), value) ? value : 0;
    }
    case TJSONKind::Boolean:
        return m_payload ? 1 : 0;
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return 0;
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(Name(), Kind(), TJSONKind::Number);
}

bool TJSONValue::AsBoolean() const
{
    switch (Kind()) {
    case TJSONKind::Boolean:
        return m_payload != 0;
    case TJSONKind::Text:
        return sameTextAscii(textView(), "true");
    case TJSONKind::Number:
        return std::bit_cast<double>(m_payload) != 0;
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return false;
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(Name(), Kind(), TJSONKind::Boolean);
}

TJSONValue& TJSONValue::AsObject()
{
    if (Kind() == TJSONKind::Empty)
        setKind(TJSONKind::Object);
    if (Kind() != TJSONKind::Object)
        raiseConversion(Name(), Kind(), TJSONKind::Object);
    return *this;
}

TJSONValue& TJSONValue::AsArray()
{
    if (Kind() == TJSONKind::Empty)
        setKind(TJSONKind::Array);
    if (Kind() != TJSONKind::Array)
        raiseConversion(Name(), Kind(), TJSONKind::Array);
    return *this;
}

void TJSONValue::SetText(std::string text)
{
    Clear();
    setTextContent(text);
    setKind(TJSONKind::Text);
}

void TJSONValue::SetNumber(double number)
{
    Clear();
    m_payload = std::bit_cast<std::uint64_t>(number);
    setKind(TJSONKind::Number);
}

void TJSONValue::SetInteger(std::int64_t number)
{
    SetNumber(static_cast<double>(number));
}

void TJSONValue::SetBoolean(bool value)
{
    Clear();
    m_payload = value ? 1 : 0;
    setKind(TJSONKind::Boolean);
}

void TJSONValue::SetNull()
{
    Clear();
    setKind(TJSONKind::Null);
}

void TJSONValue::Clear()
{
    destroyContent();
    setKind(TJSONKind::Empty);
    m_payload = 0;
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
