#pragma once

#include <QString>

class QMimeData;

// The clipboard content of a generated file: the text "file://" + file and, in the same content, the file
// lists of the desktops' file managers (text/uri-list, x-special/gnome-copied-files), so that the file can be
// pasted in a folder.
[[nodiscard]] QMimeData* invoiceFileMimeData(const QString& file);
