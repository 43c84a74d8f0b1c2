/*
 * check makes a one-shot checker over the text and runs it. The whole text's encoding is checked
 * first, then a single cursor (m_pos) moves forward through the text: run decides what follows
 * each '<', and the reader helpers move the cursor past what they consume. Start tags that are not
 * yet closed sit on a stack of names that are views into the input. Every problem comes back as a
 * message ending in its byte offset, never as an exception, and the first problem found ends the
 * run.
 */
#pragma once

// A small strict check that a text is well-formed XML 1.0 as the invoice writer produces it: valid UTF-8
// without characters XML forbids, an optional declaration, one root element, balanced tags with unique,
// quoted attributes, and no raw '<' or '&' outside markup (only the five named references and character
// references). Comments and processing instructions are allowed; DOCTYPE and CDATA are not. On request it also
// refuses empty elements (no child element and no text but blanks), which the invoice rules forbid.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzsupport {

// Instances exist only inside check, because the constructor is private, so each run starts at
// byte 0 with an empty stack.
class XmlWellFormedCheck
{
public:
    // "" when the text is well-formed (and, with noEmptyElements, has no empty element), else what is wrong
    // and at which byte.
    [[nodiscard]] static std::string check(std::string_view text, bool noEmptyElements = false)
    {
        XmlWellFormedCheck checker(text, noEmptyElements);
        return checker.run();
    }

private:
    // One entry for each start tag whose end tag has not been read yet; the innermost element is
    // at the back.
    struct OpenElement
    {
        std::string_view name;
        bool filled = false; // holds a child element or text other than blanks
    };

    XmlWellFormedCheck(std::string_view text, bool noEmptyElements) : m_text(text), m_noEmptyElements(noEmptyElements)
    {
    }

