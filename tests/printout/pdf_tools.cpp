/*
 * Helpers that the printout tests share: they read and write files as raw bytes and run poppler
 * and qpdf tools through the shell. Tools get paths quoted for a POSIX shell, and their output is
 * collected through a pipe. pageTexts splits pdftotext's output into pages, and savePages renders
 * PNG pages only when XR_SCREENSHOT_DIR is set.
 */
#include "printout/pdf_tools.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace fs = std::filesystem;

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string shellQuoted(const fs::path& path)
{
    std::string result = "'";
    // Each single quote closes the quoted run, adds an escaped quote and reopens it, so a'b
    // becomes 'a'\''b' and no character of the path reaches the shell unquoted.
    for (const char c : path.string())
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

std::string runTool(const std::string& command, int& status)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[65536];
    // Reads until fread returns 0, which is end of output or an error, so output of any length is
    // kept.
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int result = pclose(pipe);
    // A tool killed by a signal, or one that did not exit normally, reports -1, the same as a
    // failed popen.
    status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
    return output;
}

std::vector<std::string> pageTexts(const fs::path& pdf)
{
    int status = 0;
    const std::string text = runTool("pdftotext -layout " + shellQuoted(pdf) + " - 2>/dev/null", status);
    std::vector<std::string> pages;
    std::size_t start = 0;
    // pdftotext ends every page with a form feed, so each page is the text between two form feeds;
    // text after the last form feed is not kept as a page.
    for (std::size_t end = text.find('\f'); end != std::string::npos; end = text.find('\f', start)) {
        pages.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pages;
}

fs::path officialSamples()
{
    return fs::path(XR_SOURCE_DIR).parent_path() / "shared" / "xrechnung-samples";
}

void savePages(const fs::path& pdf, const std::string& prefix, int first, int last)
{
    const char* dir = std::getenv("XR_SCREENSHOT_DIR");
    // An unset or empty variable makes this a no-op, so tests call it unconditionally.
    if (dir == nullptr || *dir == '\0')
        return;
    fs::create_directories(dir);
    int status = 0;
    (void)runTool("pdftoppm -png -r 80 -f " + std::to_string(first) + " -l " + std::to_string(last) + " " +
                      shellQuoted(pdf) + " " + shellQuoted(fs::path(dir) / prefix),
                  status);
}
