#pragma once

#include <QString>

#include "common/file_links.h"

// The file roots of the text fields' links, made afresh for each use (which reads and rewrites the alias file):
// the alias file below the common documents folder, universal names from the platform.
[[nodiscard]] TInternalRootClass currentFileRoots();
// Puts the alias file below folder instead of the common documents folder (tests).
void setFileRootBase(const QString& folder);