    // Returns at the first problem. A text that is only blanks passes every loop step but fails at
    // the end with "no root element".
    std::string run()
    {
        // The encoding is checked before the structure, so readName may take every byte from 0x80
        // upward as part of a name character.
        if (std::string failure = checkEncoding(); !failure.empty())
            return failure;
        // A declaration counts only at byte 0. With a blank before it, the declaration reaches the
        // check below and fails as "declaration not at the start"; a byte-order mark before it is
        // read as non-blank text outside the root.
        if (m_text.substr(0, 5) == "<?xml") {
            if (std::string failure = skipProcessingInstruction(); !failure.empty())
                return failure;
        }
        bool rootSeen = false;
        std::vector<OpenElement> open;
        while (m_pos < m_text.size()) {
            if (m_text[m_pos] != '<') {
                const std::size_t textStart = m_pos;
                if (std::string failure = readCharacterData('<'); !failure.empty())
                    return failure;
                // Blanks are allowed between top-level items and as indentation, and they do not
                // make an element filled.
                const bool isBlank = blank(m_text.substr(textStart, m_pos - textStart));
                if (open.empty() && !isBlank)
                    return fail("text outside the root element");
                if (!open.empty() && !isBlank)
                    open.back().filled = true;
                continue;
            }
            // The comment body may not contain "--", so "<!-- a -- b -->" fails.
            if (m_text.substr(m_pos, 4) == "<!--") {
                const std::size_t end = m_text.find("-->", m_pos + 4);
                if (end == std::string_view::npos ||
                    m_text.substr(m_pos + 4, end - m_pos - 4).find("--") != std::string_view::npos)
                    return fail("broken comment");
                m_pos = end + 3;
                continue;
            }
            // Any processing-instruction target that begins with "xml" is refused here, not only
            // the declaration.
            if (m_text.substr(m_pos, 2) == "<?") {
                if (m_text.substr(m_pos + 2, 3) == "xml")
                    return fail("declaration not at the start");
                if (std::string failure = skipProcessingInstruction(); !failure.empty())
                    return failure;
                continue;
            }
            // Checked after the comment test, so every other "<!" form is refused, DOCTYPE and
            // CDATA included.
            if (m_text.substr(m_pos, 2) == "<!")
                return fail("DOCTYPE or CDATA");
            // Blanks are allowed between the name and '>' but not between "</" and the name.
            if (m_text.substr(m_pos, 2) == "</") {
                m_pos += 2;
                const std::string_view name = readName();
                if (name.empty())
                    return fail("end tag without a name");
                skipBlanks();
                if (m_pos >= m_text.size() || m_text[m_pos] != '>')
                    return fail("end tag not closed");
                ++m_pos;
                // The end tag must name the innermost open element, compared byte for byte.
                if (open.empty() || open.back().name != name)
                    return fail("end tag </" + std::string(name) + "> does not match");
                if (m_noEmptyElements && !open.back().filled)
                    return fail("empty element <" + std::string(name) + ">");
                open.pop_back();
                continue;
            }
            // A start tag; the cursor moves past '<' to the name.
            ++m_pos;
            const std::string_view name = readName();
            if (name.empty())
                return fail("start tag without a name");
            if (open.empty()) {
                if (rootSeen)
                    return fail("a second root element");
                rootSeen = true;
            } else {
                // A child start tag fills its parent even when the child is itself an
                // empty-element tag.
                open.back().filled = true;
            }
            // Duplicates are found by the exact name text, so prefixed names with different
            // prefixes count as different attributes.
            std::set<std::string_view> attributes;
            bool empty = false;
            for (;;) {
                // Whether a blank came before matters: in <a b="1"c="2"> the attribute c fails
                // with "attribute without a blank before it".
                const bool spaced = skipBlanks();
                if (m_pos >= m_text.size())
                    return fail("start tag not closed");
                if (m_text[m_pos] == '>') {
                    ++m_pos;
                    break;
                }
                if (m_text.substr(m_pos, 2) == "/>") {
                    m_pos += 2;
                    empty = true;
                    break;
                }
                if (!spaced)
                    return fail("attribute without a blank before it");
                const std::string_view attribute = readName();
                if (attribute.empty())
                    return fail("bad attribute name");
                if (!attributes.insert(attribute).second)
                    return fail("attribute " + std::string(attribute) + " twice");
                skipBlanks();
                if (m_pos >= m_text.size() || m_text[m_pos] != '=')
                    return fail("attribute without '='");
                ++m_pos;
                skipBlanks();
                if (m_pos >= m_text.size() || (m_text[m_pos] != '"' && m_text[m_pos] != '\''))
                    return fail("attribute value not quoted");
                // The value ends at the next copy of the opening quote. Inside it, '<' is refused
                // and references are checked just as in text.
                const char quote = m_text[m_pos++];
                if (std::string failure = readCharacterData(quote); !failure.empty())
                    return failure;
                // Reaching the end of the text without the closing quote.
                if (m_pos >= m_text.size())
                    return fail("attribute value not closed");
                ++m_pos;
            }
            if (empty && m_noEmptyElements)
                return fail("empty element <" + std::string(name) + "/>");
            // An empty-element tag is never pushed, so no end tag is expected for it.
            if (!empty)
                open.push_back({name});
        }
        if (!open.empty())
            return fail("element <" + std::string(open.back().name) + "> not closed");
        if (!rootSeen)
            return fail("no root element");
        return {};
    }

    // Reads text up to the stop character (not consumed): references must be complete, no raw '<'.
    std::string readCharacterData(char stop)
    {
        // The stop character is left for the caller to consume.
        while (m_pos < m_text.size() && m_text[m_pos] != stop) {
            const char c = m_text[m_pos];
            if (c == '<')
                return fail("raw '<' in text");
            if (c == '&') {
                // A reference ends at the next ';' wherever it is: "& x;" gives the name " x",
                // which is refused.
                const std::size_t end = m_text.find(';', m_pos);
                if (end == std::string_view::npos || !validReference(m_text.substr(m_pos + 1, end - m_pos - 1)))
                    return fail("raw '&' or a bad reference");
                m_pos = end + 1;
                continue;
            }
            // Finds "]]>" when a '>' follows two ']'; the guard keeps the window at the text's
            // start when m_pos is below 2.
            if (c == '>' && m_text.substr(m_pos >= 2 ? m_pos - 2 : 0, 3) == "]]>")
                return fail("']]>' in text");
            ++m_pos;
        }
        return {};
    }

    std::string skipProcessingInstruction()
    {
        const std::size_t end = m_text.find("?>", m_pos + 2);
        if (end == std::string_view::npos)
            return fail("processing instruction not closed");
        m_pos += 2;
        if (readName().empty())
            return fail("processing instruction without a target");
        m_pos = end + 2;
        return {};
    }

