#include "platform/instance_names.h"

#include <cstdint>

namespace {

// The visible part is only there for a person looking into the folder; the hash keeps the names apart.
constexpr std::size_t kVisibleLength = 48;

// FNV-1a, 64 bits: stable across runs and systems, which std::hash is not.
std::uint64_t nameHash(std::string_view name)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (char c : name) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

bool isPlain(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

} // namespace

std::string instanceLockFileName(std::string_view name)
{
    std::string result = "instance-";
    for (std::size_t i = 0; i < name.size() && i < kVisibleLength; ++i)
        result += isPlain(name[i]) ? name[i] : '_';
    result += '-';
    result += instanceNameHashText(name);
    result += ".lock";
    return result;
}

std::string instanceNameHashText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    const std::uint64_t hash = nameHash(text);
    std::string result;
    for (int shift = 60; shift >= 0; shift -= 4)
        result += kHex[(hash >> shift) & 0xf];
    return result;
}
