// The formats of the order's invoice: every sample order written by CreateXRechnung, read into the model and
// written as CII says the same as its UBL term by term and passes the official rules without a warning; the UBL
// stays byte for byte; a format's missing terms are refused by name.

#include <gtest/gtest.h>

#include <fstream>

#include "common/error.h"
#include "preview/invoice_reader.h"
#include "sending/invoice_output.h"
#include "session/sample_orders.h"
#include "support/conformance_kit.h"
#include "support/expect_throw.h"
#include "support/invoice_terms.h"
#include "support/scratch_folder.h"
#include "syntax/cii_writer.h"

namespace fs = std::filesystem;

namespace {

// The order's invoice as CreateXRechnung writes it (UBL), through the session as the editor runs it.
std::string orderUbl(int id, const fs::path& database)
{
    return invoiceFileText(generateSample(id, database));
}

// The terms that differ between the syntaxes without being the invoice's: the guideline identifier (BT-24) is the
// guideline's in CII as in UBL, so only the type code 916 of a supporting document (which CII states) is left.
std::map<std::string, std::string> businessTerms(const Invoice& invoice)
{
    auto terms = invoiceTerms(invoice);
    std::erase_if(terms, [](const auto& term) {
        return term.first == "credit note" || (term.first.ends_with(" type code") && term.second == "916");
    });
    return terms;
}

class SampleOrderTest : public testing::TestWithParam<int>
{
};

TEST_P(SampleOrderTest, XRechnungUblIsTheWritersTextByteForByte)
{
    ScratchFolder folder;
    const std::string ubl = orderUbl(GetParam(), copySampleDatabase(folder.path()));
    EXPECT_EQ(invoiceFromOrderUbl(ubl, InvoiceFormat::XRechnungUbl), ubl);
}

TEST_P(SampleOrderTest, CiiAndUblOfTheOrderSayTheSameTermByTerm)
{
    ScratchFolder folder;
    const std::string ubl = orderUbl(GetParam(), copySampleDatabase(folder.path()));
    const Invoice fromUbl = readInvoiceText(ubl);
    const Invoice fromCii = readInvoiceText(invoiceFromOrderUbl(ubl, InvoiceFormat::XRechnungCii));
    EXPECT_EQ(businessTerms(fromCii), businessTerms(fromUbl));
    const Invoice fromOurUbl = readInvoiceText(renderInvoice(fromUbl, InvoiceFormat::XRechnungUbl));
    EXPECT_EQ(businessTerms(fromOurUbl), businessTerms(fromUbl));
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleOrderTest, testing::ValuesIn(sampleOrderIds()));

TEST(SampleOrderConformance, CiiOfEverySampleOrderPassesWithoutWarnings)
{
    ScratchFolder folder;
    const auto database = copySampleDatabase(folder.path());
    std::vector<fs::path> files;
    for (const int id : sampleOrderIds()) {
        const std::string ubl = orderUbl(id, database);
        files.push_back(folder.path() / ("order-" + std::to_string(id) + "-cii.xml"));
        std::ofstream(files.back(), std::ios::binary) << invoiceFromOrderUbl(ubl, InvoiceFormat::XRechnungCii);
        files.push_back(folder.path() / ("order-" + std::to_string(id) + "-en16931.xml"));
        std::ofstream(files.back(), std::ios::binary) << writeCiiInvoice(readInvoiceText(ubl), CiiGuideline::En16931);
    }
    if (queuedForConformanceKit(files, "sending-"))
        return;
    const KitRun run = runConformanceKit(files, folder.path() / "report.txt");
    SKIP_WITHOUT_CONFORMANCE_KIT(run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(filesWithFindings(run, files), "") << run.output;
}

struct MissingCase
{
    const char* name;
    InvoiceFormat format;
    void (*change)(Invoice&);
    std::string message;
};

const MissingCase kMissing[] = {
    {"leitwegIdForXRechnungCii", InvoiceFormat::XRechnungCii, [](Invoice& i) { i.buyerReference.clear(); },
     "Die Rechnung kann nicht als XRechnung (CII) geschrieben werden; es fehlt: Leitweg-ID (BT-10)."},
    {"leitwegIdForXRechnungUbl", InvoiceFormat::XRechnungUbl, [](Invoice& i) { i.buyerReference.clear(); },
     "Die Rechnung kann nicht als XRechnung (UBL) geschrieben werden; es fehlt: Leitweg-ID (BT-10)."},
    {"endpointsForZugferdXRechnung", InvoiceFormat::ZugferdXRechnung,
     [](Invoice& i) {
         i.seller.endpoint = {};
         i.buyer.endpoint = {};
     },
     "Die Rechnung kann nicht als ZUGFeRD-PDF mit XRechnung geschrieben werden; es fehlt: elektronische Adresse des "
     "Verk\xe4ufers (BT-34), elektronische Adresse des K\xe4ufers (BT-49)."},
    {"sellerNameForZugferd", InvoiceFormat::Zugferd, [](Invoice& i) { i.seller.name.clear(); },
     "Die Rechnung kann nicht als ZUGFeRD-PDF geschrieben werden; es fehlt: Name des Verk\xe4ufers (BT-27)."},
};

class MissingTermsTest : public testing::TestWithParam<MissingCase>
{
};

TEST_P(MissingTermsTest, ConversionIsRefusedNamingTheMissingTerms)
{
    Invoice invoice = readInvoiceFile(fs::path(XR_SOURCE_DIR).parent_path() / "shared" / "xrechnung-samples" /
                                      "01.01a-INVOICE_ubl.xml");
    GetParam().change(invoice);
    EXPECT_THROW_MSG((void)renderInvoice(invoice, GetParam().format), EKMError, GetParam().message);
}

TEST(MissingTerms, ZugferdEn16931DoesNotAskForTheLeitwegId)
{
    Invoice invoice = readInvoiceFile(fs::path(XR_SOURCE_DIR).parent_path() / "shared" / "xrechnung-samples" /
                                      "01.01a-INVOICE_ubl.xml");
    invoice.buyerReference.clear();
    EXPECT_TRUE(missingForFormat(invoice, InvoiceFormat::Zugferd).empty());
    EXPECT_FALSE(missingForFormat(invoice, InvoiceFormat::ZugferdXRechnung).empty());
}

INSTANTIATE_TEST_SUITE_P(All, MissingTermsTest, testing::ValuesIn(kMissing),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Convert, InputThatIsNoInvoiceIsRefusedInGerman)
{
    EXPECT_THROW_MSG((void)convertInvoice("<html/>", InvoiceFormat::XRechnungCii), EKMError,
                     "Die Datei ist keine Rechnung oder Gutschrift in der UBL-Syntax, sondern ein XML-Dokument mit "
                     "dem Wurzelelement \x84html\x93.");
}

} // namespace
