#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One info line of an order: a reference to another order of Kalmora's order table.
struct TAddInfoLine
{
    std::int32_t ORG_ID = 0; // record ID of the referenced order; 0 when not given
    std::string _1, _2, _3, _4, _5, _6, _7, _8;
    bool Forcedelete = false;
    std::string Key; // the row's key text (rows encoding only)

    // The free text _1 .. _8 by its number n (1..8); throws std::out_of_range for another number.
    [[nodiscard]] std::string& text(int n);
    [[nodiscard]] const std::string& text(int n) const;
};

// The info lines of an order, read from the "InfoLines" text of the order document. Two encodings: a component
// stream beginning with "TPF0", or comma-separated rows, each ending with CR LF.
class TAddInfoLines
{
public:
    // Clears the collection and reads the bytes; lines sorted by ORG_ID. Never throws: a damaged component stream
    // gives no lines (Info1 "", Info2 0); rows are read up to the last complete line.
    void loadFromBytes(std::string_view bytes);

    [[nodiscard]] std::size_t count() const { return m_items.size(); }
    // The line at a 0-based index; throws std::out_of_range past the end.
    [[nodiscard]] const TAddInfoLine& item(std::size_t index) const { return m_items.at(index); }
    [[nodiscard]] const std::vector<TAddInfoLine>& items() const { return m_items; }
    [[nodiscard]] const std::string& Info1() const { return m_info1; }
    [[nodiscard]] std::int32_t Info2() const { return m_info2; }

    // Removes all lines and resets Info1 and Info2.
    void clear();

private:
    void sortByOrgId();

    std::vector<TAddInfoLine> m_items;
    std::string m_info1;
    std::int32_t m_info2 = 0;
};

// The text of one value of the rows encoding with its escapes undone: "%0" NUL, "%c" CR, "%n" LF, "%%" "%"; a "%"
// before any other character is dropped with it, as is a "%" at the very end.
[[nodiscard]] std::string unescapeInfoValue(std::string_view value);
