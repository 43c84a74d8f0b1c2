/*
 * Base fixture for model tests that work on real files. file() joins a name onto the per-test
 * scratch folder, and writeBytes and readBytes move whole file contents as raw bytes with no
 * newline translation.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/file_routines.h"
#include "support/expect_throw.h"
#include "support/scoped_waits.h"
#include "support/scratch_folder.h"

// A fresh folder per test, removed afterwards. File retries do not wait.
class ModelFileTest : public testing::Test
{
protected:
    [[nodiscard]] std::filesystem::path file(const std::string& name) const { return m_folder / name; }

    static void writeBytes(const std::filesystem::path& path, std::string_view bytes)
    {
        // Creates missing parent folders first, so names such as sub/setup.json can be written
        // directly.
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    [[nodiscard]] static std::string readBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    ScratchFolder m_scratch;
    ScopedWaits m_waits;
    // This member is initialised after m_scratch because members are built in declaration order.
    // Declaring it above m_scratch would read a folder that does not exist yet.
    std::filesystem::path m_folder = m_scratch.path();
};
