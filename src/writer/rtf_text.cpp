#include "writer/rtf_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/encoding.h"
#include "common/text_scan.h"

namespace {

// Destinations whose content is no body text. Sorted for binary search.
constexpr std::string_view kSkippedDestinations[] = {
    "annotation", "atnauthor", "atnid",      "author",       "bkmkend",           "bkmkstart",
    "buptim",     "colortbl",  "comment",    "creatim",      "datastore",         "doccomm",
    "filetbl",    "fldinst",   "fonttbl",    "footer",       "footerf",           "footerl",
    "footerr",    "footnote",  "generator",  "header",       "headerf",           "headerl",
    "headerr",    "info",      "keywords",   "latentstyles", "listoverridetable", "listtable",
    "objdata",    "object",    "operator",   "pict",         "printim",           "revtbl",
    "revtim",     "rsidtbl",   "stylesheet", "themedata",
};
// binary_search needs this order; an entry added out of order stops the build here.
static_assert(std::ranges::is_sorted(kSkippedDestinations));

bool isSkippedDestination(std::string_view word)
{
    // A match only skips a group when the word is the first thing in it (see handleWord).
    return std::ranges::binary_search(kSkippedDestinations, word);
}

// Control words that stand for one character of text.
struct SymbolWord
{
    std::string_view word;
    std::string_view text;
};
// The texts are Windows-1252 bytes; paragraph, line, page and row marks all become CR LF.
constexpr std::array<SymbolWord, 16> kSymbolWords = {{
    {"bullet", "\x95"},
    {"cell", "\t"},
    {"emdash", "\x97"},
    {"emspace", " "},
    {"endash", "\x96"},
    {"enspace", " "},
    {"ldblquote", "\x93"},
    {"line", "\r\n"},
    {"lquote", "\x91"},
    {"page", "\r\n"},
    {"par", "\r\n"},
    {"qmspace", " "},
    {"rdblquote", "\x94"},
    {"row", "\r\n"},
    {"rquote", "\x92"},
    {"tab", "\t"},
}};

const SymbolWord* findSymbolWord(std::string_view word)
{
    // A linear scan over the 16 entries; nullptr for any other word.
    for (const auto& symbol : kSymbolWords) {
        if (symbol.word == word)
            return &symbol;
    }
    return nullptr;
}

struct GroupState
{
    bool skip = false;   // inside a destination without body text
    int unicodeSkip = 1; // \ucN: fallback characters after each \uN
};

class RtfReader
{
public:
    explicit RtfReader(std::string_view input) : m_in(input) {}

    TRtfResult run()
    {
        TRtfResult result;
        m_groups.reserve(16);
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '{') {
                ++m_pos;
                if (!openGroup())
                    return failure(TRtfStatus::TooDeep);
            } else if (c == '}') {
                ++m_pos;
                if (m_groups.empty())
                    return failure(TRtfStatus::Unbalanced);
                m_groups.pop_back();
                // A group end cancels any fallback characters still to drop and any high surrogate
                // still waiting for its low half.
                m_pendingSkip = 0;
                m_highSurrogate = 0;
                if (m_groups.empty())
                    break; // the document ends here; anything after it is no part of it
            } else if (c == '\\') {
                ++m_pos;
                readControl();
            } else {
                ++m_pos;
                // Raw line breaks and zero bytes are formatting in RTF, not text.
                if (c != '\r' && c != '\n' && c != '\0')
                    emitText(std::string_view(&m_in[m_pos - 1], 1));
            }
        }
        // Input that ends inside an open group yields Unbalanced.
        if (!m_groups.empty())
            return failure(TRtfStatus::Unbalanced);
        result.text = std::move(m_out);
        return result;
    }

