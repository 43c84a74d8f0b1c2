#include "platform/kalmora_install.h"

#include <cstddef>

namespace {

// The digits of the oldest Kalmora that cannot take the button registration.
constexpr std::string_view kNewestTooOld = "60012537";

} // namespace

bool isRecentKalmoraVersion(std::string_view version)
{
    // Compared as digit text, so that no version is too long to be read as a number.
    std::string digits;
    for (char c : version) {
        if (c >= '0' && c <= '9' && !(digits.empty() && c == '0'))
            digits += c;
    }
    if (digits.size() != kNewestTooOld.size())
        return digits.size() > kNewestTooOld.size();
    return digits > kNewestTooOld;
}
