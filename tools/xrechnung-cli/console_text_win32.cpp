#include "console_text.h"

#include <string_view>

// The "A" command line and console already use the Windows code page.
std::string cp1252FromArgument(const char* argument)
{
    return argument;
}

bool isCp1252Argument(const char* argument)
{
    // Windows put '?' in place of what the code page lacks; no file name holds a '?' of its own.
    return std::string_view(argument).find('?') == std::string_view::npos;
}

std::string consoleText(const std::string& cp1252)
{
    return cp1252;
}
