/*
 * Creates a uniquely named scratch folder and deletes it with its contents. The derived class also
 * points the temporary-folder variables at that folder and restores them afterwards.
 */
#include "support/scratch_folder.h"

#include <atomic>
#include <cstdlib>
#include <random>
#include <stdexcept>

#include "testkit/system_env.h"

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder()
{
    static std::atomic<unsigned> counter{0};
    const std::string prefix = "xrt-" + std::to_string(std::random_device{}() % 1000000) + "-";
    for (;;) {
        m_path = scratchBase() / (prefix + std::to_string(counter++));
        std::error_code error;
        // create_directories returns false without an error when the folder already exists, so the
        // loop tries the next counter; if xrt-42-0 is taken, xrt-42-1 is tried.
        if (fs::create_directories(m_path, error))
            break;
        if (error)
            throw std::runtime_error("cannot create the scratch folder " + m_path.string() + ": " + error.message());
    }
}

ScratchFolder::~ScratchFolder()
{
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

PrivateTempFolder::PrivateTempFolder()
{
    for (const std::string& name : temporaryFolderVariables()) {
        const char* value = std::getenv(name.c_str());
        // An unset variable is stored as nullopt, so the destructor unsets it instead of setting
        // it empty.
        m_previous.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
        setEnvironmentVariable(name, path().string());
    }
}

PrivateTempFolder::~PrivateTempFolder()
{
    for (const auto& [name, value] : m_previous) {
        if (value)
            setEnvironmentVariable(name, *value);
        else
            unsetEnvironmentVariable(name);
    }
}
