#pragma once

#include <optional>
#include <string>

// The registry hives the system reads (it never writes the registry).
enum class RegistryHive
{
    LocalMachine,
    CurrentUser
};

// A text value of a registry key (Windows only): REG_SZ as stored, REG_EXPAND_SZ with its environment variables
// expanded, read in this process's view of the registry or, with view32, in the 32-bit view. nullopt when the key
// or the value is missing or is not text.
[[nodiscard]] std::optional<std::string> readRegistryText(RegistryHive hive, bool view32, const std::string& key,
                                                          const std::string& value);
