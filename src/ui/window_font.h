#pragma once

#include <QFont>

// The application title: the caption of the editor window until its load and of every message box.
inline constexpr const char* kApplicationTitle = "XRechnung";

// The system's window font: Tahoma at pixelSize pixels.
[[nodiscard]] QFont windowFont(int pixelSize = 12, bool bold = false);
// Makes Tahoma available where the desktop lacks it but a copy is installed (Debian's fonts-wine), so that
// the windows keep their measures. Call once after the application object exists.
void registerWindowFont();
