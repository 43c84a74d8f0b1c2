#pragma once

#include <QString>
#include <string>
#include <string_view>

// The one place where the system's Windows-1252 text meets Qt's Unicode text.

// A Windows-1252 text as a QString.
[[nodiscard]] QString qStringFromCp1252(std::string_view cp1252);
// A QString as Windows-1252; a character the code page cannot hold becomes '?' (see charactersOutsideCp1252).
[[nodiscard]] std::string cp1252FromQString(const QString& text);
// The characters of text that Windows-1252 cannot hold, each once, in the order they first occur; empty when
// the whole text fits.
[[nodiscard]] QString charactersOutsideCp1252(const QString& text);
