#pragma once

#include <QString>

class QMimeData;

// The MIME name under which Qt hands the Windows clipboard format "Shell IDList Array" through unchanged.
inline constexpr const char* kShellIdListArrayFormat = "application/x-qt-windows-mime;value=\"Shell IDList Array\"";

// The clipboard content of a generated file: the text "file://" + file and, in the same content, the file
// lists of the desktops' file managers (text/uri-list, which is CF_HDROP on Windows, and
// x-special/gnome-copied-files; on Windows also "Shell IDList Array"), so that the file can be pasted in a
// folder.
[[nodiscard]] QMimeData* invoiceFileMimeData(const QString& file);
