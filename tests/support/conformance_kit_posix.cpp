/*
 * Runs the kit's validate script once over all files through the shell, with its output redirected
 * into the report file, then parses that report into one verdict per file. Exit code 2 or an
 * abnormal end marks the run unavailable instead of parsed, and filesWithFindings then lists the
 * files with no verdict or a summary other than "valid".
 */
#include "support/conformance_kit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// Single-quotes the path for the shell; an embedded quote closes the quoting, adds an escaped
// quote and reopens it, so a'b becomes 'a'\''b'.
std::string quoted(const fs::path& path)
{
    std::string text = "'";
    for (const char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

} // namespace

KitRun runConformanceKit(const std::vector<fs::path>& files, const fs::path& reportFile)
{
    KitRun run;
    const fs::path validate = conformanceKit() / "validate";
    if (!fs::exists(validate)) {
        run.unavailable = "conformance kit missing: " + validate.string();
        return run;
    }
    std::string command = quoted(validate);
    for (const auto& file : files)
        command += " " + quoted(file);
    command += " > " + quoted(reportFile) + " 2>&1";

    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(reportFile, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (run.exitCode == 2 || run.exitCode < 0) {
        run.unavailable = "the conformance kit cannot run here:\n" + run.output;
        return run;
    }

    // Maps each path's text back to the caller's path, so a summary line counts only when its name
    // matches a file's string exactly.
    std::map<std::string, fs::path> byName;
    for (const auto& file : files)
        byName[file.string()] = file;

    // A file's block starts with "== FILE   [scenario]" (or "== FILE" alone), lists its findings and
    // ends with the summary line "FILE: ...".
    std::vector<std::string> findings;
    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("== ", 0) == 0) {
            findings.clear();
            continue;
        }
        if (line.rfind("  error", 0) == 0 || line.rfind("  warning", 0) == 0) {
            findings.push_back(line.substr(2));
            continue;
        }
        // The last ": " splits the name from the summary; lines without one, or naming none of the
        // given files, are skipped.
        const std::size_t colon = line.rfind(": ");
        if (colon == std::string::npos)
            continue;
        const auto found = byName.find(line.substr(0, colon));
        if (found == byName.end())
            continue;
        KitVerdict verdict;
        verdict.summary = line.substr(colon + 2);
        verdict.findings = findings;
        // Skips the first word and reads the counts: "invalid (3 errors, 1 warnings)" gives 3 and
        // 1, while on "valid" nothing matches and both stay 0.
        std::sscanf(verdict.summary.c_str(), "%*s (%d errors, %d warnings)", &verdict.errors, &verdict.warnings);
        run.verdicts[found->second] = verdict;
        findings.clear();
    }
    return run;
}

std::string filesWithFindings(const KitRun& run, const std::vector<fs::path>& files)
{
    std::string names;
    for (const auto& file : files) {
        const auto verdict = run.verdicts.find(file);
        if (verdict == run.verdicts.end() || !verdict->second.clean())
            names += " " + file.filename().string();
    }
    return names;
}
