#pragma once

#include <QString>

class QMimeData;

// The MIME name under which Qt hands the Windows clipboard format "Shell IDList Array" through unchanged: Qt
// registers a MIME name that it does not know as a clipboard format of that very name (Qt 6.4 registers the form
// "application/x-qt-windows-mime;value=..." under its whole text, which Explorer never asks for).
inline constexpr const char* kShellIdListArrayFormat = "Shell IDList Array";

// The clipboard content of a generated file: the text "file://" + file and, in the same content, the file
// lists of the desktops' file managers (text/uri-list, which is CF_HDROP on Windows, and
// x-special/gnome-copied-files; on Windows also "Shell IDList Array"), so that the file can be pasted in a
// folder.
[[nodiscard]] QMimeData* invoiceFileMimeData(const QString& file);
