/*
 * Fills a TAddInfoLines list from bytes in one of two forms. Bytes that start with "TPF0" are a
 * component stream: ComponentReader walks it with bounds checks, and readComponentStream reads the
 * wrapper's Info1, Info2 and AddInfoLines collection; any StreamFault makes loadFromBytes discard
 * everything. Other bytes are CR-terminated comma rows that readRow splits and unescapeInfoValue
 * unescapes before trimming. Info1 and Info2 rows set the header values and every other row
 * becomes a line. Each load starts from clear() and ends sorted by ORG_ID.
 */
#include "hostlink/info_lines.h"

#include "common/encoding.h"
#include "common/number_parse.h"
#include "common/text_scan.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Any failure inside the component stream; caught in loadFromBytes.
struct StreamFault
{
};

// Reads the component stream of a TAddInfoLinesWrapper: type bytes as in Kalmora's dataset file, plus short names,
// identifiers (0x07) and collections (0x0E). Every length is checked against the bytes that remain.
class ComponentReader
{
public:
    explicit ComponentReader(std::string_view bytes) : m_bytes(bytes) {}

    std::uint8_t readByte()
    {
        // Every read checks for the end first and throws StreamFault, which loadFromBytes turns
        // into an empty result.
        if (m_pos >= m_bytes.size())
            throw StreamFault{};
        return static_cast<std::uint8_t>(m_bytes[m_pos++]);
    }

    std::uint8_t peekByte()
    {
        if (m_pos >= m_bytes.size())
            throw StreamFault{};
        return static_cast<std::uint8_t>(m_bytes[m_pos]);
    }

    std::string_view readBytes(std::size_t count)
    {
        // The count is compared with the remaining bytes rather than m_pos + count, so a huge
        // count cannot wrap around.
        if (count > m_bytes.size() - m_pos)
            throw StreamFault{};
        const std::string_view out = m_bytes.substr(m_pos, count);
        m_pos += count;
        return out;
    }

    std::uint32_t readLittle32()
    {
        const std::string_view p = readBytes(4);
        std::uint32_t value = 0;
        // Little-endian: the bytes 01 02 03 04 give 0x04030201.
        for (int i = 3; i >= 0; --i)
            value = (value << 8) | static_cast<unsigned char>(p[static_cast<std::size_t>(i)]);
        return value;
    }

    void expect(std::uint8_t type)
    {
        if (readByte() != type)
            throw StreamFault{};
    }

    std::string readShortName()
    {
        // The length is one byte, so a short name holds at most 255 bytes.
        const std::size_t length = readByte();
        return std::string(readBytes(length));
    }

    std::int32_t readIntegerOf(std::uint8_t type)
    {
        switch (type) {
        // Integer type bytes: 0x02 is a signed byte, 0x03 a signed 16-bit value and 0x04 a signed
        // 32-bit value, each sign-extended; the bytes FF FF under 0x03 give -1.
        case 0x02:
            return static_cast<std::int8_t>(readByte());
        case 0x03: {
            const std::string_view p = readBytes(2);
            return static_cast<std::int16_t>(
                static_cast<std::uint16_t>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8)));
        }
        case 0x04:
            return static_cast<std::int32_t>(readLittle32());
        default:
            throw StreamFault{};
        }
    }

    std::int32_t readInteger() { return readIntegerOf(readByte()); }

    // Single-byte texts only: 0x06 or 0x0C.
    std::string readString()
    {
        const std::uint8_t type = readByte();
        if (type == 0x06)
            return readShortName();
        if (type == 0x0C) {
            // The 32-bit length is read as signed, and a negative one is refused before it reaches
            // readBytes.
            const auto length = static_cast<std::int32_t>(readLittle32());
            if (length < 0)
                throw StreamFault{};
            return std::string(readBytes(static_cast<std::size_t>(length)));
        }
        throw StreamFault{};
    }

    bool readBooleanProperty()
    {
        const std::uint8_t type = readByte();
        // Besides the type bytes 0x08 and 0x09, a boolean may be written as an identifier True or
        // False in any ASCII letter case.
        if (type == 0x08)
            return false;
        if (type == 0x09)
            return true;
        if (type == 0x07) {
            const std::string ident = readShortName();
            if (sameTextAscii(ident, "True"))
                return true;
            if (sameTextAscii(ident, "False"))
                return false;
        }
        throw StreamFault{};
    }

