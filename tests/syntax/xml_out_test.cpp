/*
 * Table-driven checks of the XML output helpers: escaping of text, Base64 encoding, turning an ISO
 * date into the compact CII form, and XmlOut leaving out empty leaves and attributes. Each table
 * row carries a name that becomes the gtest case name, an input and the exact expected output.
 */
#include <gtest/gtest.h>

#include "syntax/xml_out.h"

namespace {

struct TextCase
{
    const char* name;
    std::string in;
    std::string out;
};

// The carriage return becomes a character reference while the newline after it stays as it is, and
// multibyte UTF-8 passes through byte for byte.
const TextCase kEscapes[] = {
    {"plain", "Beratung", "Beratung"},
    {"ampersand", "A & B", "A &amp; B"},
    {"brackets", "<b>", "&lt;b&gt;"},
    {"quote", "\"x\"", "&quot;x&quot;"},
    {"carriageReturn", "a\r\nb", "a&#13;\nb"},
    {"utf8KeptAsIs",
     "Gr\xc3\xb6\xc3\x9f"
     "e",
     "Gr\xc3\xb6\xc3\x9f"
     "e"},
};

class XmlEscapeTest : public testing::TestWithParam<TextCase>
{
};

TEST_P(XmlEscapeTest, Escapes)
{
    std::string out;
    appendXmlEscaped(out, GetParam().in);
    EXPECT_EQ(out, GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(All, XmlEscapeTest, testing::ValuesIn(kEscapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The rows cover each padding length: one input byte gives two '=', two bytes give one, three give
// none. highBytes passes the length 3 explicitly because the literal holds a NUL byte.
const TextCase kBase64[] = {
    {"empty", "", ""},        {"one", "f", "Zg=="},          {"two", "fo", "Zm8="},
    {"three", "foo", "Zm9v"}, {"six", "foobar", "Zm9vYmFy"}, {"highBytes", std::string("\xff\xfe\x00", 3), "//4A"},
};

class Base64Test : public testing::TestWithParam<TextCase>
{
};

TEST_P(Base64Test, Encodes)
{
    EXPECT_EQ(base64Of(GetParam().in), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(All, Base64Test, testing::ValuesIn(kBase64),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CiiDate, IsoDateBecomesFormat102AndOtherTextStays)
{
    EXPECT_EQ(ciiDate("2018-04-13"), "20180413");
    // Text that already has no dashes comes back unchanged.
    EXPECT_EQ(ciiDate("20180413"), "20180413");
}

TEST(XmlOut, LeavesOutEmptyLeavesAndAttributes)
{
    XmlOut out;
    out.openRoot("r", "");
    out.leaf("a", "");
    // The empty leaf a is dropped entirely; of b's attributes, only the empty unitCode is dropped
    // and schemeID is kept.
    out.leaf("b", "1", {{"unitCode", ""}, {"schemeID", "0088"}});
    // take() returns the whole document: the declaration, two-space indentation of children and
    // the closing root tag, each line ending in a newline.
    EXPECT_EQ(out.take(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n  <b schemeID=\"0088\">1</b>\n</r>\n");
}

} // namespace
