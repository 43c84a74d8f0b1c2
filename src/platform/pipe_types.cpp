/*
 * Any ".." anywhere is refused, so even "a..b" fails, not only a ".." part.
 */
#include "platform/pipe_types.h"

bool isValidSocketPipeName(std::string_view name)
{
    if (name.empty() || name == "." || name.find("..") != std::string_view::npos)
        return false;
    for (char c : name) {
        if (c == '/' || c == '\\' || c == '\0')
            return false;
    }
    return true;
}
