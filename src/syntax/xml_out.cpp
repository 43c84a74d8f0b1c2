/*
 * Builds an XML document as one string, appending each start tag, leaf and end tag as it is
 * called. m_open is a stack of the names of open elements: its depth sets the indent of two spaces
 * per level, and close pops a name to write its end tag, so every open needs a later close, or
 * take closes what is left. Names are kept as views, so their characters must stay alive until
 * their element closes.
 */
#include "syntax/xml_out.h"

XmlOut::XmlOut()
{
    // Reserves 64 KiB up front so that a typical invoice is built without regrowing the string;
    // the declaration is the first text of every document.
    m_text.reserve(64 * 1024);
    m_text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
}

void XmlOut::indent()
{
    m_text.append(m_open.size() * 2, ' ');
}

void XmlOut::attributesOf(std::initializer_list<XmlAttribute> attributes)
{
    for (const auto& attribute : attributes) {
        if (attribute.value.empty())
            continue;
        m_text += ' ';
        m_text += attribute.name;
        m_text += "=\"";
        appendXmlEscaped(m_text, attribute.value);
        m_text += '"';
    }
}

// No indent: the root is written while the stack is empty, and the declarations are copied as they
// are, unescaped.
void XmlOut::openRoot(std::string_view name, std::string_view declarations)
{
    m_text += '<';
    m_text += name;
    m_text += declarations;
    m_text += ">\n";
    m_open.push_back(name);
}

void XmlOut::open(std::string_view name, std::initializer_list<XmlAttribute> attributes)
{
    indent();
    m_text += '<';
    m_text += name;
    attributesOf(attributes);
    m_text += ">\n";
    m_open.push_back(name);
}

void XmlOut::close()
{
    const std::string_view name = m_open.back();
    // Popped before indent, so the end tag lines up with its start tag, one level shallower than
    // the content.
    m_open.pop_back();
    indent();
    m_text += "</";
    m_text += name;
    m_text += ">\n";
}

void XmlOut::leaf(std::string_view name, std::string_view text, std::initializer_list<XmlAttribute> attributes)
{
    // The attributes are dropped along with the element, even when their values are set.
    if (text.empty())
        return;
    indent();
    m_text += '<';
    m_text += name;
    attributesOf(attributes);
    m_text += '>';
    appendXmlEscaped(m_text, text);
    m_text += "</";
    m_text += name;
    m_text += ">\n";
}

std::string XmlOut::take()
{
    // Closes every element still open, the root included, so the text is well formed even when
    // callers left some open; the string is then moved out.
    while (!m_open.empty())
        close();
    return std::move(m_text);
}

void appendXmlEscaped(std::string& out, std::string_view text)
{
    // Attribute values are always written between double quotes, which is why the double quote is
    // escaped and the apostrophe is not.
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\r':
            // A carriage return in content would be folded into a line feed by every reader.
            out += "&#13;";
            break;
        default:
            out += c;
        }
    }
}

std::string base64Of(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for each started group of three bytes: 4 bytes reserve (4 + 2) / 3 * 4 = 8
    // characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Whole groups of three first; with 4 bytes the loop runs only for i = 0 and stops at i = 3,
    // leaving one byte for the tail.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += kDigits[v >> 6 & 63];
        out += kDigits[v & 63];
    }
    // One leftover byte gives two digits and "==", two leftover bytes give three digits and "=".
    if (i < bytes.size()) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out += kDigits[v >> 18 & 63];
        out += kDigits[v >> 12 & 63];
        out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::string ciiDate(std::string_view isoDate)
{
    if (isoDate.size() == 10 && isoDate[4] == '-' && isoDate[7] == '-')
        return std::string(isoDate.substr(0, 4)) + std::string(isoDate.substr(5, 2)) +
               std::string(isoDate.substr(8, 2));
    return std::string(isoDate);
}

std::string paymentTermsText(const std::string& terms)
{
    // Only the last line counts: terms ending in a line break have an empty last line and come
    // back unchanged, so no second break is added.
    const auto lineStart = terms.find_last_of('\n');
    const std::string_view lastLine =
        std::string_view(terms).substr(lineStart == std::string::npos ? 0 : lineStart + 1);
    if (lastLine.starts_with("#SKONTO#") && lastLine.ends_with('#'))
        return terms + "\n";
    return terms;
}
