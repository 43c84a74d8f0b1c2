/*
 * Turns either an XRechnung file, or an order's invoice built in memory, into an HTML page or a
 * PDF written to one output path. runPreviewCommand claims the call when any argument is
 * "--preview". parse checks the shape of the arguments and picks the format from the output's
 * extension. run then reads or builds the invoice, renders it and saves it. An order is loaded
 * through OrderSession from files or from the host, as for generating, and previewInvoice yields
 * the invoice text without writing the invoice file. Exit codes follow the main program: 0
 * written, 1 refused or failed, 2 wrong arguments.
 */
#include "preview_command.h"

#include <QDate>
#include <QGuiApplication>

#include <filesystem>
#include <iostream>
#include <string>

#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "console_text.h"
#include "file_road.h"
#include "preview/preview_html.h"
#include "preview/preview_pdf.h"
#include "preview/preview_reader.h"
#include "session/order_session.h"

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

enum class Format
{
    Html,
    Pdf
};

struct PreviewArguments
{
    std::filesystem::path invoice; // the XRechnung file, when no order is named
    bool host = false;
    std::string database; // Windows-1252
    std::filesystem::path order;
    int prefixLength = -1; // with --db: required, as for generating
    std::filesystem::path out;
    Format format = Format::Html;
};

// The extension is lowercased, so ".PDF" or ".Htm" match. Any other extension, or none, leaves
// format untouched and returns false, so parse rejects the call; for example "out.txt" is refused.
bool formatOf(const std::filesystem::path& out, Format& format)
{
    std::string extension = out.extension().string();
    for (char& c : extension)
        c = cp1252Lower(c);
    if (extension == ".html" || extension == ".htm")
        format = Format::Html;
    else if (extension == ".pdf")
        format = Format::Pdf;
    else
        return false;
    return true;
}

// "--preview IN OUT" alone, or "--preview OUT" with "--db D --order O --prefix-length N" or after "--host";
// each once.
std::optional<PreviewArguments> parse(int argc, char** argv)
{
    PreviewArguments arguments;
    // With exactly three arguments and "--preview" first, the two values are the input file and
    // the output. The order forms never take this branch, because they need more arguments or put
    // "--host" first.
    if (argc == 4 && std::string(argv[1]) == "--preview") {
        if (*argv[2] == '\0' || *argv[3] == '\0')
            return std::nullopt;
        arguments.invoice = argv[2];
        arguments.out = argv[3];
    } else {
        int first = 1;
        if (argc >= 2 && std::string(argv[1]) == "--host") {
            arguments.host = true;
            first = 2;
        }
        bool haveDatabase = false, haveOrder = false, haveOut = false;
        // Options are read in pairs, each with its value. Each option is taken only the first
        // time, and --db, --order and --prefix-length only without --host. A repeat, a misplaced
        // option or an unknown word reaches the final else and rejects the call.
        for (int i = first; i < argc; i += 2) {
            const std::string option = argv[i];
            if (i + 1 >= argc || *argv[i + 1] == '\0')
                return std::nullopt;
            const char* value = argv[i + 1];
            if (option == "--db" && !haveDatabase && !arguments.host) {
                arguments.database = cp1252FromArgument(value);
                haveDatabase = true;
            } else if (option == "--order" && !haveOrder && !arguments.host) {
                arguments.order = value;
                haveOrder = true;
            } else if (option == "--prefix-length" && arguments.prefixLength < 0 && !arguments.host) {
                const std::optional<int> length = prefixLengthOf(value);
                if (!length)
                    return std::nullopt;
                arguments.prefixLength = *length;
            } else if (option == "--preview" && !haveOut) {
                arguments.out = value;
                haveOut = true;
            } else {
                return std::nullopt;
            }
        }
        // Without --host, all three order options are needed, as for generating; with --host, only
        // the output is needed.
        if (!haveOut || (!arguments.host && (!haveDatabase || !haveOrder || arguments.prefixLength < 0)))
            return std::nullopt;
    }
    if (!formatOf(arguments.out, arguments.format))
        return std::nullopt;
    return arguments;
}

