/*
 * Finds the installation on POSIX from an environment variable, reads its version from the first
 * line of a version file in that folder, and checks that the version is recent enough. Each failed
 * step adds one message to problems and returns at once. A version that is too old still leaves
 * folder and version filled in. fileVersionOf has no version resource to read here and gives an
 * empty string, and programVersion is always the version text set by the build.
 */
#include "platform/kalmora_install.h"

#include "common/file_routines.h"
#include "common/text_scan.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#ifndef XR_PROGRAM_VERSION
#error "XR_PROGRAM_VERSION is set by the build"
#endif

KalmoraInstall findKalmoraInstall()
{
    KalmoraInstall install;
    const char* home = std::getenv(kKalmoraHomeVariable);
    if (home == nullptr || *home == '\0') {
        install.problems.push_back("Kalmora ist nicht installiert (die Umgebungsvariable " +
                                   std::string(kKalmoraHomeVariable) + " fehlt).");
        return install;
    }
    // Appending an empty element gives the folder a trailing separator, so file names can be
    // joined onto it directly.
    const std::filesystem::path folder = std::filesystem::path(home) / "";
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        install.problems.push_back("Der Kalmora-Programmordner \"" + cp1252FromPath(folder) + "\" fehlt.");
        return install;
    }
    install.folder = folder;
    std::ifstream file(folder / kKalmoraVersionFileName);
    std::string line;
    // A missing file, an unreadable first line, or a first line that is empty after trimControls
    // all count as no version.
    if (!file || !std::getline(file, line) || trimControls(line).empty()) {
        install.problems.push_back("Die Versionsangabe \"" + cp1252FromPath(folder / kKalmoraVersionFileName) +
                                   "\" von Kalmora fehlt.");
        return install;
    }
    install.version = std::string(trimControls(line));
    if (!isRecentKalmoraVersion(install.version))
        install.problems.push_back("Kalmora ist zu alt (Version " + install.version +
                                   "), bitte aktualisieren Sie Kalmora.");
    return install;
}

std::string fileVersionOf(const std::filesystem::path&)
{
    return {};
}

std::string programVersion()
{
    return XR_PROGRAM_VERSION;
}
