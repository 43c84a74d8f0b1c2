/*
 * POSIX variants: the shared documents folder comes from KALMORA_HOME, and neither sound can play,
 * so callers always ring the bell.
 */
#include "platform/desktop_folders.h"

#include <cstdlib>

#include "platform/kalmora_install.h"

std::filesystem::path commonDocumentsFolder()
{
    const char* home = std::getenv(kKalmoraHomeVariable);
    if (!home || !*home)
        return {};
    return std::filesystem::path(home) / "common-documents";
}

bool playCopySound()
{
    return false;
}

bool playDefaultBeep()
{
    return false;
}
