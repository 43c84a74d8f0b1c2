/*
 * Implements a keyed byte-stream cipher over a 256-entry table. The constructor turns the settings
 * into a key stream and shuffles the table with it, and nextKeyByte then walks and alters the
 * table for each byte. scramble and descramble both XOR each byte with the next key byte and fold
 * the plain byte into the feedback, so both sides advance the state in the same way. One side
 * undoes the other only when both start from equal settings, which is why the free functions build
 * a new object for each call.
 */
#include "mail/scrambler.h"

#include <algorithm>
#include <utility>

TScrambler::TScrambler(const ScramblerSettings& settings)
{
    // A modulus below 2 is raised to 2, and a chain value of zero becomes 1, because zero would
    // stay zero under multiplication.
    const std::uint64_t modulus = std::max<std::uint32_t>(settings.modulus, 2);
    std::uint64_t chain = settings.chainStart % modulus;
    if (chain == 0)
        chain = 1;
    // The key stream: the key text repeated, each byte mixed with the running chain value. An empty key
    // still gives a stream from the chain alone.
    std::array<std::uint8_t, 256> stream{};
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const auto keyByte =
            settings.key.empty() ? std::uint8_t{0} : static_cast<std::uint8_t>(settings.key[i % settings.key.size()]);
        stream[i] = static_cast<std::uint8_t>(keyByte ^ (chain & 0xFF) ^ ((chain >> 16) & 0xFF));
        chain = (chain * settings.multiplier) % modulus;
        if (chain == 0)
            chain = 1;
    }
    for (std::size_t i = 0; i < m_table.size(); ++i)
        m_table[i] = static_cast<std::uint8_t>(i);
    m_feedback = static_cast<std::uint8_t>((chain >> 8) & 0xFF);
    std::uint8_t index = static_cast<std::uint8_t>(chain & 0xFF);
    for (std::size_t i = 0; i < m_table.size(); ++i) {
        // index wraps at 256 through the uint8 cast, so each swap keeps m_table a permutation of
        // 0..255.
        index = static_cast<std::uint8_t>(index + m_table[i] + stream[i]);
        std::swap(m_table[i], m_table[index]);
    }
    // The key stream says as much as the key: it does not stay in memory.
    volatile std::uint8_t* wipe = stream.data();
    for (std::size_t i = 0; i < stream.size(); ++i)
        wipe[i] = 0;
}

std::uint8_t TScrambler::nextKeyByte()
{
    m_first = static_cast<std::uint8_t>(m_first + 1);
    m_second = static_cast<std::uint8_t>(m_second + m_table[m_first]);
    const std::uint8_t a = m_table[m_first];
    const std::uint8_t b = m_table[m_second];
    // The feedback byte (the plain text so far) enters the table, so equal plain prefixes part ways.
    m_table[m_first] = static_cast<std::uint8_t>(b ^ m_feedback);
    m_table[m_second] = static_cast<std::uint8_t>(a + m_feedback);
    return m_table[static_cast<std::uint8_t>(a + b)];
}

std::string TScrambler::scramble(std::string_view plain)
{
    std::string out(plain.size(), '\0');
    for (std::size_t i = 0; i < plain.size(); ++i) {
        const auto in = static_cast<std::uint8_t>(plain[i]);
        out[i] = static_cast<char>(in ^ nextKeyByte());
        // The feedback takes the plain byte, not the output; that is why descramble folds in the
        // byte it recovers, so the two stay in step.
        m_feedback ^= in;
    }
    return out;
}

std::string TScrambler::descramble(std::string_view scrambled)
{
    std::string out(scrambled.size(), '\0');
    for (std::size_t i = 0; i < scrambled.size(); ++i) {
        const auto plain = static_cast<std::uint8_t>(static_cast<std::uint8_t>(scrambled[i]) ^ nextKeyByte());
        out[i] = static_cast<char>(plain);
        m_feedback ^= plain;
    }
    return out;
}

std::string scrambleSecret(std::string_view plain, const ScramblerSettings& settings)
{
    return TScrambler(settings).scramble(plain);
}

std::string scrambleSecret(std::string_view plain)
{
    return scrambleSecret(plain, mailSettings().scrambler);
}

std::string descrambleSecret(std::string_view scrambled, const ScramblerSettings& settings)
{
    return TScrambler(settings).descramble(scrambled);
}

std::string descrambleSecret(std::string_view scrambled)
{
    return descrambleSecret(scrambled, mailSettings().scrambler);
}
