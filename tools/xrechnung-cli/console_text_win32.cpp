#include "console_text.h"

// The "A" command line and console already use the Windows code page.
std::string cp1252FromArgument(const char* argument)
{
    return argument;
}

std::string consoleText(const std::string& cp1252)
{
    return cp1252;
}
