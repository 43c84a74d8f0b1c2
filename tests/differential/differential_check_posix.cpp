// The differential check: random orders and settings go through the order session as the command-line
// tool runs it; every invoice the system writes must pass the official rules of the conformance kit
// without a single warning, every order it refuses must be refused with the system's own message, and
// the generator's sound orders must be accepted and its faulty ones refused with the message the fault
// calls for.
//
// Environment: XR_DIFFERENTIAL_ORDERS (default 50), XR_DIFFERENTIAL_SEED (default kDefaultSeed),
// XR_DIFFERENTIAL_FIRST (index of the first order, default 0; with ORDERS=1 it makes one order again),
// XR_DIFFERENTIAL_KEEP (a folder that receives every failing order), XR_DIFFERENTIAL_EXCLUDE (switches
// of the generator to leave out, comma-separated; unset means kKnownFaultExclusions).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <typeinfo>

#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "differential/order_files.h"
#include "differential/order_generator.h"
#include "session/order_session.h"
#include "support/conformance_kit.h"
#include "support/scratch_folder.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kDefaultSeed = 20240315;
constexpr int kDefaultOrders = 50;
constexpr std::size_t kFilesPerKitRun = 250; // the kit keeps every file of a run in memory

// Generator switches left out by default: content that made the system write invoices the official rules
// reject while reporting success, kept as switches so that a fault found later can be left out the same way
// while it is mended. None is left out now; the two that were found are mended:
// - emptyFiles: an empty attached file was embedded as an empty EmbeddedDocumentBinaryObject
//   (PEPPOL-EN16931-R008); it is refused now;
// - requiredTextsEscapingToNothing: a required text of nothing but the "not" sign or Kalmora's page-break
//   marker passed its check and was written empty (BR-07, BR-DE-3, BR-DE-8, PEPPOL-EN16931-R008); it counts
//   as missing now.
const char* const kKnownFaultExclusions = "";

std::string environment(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : fallback;
}

GeneratorSwitches switchesFrom(const std::string& list)
{
    GeneratorSwitches switches;
    std::stringstream in(list);
    std::string name;
    while (std::getline(in, name, ',')) {
        if (name.empty())
            continue;
        const auto& known = GeneratorSwitches::names();
        const bool exists =
            std::any_of(known.begin(), known.end(), [&](const auto& entry) { return entry.first == name; });
        if (!exists)
            ADD_FAILURE() << "unknown generator switch " << name;
        switches.excluded.insert(name);
    }
    return switches;
}

// What happened to one order.
struct Outcome
{
    GeneratedOrder order;
    fs::path folder;
    bool accepted = false;
    std::string message; // the refusal, Windows-1252
    std::string failure; // empty when the order behaved
};

Outcome runOrder(const GeneratedOrder& order, const fs::path& folder)
{
    Outcome outcome;
    outcome.order = order;
    outcome.folder = folder;
    const fs::path database = folder / "db";
    const fs::path orderFile = folder / "order.json";
    writeOrderFiles(order, database, orderFile);
    try {
        OrderSession session;
        session.loadFromFiles(cp1252FromPath(database), orderFile);
        const GenerateOutcome generated = session.generateTo(folder / "invoice.xml");
        outcome.accepted = generated.ok;
        outcome.message = generated.message;
    } catch (const EKMError& error) {
        outcome.message = error.what();
    } catch (const std::exception& error) {
        outcome.failure =
            std::string("an exception that is not the system's (") + typeid(error).name() + "): " + error.what();
        return outcome;
    }

    const std::string message = toUtf8FromCp1252(outcome.message);
    if (outcome.accepted && !order.fault.empty())
        outcome.failure = "accepted although it carries the fault " + order.fault;
    else if (!outcome.accepted && outcome.message.empty())
        outcome.failure = "refused without a message";
    else if (!outcome.accepted && order.fault.empty() && !order.refusalAllowed)
        outcome.failure = "a sound order was refused: " + message;
    // Content that may be refused on its own (an empty attachment, a required text of nothing the file can
    // carry) may also be what the system reports first, before the injected fault.
    else if (!outcome.accepted && !order.fault.empty() && !order.refusalAllowed &&
             outcome.message.rfind(order.refusal, 0) != 0)
        outcome.failure = "the fault " + order.fault + " was refused with another message: " + message +
                          " (expected: " + toUtf8FromCp1252(order.refusal) + "...)";
    return outcome;
}

// The message without the details in brackets that name a position, a date or an inner error.
std::string messageKind(const std::string& message)
{
    const std::size_t detail = std::min(message.find(" ["), message.find(" ("));
    return toUtf8FromCp1252(detail == std::string::npos ? message : message.substr(0, detail));
}

void keepFailure(const Outcome& outcome, const std::string& keep, std::uint64_t seed, const std::string& report)
{
    if (keep.empty())
        return;
    const fs::path target = fs::path(keep) / ("seed-" + std::to_string(seed)) / outcome.order.name;
    std::error_code error;
    fs::remove_all(target, error);
    fs::create_directories(target.parent_path(), error);
    fs::copy(outcome.folder, target, fs::copy_options::recursive, error);
    std::ofstream(target / "failure.txt", std::ios::binary) << report;
}

