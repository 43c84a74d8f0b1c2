#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/file_routines.h"
#include "support/expect_throw.h"

// A fresh folder per test below the system's temporary folder, removed afterwards. File retries
// do not wait.
class ModelFileTest : public testing::Test
{
protected:
    void SetUp() override
    {
        static std::atomic<int> counter{0};
        m_folder = std::filesystem::temp_directory_path() /
                   ("xr-model-test-" + std::to_string(std::random_device{}()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        setRetryWaitForTesting([](std::chrono::milliseconds) {});
    }
    void TearDown() override
    {
        setRetryWaitForTesting({});
        std::error_code ec;
        std::filesystem::remove_all(m_folder, ec);
    }

    [[nodiscard]] std::filesystem::path file(const std::string& name) const { return m_folder / name; }

    static void writeBytes(const std::filesystem::path& path, std::string_view bytes)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    [[nodiscard]] static std::string readBytes(const std::filesystem::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::filesystem::path m_folder;
};
