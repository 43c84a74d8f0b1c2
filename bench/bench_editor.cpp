// The editor window against the Kalmora stand-in: from the load request to a filled window, the field check of
// one keystroke with what it re-checks and repaints, and the generate step of a 100-position order with all its
// files. Runs on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/attachments_frm.h"
#include "common/file_routines.h"
#include "integration/sim_process.h"
#include "session/order_session.h"
#include "support/scratch_folder.h"
#include "ui/desktop_seams.h"
#include "ui/window_font.h"

namespace fs = std::filesystem;

namespace {

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_editor";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        auto* created = new QApplication(argc, argv);
        registerWindowFont();
        return created;
    }();
    return *app;
}

// A shell that opens nothing.
class QuietShell : public IShell
{
public:
    bool openUrl(const QUrl&) override { return true; }
    bool showFile(const QString&) override { return true; }
};

// A sample database served by a stand-in, in a private TMPDIR, for the life of the process.
class Stand
{
public:
    Stand()
    {
        application();
        m_temp = std::make_unique<PrivateTempFolder>();
        database = m_temp->path() / "db";
        if (!initSimDatabaseFolder(database))
            throw std::runtime_error("kalmora-sim init failed");
        m_sim = std::make_unique<SimProcess>(database, "KMR-BENCH-EDITOR", 42);
        if (!m_sim->ready())
            throw std::runtime_error("kalmora-sim serve failed");
        setShell(&m_shell);
    }
    static Stand& get()
    {
        static Stand stand;
        return stand;
    }
    fs::path database;

private:
    std::unique_ptr<PrivateTempFolder> m_temp;
    std::unique_ptr<SimProcess> m_sim;
    QuietShell m_shell;
};

// Processes events until the window's load ended; false when it failed.
bool waitForLoad(TAttachmentsFrm& window)
{
    bool ended = false;
    bool ok = false;
    QObject::connect(&window, &TAttachmentsFrm::loadFinished, [&](bool result) {
        ended = true;
        ok = result;
    });
    while (!ended)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    return ok;
}

// Load request to filled window: the order with its two advance invoices (billing queries), settings and fields.
void BM_LoadFromKalmora(benchmark::State& state)
{
    Stand::get();
    for (auto _ : state) {
        OrderSession session;
        TAttachmentsFrm window(session);
        window.show();
        const auto start = std::chrono::steady_clock::now();
        // show() posted the load request; the window is filled and painted when the load ended.
        if (!waitForLoad(window)) {
            state.SkipWithError("load failed");
            break;
        }
        QCoreApplication::processEvents();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_LoadFromKalmora)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(25)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// One keystroke in the Leitweg-ID: its check, the checks of the dependent own data, the marks, the error label
// and the repaint. Argument 0: the value stays wrong while it is typed (the marks stay as they are); 1: every
// keystroke turns the field red or white again (the error label shows or hides).
void BM_KeystrokeFieldCheck(benchmark::State& state)
{
    Stand::get();
    OrderSession session;
    TAttachmentsFrm window(session);
    window.show();
    if (!waitForLoad(window)) {
        state.SkipWithError("load failed");
        return;
    }
    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("EBuyerReference"));
    edit->setFocus();
    if (state.range(0) == 0)
        edit->setText(edit->text() + QStringLiteral("x"));
    edit->end(false);
    QCoreApplication::processEvents();
    bool add = true;
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, add ? Qt::Key_X : Qt::Key_Backspace, Qt::NoModifier,
                        add ? QStringLiteral("x") : QString());
        QApplication::sendEvent(edit, &press);
        QCoreApplication::processEvents();
        add = !add;
    }
}
BENCHMARK(BM_KeystrokeFieldCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// An order of 100 positions in the stand-in's database, made from its sample order 43.
fs::path hundredPositionOrder(const Stand& stand)
{
    const fs::path sample = stand.database / "orders" / "43.json";
    std::ifstream in(sample, std::ios::binary);
    std::string order{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    order.erase(order.find("\"Parts\":[") + 9);
    for (int i = 1; i <= 100; ++i) {
        const int cents = 1000 + (i * 37) % 90000;
        const std::string price =
            std::to_string(cents / 100) + "." + std::to_string(cents % 100 / 10) + std::to_string(cents % 10);
        const std::string total = std::to_string(2 * cents / 100) + "." + std::to_string(2 * cents % 100 / 10) +
                                  std::to_string(2 * cents % 10);
        order += (i > 1 ? "," : "");
        order += R"({"TypLine":"","Position":")" + std::to_string(i) + R"(","Unit":"Stunde","Quantity":2,"Price":)" +
                 price + R"(,"Rabatt":0,"Total":)" + total + R"(,"TaxRate":)" + (i % 3 == 0 ? "7" : "19") +
                 R"(,"Description1":"Leistung )" + std::to_string(i) +
                 R"( mit Material und Anfahrt","LongText":"","Number":"ART-)" + std::to_string(i) + R"(","L2":""})";
    }
    order += "]}]}";
    const fs::path orderFile = stand.database / "order-100.json";
    std::ofstream(orderFile, std::ios::binary) << order;
    return orderFile;
}