std::string failureReport(const Outcome& outcome, std::uint64_t seed, int index, const std::string& keep)
{
    std::ostringstream report;
    report << outcome.order.name << " (seed " << seed << ", XR_DIFFERENTIAL_FIRST=" << index
           << " XR_DIFFERENTIAL_ORDERS=1): " << outcome.failure << "\n";
    report << "  chosen:";
    for (const auto& feature : outcome.order.features)
        report << " [" << feature << "]";
    report << "\n";
    if (!keep.empty())
        report << "  kept in " << (fs::path(keep) / ("seed-" + std::to_string(seed)) / outcome.order.name).string()
               << "\n";
    report << "  order file: " << outcome.order.orderJson << "\n";
    report << "  self.setup.json: " << outcome.order.sellerJson << "\n";
    report << "  setup.json: " << outcome.order.customerJson << "\n";
    return report.str();
}

TEST(Differential, RandomOrdersAreWrittenValidOrRefusedWithTheSystemsMessage)
{
    const std::uint64_t seed = std::stoull(environment("XR_DIFFERENTIAL_SEED", std::to_string(kDefaultSeed)));
    const int count = std::stoi(environment("XR_DIFFERENTIAL_ORDERS", std::to_string(kDefaultOrders)));
    const int first = std::stoi(environment("XR_DIFFERENTIAL_FIRST", "0"));
    const std::string keep = environment("XR_DIFFERENTIAL_KEEP", "");
    const std::string excluded = environment("XR_DIFFERENTIAL_EXCLUDE", kKnownFaultExclusions);
    std::cout << "differential check: seed " << seed << ", orders " << first << ".." << first + count - 1
              << ", excluded switches: " << (excluded.empty() ? "none" : excluded) << std::endl;

    const fs::path validate = conformanceKit() / "validate";
    const bool kitPresent = fs::exists(validate);
    if (!kitPresent && underCI())
        FAIL() << "conformance kit missing: " << validate.string();

    ScratchFolder scratch;
    const OrderGenerator generator(seed, switchesFrom(excluded));
    std::vector<Outcome> outcomes;
    for (int index = first; index < first + count; ++index) {
        const GeneratedOrder order = generator.order(index);
        const fs::path folder = scratch.path() / order.name;
        fs::create_directories(folder);
        outcomes.push_back(runOrder(order, folder));
    }

    // Every written invoice through the kit, a few hundred files per run.
    std::vector<fs::path> files;
    for (const Outcome& outcome : outcomes)
        if (outcome.accepted)
            files.push_back(outcome.folder / "invoice.xml");
    std::map<fs::path, KitVerdict> verdicts;
    bool kitRan = kitPresent;
    for (std::size_t start = 0; kitRan && start < files.size(); start += kFilesPerKitRun) {
        const std::vector<fs::path> batch(
            files.begin() + static_cast<std::ptrdiff_t>(start),
            files.begin() + static_cast<std::ptrdiff_t>(std::min(files.size(), start + kFilesPerKitRun)));
        const KitRun run = runConformanceKit(batch, scratch.path() / ("report-" + std::to_string(start) + ".txt"));
        if (!run.unavailable.empty()) {
            if (underCI())
                FAIL() << run.unavailable;
            kitRan = false;
            break;
        }
        verdicts.insert(run.verdicts.begin(), run.verdicts.end());
    }

    int accepted = 0, errors = 0, warnings = 0, failures = 0;
    std::map<std::string, int> refusals, rules;
    std::string failureText;
    for (int i = 0; i < count; ++i) {
        Outcome& outcome = outcomes[static_cast<std::size_t>(i)];
        if (outcome.accepted) {
            ++accepted;
            const auto verdict = verdicts.find(outcome.folder / "invoice.xml");
            if (kitRan && verdict == verdicts.end()) {
                outcome.failure = "the kit gave no verdict on the invoice";
            } else if (kitRan && !verdict->second.clean()) {
                errors += verdict->second.errors;
                warnings += verdict->second.warnings;
                outcome.failure = "the kit: " + verdict->second.summary;
                for (const auto& finding : verdict->second.findings) {
                    outcome.failure += "\n    " + finding;
                    std::istringstream words(finding);
                    std::string level, rule;
                    words >> level >> rule;
                    ++rules[level + " " + rule];
                }
            }
        } else if (outcome.failure.empty() || outcome.failure.rfind("an exception", 0) != 0) {
            ++refusals[messageKind(outcome.message)];
        }
        if (!outcome.failure.empty()) {
            ++failures;
            const std::string report = failureReport(outcome, seed, first + i, keep);
            keepFailure(outcome, keep, seed, report);
            failureText += report;
        }
    }

    std::cout << "differential check: " << count << " orders, " << accepted << " accepted, " << count - accepted
              << " refused; " << (kitRan ? files.size() : 0) << " files checked by the kit"
              << (kitRan ? "" : " (kit not available: skipped)") << ", " << errors << " errors, " << warnings
              << " warnings; " << failures << " failures\n";
    for (const auto& [message, n] : refusals)
        std::cout << "  refused " << n << "x: " << message << "\n";
    for (const auto& [rule, n] : rules)
        std::cout << "  kit finding " << n << "x: " << rule << "\n";
    std::cout << std::flush;

    EXPECT_EQ(failures, 0) << failureText;
    if (!kitRan)
        GTEST_SKIP() << "conformance kit missing or not runnable here: " << validate;
}

} // namespace