    // Only a lowercase 'x' marks hex: "#x41" gives 0x41 and is allowed, "#X41" is refused, and
    // "#0" is refused as a forbidden character.
    static bool validReference(std::string_view name)
    {
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
            return true;
        if (name.size() < 2 || name[0] != '#')
            return false;
        const bool hex = name[1] == 'x';
        const std::string_view digits = name.substr(hex ? 2 : 1);
        // At most 8 digits, so the value fits in 32 bits: 16^8-1 and 10^8-1 both do.
        if (digits.empty() || digits.size() > 8)
            return false;
        std::uint32_t value = 0;
        for (const char c : digits) {
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            if (digit < 0)
                return false;
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        }
        return allowedCharacter(value);
    }

    // The characters of XML 1.0: tab, line feed and carriage return below 0x20, no surrogates, no
    // 0xFFFE or 0xFFFF, nothing above 0x10FFFF.
    static bool allowedCharacter(std::uint32_t c)
    {
        if (c < 0x20)
            return c == 0x09 || c == 0x0a || c == 0x0d;
        if (c >= 0xd800 && c <= 0xdfff)
            return false;
        return c != 0xfffe && c != 0xffff && c <= 0x10ffff;
    }

    // Valid UTF-8 (shortest forms, no surrogates) of characters XML allows.
    std::string checkEncoding()
    {
        // The lead-byte ranges already exclude the C0 and C1 two-byte overlong forms. Surrogates
        // and values above 0x10FFFF from an F4 lead fail through allowedCharacter. Example: E2 82
        // AC gives 2, then (2<<6)|2 = 130, then (130<<6)|0x2C = 0x20AC.
        for (std::size_t i = 0; i < m_text.size();) {
            const auto lead = static_cast<unsigned char>(m_text[i]);
            std::size_t length = 1;
            std::uint32_t c = lead;
            if (lead >= 0x80) {
                if (lead >= 0xc2 && lead <= 0xdf)
                    length = 2, c = lead & 0x1fu;
                else if (lead >= 0xe0 && lead <= 0xef)
                    length = 3, c = lead & 0x0fu;
                else if (lead >= 0xf0 && lead <= 0xf4)
                    length = 4, c = lead & 0x07u;
                else
                    return failAt(i, "invalid UTF-8 lead byte");
                // The length is checked before any continuation byte is read, so reads stay inside
                // the text.
                if (i + length > m_text.size())
                    return failAt(i, "UTF-8 sequence cut short");
                for (std::size_t k = 1; k < length; ++k) {
                    const auto follow = static_cast<unsigned char>(m_text[i + k]);
                    if ((follow & 0xc0u) != 0x80u)
                        return failAt(i, "invalid UTF-8 continuation byte");
                    c = (c << 6) | (follow & 0x3fu);
                }
                if ((length == 3 && c < 0x800) || (length == 4 && c < 0x10000))
                    return failAt(i, "overlong UTF-8");
            }
            if (!allowedCharacter(c))
                return failAt(i, "character XML forbids");
            i += length;
        }
        return {};
    }

    // The first byte must be a letter, '_', ':' or any byte from 0x80 up; later bytes may also be
    // digits, '-' or '.'. When the first byte does not qualify, it returns an empty view and
    // leaves the cursor where it was.
    std::string_view readName()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            const bool first = m_pos == start;
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
            const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
            if (!letter && (first || !other))
                break;
            ++m_pos;
        }
        return m_text.substr(start, m_pos - start);
    }

    // Returns whether any of the four XML blank characters was consumed.
    bool skipBlanks()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\r' || m_text[m_pos] == '\n'))
            ++m_pos;
        return m_pos > start;
    }

    static bool blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

    // Reports the cursor position. checkEncoding uses failAt instead, to report where the broken
    // sequence starts.
    std::string fail(const std::string& what) const { return failAt(m_pos, what); }
    static std::string failAt(std::size_t at, const std::string& what)
    {
        return what + " at byte " + std::to_string(at);
    }

    std::string_view m_text;
    bool m_noEmptyElements = false;
    // The cursor that run and every reader share; each reader leaves it just past what it
    // consumed.
    std::size_t m_pos = 0;
};

} // namespace fuzzsupport