private:
    std::string_view m_bytes;
    std::size_t m_pos = 0;
};

bool isIntegerType(std::uint8_t type)
{
    return type == 0x02 || type == 0x03 || type == 0x04;
}

bool isValidIdent(std::string_view name)
{
    if (name.empty())
        return false;
    // The identifier rule: a letter or underscore first, then letters, digits or underscores.
    const auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
    if (!isAlpha(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(), [&](char c) { return isAlpha(c) || (c >= '0' && c <= '9'); });
}

void readItemProperty(ComponentReader& reader, TAddInfoLine& line)
{
    const std::string name = reader.readShortName();
    if (sameTextAscii(name, "ORG_ID")) {
        line.ORG_ID = reader.readInteger();
        return;
    }
    if (sameTextAscii(name, "Forcedelete")) {
        line.Forcedelete = reader.readBooleanProperty();
        return;
    }
    // The names "_1" to "_8" select the eight text slots through text(n).
    if (name.size() == 2 && name[0] == '_' && name[1] >= '1' && name[1] <= '8') {
        line.text(name[1] - '0') = reader.readString();
        return;
    }
    throw StreamFault{}; // a property the line does not have
}

std::vector<TAddInfoLine> readCollection(ComponentReader& reader)
{
    std::vector<TAddInfoLine> lines;
    while (reader.peekByte() != 0x00) {
        // Each item may start with an integer index, must then have the 0x01 marker, and lists its
        // properties until a 0x00.
        if (isIntegerType(reader.peekByte()))
            (void)reader.readInteger(); // the item's index: ignored
        reader.expect(0x01);
        TAddInfoLine line;
        while (reader.peekByte() != 0x00)
            readItemProperty(reader, line);
        reader.expect(0x00);
        lines.push_back(std::move(line));
    }
    // This second 0x00 closes the whole collection.
    reader.expect(0x00);
    return lines;
}

struct WrapperContent
{
    std::string info1;
    std::int32_t info2 = 0;
    std::vector<TAddInfoLine> lines;
};

WrapperContent readComponentStream(std::string_view bytes)
{
    ComponentReader reader(bytes);
    // loadFromBytes has already checked this signature; reading it here moves past it.
    if (reader.readBytes(4) != "TPF0")
        throw StreamFault{};
    // A prefix byte has its high nibble set, and its 0x02 bit announces a child position integer
    // that follows.
    if ((reader.peekByte() & 0xF0) == 0xF0) {
        const std::uint8_t prefix = reader.readByte();
        if ((prefix & 0x02) != 0)
            (void)reader.readInteger(); // the child position: ignored
    }
    (void)reader.readShortName(); // class name
    const std::string componentName = reader.readShortName();
    // An empty component name is allowed; a non-empty one must be an identifier.
    if (!componentName.empty() && !isValidIdent(componentName))
        throw StreamFault{};
    WrapperContent content;
    while (reader.peekByte() != 0x00) {
        const std::string name = reader.readShortName();
        if (sameTextAscii(name, "Info1")) {
            content.info1 = reader.readString();
        } else if (sameTextAscii(name, "Info2")) {
            content.info2 = reader.readInteger();
        } else if (sameTextAscii(name, "AddInfoLines")) {
            reader.expect(0x0E);
            content.lines = readCollection(reader); // a second collection replaces the first, as a re-read does
        } else {
            throw StreamFault{}; // a property the wrapper does not have
        }
    }
    reader.expect(0x00); // end of the properties
    reader.expect(0x00); // no child components
    return content;
}

// A whole decimal number in the 32-bit range, else 0.
std::int32_t decimalOrZero(std::string_view text)
{
    return wholeNumber<std::int32_t>(text, PlusSign::Taken).value_or(0);
}

// Splits the next row into its raw values. A row ends at CR (the next one begins after CR LF); a row that the text
// ends before its CR is not read (false).
bool readRow(std::string_view text, std::size_t& pos, std::vector<std::string>& values)
{
    values.clear();
    std::string value;
    std::size_t i = pos;
    while (i < text.size()) {
        const char c = text[i];
        // A quote opens a quoted section only at the start of a value; anywhere else it is kept as
        // an ordinary character.
        if (c == '"' && value.empty()) {
            // A quoted value: up to the closing quote, a doubled quote standing for one.
            ++i;
            bool closed = false;
            while (i < text.size()) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        value += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text[i++];
            }
            // An unclosed quote stops the row, and with it the reading of the whole text.
            if (!closed)
                return false;
            continue;
        }
        if (c == '\r') {
            values.push_back(std::move(value));
            // Skips the CR and the byte after it without checking that this byte is LF.
            pos = i + 2;
            return true;
        }
        if (c == ',') {
            values.push_back(std::move(value));
            value.clear();
        } else {
            value += c;
        }
        ++i;
    }
    // Text that ends without a CR leaves its last row unread.
    return false;
}

} // namespace

