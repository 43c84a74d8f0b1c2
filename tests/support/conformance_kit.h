#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

// The kit's verdict on one file.
struct KitVerdict
{
    std::string summary;               // the text after "FILE: " on the file's last line ("valid", "invalid (...)")
    std::vector<std::string> findings; // the file's error and warning lines, "error    BR-CO-15 [fatal] ..."
    int errors = 0;
    int warnings = 0;

    // Neither errors nor warnings: the kit's summary is exactly "valid".
    [[nodiscard]] bool clean() const { return summary == "valid"; }
};

// One run of the kit over a batch of files.
struct KitRun
{
    int exitCode = -1;                                    // 0 all valid, 1 some invalid, 2 the kit cannot run
    std::string output;                                   // the whole report
    std::map<std::filesystem::path, KitVerdict> verdicts; // a file without a summary line has none
    std::string unavailable; // why the kit gave no verdict (missing, or it cannot run here); empty when it ran
};

// The conformance kit's folder: XRECHNUNG_CONFORMANCE_DIR, else "shared/conformance" beside the sources.
[[nodiscard]] std::filesystem::path conformanceKit();
// True when the environment says CI=true: a missing or broken kit is then a failure, not a skip.
[[nodiscard]] bool underCI();
// Runs "validate" once over the files (one JVM for all) with its report in reportFile, and reads the
// summary line and the findings of each file. A missing kit runs nothing and says so in unavailable.
[[nodiscard]] KitRun runConformanceKit(const std::vector<std::filesystem::path>& files,
                                       const std::filesystem::path& reportFile);
// Under Wine the kit cannot be started: where XR_CONFORMANCE_QUEUE names a folder, the file is copied there under
// name, for the script that runs the suite to check afterwards, and the answer is true.
[[nodiscard]] bool queuedForConformanceKit(const std::filesystem::path& file, const std::string& name);
// Queues every file under PREFIX and its own name, as queuedForConformanceKit does one; false where nothing queues.
[[nodiscard]] bool queuedForConformanceKit(const std::vector<std::filesystem::path>& files, const std::string& prefix);

// The names of the files without the summary "valid" (errors or warnings, or no verdict at all), each after a
// blank; empty when every file is clean.
[[nodiscard]] std::string filesWithFindings(const KitRun& run, const std::vector<std::filesystem::path>& files);

// Ends a test on a run without verdict: a skip, or a failure under CI=true. One for GoogleTest, one for QTest.
#define SKIP_WITHOUT_CONFORMANCE_KIT(run)                                                                              \
    do {                                                                                                               \
        if (!(run).unavailable.empty()) {                                                                              \
            if (underCI())                                                                                             \
                FAIL() << (run).unavailable;                                                                           \
            GTEST_SKIP() << (run).unavailable;                                                                         \
        }                                                                                                              \
    } while (false)
#define QSKIP_WITHOUT_CONFORMANCE_KIT(run)                                                                             \
    do {                                                                                                               \
        if (!(run).unavailable.empty()) {                                                                              \
            if (underCI())                                                                                             \
                QFAIL((run).unavailable.c_str());                                                                      \
            QSKIP((run).unavailable.c_str());                                                                          \
        }                                                                                                              \
    } while (false)
