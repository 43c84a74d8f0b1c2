// The invoice preview: an XRechnung of 100 and of 10,000 positions from its bytes to the HTML page (reading
// included), and 100 positions to the PDF. Runs Qt Gui on the offscreen platform unless QT_QPA_PLATFORM says
// otherwise.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <string>

#include "preview/preview_html.h"
#include "preview/preview_pdf.h"
#include "preview/preview_reader.h"
#include "preview/ubl_factory.h"

namespace {

void application()
{
    static int argc = 1;
    static char name[] = "bench_preview";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
}

// The file's bytes to the page: reading and writing HTML.
void BM_PreviewHtml(benchmark::State& state)
{
    const std::string xml = ublfactory::invoice(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string html = previewHtml(readPreviewText(xml));
        size = html.size();
        benchmark::DoNotOptimize(html.data());
    }
    state.counters["xml_KB"] = static_cast<double>(xml.size()) / 1e3;
    state.counters["html_KB"] = static_cast<double>(size) / 1e3;
}
BENCHMARK(BM_PreviewHtml)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

// The file's bytes to the PDF: reading, the page, its layout on A4 and the PDF.
void BM_PreviewPdf(benchmark::State& state)
{
    application();
    const std::string xml = ublfactory::invoice(static_cast<int>(state.range(0)));
    std::size_t size = 0;
    for (auto _ : state) {
        const std::string pdf = previewPdf(readPreviewText(xml), PreviewPdfOptions{"rechnung.xml", "14.12.2026"});
        size = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pdf_KB"] = static_cast<double>(size) / 1e3;
}
BENCHMARK(BM_PreviewPdf)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace
