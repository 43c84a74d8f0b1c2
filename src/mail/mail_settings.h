#pragma once

#include <cstdint>
#include <string>

// What Kalmora's installation fixes for its mail program and its account files. The companion and Kalmora's mail
// service (and the stand-in's) must agree on every value; the built-in defaults are those of a standard
// installation.

// The key and constants of the scrambler that hides the secrets of an account file.
struct ScramblerSettings
{
    std::string key = "t4k9m2q7x";         // 9 characters, digits and lower-case letters
    std::uint32_t multiplier = 48271;      // advances the 31-bit chain value
    std::uint32_t modulus = 2147483647;    // 2^31 - 1
    std::uint32_t chainStart = 0x5A17C3E9; // reduced by the modulus; 0 counts as 1
};

// Kalmora's mail program as installed.
struct MailProgramSettings
{
    std::string windowClass = "TKMMailServiceForm";    // class of its main window (Windows)
    std::string installerId = "KalmoraMail";           // uninstall key name before "_is1" (Windows)
    std::string programFile = "KalmoraMail.exe";       // program file in its folder (Windows)
    std::string posixProgramFile = "kalmora-mail";     // program file in its folder (POSIX)
    std::string homeVariable = "KALMORA_MAIL_HOME";    // names its folder (POSIX)
    std::string fallbackHomeVariable = "KALMORA_HOME"; // used when homeVariable is not set (POSIX)
};

// Everything above together.
struct MailSettings
{
    ScramblerSettings scrambler;
    MailProgramSettings program;
};

// The settings in force: the built-in defaults unless replaced. Thread-safe; each call copies.
[[nodiscard]] MailSettings mailSettings();
// Replaces the settings in force (a configured installation, or a test).
void setMailSettings(const MailSettings& settings);
