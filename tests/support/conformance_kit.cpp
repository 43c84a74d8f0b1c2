/*
 * Locates the conformance kit, reports whether the run is under CI, and copies files into a queue
 * folder so the kit can check them later where it cannot run here.
 */
#include "support/conformance_kit.h"

#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

fs::path conformanceKit()
{
    // A variable that is set but empty falls back to the default folder.
    if (const char* dir = std::getenv("XRECHNUNG_CONFORMANCE_DIR"); dir != nullptr && *dir != '\0')
        return dir;
    return fs::path(XR_SOURCE_DIR).parent_path() / "shared" / "conformance";
}

bool underCI()
{
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

bool queuedForConformanceKit(const fs::path& file, const std::string& name)
{
    const char* queue = std::getenv("XR_CONFORMANCE_QUEUE");
    if (queue == nullptr || *queue == '\0')
        return false;
    fs::create_directories(queue);
    fs::copy_file(file, fs::path(queue) / name, fs::copy_options::overwrite_existing);
    return true;
}

bool queuedForConformanceKit(const std::vector<fs::path>& files, const std::string& prefix)
{
    bool queued = false;
    for (const auto& file : files)
        queued = queuedForConformanceKit(file, prefix + file.filename().string()) || queued;
    return queued;
}
