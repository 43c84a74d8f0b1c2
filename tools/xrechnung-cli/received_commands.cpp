/*
 * Handles e-invoices that arrived. --extract copies the invoice embedded in a hybrid PDF to a
 * file, byte for byte, and --check prints the receiver's findings and notes for an XML or PDF
 * invoice. runReceivedCommand claims the call only when the first argument is one of these two
 * commands, then checks the argument count. Errors thrown while reading, extracting or saving are
 * printed and end with exit 1.
 */
#include "received_commands.h"

#include <filesystem>
#include <iostream>
#include <string>

#include "common/error.h"
#include "common/file_routines.h"
#include "console_text.h"
#include "invoice/invoice_checks.h"
#include "received/received_invoice.h"

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

int extract(const std::filesystem::path& in, const std::filesystem::path& out)
{
    const std::string bytes = readReceivedFileBytes(in);
    // The PDF test comes first, so a plain XML file gets this clear message rather than a failed
    // extraction.
    if (!isPdfBytes(bytes))
        throw EKMError("Die Datei " + cp1252FromPath(in) +
                       " ist kein PDF-Dokument und enth\xe4lt keine eingebettete Rechnung.");
    const EmbeddedInvoice embedded = extractEmbeddedInvoice(bytes);
    // The extraction's notice goes to stderr, so stdout carries only the output path.
    if (!embedded.notice.empty())
        std::cerr << consoleText(embedded.notice) << '\n';
    if (!saveFileBytes(out, embedded.xml))
        throw EKMError("Die Datei " + cp1252FromPath(out) + " kann nicht geschrieben werden.");
    std::cout << out.string() << '\n';
    return 0;
}

int check(const std::filesystem::path& in)
{
    const ReceivedInvoice received = readReceivedFile(in);
    if (!received.notice.empty())
        std::cout << consoleText("Hinweis: " + received.notice) << '\n';
    // Each entry is either a finding or a note, but only findings count toward the exit code. For
    // example, two notes and no findings print "Keine Befunde." and exit 0.
    const auto checks = checkReceivedToday(received.invoice);
    for (const auto& entry : checks)
        std::cout << consoleText((entry.finding ? "Befund (" : "Hinweis (") + entry.rule + "): " + entry.text) << '\n';
    const std::size_t findings = findingCount(checks);
    if (findings == 0)
        std::cout << consoleText("Keine Befunde.") << '\n';
    return findings == 0 ? 0 : kExitRefused;
}

} // namespace

std::optional<int> runReceivedCommand(int argc, char** argv)
{
    if (argc < 2)
        return std::nullopt;
    const std::string command = argv[1];
    if (command != "--extract" && command != "--check")
        return std::nullopt;
    // --extract needs exactly an input and an output, and --check exactly an input; any other
    // count prints the usage and exits 2.
    if ((command == "--extract" && argc != 4) || (command == "--check" && argc != 3)) {
        std::cerr << receivedUsage();
        return kExitUsage;
    }
    try {
        return command == "--extract" ? extract(argv[2], argv[3]) : check(argv[2]);
    } catch (const std::exception& error) {
        std::cerr << consoleText(error.what()) << '\n';
    }
    return kExitRefused;
}

const char* receivedUsage()
{
    return "       xrechnung-cli --extract <invoice.pdf> <out.xml>\n"
           "  --extract  write the e-invoice inside a ZUGFeRD / Factur-X PDF, byte for byte\n"
           "       xrechnung-cli --check <invoice.xml|invoice.pdf>\n"
           "  --check    print what the receiver must check (findings and notes); exit 0 without findings\n";
}
