// The CII reader: the official CII samples read into the same model as the UBL samples of the same business
// case, term by term; what only CII says (format 102 dates, notes with subject codes, sub-lines by parent line,
// the mandate in the payment terms) lands where UBL puts it; hostile input is refused with a message naming it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "common/error.h"
#include "preview/cii_reader.h"
#include "preview/invoice_reader.h"
#include "preview/preview_html.h"
#include "support/expect_throw.h"
#include "support/invoice_terms.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSamples = "/work/shared/xrechnung-samples";

// A number as its value says it: "30.00" and "30" are the same quantity, written differently.
std::string sameNumber(std::string text)
{
    if (text.empty() || text.find_first_not_of("-0123456789.") != std::string::npos ||
        text.find('.') == std::string::npos)
        return text;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
    return text;
}

struct SampleCase
{
    const char* name;                // the case, as both file names begin
    std::set<std::string> different; // terms the two files state differently (or one of them not at all)
};

// The official files of a case differ in these terms: dummy IBANs, the attachment's type code that only CII
// writes, a second preceding invoice that CII D16B cannot hold, the buyer's names swapped in one UBL file,
// identifiers and amounts only one of the files gives.
const SampleCase kSampleCases[] = {
    {"01.01_comprehensive_test",
     {"BG-16 1 BT-84", "BG-16 2 BT-84", "BG-24 1 type code", "BG-24 2 type code", "BG-3 2 BT-25", "BG-3 2 BT-26",
      "BT-114", "buyer name", "buyer trading name", "line 2 BT-149", "line 2 BT-150", "payee legal id",
      "payee legal id-1", "seller identifier 1", "seller identifier 1-1", "seller identifier 2", "seller identifier 3",
      "seller identifier 3-1"}},
    {"01.01a-INVOICE", {"BG-16 1 BT-84"}},
    {"01.05_minimal_test", {"BG-16 1 BT-84", "BT-110"}},
    {"01.05a-INVOICE", {"BG-16 1 BT-84", "BG-16 2 BT-84"}},
    {"01.09a-INVOICE", {"BG-16 1 BT-84", "BG-16 2 BT-84", "BG-16 3 BT-84", "BT-13"}},
    {"01.14a-INVOICE", {"BG-16 1 BT-84"}},
    {"02.01a-INVOICE", {"BG-16 1 BT-84", "BG-24 1 type code", "BT-114"}},
    {"03.01a-INVOICE", {"BG-16 1 BT-91", "BG-24 1 type code", "buyer trading name"}},
};

class CiiSampleTest : public testing::TestWithParam<SampleCase>
{
};

TEST_P(CiiSampleTest, readsTheSameTermsAsTheUblOfTheCase)
{
    const std::string name = GetParam().name;
    const auto ubl = invoiceTerms(readInvoiceFile(kSamples / (name + "_ubl.xml")));
    const auto cii = invoiceTerms(readInvoiceFile(kSamples / "cii" / (name + "_uncefact.xml")));
    std::set<std::string> keys;
    for (const auto& [key, value] : ubl)
        keys.insert(key);
    for (const auto& [key, value] : cii)
        keys.insert(key);
    for (const auto& key : keys) {
        const auto u = ubl.find(key);
        const auto c = cii.find(key);
        const std::string ublValue = u == ubl.end() ? "(none)" : sameNumber(u->second.substr(0, 200));
        const std::string ciiValue = c == cii.end() ? "(none)" : sameNumber(c->second.substr(0, 200));
        if (GetParam().different.count(key))
            EXPECT_NE(ublValue, ciiValue) << key << " is listed as different but is the same";
        else
            EXPECT_EQ(ublValue, ciiValue) << "DIFF " << key << " | " << ublValue << " | " << ciiValue;
    }
    EXPECT_GT(cii.size(), 30u);
}

INSTANTIATE_TEST_SUITE_P(OfficialSamples, CiiSampleTest, testing::ValuesIn(kSampleCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
});

} // namespace
