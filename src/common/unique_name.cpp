/*
 * Makes random names: a version-4 GUID built from std::random_device bytes, and the decimal ELF
 * hash of such a GUID for temporary file names.
 */
#include "common/unique_name.h"

#include <array>
#include <cstdio>
#include <random>

std::uint32_t elfHash(std::string_view text)
{
    std::uint32_t h = 0;
    for (const char c : text) {
        // Each byte shifts the hash four bits left; once the top four bits are set, they are
        // folded into bits 4 to 7 and cleared, which keeps the hash below 2^28.
        h = (h << 4) + static_cast<unsigned char>(c);
        const std::uint32_t g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
            h &= ~g;
        }
    }
    return h;
}

std::string newGuidText()
{
    // One generator per thread: std::random_device is not safe to share between threads.
    thread_local std::random_device device;
    std::array<unsigned char, 16> bytes{};
    // Each 32-bit draw fills four bytes, lowest byte first, so four draws fill all 16 bytes.
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        const auto word = static_cast<std::uint32_t>(device());
        for (std::size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    // 32 hex digits, 4 hyphens and the terminating NUL make 37 characters.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::string uniqueTempName()
{
    // The hash maps the GUID to a value below 2^28, so two calls can yield the same name.
    return std::to_string(elfHash(newGuidText()));
}
