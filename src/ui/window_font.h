#pragma once

#include <QByteArray>
#include <QFont>

// The system's window font: Tahoma at pixelSize pixels.
[[nodiscard]] QFont windowFont(int pixelSize = 12, bool bold = false);
// Makes Tahoma available where the desktop lacks it but a copy is installed (Debian's fonts-wine), so that
// the windows keep their measures. Call once after the application object exists.
void registerWindowFont();
// A TrueType font file changed so that Qt measures its lines as Windows does: by the font's Windows ascent and
// descent (Windows ignores the flag that asks for the typographic ones) and from the outlines, not from embedded
// bitmap strikes. With the measures of the Tahoma copy itself, a line is too low for the dots of a capital
// umlaut, which a label then cuts off, and the lines of a label overlap. A file that is not a TrueType font, or
// is cut short, comes back unchanged.
[[nodiscard]] QByteArray withWindowsLineMetrics(QByteArray fontFile);
