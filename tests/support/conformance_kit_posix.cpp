#include "differential/conformance_kit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& path)
{
    std::string text = "'";
    for (const char c : path.string())
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

} // namespace

fs::path conformanceKit()
{
    if (const char* dir = std::getenv("XRECHNUNG_CONFORMANCE_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    return fs::path(XR_SOURCE_DIR).parent_path() / "shared" / "conformance";
}

bool underCI()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

KitRun runConformanceKit(const std::vector<fs::path>& files, const fs::path& reportFile)
{
    std::string command = quoted(conformanceKit() / "validate");
    for (const auto& file : files)
        command += " " + quoted(file);
    command += " > " + quoted(reportFile) + " 2>&1";

    KitRun run;
    const int status = std::system(command.c_str());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(reportFile, std::ios::binary);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());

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
        const std::size_t colon = line.rfind(": ");
        if (colon == std::string::npos)
            continue;
        const auto found = byName.find(line.substr(0, colon));
        if (found == byName.end())
            continue;
        KitVerdict verdict;
        verdict.summary = line.substr(colon + 2);
        verdict.findings = findings;
        std::sscanf(verdict.summary.c_str(), "%*s (%d errors, %d warnings)", &verdict.errors, &verdict.warnings);
        run.verdicts[found->second] = verdict;
        findings.clear();
    }
    return run;
}
