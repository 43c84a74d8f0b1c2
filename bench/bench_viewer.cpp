// The viewer window's start with an invoice of 100 positions, against a Qt hello-world window on the same
// machine: from constructing the window to its first paint done (for the viewer: the file read on its thread,
// the page shown). Qt Widgets on the offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fstream>

#include "app/viewer/viewer_window.h"
#include "preview/ubl_factory.h"

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_viewer";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

void BM_HelloWorldWindow(benchmark::State& state)
{
    application();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            QLabel window(QStringLiteral("Hallo Welt"));
            window.resize(900, 800);
            window.show();
            (void)QTest::qWaitForWindowExposed(&window);
            window.grab(); // the first paint
            QApplication::processEvents();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_HelloWorldWindow)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ViewerWindow100Positions(benchmark::State& state)
{
    application();
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("rechnung.xml"));
    std::ofstream(file.toStdString(), std::ios::binary) << ublfactory::invoice(100);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        {
            ViewerWindow window;
            QSignalSpy shown(&window, &ViewerWindow::invoiceShown);
            window.show();
            window.openFile(file);
            (void)QTest::qWaitForWindowExposed(&window);
            (void)shown.wait(10000);
            window.grab(); // the first paint of the page
            QApplication::processEvents();
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_ViewerWindow100Positions)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
