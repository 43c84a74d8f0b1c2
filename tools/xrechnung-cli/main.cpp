// xrechnung-cli: generates the XRechnung of one Kalmora order without the editor window.
//
//   xrechnung-cli --db <database folder> --order <order file> [--out <file>]
//
// Loads the order file and the settings records below the database folder, runs the writer and writes
// the invoice file (with --out only that file; without it also the companions the editor's generate step
// leaves in the order folder). Prints the invoice file's path; exit 0 on success, 1 when the order is
// refused, 2 for wrong arguments.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "model/json_value.h"
#include "model/kmjson_object.h"
#include "model/settings.h"
#include "model/setup_paths.h"
#include "writer/create_xrechnung.h"
#include "writer/field_validators.h"
#include "writer/xml_exception.h"

#include "host_mode.h"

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
    std::string database; // Windows-1252
    std::filesystem::path order;
    std::optional<std::filesystem::path> out;
};

// Command-line text of the platform to the core's Windows-1252.
std::string cp1252FromArgument(const char* argument)
{
#ifdef _WIN32
    return argument; // the "A" command line already is in the Windows code page
#else
    return toCp1252FromUtf8(argument);
#endif
}

std::string consoleText(const std::string& cp1252)
{
#ifdef _WIN32
    return cp1252;
#else
    return toUtf8FromCp1252(cp1252);
#endif
}

std::optional<Arguments> parseArguments(int argc, char** argv)
{
    Arguments arguments;
    bool haveDatabase = false, haveOrder = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return std::nullopt;
        const char* value = argv[++i];
        if (*value == '\0')
            return std::nullopt;
        if (option == "--db" && !haveDatabase) {
            arguments.database = cp1252FromArgument(value);
            haveDatabase = true;
        } else if (option == "--order" && !haveOrder) {
            arguments.order = std::filesystem::path(value);
            haveOrder = true;
        } else if (option == "--out" && !arguments.out) {
            arguments.out = std::filesystem::path(value);
        } else {
            return std::nullopt;
        }
    }
    if (!haveDatabase || !haveOrder)
        return std::nullopt;
    return arguments;
}

// The order document as the editor's load accepts it; raises EKMError with the editor's messages.
void loadOrder(TKMJSONObject& order, const std::filesystem::path& path)
{
    try {
        order.Load(path, true);
    } catch (const EJSONError&) {
        // An order file without "Order" or "Adress" is as unusable as one that is no JSON at all.
    }
    if (!order.IsValid())
        throw EKMError("Invalid JSON");
    if ((*order.Order())["ID"].AsInteger() <= 0)
        throw EKMError("Speichern Sie erst in Kalmora den Auftrag");
    if ((*order.Order())["PrintUID"].AsText() == "-1")
        throw EKMError("Speichern Sie vorher den Auftrag in Kalmora.");
}

void saveOrFail(const std::filesystem::path& path, const std::string& bytes)
{
    if (!saveFileBytes(path, bytes))
        throw EKMError("Die Datei " + cp1252FromPath(path) + " kann nicht geschrieben werden.");
}

std::string readMeText(const std::string& invoiceFileName)
{
    return "\r\nDie Datei " + invoiceFileName +
           " enth\xe4lt die XRechnung.\r\n"
           "\xdc"
           "bermitteln Sie diese Datei dem Auftraggeber.\r\n"
           "\r\n"
           "Beachten Sie, das diese Daten unter die gesetzliche Aufbewahrungsfrist fallen.\r\n";
}

int run(const Arguments& arguments)
{
    TKMJSONObject order;
    loadOrder(order, arguments.order);
    const std::string orderId = (*order.Order())["ID"].AsText();

    TSelfSetup seller;
    TCustomerSetup customer;
    const auto sellerFile = SetupPaths::selfSetup(arguments.database);
    const auto customerFile = SetupPaths::customerSetup(arguments.database, orderId);
    seller.Load(sellerFile);
    customer.Load(customerFile);
    RegisterSetupProviders([&seller] { return &seller; }, [&customer] { return &customer; });

    const std::filesystem::path orderFolder = SetupPaths::orderFolder(arguments.database, orderId);
    const std::string attachmentFolder =
        cp1252FromPath(orderFolder / "attachments") + static_cast<char>(std::filesystem::path::preferred_separator);

    std::vector<std::string> lines;
    CreateXRechnung(order, seller, customer, lines, attachmentFolder);
    const std::string invoiceText = InvoiceFileText(lines);
    lines.clear();

    if (arguments.out) {
        saveOrFail(*arguments.out, invoiceText);
        std::cout << arguments.out->string() << '\n';
        return 0;
    }

    // What the editor's generate step leaves on disk after a successful run.
    const std::string fileName = InvoiceFileName(order);
    const std::filesystem::path invoiceFile = orderFolder / pathFromCp1252(fileName);
    deleteFileRetry(invoiceFile, false);
    saveOrFail(invoiceFile, invoiceText);
    seller.Save(sellerFile);
    customer.Save(customerFile);
    const std::filesystem::path source = orderFolder / "kalmora" / "source.json";
    if (SaveJSONFile(source, order.Document(), true))
        (void)copyFileRetry(source, BackupPathOf(source));
    saveOrFail(orderFolder / "lesen!.txt", readMeText(fileName));
    std::cout << invoiceFile.string() << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << kUsage;
        return 0;
    }
    const bool hostMode = argc >= 2 && std::string(argv[1]) == "--host";
    const auto arguments = hostMode ? std::nullopt : parseArguments(argc, argv);
    if (!hostMode && !arguments) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    try {
        if (hostMode) {
            const int result = runHostMode(argc - 2, argv + 2, [](const HostModeOrder& order) {
                return run(Arguments{order.database, order.orderFile, order.out});
            });
            if (result == kExitUsage)
                std::cerr << kUsage;
            return result;
        }
        return run(*arguments);
    } catch (const EXMLException& error) {
        std::cerr << consoleText(error.what()) << " [Feld " << static_cast<int>(error.FieldSlot()) << "]\n";
    } catch (const std::exception& error) {
        std::cerr << consoleText(error.what()) << '\n';
    }
    return kExitRefused;
}
