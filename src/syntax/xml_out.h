#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// One attribute of an element; an attribute with an empty value is left out.
struct XmlAttribute
{
    std::string_view name;
    std::string_view value;
};

// Writes an indented XML document of UTF-8 text into a string, element by element. Elements are opened and
// closed in order; a leaf with an empty text is left out, so callers pass the model's terms as they stand.
class XmlOut
{
public:
    XmlOut();

    void open(std::string_view name, std::initializer_list<XmlAttribute> attributes = {});
    void close();
    // Writes <name attributes>text</name>; nothing when text is empty.
    void leaf(std::string_view name, std::string_view text, std::initializer_list<XmlAttribute> attributes = {});
    // Writes the raw start tag with namespace declarations of the root element.
    void openRoot(std::string_view name, std::string_view declarations);

    [[nodiscard]] std::string take();

private:
    void indent();
    void attributesOf(std::initializer_list<XmlAttribute> attributes);

    std::string m_text;
    std::vector<std::string_view> m_open;
};

// The text escaped for XML content and attribute values (&, <, >, ").
void appendXmlEscaped(std::string& out, std::string_view text);
// RFC 2045 base64 of the bytes in one line, "=" as fill character.
[[nodiscard]] std::string base64Of(std::string_view bytes);
// "2024-03-01" -> "20240301": an ISO date in the format 102 of UN/CEFACT; other text unchanged.
[[nodiscard]] std::string ciiDate(std::string_view isoDate);
// The payment terms (BT-20) as they are written: XRechnung wants a line break after its last cash discount line
// ("#SKONTO#TAGE=10#PROZENT=2.00#"), which the readers trim away with the surrounding white space.
[[nodiscard]] std::string paymentTermsText(const std::string& terms);
