/*
 * Off Windows the check always passes and Qt reports a missing plugin itself.
 */
#include "app/plugin_check.h"

bool checkWindowSystemPlugin()
{
    return true;
}
