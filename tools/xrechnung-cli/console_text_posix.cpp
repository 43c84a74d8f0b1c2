#include "console_text.h"

#include "common/encoding.h"

std::string cp1252FromArgument(const char* argument)
{
    return toCp1252FromUtf8(argument);
}

bool isCp1252Argument(const char* argument)
{
    // Characters the code page lacks (and invalid UTF-8) come back as '?': the round trip differs.
    return toUtf8FromCp1252(toCp1252FromUtf8(argument)) == argument;
}

std::string consoleText(const std::string& cp1252)
{
    return toUtf8FromCp1252(cp1252);
}
