// How much memory a parsed document takes, measured on the C library's heap.
#include "model/json_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

#if defined(__GLIBC__)
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
#endif

// A document of about size bytes made of one repeated item.
std::string repeated(const std::string& open, const std::string& item, const std::string& close, std::size_t size)
{
    std::string text = open;
    while (text.size() < size)
        text += item + ",";
    return text + item + close;
}

std::string orderLike(std::size_t size)
{
    std::string parts;
    for (int i = 0; parts.size() < size; ++i)
        parts += R"({"TypLine":"p","Position":")" + std::to_string(i + 1) +
                 R"(","Number":"ART-4711","Description1":"Sechskantschraube M8 x 40 verzinkt","Unit":"Stk",)"
                 R"("Quantity":2.5,"Price":12.99,"Rabatt":0,"Total":32.48,"TaxRate":19},)";
    parts.pop_back();
    return R"({"NettoPrices":true,"Order":[{"ID":1,"Adress":[{"adresssmart":"x"}],"Parts":[)" + parts + "]}]}";
}

// Arrays nested depth deep around item, repeated to about size bytes.
std::string chains(std::size_t depth, const std::string& item, std::size_t size)
{
    const std::string chain = std::string(depth, '[') + item + std::string(depth, ']');
    return repeated("[", chain, "]", size);
}

struct ShapeCase
{
    const char* name;
    std::function<std::string(std::size_t)> make;
    bool refused = false; // a tree that would not fit the budget: the parser refuses it
};

const ShapeCase kShapes[] = {
    {"Order", orderLike},
    {"Zeros", [](std::size_t n) { return repeated("[", "0", "]", n); }},
    {"EmptyObjects", [](std::size_t n) { return repeated("[", "{}", "]", n); }},
    {"ShortTexts", [](std::size_t n) { return repeated("[", "\"ab\"", "]", n); }},
    {"Booleans", [](std::size_t n) { return repeated("[", "true", "]", n); }},
    {"SmallObjects", [](std::size_t n) { return repeated("[", R"({"a":1,"b":"x"})", "]", n); }},
    {"ObjectChains", [](std::size_t n) { return repeated("[", R"({"a":{"a":{"a":{}}}})", "]", n); }},
    {"EmptyArrayChains", [](std::size_t n) { return chains(3, "[]", n); }, true},
    {"ZeroChains", [](std::size_t n) { return chains(4, "0", n); }, true},
    {"DeepArrays", [](std::size_t n) { return chains(500, "", n); }, true},
};

class JSONMemoryTest : public testing::TestWithParam<ShapeCase>
{
};

// The file's bytes are held while it is parsed, so the tree may take nine times the text for the whole load to
// stay within ten times the file size; shapes that cannot be held in that are refused.
TEST_P(JSONMemoryTest, AParsedDocumentTakesAtMostNineTimesItsText)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the heap is measured with glibc's mallinfo2";
#else
    const std::string text = GetParam().make(std::size_t{2} << 20);
    const std::size_t before = heapInUse();
    TJSONValue root;
    const TJSONParseResult result = parseJSON(text, root);
    const std::size_t used = heapInUse() - before;
    EXPECT_LE(used, text.size() * 9) << "bytes per text byte: " << static_cast<double>(used) / text.size();
    if (GetParam().refused)
        EXPECT_EQ(result.message, "JSON document needs too much memory for its size");
    else
        EXPECT_TRUE(result.ok) << result.message;
#endif
}

INSTANTIATE_TEST_SUITE_P(All, JSONMemoryTest, testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
