#pragma once

#include <cstddef>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

// The lines of an invoice as the writer builds them, kept in one buffer: every entry is followed by CR LF,
// so the buffer is the file's text once the entries are single physical lines. An entry is read as a view
// into the buffer, valid until the next change of the list.
class XmlLines
{
public:
    class Iterator
    {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = std::string_view;

        Iterator(const XmlLines* lines, std::size_t index) : m_lines(lines), m_index(index) {}
        std::string_view operator*() const { return (*m_lines)[m_index]; }
        Iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_index == other.m_index; }

    private:
        const XmlLines* m_lines;
        std::size_t m_index;
    };

    XmlLines() = default;
    XmlLines(std::initializer_list<std::string_view> entries)
    {
        for (const std::string_view entry : entries)
            push_back(entry);
    }

    // Writes one entry straight into the list's text, for large entries. Until finish() the entry is not part
    // of the list; an entry left unfinished (an exception on the way) is dropped with what was written to it.
    class EntryWriter
    {
    public:
        EntryWriter(XmlLines& lines, std::size_t reserveBytes);
        ~EntryWriter();
        EntryWriter(const EntryWriter&) = delete;
        EntryWriter& operator=(const EntryWriter&) = delete;
        // The list's text: append the entry's bytes here, nothing else.
        [[nodiscard]] std::string& text() { return m_lines.m_text; }
        [[nodiscard]] bool empty() const { return m_lines.m_text.size() == m_start; }
        // Appends CR LF and remembers it as a line end inside the entry.
        void lineBreak();
        // Makes the entry part of the list; what was written is looked at for bytes to convert and line ends.
        void finish();
        // The same for an entry known to hold plain ASCII whose only line ends came through lineBreak():
        // nothing is looked at again (checked in debug builds).
        void finishPlain();

    private:
        XmlLines& m_lines;
        std::size_t m_start;
        std::vector<std::size_t> m_innerEnds;
        bool m_finished = false;
    };

    // Appends one entry (Windows-1252 while the writer builds, UTF-8 after convertLinesToUtf8).
    void push_back(std::string_view entry);
    // Appends one entry made of the pieces one after another, without building it elsewhere first.
    void pushJoined(std::initializer_list<std::string_view> pieces);
    [[nodiscard]] std::size_t size() const { return m_ends.size(); }
    [[nodiscard]] bool empty() const { return m_ends.empty(); }
    [[nodiscard]] std::string_view operator[](std::size_t index) const;
    [[nodiscard]] std::string_view front() const { return (*this)[0]; }
    [[nodiscard]] std::string_view back() const { return (*this)[size() - 1]; }
    [[nodiscard]] Iterator begin() const { return {this, 0}; }
    [[nodiscard]] Iterator end() const { return {this, size()}; }
    void clear(); // also ends converting on append
    // Room for this many entries and bytes of text.
    void reserve(std::size_t entries, std::size_t bytes);
    // Every entry followed by CR LF.
    [[nodiscard]] const std::string& text() const { return m_text; }
    // Moves the text out and leaves the list empty.
    [[nodiscard]] std::string takeText();
    // The entries as separate strings (for tests and small lists).
    [[nodiscard]] std::vector<std::string> toVector() const;

    // Rebuilds the entries as UTF-8 entries of exactly one physical line each, as if all entries were
    // joined with CR LF after each and split again at CR LF, lone CR and lone LF. Works in place; nothing
    // to do once the list converts on append.
    void convertToUtf8();
    // From now on every appended entry is converted and split at once, while its bytes are still in the
    // cache; the list must be empty or converted already.
    void convertOnAppend() { m_convertOnAppend = true; }

    friend bool operator==(const XmlLines& lines, const std::vector<std::string>& entries);

private:
    [[nodiscard]] std::size_t startOf(std::size_t index) const { return index == 0 ? 0 : m_ends[index - 1] + 2; }

    void appendConverted(std::string_view entry);
    void registerTail(std::size_t start);

    std::string m_text;
    std::vector<std::size_t> m_ends; // end of each entry in m_text (its CR LF follows)
    bool m_convertOnAppend = false;
};

// For test output.
void PrintTo(const XmlLines& lines, std::ostream* os);
