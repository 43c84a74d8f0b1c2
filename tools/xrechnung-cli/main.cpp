// xrechnung-cli: generates the XRechnung of one Kalmora order without the editor window.
//
//   xrechnung-cli --db <database folder> --order <order file> [--out <file>]
//   xrechnung-cli --host [--out <file>]
//
// A front end over the order session: it loads the order (from files, or from the Kalmora instance that
// started it), fills the fields as the editor does, and runs the generate step (with --out only the invoice
// file, to that path). Prints the invoice file's path; exit 0 on success, 1 when the order is refused, 2 for
// wrong arguments.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "console_text.h"
#include "preview_command.h"
#include "session/order_session.h"

namespace {

constexpr int kExitRefused = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage = "Usage: xrechnung-cli --db <database folder> --order <order file> [--out <file>]\n"
                               "  --db     Kalmora's database folder (holds XRE.Files)\n"
                               "  --order  the order document as Kalmora writes it for GETJSON\n"
                               "  --out    write only the invoice file, to this path\n"
                               "       xrechnung-cli --host [--out <file>]\n"
                               "  --host   take the order open in the Kalmora instance that started this program\n";

struct Arguments
{
    bool host = false;
    std::string database; // Windows-1252
    std::filesystem::path order;
    std::optional<std::filesystem::path> out;
};

// Each option at most once and with a non-empty value; "--host" only first and without --db/--order.
std::optional<Arguments> parseArguments(int argc, char** argv)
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
        if (i + 1 >= argc)
            return std::nullopt;
        const char* value = argv[++i];
        if (*value == '\0')
            return std::nullopt;
        if (option == "--db" && !haveDatabase && !arguments.host) {
            arguments.database = cp1252FromArgument(value);
            haveDatabase = true;
        } else if (option == "--order" && !haveOrder && !arguments.host) {
            arguments.order = std::filesystem::path(value);
            haveOrder = true;
        } else if (option == "--out" && !arguments.out) {
            arguments.out = std::filesystem::path(value);
        } else {
            return std::nullopt;
        }
    }
    if (!arguments.host && (!haveDatabase || !haveOrder))
        return std::nullopt;
    return arguments;
}

int run(const Arguments& arguments)
{
    OrderSession session;
    if (arguments.host)
        session.loadFromHost();
    else
        session.loadFromFiles(arguments.database, arguments.order);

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
        std::cout << kUsage << previewUsage();
        return 0;
    }
    if (const auto previewExit = runPreviewCommand(argc, argv))
        return *previewExit;
    const auto arguments = parseArguments(argc, argv);
    if (!arguments) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    try {
        return run(*arguments);
    } catch (const std::exception& error) {
        std::cerr << consoleText(error.what()) << '\n';
    }
    return kExitRefused;
}
