/*
 * Turns JSON text into a TJSONValue tree by recursive descent. parseValue dispatches on the first
 * byte, and parseList reads the items of both kinds of container. Each container's children go
 * into a growing block that fitBlock shrinks once the container closes, while equal keys share one
 * name block through a table. Every heap block of the tree is charged against a budget that grows
 * with the text length. The first error and its offset are reported, and the root is then cleared.
 */
#include "model/json_parser.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <system_error>
#include <unordered_map>

#include "common/text_scan.h"
#include "model/json_node_storage.h"

using json_storage::newName;
using json_storage::releaseName;
using json_storage::retainName;
using json_storage::TJSONBlock;
using json_storage::TJSONName;

namespace {

bool isJSONBlank(char c)
{
    // Only the four JSON whitespace bytes count as blank; any other control byte between tokens is
    // an error.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

// Recursive-descent reader of the file rules. Depth is bounded, so no input can exhaust the stack.
class TJSONParser
{
public:
    // The budget scales with the input: for n bytes of text, the tree may take
    // kJSONMemoryPerTextByte * n + kJSONMemorySlack heap bytes as charge counts them.
    explicit TJSONParser(std::string_view text)
        : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()),
          m_budget(kJSONMemoryPerTextByte * text.size() + kJSONMemorySlack)
    {
    }
    ~TJSONParser()
    {
        // Each table entry holds a reference of its own, taken in sharedName, so releasing these
        // leaves the names used by the tree alive.
        for (const auto& entry : m_names)
            releaseName(entry.second);
    }
    TJSONParser(const TJSONParser&) = delete;
    TJSONParser& operator=(const TJSONParser&) = delete;

    TJSONParseResult run(TJSONValue& root)
    {
        TJSONParseResult result;
        skipBlank();
        // The top level must be a container; a bare scalar such as "42" fails here.
        if (m_p == m_end || (*m_p != '{' && *m_p != '[')) {
            fail("JSON text must begin with { or [");
        } else if (parseValue(root, 1) && m_error.empty()) {
            skipBlank();
            if (m_p != m_end)
                fail("Unexpected data after the JSON document");
            else
                result.ok = true;
        }
        // On any failure the partly built tree is cleared, so the caller never sees half a
        // document.
        if (!result.ok) {
            root.clear();
            result.offset = m_errorOffset;
            result.message = m_error;
        }
        return result;
    }

private:
    bool fail(const char* message)
    {
        // Only the first message and its offset are kept. Later calls, made while unwinding,
        // change nothing and just return false, so every reader can simply return fail(...).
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
        // The length is checked first so memcmp never reads past the end; for example, "tru" at
        // the end of the text fails as an invalid literal.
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
            // Depth counts containers, with the top one at 1. A container one level deeper than
            // kMaxJSONDepth fails before recursing.
            if (depth > kMaxJSONDepth)
                return fail("JSON nesting too deep");
            return *m_p == '{' ? parseObject(v, depth) : parseArray(v, depth);
        case '"':
            m_scratch.clear();
            if (!parseString(m_scratch))
                return false;
            v.setTextContent(m_scratch);
            v.setKind(TJSONKind::Text);
            // Texts of up to kInlineTextMax bytes live inside the node and cost no heap; longer
            // ones are charged as one TJSONText block.
            return m_scratch.size() <= json_storage::kInlineTextMax ||
                   charge(sizeof(json_storage::TJSONText) + m_scratch.size());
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
            // sharedName returns null both for an empty key and when the charge fails; only
            // m_error tells the two cases apart.
            TJSONName* name = sharedName(m_scratch);
            if (!m_error.empty())
                return false;
            return parseValue(newChild(v, name), depth + 1);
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
        // The lookup by string_view needs no copy. The stored key views the name block's own
        // bytes, which the table's reference keeps alive.
        if (const auto found = m_names.find(key); found != m_names.end()) {
            retainName(found->second);
            return found->second;
        }
        TJSONName* name = newName(key);
        // Only a newly created name is charged; a repeated key costs nothing beyond its node.
        if (!charge(sizeof(TJSONName) + key.size())) {
            releaseName(name);
            return nullptr;
        }
        // Past kSharedNamesMax distinct keys, new names still work, but each is owned by its node
        // alone and not shared.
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
            // Capacity runs 1, 2, 4, 8 and so on. At 2^31 the doubled uint32 wraps to 0, which the
            // next check catches.
            const std::uint32_t capacity = block ? block->capacity * 2 : 1;
            if (block && capacity <= block->capacity) {
                releaseName(name);
                throw std::length_error("JSON container too large");
            }
            // For the first child, block is null and realloc acts as malloc; that is why count is
            // zeroed only when the payload was still empty.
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
        // The name pointer goes into m_head, and nameOf later reads it back with the low three
        // bits masked off.
        child->m_head = reinterpret_cast<std::uintptr_t>(name);
        ++block->count;
        return *child;
    }

    // Counts a heap block of the tree as the C library's heap holds it (a header word, 16-byte steps, at least
    // 32 bytes); false once the tree would need more than its budget.
    bool charge(std::size_t bytes)
    {
        // For example, a 20-byte text block is 8 + 20 = 28 bytes, which with the 8-byte header is
        // 36 and rounds up to 48. A 3-byte key is 11 bytes and is charged 32.
        m_charged += std::max<std::size_t>(32, (bytes + 8 + 15) / 16 * 16);
        // The sum is checked after adding, so the charge that crosses the budget is the one that
        // fails and records the error.
        return m_charged <= m_budget || fail("JSON document needs too much memory for its size");
    }

    // Gives the finished container's block back what it does not use.
    bool fitBlock(TJSONValue& v)
    {
        auto* block = reinterpret_cast<TJSONBlock*>(v.m_payload);
        // A container is charged once, at its final size, not at each growth step; an empty
        // container has no block and costs nothing.
        if (block && !charge(sizeof(TJSONBlock) + block->count * sizeof(TJSONValue)))
            return false;
        if (block && block->count < block->capacity) {
            // If the shrinking realloc fails, the old, larger block simply stays; setting capacity
            // to count marks it full in both cases.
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
        // An empty container closes right after its opening bracket. A comma before the close, as
        // in "[1,]", instead hands the bracket to parseItem, which fails there.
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
        // Reached when the text ends inside the string, including right after a backslash.
        return fail("Unterminated string");
    }

    bool parseNumber(TJSONValue& v)
    {
        const char* start = m_p;
        // Only the JSON number grammar passes: no leading "+", at least one digit before a "." and
        // after it, and at least one digit in the exponent. from_chars then converts exactly the
        // span that was scanned.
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
            // For a value such as "1e999", the error offset points at the start of the number
            // rather than after it.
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
    std::size_t m_budget;      // heap bytes the tree may take
    std::size_t m_charged = 0; // heap bytes of the tree so far
    // The string is reused for every string read, so reading one needs no new allocation once it
    // has grown.
    std::string m_scratch;     // the string being read
    std::unordered_map<std::string_view, TJSONName*> m_names;
};

TJSONParseResult parseJSON(std::string_view text, TJSONValue& root)
{
    // The text ends at its first zero byte, as with Kalmora's files.
    if (const void* zero = std::memchr(text.data(), 0, text.size()))
        text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()));
    // Any old content of root is dropped before parsing. The parser is a temporary whose
    // destructor releases the key table's references.
    root.clear();
    return TJSONParser(text).run(root);
}
