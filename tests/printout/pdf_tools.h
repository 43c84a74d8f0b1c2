#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Reading back the PDFs of the printout tests with the command-line tools of poppler-utils and qpdf, and the
// official sample invoices beside the sources.

[[nodiscard]] std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::string& bytes);
[[nodiscard]] std::string shellQuoted(const std::filesystem::path& path);
// Runs a shell command; its standard output, and its exit status in status.
[[nodiscard]] std::string runTool(const std::string& command, int& status);
// The text of every page (pdftotext -layout; one entry per page).
[[nodiscard]] std::vector<std::string> pageTexts(const std::filesystem::path& pdf);
// The folder of the official XRechnung samples (UBL; CII in its subfolder "cii").
[[nodiscard]] std::filesystem::path officialSamples();
// With XR_SCREENSHOT_DIR set, the pages first..last of the PDF as PNG there, named prefix-N.png, for looking.
void savePages(const std::filesystem::path& pdf, const std::string& prefix, int first, int last);
