/*
 * Any "--preview" argument exits 2 with a message saying the preview is not built in, and the
 * usage text adds no lines.
 */
#include <iostream>
#include <string>

#include "preview_command.h"

// A build without Qt has no preview.
std::optional<int> runPreviewCommand(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--preview") {
            std::cerr << "Die Vorschau (--preview) ist in diesem Programm nicht enthalten.\n";
            return 2;
        }
    }
    return std::nullopt;
}

const char* previewUsage()
{
    return "";
}