// Only the file name, not its folder, reaches the PDF. Copying the u8string's bytes into a
// std::string keeps them UTF-8 whatever its character type is.
std::string utf8FromPath(const std::filesystem::path& path)
{
    const auto text = path.filename().u8string();
    return std::string(text.begin(), text.end());
}

int run(const PreviewArguments& arguments, char* program)
{
    // Both branches end with a parsed Invoice and the name of its source file, which the PDF
    // prints.
    Invoice invoice;
    std::string sourceName;
    if (!arguments.invoice.empty()) {
        invoice = readPreviewFile(arguments.invoice);
        sourceName = utf8FromPath(arguments.invoice);
    } else {
        OrderSession session;
        if (arguments.host)
            session.loadFromHost();
        else {
            session.loadFromFiles(arguments.database, arguments.order, arguments.prefixLength);
            // As when generating from files, an order that names earlier invoices is refused here,
            // because only Kalmora knows those invoices.
            refuseEarlierInvoicesWithoutKalmora(session);
        }
        std::string text;
        // previewInvoice fills text instead of writing the invoice file. On failure a non-negative
        // slot names the field, shown as "[Feld n]".
        const GenerateOutcome outcome = session.previewInvoice(text);
        if (!outcome.ok) {
            std::cerr << consoleText(outcome.message);
            if (outcome.slot >= 0)
                std::cerr << " [Feld " << outcome.slot << "]";
            std::cerr << '\n';
            return kExitRefused;
        }
        invoice = readPreviewText(text);
        // The name is that of the file the session would write the invoice to, though nothing is
        // written there.
        sourceName = utf8FromPath(session.invoiceFile());
    }

    std::string bytes;
    if (arguments.format == Format::Html) {
        bytes = previewHtml(invoice);
    } else {
        // The PDF is drawn with Qt Gui; without a display the offscreen platform serves.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        // Qt's notes about the desktop (no runtime folder, no display) are not this program's output.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
            if (type == QtCriticalMsg || type == QtFatalMsg)
                std::cerr << message.toStdString() << '\n';
        });
        // QGuiApplication takes argc by reference and needs argv while it lives, so both are
        // locals in this scope. Passing only the program name keeps this tool's options out of
        // Qt's parsing.
        int qtArgc = 1;
        char* qtArgv[] = {program, nullptr};
        QGuiApplication application(qtArgc, qtArgv);
        // The PDF is stamped with today's date as day, month and four-digit year separated by
        // dots.
        bytes = previewPdf(
            invoice,
            PreviewPdfOptions{sourceName, QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString()});
    }
    // A failed write ends with exit 1; on success only the output path goes to stdout.
    if (!saveFileBytes(arguments.out, bytes)) {
        std::cerr << consoleText("Die Datei " + cp1252FromPath(arguments.out) + " kann nicht geschrieben werden.")
                  << '\n';
        return kExitRefused;
    }
    std::cout << arguments.out.string() << '\n';
    return 0;
}

} // namespace

std::optional<int> runPreviewCommand(int argc, char** argv)
{
    // "--preview" at any position claims the call, so the order form with --db first is recognised
    // too.
    bool asked = false;
    for (int i = 1; i < argc; ++i)
        asked = asked || std::string(argv[i]) == "--preview";
    if (!asked)
        return std::nullopt;
    const auto arguments = parse(argc, argv);
    // A malformed preview call prints only the preview usage lines and exits 2.
    if (!arguments) {
        std::cerr << previewUsage();
        return kExitUsage;
    }
    try {
        return run(*arguments, argv[0]);
    } catch (const std::exception& error) {
        std::cerr << consoleText(error.what()) << '\n';
    }
    return kExitRefused;
}

const char* previewUsage()
{
    return "       xrechnung-cli --preview <invoice.xml> <out.html|out.pdf>\n"
           "       xrechnung-cli --db <database folder> --order <order file> --prefix-length <n>\n"
           "                     --preview <out.html|out.pdf>\n"
           "       xrechnung-cli --host --preview <out.html|out.pdf>\n"
           "  --preview  show an XRechnung (UBL), or the order's invoice without writing it, as an HTML page\n"
           "             or a PDF (by the extension); nothing else is written\n";
}
