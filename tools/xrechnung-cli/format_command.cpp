/*
 * Implements --format for the order's invoice and the --convert command, which turns one e-invoice
 * file into another format. runConvertCommand checks the arguments, packs the input, output and
 * format into a ConvertContext, and hands it to withFormatApplication. That function sets up a Qt
 * Gui application only for PDF formats and then calls convert, which reads, converts and saves the
 * file. Exit codes are 0 on success, 1 for a refused conversion and 2 for wrong arguments.
 */
#include "format_command.h"

#include <QGuiApplication>

#include <filesystem>
#include <iostream>
#include <string>

#include "common/error.h"
#include "common/file_routines.h"
#include "console_text.h"
#include "preview/invoice_reader.h"
#include "sending/invoice_output.h"
#include "session/order_session.h"

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

// The error_code overload reports a missing file as false instead of throwing, so an output that
// does not exist yet counts as a different file.
bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

struct ConvertContext
{
    std::filesystem::path in, out;
    InvoiceFormat format;
};

// Has the int(void*) shape that withFormatApplication calls. Any failure to read, convert or write
// ends as exit 1 with the message on stderr. The output path goes to stdout only after a
// successful save.
int convert(void* context)
{
    const auto& arguments = *static_cast<const ConvertContext*>(context);
    try {
        const std::string bytes = convertInvoice(readInvoiceBytes(arguments.in), arguments.format);
        // saveFileBytes writes a new file beside the target and renames it over the target: an existing output
        // is replaced only by a complete file.
        if (!saveFileBytes(arguments.out, bytes)) {
            std::cerr << consoleText("Die Datei " + cp1252FromPath(arguments.out) + " kann nicht geschrieben werden.")
                      << '\n';
            return kExitRefused;
        }
    } catch (const std::exception& error) {
        std::cerr << consoleText(error.what()) << '\n';
        return kExitRefused;
    }
    std::cout << arguments.out.string() << '\n';
    return 0;
}

} // namespace

// This build writes every format, so the refusal text is never set and the result is always true.
bool chooseInvoiceFormat(OrderSession& session, InvoiceFormat format, std::string&)
{
    session.setInvoiceOutput(invoiceOutputFor(format));
    return true;
}

int withFormatApplication(InvoiceFormat format, char* program, int (*fn)(void*), void* context)
{
    // Only the PDF formats need Qt; the XML formats run fn without an application object.
    if (invoiceFormatExtension(format) != ".pdf")
        return fn(context);
    // The PDF is drawn with Qt Gui; without a display the offscreen platform serves.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The lambda captures nothing, so it converts to the handler pointer Qt expects. Only critical
    // and fatal messages reach stderr; Qt's warnings stay off the console.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtCriticalMsg || type == QtFatalMsg)
            std::cerr << message.toStdString() << '\n';
    });
    // QGuiApplication keeps references to argc and argv, so both stay on this frame until fn
    // returns. The array ends with a null entry, as a real argv does.
    int qtArgc = 1;
    char* qtArgv[] = {program, nullptr};
    QGuiApplication application(qtArgc, qtArgv);
    return fn(context);
}

std::optional<int> runConvertCommand(int argc, char** argv)
{
    if (argc < 2 || std::string(argv[1]) != "--convert")
        return std::nullopt;
    // Exactly six arguments are expected: the program, --convert, the input, the output, --to and
    // the format. An empty input or output name is a usage error.
    if (argc != 6 || std::string(argv[4]) != "--to" || *argv[2] == '\0' || *argv[3] == '\0') {
        std::cerr << consoleText("--convert braucht eine Eingabedatei, eine Ausgabedatei und --to mit dem Format.")
                  << '\n'
                  << formatUsage();
        return kExitUsage;
    }
    const auto format = invoiceFormatNamed(argv[5]);
    if (!format) {
        std::cerr << consoleText("Unbekanntes Format " + cp1252FromArgument(argv[5]) +
                                 ". M\xf6gliche Formate: xrechnung-ubl, xrechnung-cii, zugferd, zugferd-xrechnung.")
                  << '\n';
        return kExitUsage;
    }
    ConvertContext context{std::filesystem::path(argv[2]), std::filesystem::path(argv[3]), *format};
    // This is refused before any work is done, since saving would replace the input file with its
    // own conversion.
    if (sameFile(context.in, context.out)) {
        std::cerr << consoleText("Die Ausgabedatei " + cp1252FromPath(context.out) +
                                 " ist die Eingabedatei. Geben Sie eine andere Datei an.")
                  << '\n';
        return kExitUsage;
    }
    return withFormatApplication(*format, argv[0], convert, &context);
}

const char* formatUsage()
{
    return "  --format         xrechnung-ubl (the default), xrechnung-cii, zugferd or zugferd-xrechnung: the format\n"
           "                   of the invoice file (.xml, or .pdf for the ZUGFeRD formats)\n"
           "       xrechnung-cli --convert <in> <out> --to <format>\n"
           "  --convert        any e-invoice (UBL, CII, or a ZUGFeRD PDF) in one of the four formats\n";
}
