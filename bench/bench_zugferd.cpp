// The hybrid PDF from the invoice model in memory: the printed invoice of 100 and of 10,000 positions drawn by
// Qt, made a PDF/A-3b with the CII embedded by qpdf. Runs Qt Gui on the offscreen platform unless
// QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "preview/preview_reader.h"
#include "preview/ubl_factory.h"
#include "printout/cii_factory.h"
#include "printout/zugferd_pdf.h"

namespace {

void application()
{
    static int argc = 1;
    static char name[] = "bench_zugferd";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

std::string ciiSample()
{
    const auto file = std::filesystem::path(XR_SOURCE_DIR).parent_path() / "shared" / "xrechnung-samples" / "cii" /
                      "01.01a-INVOICE_uncefact.xml";
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void BM_ZugferdPdf(benchmark::State& state)
{
    application();
    const int positions = static_cast<int>(state.range(0));
    const Invoice invoice = readPreviewText(ublfactory::invoice(positions));
    const std::string cii = ciifactory::withLineItems(ciiSample(), positions);
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string pdf = zugferdPdf(invoice, cii, ZugferdProfile::XRechnung);
        size = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pdf_KB"] = static_cast<double>(size) / 1e3;
    state.counters["cii_KB"] = static_cast<double>(cii.size()) / 1e3;
}
BENCHMARK(BM_ZugferdPdf)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
