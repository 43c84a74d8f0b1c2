#pragma once

#include <QString>

// Shows a file selected in the desktop's file manager, or opens its folder where the file manager cannot
// select; false when neither worked. Returns at once.
bool showFileInFileManager(const QString& file);
