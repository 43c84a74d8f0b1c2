#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// The --host mode of xrechnung-cli: the order comes from the running Kalmora instance, as the editor loads it.

// What the host delivered: the database folder (Windows-1252, with its trailing separator), the order
// file written for "GETJSON", and the --out file when one was given.
struct HostModeOrder
{
    std::string database;
    std::filesystem::path orderFile;
    std::optional<std::filesystem::path> out;
};

// Generates the invoice of a delivered order as the --db/--order mode does; returns the exit code.
using HostModeGenerate = std::function<int(const HostModeOrder& order)>;

// Runs "--host [--out <file>]" (args are the arguments behind "--host"): chooses the Kalmora instance that
// started this process, asks it for the database folder ("DBPATH") and the open order ("GETJSON"), runs
// the billing query, then generate; the order file is deleted afterwards. Returns 2 for wrong arguments.
// Raises EKMError "Kalmora nicht erreichbar!" when Kalmora does not answer, and the billing query's errors.
int runHostMode(int argc, char** argv, const HostModeGenerate& generate);
