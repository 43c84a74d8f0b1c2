#include "console_text.h"

#include "common/encoding.h"

std::string cp1252FromArgument(const char* argument)
{
    return toCp1252FromUtf8(argument);
}

std::string consoleText(const std::string& cp1252)
{
    return toUtf8FromCp1252(cp1252);
}