// The generate step of an order with 100 positions: settings saved, the writer, the file and its companions.
void BM_Generate100Positions(benchmark::State& state)
{
    Stand& stand = Stand::get();
    const fs::path orderFile = hundredPositionOrder(stand);
    OrderSession session;
    session.loadFromFiles(stand.database.string(), orderFile);
    for (auto _ : state) {
        const GenerateOutcome outcome = session.generate();
        if (!outcome.ok) {
            state.SkipWithError(outcome.message.c_str());
            break;
        }
        benchmark::DoNotOptimize(outcome.invoiceFile);
    }
    state.counters["file_KB"] = static_cast<double>(fs::file_size(session.invoiceFile())) / 1e3;
}
BENCHMARK(BM_Generate100Positions)->Unit(benchmark::kMillisecond);

// A click on the tab "Vorschau" over an order of 100 positions until the page is painted. Argument 0: the order
// reference was typed anew just before each click, so the page is made afresh on the click (the form into the
// records, the writer in memory, the reader, the HTML page, its document and its layout in the window); 1:
// nothing changed since the last click, so the page shown stays (the form and the writer only); 2: typed anew,
// then the pause a user makes before reaching the tab (the page is set up meanwhile, the click lays it out).
void BM_PreviewTab100Positions(benchmark::State& state)
{
    Stand& stand = Stand::get();
    const fs::path orderFile = hundredPositionOrder(stand);
    OrderSession session;
    TAttachmentsFrm window(session, [&](OrderSession& s) { s.loadFromFiles(stand.database.string(), orderFile); });
    window.show();
    if (!waitForLoad(window)) {
        state.SkipWithError("load failed");
        return;
    }
    auto* invoiceTab = window.findChild<QPushButton*>(QStringLiteral("FTabXRechnung"));
    auto* previewTab = window.findChild<QPushButton*>(QStringLiteral("FTabPreview"));
    auto* orderReference = window.findChild<QLineEdit*>(QStringLiteral("EOrderReference"));
    const bool changeEachTime = state.range(0) != 1;
    const bool pause = state.range(0) == 2;
    int typed = 0;
    if (!changeEachTime) {
        previewTab->click(); // the page the clicks then keep
        QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        invoiceTab->click();
        if (changeEachTime)
            orderReference->setText(QStringLiteral("BESTELLUNG-%1").arg(++typed));
        QCoreApplication::processEvents();
        if (pause) {
            QElapsedTimer paused;
            paused.start();
            while (paused.elapsed() < 700)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        const auto start = std::chrono::steady_clock::now();
        previewTab->click();
        window.repaint();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_PreviewTab100Positions)->Arg(0)->Arg(1)->Arg(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
