#include "writer/xml_lines.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "common/encoding.h"

namespace {

// The UTF-8 length of one Windows-1252 byte, the same table toUtf8FromCp1252 follows: ASCII stays one
// byte, Latin-1 letters take two, the 0x80-0x9F punctuation (euro sign, dashes, quotes) three.
std::size_t utf8Length(unsigned char byte)
{
    if (byte < 0x80)
        return 1;
    if (byte >= 0xA0)
        return 2;
    return toUtf8FromCp1252(std::string_view(reinterpret_cast<const char*>(&byte), 1)).size();
}

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether a byte of the word is zero (the classic test: exact for the question "any zero byte").
constexpr bool hasZeroByte(std::uint64_t word)
{
    return ((word - kOnes) & ~word & kHighBits) != 0;
}

// Whether none of the eight bytes has its high bit set or is CR or LF.
bool isPlainWord(std::uint64_t word)
{
    // The common case first: eight printable ASCII bytes (0x20 to 0x7F); a byte below 0x20 sets the high bit
    // of its difference (borrows come only from bytes below it, which would be caught themselves).
    if ((((word - kOnes * 0x20) | word) & kHighBits) == 0)
        return true;
    return (word & kHighBits) == 0 && !hasZeroByte(word ^ (kOnes * '\r')) && !hasZeroByte(word ^ (kOnes * '\n'));
}

// Whether the text holds no high byte, no CR and no LF.
bool isPlainText(std::string_view text)
{
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (!isPlainWord(word))
            return false;
    }
    for (; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 || byte == '\r' || byte == '\n')
            return false;
    }
    return true;
}

// Whether the entry holds nothing to convert and exactly the given CR LF pairs as its line ends (offsets in the
// list's text; the entry starts at start).
[[maybe_unused]] bool isPlainExceptBreaks(std::string_view entry, std::size_t start,
                                          const std::vector<std::size_t>& ends)
{
    std::size_t next = 0;
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const auto byte = static_cast<unsigned char>(entry[i]);
        if (byte == '\r' && next < ends.size() && ends[next] == start + i && i + 1 < entry.size() &&
            entry[i + 1] == '\n') {
            ++next;
            ++i;
        } else if (byte >= 0x80 || byte == '\r' || byte == '\n') {
            return false;
        }
    }
    return next == ends.size();
}

} // namespace

void XmlLines::push_back(std::string_view entry)
{
    if (m_convertOnAppend && !isPlainText(entry)) {
        appendConverted(entry);
        return;
    }
    m_text.append(entry);
    m_ends.push_back(m_text.size());
    m_text.append("\r\n", 2);
}

void XmlLines::pushJoined(std::initializer_list<std::string_view> pieces)
{
    const std::size_t start = m_text.size();
    for (const std::string_view piece : pieces)
        m_text.append(piece);
    if (m_convertOnAppend && !isPlainText(std::string_view(m_text).substr(start))) {
        const std::string entry = m_text.substr(start);
        m_text.resize(start);
        appendConverted(entry);
        return;
    }
    m_ends.push_back(m_text.size());
    m_text.append("\r\n", 2);
}

XmlLines::EntryWriter::EntryWriter(XmlLines& lines, std::size_t reserveBytes)
    : m_lines(lines), m_start(lines.m_text.size())
{
    m_lines.m_text.reserve(m_start + reserveBytes + 2);
}

XmlLines::EntryWriter::~EntryWriter()
{
    if (!m_finished)
        m_lines.m_text.resize(m_start);
}

void XmlLines::EntryWriter::lineBreak()
{
    m_innerEnds.push_back(m_lines.m_text.size());
    m_lines.m_text.append("\r\n", 2);
}

void XmlLines::EntryWriter::finishPlain()
{
    if (m_finished)
        return;
    if (!m_lines.m_convertOnAppend) {
        finish();
        return;
    }
    assert(isPlainExceptBreaks(std::string_view(m_lines.m_text).substr(m_start), m_start, m_innerEnds));
    m_finished = true;
    m_lines.m_ends.insert(m_lines.m_ends.end(), m_innerEnds.begin(), m_innerEnds.end());
    m_lines.m_ends.push_back(m_lines.m_text.size());
    m_lines.m_text.append("\r\n", 2);
}

void XmlLines::EntryWriter::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (m_lines.m_convertOnAppend) {
        m_lines.registerTail(m_start);
        return;
    }
    m_lines.m_ends.push_back(m_lines.m_text.size());
    m_lines.m_text.append("\r\n", 2);
}

std::string_view XmlLines::operator[](std::size_t index) const
{
    const std::size_t start = startOf(index);
    return std::string_view(m_text).substr(start, m_ends[index] - start);
}

void XmlLines::clear()
{
    m_text.clear();
    m_ends.clear();
    m_convertOnAppend = false;
}

void XmlLines::appendConverted(std::string_view entry)
{
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const auto byte = static_cast<unsigned char>(entry[i]);
        if (byte == '\r' || byte == '\n') {
            if (byte == '\r' && i + 1 < entry.size() && entry[i + 1] == '\n')
                ++i;
            m_ends.push_back(m_text.size());
            m_text.append("\r\n", 2);
        } else if (byte < 0x80) {
            m_text += static_cast<char>(byte);
        } else {
            m_text += toUtf8FromCp1252(entry.substr(i, 1));
        }
    }
    m_ends.push_back(m_text.size());
    m_text.append("\r\n", 2);
}

