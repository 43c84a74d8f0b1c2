#include "testkit/system_env.h"

#include <cstdlib>

bool onWindows()
{
    return true;
}

std::vector<std::string> temporaryFolderVariables()
{
    // The variables that GetTempPath reads first.
    return {"TMP", "TEMP"};
}

std::filesystem::path scratchBase()
{
    return std::filesystem::temp_directory_path();
}

void setEnvironmentVariable(const std::string& name, const std::string& value)
{
    ::_putenv_s(name.c_str(), value.c_str());
}

void unsetEnvironmentVariable(const std::string& name)
{
    ::_putenv_s(name.c_str(), ""); // an empty value removes the variable
}

bool makeFifo(const std::filesystem::path&)
{
    return false;
}
