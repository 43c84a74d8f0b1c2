// Received invoices: a CII of 100 positions from its bytes to the HTML page (reading included), and the invoice
// found and extracted from a hybrid PDF of about 2 MB (the PDF parsed from its bytes each time).

#include <benchmark/benchmark.h>

#include <string>

#include "hybrid/hybrid_extract.h"
#include "hybrid/hybrid_pdf_factory.h"
#include "preview/cii_reader.h"
#include "preview/preview_html.h"

namespace {

// A CII invoice of this many positions, each with its item, price, quantity, tax and net amount.
std::string ciiInvoice(int positions)
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<rsm:CrossIndustryInvoice "
        "xmlns:rsm=\"urn:un:unece:uncefact:data:standard:CrossIndustryInvoice:100\" "
        "xmlns:ram=\"urn:un:unece:uncefact:data:standard:ReusableAggregateBusinessInformationEntity:100\" "
        "xmlns:udt=\"urn:un:unece:uncefact:data:standard:UnqualifiedDataType:100\">\n"
        "<rsm:ExchangedDocumentContext><ram:GuidelineSpecifiedDocumentContextParameter><ram:ID>"
        "urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0</ram:ID>"
        "</ram:GuidelineSpecifiedDocumentContextParameter></rsm:ExchangedDocumentContext>\n"
        "<rsm:ExchangedDocument><ram:ID>RE-2026-100</ram:ID><ram:TypeCode>380</ram:TypeCode><ram:IssueDateTime>"
        "<udt:DateTimeString format=\"102\">20260301</udt:DateTimeString></ram:IssueDateTime>"
        "</rsm:ExchangedDocument>\n<rsm:SupplyChainTradeTransaction>\n";
    for (int i = 1; i <= positions; ++i) {
        const std::string n = std::to_string(i);
        xml += "<ram:IncludedSupplyChainTradeLineItem><ram:AssociatedDocumentLineDocument><ram:LineID>" + n +
               "</ram:LineID></ram:AssociatedDocumentLineDocument><ram:SpecifiedTradeProduct><ram:SellerAssignedID>"
               "ART-" + n + "</ram:SellerAssignedID><ram:Name>Artikel Nummer " + n +
               " mit einer l\xc3\xa4ngeren Bezeichnung</ram:Name></ram:SpecifiedTradeProduct>"
               "<ram:SpecifiedLineTradeAgreement><ram:NetPriceProductTradePrice><ram:ChargeAmount>12.50"
               "</ram:ChargeAmount></ram:NetPriceProductTradePrice></ram:SpecifiedLineTradeAgreement>"
               "<ram:SpecifiedLineTradeDelivery><ram:BilledQuantity unitCode=\"H87\">2</ram:BilledQuantity>"
               "</ram:SpecifiedLineTradeDelivery><ram:SpecifiedLineTradeSettlement><ram:ApplicableTradeTax>"
               "<ram:TypeCode>VAT</ram:TypeCode><ram:CategoryCode>S</ram:CategoryCode><ram:RateApplicablePercent>19"
               "</ram:RateApplicablePercent></ram:ApplicableTradeTax>"
               "<ram:SpecifiedTradeSettlementLineMonetarySummation><ram:LineTotalAmount>25.00</ram:LineTotalAmount>"
               "</ram:SpecifiedTradeSettlementLineMonetarySummation></ram:SpecifiedLineTradeSettlement>"
               "</ram:IncludedSupplyChainTradeLineItem>\n";
    }
    const std::string net = std::to_string(positions * 25) + ".00";
    xml += "<ram:ApplicableHeaderTradeAgreement><ram:BuyerReference>04011000-12345-03</ram:BuyerReference>"
           "<ram:SellerTradeParty><ram:Name>Verkauf GmbH</ram:Name><ram:PostalTradeAddress><ram:CityName>Berlin"
           "</ram:CityName><ram:CountryID>DE</ram:CountryID></ram:PostalTradeAddress></ram:SellerTradeParty>"
           "<ram:BuyerTradeParty><ram:Name>Kauf AG</ram:Name><ram:PostalTradeAddress><ram:CityName>Bonn"
           "</ram:CityName><ram:CountryID>DE</ram:CountryID></ram:PostalTradeAddress></ram:BuyerTradeParty>"
           "</ram:ApplicableHeaderTradeAgreement><ram:ApplicableHeaderTradeDelivery/>"
           "<ram:ApplicableHeaderTradeSettlement><ram:InvoiceCurrencyCode>EUR</ram:InvoiceCurrencyCode>"
           "<ram:SpecifiedTradeSettlementHeaderMonetarySummation><ram:LineTotalAmount>" + net +
           "</ram:LineTotalAmount><ram:TaxBasisTotalAmount>" + net +
           "</ram:TaxBasisTotalAmount><ram:DuePayableAmount>" + net +
           "</ram:DuePayableAmount></ram:SpecifiedTradeSettlementHeaderMonetarySummation>"
           "</ram:ApplicableHeaderTradeSettlement></rsm:SupplyChainTradeTransaction></rsm:CrossIndustryInvoice>\n";
    return xml;
}

// The file's bytes to the page: reading CII and writing HTML.
void BM_CiiToHtml(benchmark::State& state)
{
    const std::string xml = ciiInvoice(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string html = previewHtml(readCiiText(xml));
        size = html.size();
        benchmark::DoNotOptimize(html.data());
    }
    state.counters["xml_KB"] = static_cast<double>(xml.size()) / 1e3;
    state.counters["html_KB"] = static_cast<double>(size) / 1e3;
}
BENCHMARK(BM_CiiToHtml)->Arg(100)->Unit(benchmark::kMillisecond);

// A hybrid PDF of about 2 MB (the invoice of 100 positions beside a 2 MB supporting document) to the invoice's
// bytes: the PDF parsed, the invoice found through /AF and decompressed.
void BM_ExtractFromHybridPdf(benchmark::State& state)
{
    std::string filler(2u * 1024u * 1024u, '\0');
    unsigned value = 12345;
    for (char& c : filler) { // incompressible, so the PDF keeps its size
        value = value * 1103515245u + 12345u;
        c = static_cast<char>(value >> 24);
    }
    const std::string pdf = hybridpdf::make({{"factur-x.xml", ciiInvoice(100)}, {"aufmass.bin", filler}});
    for (auto _ : state) {
        const HybridInvoice found = extractHybridInvoice(pdf);
        benchmark::DoNotOptimize(found.xml.data());
    }
    state.counters["pdf_MB"] = static_cast<double>(pdf.size()) / 1e6;
}
BENCHMARK(BM_ExtractFromHybridPdf)->Unit(benchmark::kMillisecond);

} // namespace
