#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A fresh empty folder for one test, removed with everything in it at the end. On POSIX it lies below /tmp
// whatever TMPDIR says, so socket paths inside it stay short (a Unix socket path holds at most 108 bytes).
class ScratchFolder
{
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// A scratch folder that the system's temporary folder points at for the object's life (TMPDIR; TMP and TEMP on
// Windows): the program temporary folder, the discovery file and the POSIX pipes are private to the test. The
// previous values come back at the end.
class PrivateTempFolder : public ScratchFolder
{
public:
    PrivateTempFolder();
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> m_previous;
};