private:
    TRtfResult failure(TRtfStatus status) const
    {
        TRtfResult result;
        result.status = status;
        // The offset is m_pos at the failure, which is one past the brace for TooDeep or for a
        // stray "}".
        result.offset = m_pos;
        return result;
    }

    bool openGroup()
    {
        // Beyond kMaxRtfDepth open groups, run stops with TooDeep; the outermost group starts from
        // the GroupState defaults: not skipped, one fallback character.
        if (m_groups.size() >= kMaxRtfDepth)
            return false;
        m_groups.push_back(m_groups.empty() ? GroupState{} : m_groups.back());
        m_pendingSkip = 0;
        m_highSurrogate = 0;
        // Set so that a \* or destination word coming next can mark this new group as skipped.
        m_groupStart = true;
        return true;
    }

    GroupState* current() { return m_groups.empty() ? nullptr : &m_groups.back(); }

    void skipCurrentGroup()
    {
        if (auto* group = current())
            group->skip = true;
    }

    // Text outside any group (before the first brace) cannot occur: isRtfText guarantees "{" first.
    void emitText(std::string_view text)
    {
        m_groupStart = false;
        // Fallback characters are counted even inside skipped groups, so the count stays in step
        // with the input.
        if (m_pendingSkip > 0) {
            --m_pendingSkip; // a fallback character of the preceding \uN
            return;
        }
        const auto* group = current();
        if (group && !group->skip)
            m_out.append(text);
    }

    void readControl()
    {
        // A backslash as the last byte of the input is ignored.
        if (m_pos >= m_in.size())
            return;
        const char c = m_in[m_pos];
        if (isAsciiLetter(c)) {
            readControlWord();
            return;
        }
        ++m_pos;
        // Read before it is cleared: \* only counts directly after "{".
        const bool groupStart = m_groupStart;
        m_groupStart = false;
        switch (c) {
        case '\\':
        case '{':
        case '}':
            emitText(std::string_view(&m_in[m_pos - 1], 1));
            break;
        case '\'':
            readHexByte();
            break;
        case '~':
            emitText("\xa0");
            break;
        case '_':
            emitText("-");
            break;
        case '*':
            // "{\*\dest ...}": a destination that a reader may ignore; none carries body text.
            if (groupStart)
                skipCurrentGroup();
            break;
        case '\r':
        case '\n':
            emitText("\r\n"); // a backslash before a line end is a paragraph mark
            break;
        default:
            if (m_pendingSkip > 0)
                --m_pendingSkip;
            break; // other control symbols (\-, \|, \:) carry no text
        }
    }

    void readHexByte()
    {
        // Two hex digits give one byte: \'e4 is 14 * 16 + 4 = 228. A valid first digit is consumed
        // even when the second one is missing.
        int value = 0;
        for (int i = 0; i < 2; ++i) {
            const int digit = m_pos < m_in.size() ? hexDigitValue(m_in[m_pos]) : -1;
            if (digit < 0)
                return; // a broken escape is dropped
            value = value * 16 + digit;
            ++m_pos;
        }
        const char byte = static_cast<char>(value);
        emitText(std::string_view(&byte, 1));
    }

    void readControlWord()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_in.size() && isAsciiLetter(m_in[m_pos]) && m_pos - start < 32)
            ++m_pos;
        const std::string_view word = m_in.substr(start, m_pos - start);
        while (m_pos < m_in.size() && isAsciiLetter(m_in[m_pos]))
            ++m_pos; // an overlong word is cut; the rest of it is no text either

        bool hasParameter = false;
        bool negative = false;
        std::int64_t parameter = 0;
        // A minus is taken as a sign only when a digit follows it; otherwise it stays in the input
        // as text.
        if (m_pos < m_in.size() && m_in[m_pos] == '-' && m_pos + 1 < m_in.size() && isAsciiDigit(m_in[m_pos + 1])) {
            negative = true;
            ++m_pos;
        }
        int digits = 0;
        while (m_pos < m_in.size() && isAsciiDigit(m_in[m_pos])) {
            // Digits past the tenth are consumed but ignored, which keeps the value far inside
            // int64_t.
            if (digits < 10)
                parameter = parameter * 10 + (m_in[m_pos] - '0');
            ++digits;
            ++m_pos;
            hasParameter = true;
        }
        if (negative)
            parameter = -parameter;
        if (m_pos < m_in.size() && m_in[m_pos] == ' ')
            ++m_pos; // the delimiting blank belongs to the control word

        const bool groupStart = m_groupStart;
        m_groupStart = false;
        handleWord(word, hasParameter, parameter, groupStart);
    }

    void handleWord(std::string_view word, bool hasParameter, std::int64_t parameter, bool groupStart)
    {
        if (word == "bin") {
            // Binary data of the given length follows; it is never text.
            const auto length = hasParameter && parameter > 0 ? static_cast<std::size_t>(parameter) : 0;
            // Clamped to the end of the input; a missing parameter, or one of 0 or less, skips
            // nothing.
            m_pos += std::min(length, m_in.size() - m_pos);
            return;
        }
        if (word == "u" && hasParameter) {
            emitUnicode(parameter);
            return;
        }
        if (word == "uc" && hasParameter) {
            if (auto* group = current())
                group->unicodeSkip = static_cast<int>(std::clamp<std::int64_t>(parameter, 0, 16));
            return;
        }
        if (m_pendingSkip > 0) {
            --m_pendingSkip; // a control word counts as one fallback character
            return;
        }
        if (const auto* symbol = findSymbolWord(word)) {
            emitText(symbol->text);
            return;
        }
        // Only the first control word of a group marks it: "{\fonttbl ...}" is skipped, but a
        // \fonttbl later in a group is not.
        if (isSkippedDestination(word) && groupStart)
            skipCurrentGroup();
    }

    void emitUnicode(std::int64_t parameter)
    {
        // The parameter is a signed 16-bit value; negative numbers stand for code units above 32767.
        std::int64_t unit = parameter < 0 ? parameter + 65536 : parameter;
        char byte = '?';
        // A high half emits nothing yet; it is remembered, and its own fallback characters are
        // dropped.
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            m_highSurrogate = static_cast<int>(unit);
            startFallbackSkip();
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            // A pair stands for a character beyond the code page: one '?'; a lone low half as well.
            m_highSurrogate = 0;
        } else if (unit >= 0 && unit <= 0xFFFF) {
            const int mapped = codePointToCp1252(static_cast<char32_t>(unit));
            if (mapped > 0)
                byte = static_cast<char>(mapped);
        }
        // A high half followed by a character outside the surrogate range is emitted as an extra
        // '?' before that character.
        const bool pendingHigh = m_highSurrogate != 0;
        m_highSurrogate = 0;
        m_pendingSkip = 0;
        if (pendingHigh)
            emitText("?");
        emitText(std::string_view(&byte, 1));
        startFallbackSkip();
    }

    void startFallbackSkip()
    {
        const auto* group = current();
        m_pendingSkip = group ? group->unicodeSkip : 1;
    }

    std::string_view m_in;
    std::size_t m_pos = 0;
    std::vector<GroupState> m_groups;
    std::string m_out;
    int m_pendingSkip = 0;
    // The high surrogate still waiting for its low half, 0 when there is none.
    int m_highSurrogate = 0;
    bool m_groupStart = false; // no control word or text since the last "{"
};

} // namespace

bool isRtfText(std::string_view text)
{
    return text.substr(0, 5) == "{\\rtf";
}

TRtfResult readRtfText(std::string_view text)
{
    // Non-RTF text comes back unchanged with status NotRtf.
    if (!isRtfText(text)) {
        TRtfResult result;
        result.status = TRtfStatus::NotRtf;
        result.text = std::string(text);
        return result;
    }
    return RtfReader(text).run();
}

std::string rtfToPlainText(std::string_view text)
{
    // Non-RTF text is returned unchanged and untrimmed; broken RTF gives "", and only a good
    // result passes through trimControls.
    if (!isRtfText(text))
        return std::string(text);
    TRtfResult result = readRtfText(text);
    if (result.status != TRtfStatus::Ok)
        return {};
    return std::string(trimControls(result.text));
}
