#pragma once

// The random values of the generated orders: the random source, texts, identifiers with check digits and dates.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "differential/order_generator.h"

namespace generator {

// Draws from a 64-bit Mersenne Twister, whose sequence the language fixes for every platform.
class Random
{
public:
    explicit Random(std::uint64_t seed) : m_engine(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(m_engine() % n); }
    int between(int low, int high) { return low + static_cast<int>(below(static_cast<std::size_t>(high - low + 1))); }
    bool chance(int percent) { return static_cast<int>(below(100)) < percent; }
    template <class T> const T& pick(const std::vector<T>& items) { return items[below(items.size())]; }

private:
    std::mt19937_64 m_engine;
};

// Texts for the fields of an order: plain words, awkward characters (markup, Windows-1252 0x80-0x9F, controls
// that XML cannot carry) and long texts, as far as the switches allow them.
class TextMaker
{
public:
    TextMaker(Random& random, const GeneratorSwitches& switches) : m_random(random), m_switches(switches) {}

    // One to three pieces; never empty, never blank only.
    std::string odd();
    // A text for a field that must keep its form: plain words most of the time.
    std::string word(const std::string& plain);
    // A text of 300 to 700 characters.
    std::string longText();
    // A text that is sometimes long.
    std::string maybeLong(int percent);
    // The text for a one-line term: every control character made a blank (the writer refuses them inside).
    static std::string oneLine(std::string text);

private:
    std::string piece();

    Random& m_random;
    const GeneratorSwitches& m_switches;
};

// count random decimal digits.
std::string randomDigits(Random& random, int count);
// A Leitweg-ID: coarse address, optional fine address, check digits by ISO 7064 MOD 97-10.
std::string leitwegId(Random& random);
// A German or Austrian IBAN with its check digits, in one of the forms users type (typedLower: grouped in lower
// case).
std::string iban(Random& random, bool& typedLower);

// A day of the proleptic Gregorian calendar.
struct Day
{
    int year, month, day;
};

// The days since 1970-01-01 of a day, and back.
long daysFromCivil(Day d);
Day civilFromDays(long z);
// The day as Kalmora's JSON writes a date: "YYYY-MM-DDT" + time, with "Z" when zulu.
std::string isoText(long days, const std::string& time = "00:00:00.000", bool zulu = false);
// The day as users type it: "D.M.YY" with shortYear, else "DD.MM.YYYY".
std::string germanDate(long days, bool shortYear);

} // namespace generator
