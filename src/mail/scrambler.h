#pragma once

#include "mail/mail_settings.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The keyed byte-stream cipher that hides the secrets of an account file from a casual look (it is no
// protection against anyone who knows the key). Output and input have the same length; every text is scrambled
// with a fresh state.
class TScrambler
{
public:
    explicit TScrambler(const ScramblerSettings& settings);

    // Scrambles plain bytes (the state advances).
    [[nodiscard]] std::string scramble(std::string_view plain);
    // Undoes scramble (the state advances).
    [[nodiscard]] std::string descramble(std::string_view scrambled);

private:
    [[nodiscard]] std::uint8_t nextKeyByte();

    std::array<std::uint8_t, 256> m_table{};
    std::uint8_t m_first = 0;
    std::uint8_t m_second = 0;
    std::uint8_t m_feedback = 0;
};

// One secret scrambled with a fresh state and the given (default: the current) settings.
[[nodiscard]] std::string scrambleSecret(std::string_view plain, const ScramblerSettings& settings);
[[nodiscard]] std::string scrambleSecret(std::string_view plain);
// One secret descrambled with a fresh state.
[[nodiscard]] std::string descrambleSecret(std::string_view scrambled, const ScramblerSettings& settings);
[[nodiscard]] std::string descrambleSecret(std::string_view scrambled);
