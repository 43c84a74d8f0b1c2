/*
 * POSIX answers for the test system queries: fixed values for the system and the scratch base,
 * setenv and unsetenv on this process, and mkfifo with read and write for the owner only (0600).
 */
#include "testkit/system_env.h"

#include <cstdlib>

#include <sys/stat.h>

bool onWindows()
{
    return false;
}

std::vector<std::string> temporaryFolderVariables()
{
    return {"TMPDIR"};
}

std::filesystem::path scratchBase()
{
    return "/tmp";
}

void setEnvironmentVariable(const std::string& name, const std::string& value)
{
    ::setenv(name.c_str(), value.c_str(), 1);
}

void unsetEnvironmentVariable(const std::string& name)
{
    ::unsetenv(name.c_str());
}

bool makeFifo(const std::filesystem::path& path)
{
    return ::mkfifo(path.c_str(), 0600) == 0;
}
