/*
 * Reads one text value from the Windows registry: opens the key for queries only in the chosen
 * hive and view, asks the value's type and size first, then reads it into a buffer one byte
 * larger, and expands environment variables when the type is REG_EXPAND_SZ.
 */
#include "platform/registry.h"

#include <windows.h>

#include <vector>

std::optional<std::string> readRegistryText(RegistryHive hive, bool view32, const std::string& key,
                                            const std::string& value)
{
    const HKEY root = hive == RegistryHive::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    const REGSAM view = view32 ? KEY_WOW64_32KEY : 0;
    HKEY handle = nullptr;
    if (::RegOpenKeyExA(root, key.c_str(), 0, KEY_QUERY_VALUE | view, &handle) != ERROR_SUCCESS)
        return std::nullopt;
    // Stays nullopt when either query fails or the type is not text; the key is closed on every
    // path after opening.
    std::optional<std::string> result;
    DWORD type = 0;
    DWORD size = 0;
    if (::RegQueryValueExA(handle, value.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ)) {
        std::vector<char> buffer(size + 1, '\0');
        if (::RegQueryValueExA(handle, value.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) ==
            ERROR_SUCCESS) {
            // A stored text need not end with its zero.
            std::string text(buffer.data());
            if (type == REG_EXPAND_SZ) {
                char expanded[MAX_PATH * 2] = {};
                const DWORD length = ::ExpandEnvironmentStringsA(text.c_str(), expanded, sizeof expanded);
                // The length includes the terminating zero; a result of 0 or one larger than the
                // buffer keeps the unexpanded text.
                if (length > 0 && length <= sizeof expanded)
                    text = expanded;
            }
            result = text;
        }
    }
    ::RegCloseKey(handle);
    return result;
}
