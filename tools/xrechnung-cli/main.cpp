// xrechnung-cli: generates the XRechnung of one Kalmora order without the editor window.
//
//   xrechnung-cli --db <database folder> --order <order file> --prefix-length <n> [--out <file>] [--format <f>]
//   xrechnung-cli --host [--out <file>] [--format <f>]
//
// A front end over the order session: it loads the order (from files, or from the Kalmora instance that
// started it), fills the fields as the editor does, and runs the generate step (with --out only the invoice
// file, to that path). What only Kalmora knows (the invoice number prefix, the earlier invoices of a final
// invoice) is never guessed: without Kalmora the prefix length is an argument, and an order that names
// earlier invoices is refused. Prints the invoice file's path; exit 0 on success, 1 when the order is
// refused, 2 for wrong arguments.

#include <charconv>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "billing/billing_query.h"
#include "common/error.h"
#include "console_text.h"
#include "file_road.h"
#include "format_command.h"
#include "preview_command.h"
#include "received_commands.h"
#include "session/order_session.h"

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "Usage: xrechnung-cli --db <database folder> --order <order file> --prefix-length <n> [--out <file>]\n"
    "                     [--format <format>]\n"
    "  --db             Kalmora's database folder (holds XRE.Files)\n"
    "  --order          the order document as Kalmora writes it for GETJSON\n"
    "  --prefix-length  how many leading characters Kalmora drops from invoice numbers (its setup value\n"
    "                   15004; 0 for none)\n"
    "  --out            write only the invoice file, to this path\n"
    "       xrechnung-cli --host [--out <file>] [--format <format>]\n"
    "  --host           take the order open in the Kalmora instance that started this program, with what\n"
    "                   only Kalmora knows: the prefix length and the earlier invoices of a final invoice\n";

struct Arguments
{
    bool host = false;
    std::string database; // Windows-1252
    std::filesystem::path order;
    int prefixLength = -1; // -1: not given
    std::optional<std::filesystem::path> out;
    std::optional<InvoiceFormat> format; // nullopt: not given, XRechnung (UBL)
};

// What is wrong with the arguments, in the user's words (Windows-1252).
struct ArgumentError
{
    std::string message;
};

// Each option at most once and with a non-empty value; "--host" only first and without --db, --order and
// --prefix-length (Kalmora answers those itself).
std::variant<Arguments, ArgumentError> parseArguments(int argc, char** argv)
{
    Arguments arguments;
    int first = 1;
    if (argc >= 2 && std::string(argv[1]) == "--host") {
        arguments.host = true;
        first = 2;
    }
    bool haveDatabase = false, haveOrder = false;
    for (int i = first; i < argc; ++i) {
        const std::string option = argv[i];
        const bool known = option == "--db" || option == "--order" || option == "--prefix-length" ||
                           option == "--out" || option == "--format";
        if (option == "--host")
            return ArgumentError{"--host geht nur als erstes Argument und nicht mit --db, --order oder "
                                 "--prefix-length."};
        if (!known)
            return ArgumentError{"Unbekanntes Argument " + cp1252FromArgument(argv[i]) + "."};
        if (arguments.host && option != "--out" && option != "--format")
            return ArgumentError{option + " geht nicht mit --host: Kalmora nennt das selbst."};
        if (i + 1 >= argc || *argv[i + 1] == '\0')
            return ArgumentError{option + " braucht einen Wert."};
        const char* value = argv[++i];
        const bool repeated = (option == "--db" && haveDatabase) || (option == "--order" && haveOrder) ||
                              (option == "--prefix-length" && arguments.prefixLength >= 0) ||
                              (option == "--out" && arguments.out) || (option == "--format" && arguments.format);
        if (repeated)
            return ArgumentError{option + " ist mehrfach angegeben."};
        if (option == "--db") {
            // A name that Windows-1252 cannot hold would reach the core with '?' and name another folder.
            arguments.database = cp1252FromArgument(value);
            if (!isCp1252Argument(value))
                return ArgumentError{databaseFolderNameMessage(arguments.database)};
            haveDatabase = true;
        } else if (option == "--order") {
            arguments.order = std::filesystem::path(value);
            haveOrder = true;
        } else if (option == "--prefix-length") {
            const std::optional<int> length = prefixLengthOf(value);
            if (!length)
                return ArgumentError{"--prefix-length " + cp1252FromArgument(value) + " ist keine ganze Zahl ab 0."};
            arguments.prefixLength = *length;
        } else if (option == "--format") {
            arguments.format = invoiceFormatNamed(value);
            if (!arguments.format)
                return ArgumentError{
                    "Unbekanntes Format " + cp1252FromArgument(value) +
                    ". M\xf6gliche Formate: xrechnung-ubl, xrechnung-cii, zugferd, zugferd-xrechnung."};
        } else {
            arguments.out = std::filesystem::path(value);
        }
    }
    if (arguments.host)
        return arguments;
    if (!haveDatabase || !haveOrder)
        return ArgumentError{"Geben Sie --db und --order an, oder --host."};
    if (arguments.prefixLength < 0)
        return ArgumentError{"--prefix-length fehlt: wie viele Zeichen Kalmora vorn von den Rechnungsnummern "
                             "abschneidet (Einstellung 15004), wei\xdf nur Kalmora. Geben Sie die Zahl an (0 f\xfcr "
                             "keine) oder erzeugen Sie die Rechnung mit --host aus Kalmora heraus."};
    return arguments;
}

int run(const Arguments& arguments)
{
    OrderSession session;
    if (arguments.host) {
        session.loadFromHost();
    } else {
        session.loadFromFiles(arguments.database, arguments.order, arguments.prefixLength);
        refuseEarlierInvoicesWithoutKalmora(session);
    }
    if (std::string refusal;
        !chooseInvoiceFormat(session, arguments.format.value_or(InvoiceFormat::XRechnungUbl), refusal)) {
        std::cerr << consoleText(refusal) << '\n';
        return kExitRefused;
    }

    const GenerateOutcome outcome = arguments.out ? session.generateTo(*arguments.out) : session.generate();
    if (!outcome.ok) {
        std::cerr << consoleText(outcome.message);
        if (outcome.slot >= 0)
            std::cerr << " [Feld " << outcome.slot << "]";
        std::cerr << '\n';
        return kExitRefused;
    }
    if (!arguments.out)
        session.finishGenerate(std::nullopt);
    std::cout << outcome.invoiceFile.string() << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage << formatUsage() << previewUsage() << receivedUsage();
        return 0;
    }
    if (const auto convertExit = runConvertCommand(argc, argv))
        return *convertExit;
    if (const auto receivedExit = runReceivedCommand(argc, argv))
        return *receivedExit;
    if (const auto previewExit = runPreviewCommand(argc, argv))
        return *previewExit;
    const auto arguments = parseArguments(argc, argv);
    if (const auto* error = std::get_if<ArgumentError>(&arguments)) {
        std::cerr << consoleText(error->message) << '\n' << kUsage;
        return kExitUsage;
    }
    try {
        const Arguments& chosen = std::get<Arguments>(arguments);
        return withFormatApplication(
            chosen.format.value_or(InvoiceFormat::XRechnungUbl), argv[0],
            [](void* context) { return run(*static_cast<const Arguments*>(context)); },
            const_cast<Arguments*>(&chosen));
    } catch (const std::exception& error) {
        std::cerr << consoleText(error.what()) << '\n';
    }
    return kExitRefused;
}
