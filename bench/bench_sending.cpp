// Sending in another format: an invoice of 100 and of 10,000 positions in the invoice model written as CII, and
// the whole conversion of its UBL bytes (reading included) into CII.

#include <benchmark/benchmark.h>

#include <string>

#include "preview/invoice_reader.h"
#include "preview/ubl_factory.h"
#include "sending/invoice_output.h"
#include "syntax/cii_writer.h"

namespace {

// The model to the CII text: the writer alone.
void BM_CiiFromModel(benchmark::State& state)
{
    const Invoice invoice = readInvoiceText(ublfactory::invoice(static_cast<int>(state.range(0))));
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string cii = writeCiiInvoice(invoice, CiiGuideline::XRechnung);
        size = cii.size();
        benchmark::DoNotOptimize(cii.data());
    }
    state.counters["cii_KB"] = static_cast<double>(size) / 1e3;
}
BENCHMARK(BM_CiiFromModel)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// The UBL bytes to the CII text: reading, the rules of the format, writing.
void BM_ConvertUblToCii(benchmark::State& state)
{
    const std::string ubl = ublfactory::invoice(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const std::string cii = convertInvoice(ubl, InvoiceFormat::XRechnungCii);
        benchmark::DoNotOptimize(cii.data());
    }
}
BENCHMARK(BM_ConvertUblToCii)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