std::string& TAddInfoLine::text(int n)
{
    switch (n) {
    case 1:
        return _1;
    case 2:
        return _2;
    case 3:
        return _3;
    case 4:
        return _4;
    case 5:
        return _5;
    case 6:
        return _6;
    case 7:
        return _7;
    case 8:
        return _8;
    default:
        throw std::out_of_range("TAddInfoLine::text");
    }
}

const std::string& TAddInfoLine::text(int n) const
{
    // Shares the non-const switch, including the out_of_range throw for n outside 1 to 8.
    return const_cast<TAddInfoLine*>(this)->text(n);
}

std::string unescapeInfoValue(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    // The escapes are %0 for NUL, %c for CR, %n for LF and %% for a percent sign, so "a%cb"
    // becomes a, CR, b.
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '%') {
            out += value[i];
            continue;
        }
        if (i + 1 >= value.size())
            break; // a single "%" at the very end
        switch (value[++i]) {
        case '0':
            out += '\0';
            break;
        case 'c':
            out += '\r';
            break;
        case 'n':
            out += '\n';
            break;
        case '%':
            out += '%';
            break;
        default: // an unknown escape is dropped whole, as Kalmora's other CSV readers do
            break;
        }
    }
    return out;
}

void TAddInfoLines::clear()
{
    m_items.clear();
    m_info1.clear();
    m_info2 = 0;
}

void TAddInfoLines::sortByOrgId()
{
    // stable_sort keeps the incoming order among lines with the same ORG_ID.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [](const TAddInfoLine& a, const TAddInfoLine& b) { return a.ORG_ID < b.ORG_ID; });
}

void TAddInfoLines::loadFromBytes(std::string_view bytes)
{
    clear();
    // At least five bytes are needed, the signature plus one, so "TPF0" alone is read as text
    // instead.
    if (bytes.size() >= 5 && bytes.substr(0, 4) == "TPF0") {
        try {
            // The members are assigned only after the whole stream has been read, so a fault never
            // leaves a half-filled list.
            WrapperContent content = readComponentStream(bytes);
            m_items = std::move(content.lines);
            m_info1 = std::move(content.info1);
            m_info2 = content.info2;
            sortByOrgId();
        } catch (const StreamFault&) {
            clear();
        }
        return;
    }

    std::vector<std::string> values;
    std::size_t pos = 0;
    // Rows are read until the first incomplete one, and everything before it is kept.
    while (pos < bytes.size() && readRow(bytes, pos, values)) {
        for (std::string& value : values)
            value = std::string(trimControls(unescapeInfoValue(value)));
        // Missing trailing columns read as empty text, so a short row still gives a line with
        // default values.
        const auto column = [&](std::size_t i) -> std::string { return i < values.size() ? values[i] : std::string(); };
        const std::string key = column(0);
        // Column 0 is the key: Info1 and Info2 rows set the header values, and every other key
        // makes a line.
        if (key == "Info1") {
            m_info1 = column(1);
        } else if (key == "Info2") {
            m_info2 = decimalOrZero(column(1));
        } else {
            TAddInfoLine line;
            line.Key = key;
            // A line row holds the key, then ORG_ID, then the texts _1 to _8 in columns 2 to 9,
            // then Forcedelete in column 10 as "1"; an ORG_ID that is not a whole number becomes
            // 0.
            line.ORG_ID = decimalOrZero(column(1));
            for (int n = 1; n <= 8; ++n)
                line.text(n) = column(static_cast<std::size_t>(n) + 1);
            line.Forcedelete = column(10) == "1";
            m_items.push_back(std::move(line));
        }
    }
    // The list is sorted once after all rows are read, just as the stream path does.
    sortByOrgId();
}