void XmlLines::registerTail(std::size_t start)
{
    // An entry written in place: CR LF pairs in it end lines as they stand; anything else that a conversion
    // would change (rare here) is converted the plain way.
    const std::string_view tail = std::string_view(m_text).substr(start);
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        while (i + 8 <= tail.size()) {
            std::uint64_t word;
            std::memcpy(&word, tail.data() + i, 8);
            if (!isPlainWord(word))
                break;
            i += 8;
        }
        if (i >= tail.size())
            break;
        const auto byte = static_cast<unsigned char>(tail[i]);
        if (byte == '\r' && i + 1 < tail.size() && tail[i + 1] == '\n') {
            ends.push_back(start + i);
            ++i;
        } else if (byte >= 0x80 || byte == '\r' || byte == '\n') {
            const std::string entry(tail);
            m_text.resize(start);
            appendConverted(entry);
            return;
        }
    }
    m_ends.insert(m_ends.end(), ends.begin(), ends.end());
    m_ends.push_back(m_text.size());
    m_text.append("\r\n", 2);
}

void XmlLines::reserve(std::size_t entries, std::size_t bytes)
{
    m_ends.reserve(entries);
    m_text.reserve(bytes);
}

std::string XmlLines::takeText()
{
    std::string text = std::move(m_text);
    clear();
    return text;
}

std::vector<std::string> XmlLines::toVector() const
{
    std::vector<std::string> entries;
    entries.reserve(size());
    for (const std::string_view entry : *this)
        entries.emplace_back(entry);
    return entries;
}

void XmlLines::convertToUtf8()
{
    if (m_convertOnAppend)
        return;
    // The joined text is the buffer itself, every entry already followed by CR LF. Nearly every entry is plain
    // ASCII without a line break of its own and keeps its bytes; the rare bytes that change (UTF-8 sequences,
    // a lone CR or LF becoming CR LF) or that end a line inside an entry are found first, with their growth.
    // Then, from the last entry backwards, the plain runs between them are moved to their final places, which
    // never lie before their current ones, so neither the text nor the list of line ends needs a second buffer.
    const std::size_t entryCount = m_ends.size();
    const char* const source = m_text.data();
    std::vector<std::size_t> rare;
    std::size_t growth = 0;
    std::size_t innerBreaks = 0;
    for (std::size_t k = 0; k < entryCount; ++k) {
        const std::size_t end = m_ends[k];
        for (std::size_t i = startOf(k); i < end; ++i) {
            // Eight plain bytes at a time: no high bit, no CR, no LF (attachments are megabytes of these).
            while (i + 8 <= end) {
                std::uint64_t word;
                std::memcpy(&word, source + i, 8);
                if (!isPlainWord(word))
                    break;
                i += 8;
            }
            if (i >= end)
                break;
            const auto byte = static_cast<unsigned char>(source[i]);
            if (byte == '\r' && i + 1 < end && source[i + 1] == '\n') {
                rare.push_back(i);
                ++innerBreaks;
                ++i;
            } else if (byte == '\r' || byte == '\n') {
                rare.push_back(i);
                ++innerBreaks;
                ++growth;
            } else if (byte >= 0x80) {
                rare.push_back(i);
                growth += utf8Length(byte) - 1;
            }
        }
    }
    if (rare.empty())
        return;

    std::string highBytes[32];
    for (unsigned byte = 0x80; byte < 0xA0; ++byte)
        highBytes[byte - 0x80] = toUtf8FromCp1252(std::string(1, static_cast<char>(byte)));

    const std::size_t lineCount = entryCount + innerBreaks;
    m_text.resize(m_text.size() + growth);
    m_ends.resize(lineCount);
    char* const text = m_text.data();
    // Going backwards over the rare bytes: between two of them every byte, line ends included, moves by the
    // same distance (the growth of the rare bytes before it) and every line end's slot by the same number
    // (the line breaks inside entries before it). One move per stretch, one addition per line end.
    std::size_t pos = m_text.size() - growth; // end of the stretch still to move
    std::size_t entry = entryCount;           // entries whose end lies at or after pos are done
    for (std::size_t r = rare.size(); r-- > 0;) {
        const std::size_t at = rare[r];
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool lineBreak = byte == '\r' || byte == '\n';
        const bool pair = byte == '\r' && text[at + 1] == '\n';
        const std::size_t stretch = at + (pair ? 2 : 1);
        const std::size_t size = lineBreak ? 2 : byte >= 0xA0 ? 2 : highBytes[byte - 0x80].size();
        // Growth and breaks of the rare bytes before this one's stretch, this one included.
        const std::size_t shift = growth;
        while (entry > 0 && m_ends[entry - 1] >= stretch) {
            --entry;
            m_ends[entry + innerBreaks] = m_ends[entry] + shift;
        }
        if (pos > stretch)
            std::memmove(text + stretch + shift, text + stretch, pos - stretch);
        growth -= size - (pair ? 2 : 1);
        const std::size_t to = at + growth;
        if (lineBreak) {
            text[to] = '\r';
            text[to + 1] = '\n';
            --innerBreaks;
            m_ends[entry + innerBreaks] = to;
        } else if (byte >= 0xA0) {
            text[to] = static_cast<char>(0xC0 | (byte >> 6));
            text[to + 1] = static_cast<char>(0x80 | (byte & 0x3F));
        } else {
            highBytes[byte - 0x80].copy(text + to, size);
        }
        pos = at;
    }
}

bool operator==(const XmlLines& lines, const std::vector<std::string>& entries)
{
    if (lines.size() != entries.size())
        return false;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (lines[i] != entries[i])
            return false;
    }
    return true;
}

void PrintTo(const XmlLines& lines, std::ostream* os)
{
    *os << '{';
    for (std::size_t i = 0; i < lines.size(); ++i)
        *os << (i ? ", \"" : "\"") << lines[i] << '"';
    *os << '}';
}
