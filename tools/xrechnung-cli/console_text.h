#pragma once

#include <string>

// A command-line argument as the core's Windows-1252 text.
[[nodiscard]] std::string cp1252FromArgument(const char* argument);
// Whether Windows-1252 holds every character of the argument (else cp1252FromArgument has '?' for some).
[[nodiscard]] bool isCp1252Argument(const char* argument);
// Windows-1252 text as the console shows it.
[[nodiscard]] std::string consoleText(const std::string& cp1252);
