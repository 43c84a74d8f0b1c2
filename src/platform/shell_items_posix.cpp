/*
 * The POSIX build's shell-item functions do nothing: both ID list arrays are empty and no file is
 * ever shown selected.
 */
#include "platform/shell_items.h"

std::string shellIdListArray(const std::filesystem::path&)
{
    return {};
}

std::string shellIdListArray(const std::vector<std::filesystem::path>&)
{
    return {};
}

bool showFileSelected(const std::filesystem::path&)
{
    return false;
}
