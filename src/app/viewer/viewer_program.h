#pragma once

#include <QString>

// The program started with a file ("xrechnung <file>", or "Öffnen mit" on Windows): the viewer window of
// received e-invoices showing that file, until it closes. Returns the process's exit code.
[[nodiscard]] int runViewerProgram(const QString& file);
