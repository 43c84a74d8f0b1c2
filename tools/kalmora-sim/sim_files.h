#pragma once

#include <filesystem>
#include <string>

// The stand-in's files: sample files below a database folder, and files the services create for the companion.

// A file below the database folder: relative path (with "/") and its bytes.
struct SampleFile
{
    std::string relativePath;
    std::string content;
};

// Kalmora's program folder below the database folder, with a recent "version.txt".
inline constexpr const char* kSimKalmoraHome = "kalmora-home";

// Whether path names a file directly inside folder (after resolving links of the folder part); the file
// itself must not be a link.
[[nodiscard]] bool isFileDirectlyInside(const std::filesystem::path& path, const std::filesystem::path& folder);
