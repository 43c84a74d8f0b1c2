// host_probe: started by the Kalmora stand-in (--launch) in the integration tests. Chooses its Kalmora
// instance as the companion does and prints what it found; exits with 7 so the tests can see that the
// stand-in passes its child's exit code on.

#include <cstdio>
#include <exception>
#include <string>

#include "hostlink/host_commands.h"

int main()
{
    try {
        const std::string pipe = FindHostByParentProcess();
        const std::string database = HostRequest("DBPATH");
        std::printf("PIPE %s\nDBPATH %s\n", pipe.c_str(), database.c_str());
    } catch (const std::exception& error) {
        std::printf("ERROR %s\n", error.what());
        return 1;
    }
    return 7;
}
