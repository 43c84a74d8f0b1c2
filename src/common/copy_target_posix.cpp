#include "common/copy_target.h"

void clearCopyTarget(const std::filesystem::path&, const std::filesystem::path&)
{
    // copy_options::overwrite_existing replaces the target here.
}
