#include "support/conformance_kit.h"

// The kit is a shell script run by Java: the suites under Wine queue their files instead
// (queuedForConformanceKit), and the script that runs them checks the queue afterwards.
KitRun runConformanceKit(const std::vector<std::filesystem::path>&, const std::filesystem::path&)
{
    KitRun run;
    run.unavailable = "the conformance kit does not run on Windows";
    return run;
}

std::string filesWithFindings(const KitRun& run, const std::vector<std::filesystem::path>& files)
{
    std::string names;
    for (const auto& file : files)
        if (const auto verdict = run.verdicts.find(file); verdict == run.verdicts.end() || !verdict->second.clean())
            names += " " + file.filename().string();
    return names;
}
