// kalmora-sim: a stand-in for Kalmora's command service, for building and testing the companion without Kalmora.
//
//   kalmora-sim init <folder>
//   kalmora-sim serve --db <folder> [--open <order ID>] [--pipe <name>] [--query-ms <ms>] [--result-bytes <n>]
//                     [--message-ms <ms>] [--mail-delay <ms> | --no-mail] [--launch <program> [args...]]
//   kalmora-sim mail --db <folder> [--idle-ms <ms>]     (the mail service alone, as Kalmora's mail program)

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "sim_mail.h"
#include "sim_sample_data.h"
#include "sim_server.h"
#include "sim_service.h"
#include "sim_store.h"

namespace fs = std::filesystem;

namespace {

// Shared stop flag: the signal handler sets it, and runServe and runMail hand it to their server
// loops, with runServe also handing it to the query limits, so one signal ends the serving and any
// running query.
std::atomic<bool> g_stop{false};

extern "C" void onStopSignal(int)
{
    g_stop.store(true);
}

// SIGTERM and SIGINT set the stop flag instead of ending the process, so the servers can close
// down themselves. SIGPIPE is ignored, so a write to a pipe whose client has gone returns an error
// rather than killing the program.
void installSignalHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking wait returns so the loop sees the flag
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

// Exit code 2 is also what runServe returns for a missing database, a missing order or a bad pipe
// name, so callers see every setup failure the same way.
int usage()
{
    std::fprintf(stderr, "usage: kalmora-sim init <folder>\n"
                         "       kalmora-sim serve --db <folder> [--open <order ID>] [--pipe <name>]"
                         " [--query-ms <ms>] [--result-bytes <n>] [--message-ms <ms>]"
                         " [--mail-delay <ms> | --no-mail] [--launch <program> [args...]]\n"
                         "       kalmora-sim mail --db <folder> [--idle-ms <ms>]\n");
    return 2;
}

// Takes exactly one argument, the folder. The mail program script is written only when
// /proc/self/exe can be read, as on Linux; otherwise it is skipped without an error, and the
// absolute folder is still printed.
int runInit(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        return usage();
    initSimDatabase(fs::absolute(args[0]));
    // Kalmora's mail program, so that the companion can start the mail service when it does not run.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error)
        writeMailProgramScript(fs::absolute(args[0]), self);
    std::printf("%s\n", fs::absolute(args[0]).string().c_str());
    return 0;
}

// Every option with a value consumes the next argument. The first unknown or badly formed one, or
// a missing --db, ends in usage() and exit 2.
int runServe(const std::vector<std::string>& args)
{
    fs::path database;
    std::int64_t openOrder = kSampleFinalInvoiceId;
    SimServerOptions options;
    SimQueryLimits limits;
    limits.stop = &g_stop;
    // A positive whole number for the limit options; anything else is a usage error.
    const auto positive = [](const std::string& text, long long& value) {
        char* end = nullptr;
        value = std::strtoll(text.c_str(), &end, 10);
        // For example, "250" gives 250 and true; "250ms" stops strtoll at 'm', so *end is not '\0'
        // and the result is false; "0" fails the sign check.
        return !text.empty() && *end == '\0' && value > 0;
    };
    const auto nonNegative = [](const std::string& text, long long& value) {
        char* end = nullptr;
        value = std::strtoll(text.c_str(), &end, 10);
        return !text.empty() && *end == '\0' && value >= 0;
    };
    long long number = 0;
    bool withMail = true;
    int mailDelayMs = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool hasValue = i + 1 < args.size();
        // The INT32_MAX checks keep the narrowing casts to int exact. --result-bytes is limited
        // only by the range of long long.
        if (arg == "--db" && hasValue)
            database = args[++i];
        else if (arg == "--open" && hasValue)
            openOrder = std::strtoll(args[++i].c_str(), nullptr, 10);
        else if (arg == "--pipe" && hasValue)
            options.pipeName = args[++i];
        else if (arg == "--query-ms" && hasValue && positive(args[++i], number) && number <= INT32_MAX)
            limits.timeLimitMs = static_cast<int>(number);
        else if (arg == "--result-bytes" && hasValue && positive(args[++i], number))
            limits.resultBytesLimit = static_cast<std::size_t>(number);
        else if (arg == "--message-ms" && hasValue && positive(args[++i], number) && number <= INT32_MAX)
            options.clientReadTimeoutMs = static_cast<int>(number);
        else if (arg == "--mail-delay" && hasValue && nonNegative(args[++i], number) && number <= INT32_MAX)
            mailDelayMs = static_cast<int>(number);
        else if (arg == "--no-mail")
            withMail = false;
        else if (arg == "--launch" && hasValue) {
            // Every argument after --launch goes to the launched program, even ones that look like
            // options, so --launch must come last.
            options.launch.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else
            return usage();
    }
    if (database.empty())
        return usage();
    // Made absolute and normalized before use, so the database files and the KALMORA_HOME variable
    // below all name the same folder.
    database = fs::weakly_canonical(fs::absolute(database));
    if (!fs::is_regular_file(database / kSimDatabaseFile)) {
        std::fprintf(stderr, "kalmora-sim: no database in %s (run \"kalmora-sim init\" first)\n", database.c_str());
        return 2;
    }
    // The order must already exist as a file in the database. Without --open it is
    // kSampleFinalInvoiceId.
    if (!fs::is_regular_file(simOrderFile(database, openOrder))) {
        std::fprintf(stderr, "kalmora-sim: order %lld not found\n", static_cast<long long>(openOrder));
        return 2;
    }
    // The default pipe name is unique per process: pid 4242 gives "KMR-EXCHANGE-4242". A name
    // given with --pipe passes the same check.
    const std::uint32_t pid = platform().currentProcessId();
    if (options.pipeName.empty())
        options.pipeName = "KMR-EXCHANGE-" + std::to_string(pid);
    if (!isValidSocketPipeName(options.pipeName)) {
        std::fprintf(stderr, "kalmora-sim: invalid pipe name %s\n", options.pipeName.c_str());
        return 2;
    }

    // The launched program finds "Kalmora's" program folder below the database, as it finds Kalmora's own.
    if (!options.launch.empty())
        ::setenv("KALMORA_HOME", (database / kSimKalmoraHome).c_str(), 1);
    // Installed only once the arguments are accepted; until then a signal ends the process in the
    // default way.
    installSignalHandlers();
    SimService service(database, openOrder, options.pipeName, pid, limits);
    SimMailService mail(database);
    // With --no-mail the server gets a null mail pointer.
    options.mail = withMail ? &mail : nullptr;
    options.mailDelayMs = mailDelayMs;
    return runSimServer(service, options, g_stop);
}

int runMail(const std::vector<std::string>& args)
{
    fs::path database;
    long long idleMs = 600000; // a mail program that nobody uses ends after ten minutes
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--db" && i + 1 < args.size())
            database = args[++i];
        else if (args[i] == "--idle-ms" && i + 1 < args.size())
            idleMs = std::strtoll(args[++i].c_str(), nullptr, 10);
        else
            return usage();
    }
    // Zero is allowed. The upper bound keeps the cast to int at the call below exact.
    if (database.empty() || idleMs < 0 || idleMs > INT32_MAX)
        return usage();
    installSignalHandlers();
    SimMailService mail(fs::weakly_canonical(fs::absolute(database)));
    return runSimMailServer(mail, SimServerOptions{}, static_cast<int>(idleMs), g_stop);
}

} // namespace

// The first argument picks the subcommand, and the rest go to it. An exception from any subcommand
// prints its message and exits with 1. An unknown subcommand falls through to usage() and exits
// with 2.
int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string command = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    try {
        if (command == "init")
            return runInit(args);
        if (command == "serve")
            return runServe(args);
        if (command == "mail")
            return runMail(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kalmora-sim: %s\n", error.what());
        return 1;
    }
    return usage();
}
