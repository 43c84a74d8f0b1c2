// Round trips through both syntaxes: every official sample (UBL and CII) read into the model, written as CII or
// UBL and read again gives the same model term by term; UBL -> CII -> UBL and CII -> UBL -> CII alike.

#include <gtest/gtest.h>

#include "common/error.h"
#include "preview/invoice_reader.h"
#include "support/invoice_terms.h"
#include "syntax/cii_writer.h"
#include "syntax/ubl_writer.h"
#include "syntax_samples.h"

namespace fs = std::filesystem;

namespace {

// The terms that belong to a syntax rather than to the invoice: whether the document is a UBL CreditNote (CII
// has only the type code, our UBL is always an Invoice), and the type code 916 of a supporting document, which
// CII must state and UBL leaves out; and the purchase order reference "NA" that UBL must state beside a sales
// order reference (BT-14) when the invoice has none (BT-13).
std::map<std::string, std::string> businessTerms(const Invoice& invoice)
{
    auto terms = invoiceTerms(invoice);
    if (const auto order = terms.find("BT-13");
        order != terms.end() && order->second == "NA" && terms.contains("BT-14"))
        terms.erase(order);
    std::erase_if(terms, [](const auto& term) {
        return term.first == "credit note" || (term.first.ends_with(" type code") && term.second == "916");
    });
    return terms;
}

// Every official file of both syntaxes, by its path below the samples folder.
std::vector<std::string> officialFiles()
{
    std::vector<std::string> files;
    for (const auto& name : officialUblCases())
        files.push_back(name + "_ubl.xml");
    for (const auto& entry : fs::directory_iterator(officialSamples() / "cii"))
        if (entry.path().extension() == ".xml")
            files.push_back("cii/" + entry.path().filename().string());
    std::sort(files.begin(), files.end());
    return files;
}

class RoundTripTest : public testing::TestWithParam<std::string>
{
};

TEST_P(RoundTripTest, ModelToCiiToModelIsEqualOrRefusedByName)
{
    const Invoice invoice = readInvoiceFile(officialSamples() / GetParam());
    if (!ciiRefusals(invoice).empty()) {
        EXPECT_THROW((void)writeCiiInvoice(invoice, CiiGuideline::XRechnung), EKMError);
        return;
    }
    const Invoice again = readInvoiceText(writeCiiInvoice(invoice, CiiGuideline::XRechnung));
    EXPECT_EQ(businessTerms(again), businessTerms(invoice));
}

TEST_P(RoundTripTest, ModelToUblToModelIsEqual)
{
    const Invoice invoice = readInvoiceFile(officialSamples() / GetParam());
    const Invoice again = readInvoiceText(writeUblInvoice(invoice, invoice.customizationId));
    EXPECT_EQ(businessTerms(again), businessTerms(invoice));
}

TEST_P(RoundTripTest, ThroughTheOtherSyntaxAndBackIsEqual)
{
    const Invoice invoice = readInvoiceFile(officialSamples() / GetParam());
    if (!ciiRefusals(invoice).empty())
        return;
    const Invoice viaCii = readInvoiceText(
        writeUblInvoice(readInvoiceText(writeCiiInvoice(invoice, CiiGuideline::XRechnung)), invoice.customizationId));
    EXPECT_EQ(businessTerms(viaCii), businessTerms(invoice));
    const Invoice viaUbl = readInvoiceText(
        writeCiiInvoice(readInvoiceText(writeUblInvoice(invoice, invoice.customizationId)), CiiGuideline::XRechnung));
    EXPECT_EQ(businessTerms(viaUbl), businessTerms(invoice));
}

INSTANTIATE_TEST_SUITE_P(Official, RoundTripTest, testing::ValuesIn(officialFiles()), [](const auto& info) {
    std::string name = info.param;
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
    return name;
});

} // namespace
