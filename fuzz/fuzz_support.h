#pragma once

// What the fuzz targets share: a private scratch folder that also serves as the program temporary folder,
// file retries that never sleep, writing an input to a file, and stopping on a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "common/error.h"
#include "common/retry_wait.h"

namespace fuzzsupport {

// Removes the scratch folder when the process ends normally.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "xr-fuzz-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        m_path = pattern;
        // The program temporary folder lies below TMPDIR: keep it inside the scratch folder.
        std::filesystem::create_directories(m_path / "tmp");
        ::setenv("TMPDIR", (m_path / "tmp").c_str(), 1);
        setRetryWaitForTesting([](std::chrono::milliseconds) {});
    }
    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// The process's scratch folder, made on first use.
inline const std::filesystem::path& scratch()
{
    static const ScratchFolder folder;
    return folder.path();
}

// Writes the bytes as the whole content of the file (created or replaced).
inline void writeFile(const std::filesystem::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        std::abort();
}

// Stops the run as a finding, saying what went wrong.
[[noreturn]] inline void fail(std::string_view what)
{
    std::fprintf(stderr, "%.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

// A refusal of the system must say why.
inline void expectMessage(const EKMError& error)
{
    if (std::string_view(error.what()).empty())
        fail("a refusal without a message");
}

// The input as text.
inline std::string_view asText(const std::uint8_t* data, std::size_t size)
{
    return {reinterpret_cast<const char*>(data), size};
}

} // namespace fuzzsupport
