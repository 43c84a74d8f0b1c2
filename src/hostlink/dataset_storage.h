#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

// How TVirtualDataSet keeps its rows: column blocks and the text arena (internal to the host link).

constexpr std::size_t kBlockShift = 12;
constexpr std::size_t kBlockRows = std::size_t{1} << kBlockShift; // rows per column block
constexpr std::size_t kNullBytes = kBlockRows / 8;                // null bits at the start of each block

// How a column keeps its values.
enum class Storage : std::uint8_t
{
    Int32,   // small integer, integer, word, auto-increment
    Boolean, // one byte
    Int64,   // currency and BCD in ten-thousandths, large integer
    Float,   // float, date, time, date and time
    Text,    // a reference into the text arena
};

// The storage of a field type code.
[[nodiscard]] Storage storageOf(int typeCode);
// Bytes of one cell of that storage.
[[nodiscard]] std::size_t widthOf(Storage storage);

// ---------------------------------------------------------------------------------------------------------------
// Text arena: texts are appended to large chunks that never move, so a cell can keep a plain pointer. An entry is
// a length (one byte below 255, else 0xFF and four bytes) followed by the bytes; the empty text is a null pointer.

class DatasetTextArena
{
public:
    const char* add(std::string_view text)
    {
        if (text.empty())
            return nullptr;
        const std::size_t head = text.size() < 255 ? 1 : 5;
        const std::size_t need = head + text.size();
        char* entry = nullptr;
        if (need > kChunkSize / 16) {
            m_large.push_back(std::make_unique_for_overwrite<char[]>(need));
            m_bytes += need;
            entry = m_large.back().get();
        } else {
            if (m_chunks.empty() || m_used + need > kChunkSize) {
                m_chunks.push_back(std::make_unique_for_overwrite<char[]>(kChunkSize));
                m_bytes += kChunkSize;
                m_used = 0;
            }
            entry = m_chunks.back().get() + m_used;
            m_used += need;
        }
        if (head == 1) {
            entry[0] = static_cast<char>(text.size());
        } else {
            entry[0] = static_cast<char>(0xFF);
            const auto size = static_cast<std::uint32_t>(text.size());
            std::memcpy(entry + 1, &size, 4);
        }
        std::memcpy(entry + head, text.data(), text.size());
        return entry;
    }

    static std::string_view view(const char* entry)
    {
        if (entry == nullptr)
            return {};
        const auto first = static_cast<unsigned char>(entry[0]);
        if (first != 0xFF)
            return {entry + 1, first};
        std::uint32_t size = 0;
        std::memcpy(&size, entry + 1, 4);
        return {entry + 5, size};
    }

    void clear()
    {
        m_chunks.clear();
        m_large.clear();
        m_used = 0;
        m_bytes = 0;
    }

    [[nodiscard]] std::size_t bytes() const
    {
        return m_bytes + (m_chunks.capacity() + m_large.capacity()) * sizeof(void*);
    }

private:
    static constexpr std::size_t kChunkSize = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> m_chunks; // shared chunks, the last one being filled
    std::vector<std::unique_ptr<char[]>> m_large;  // one block per long text
    std::size_t m_used = 0;
    std::size_t m_bytes = 0;
};

// One column: blocks of kBlockRows rows, each the null bits followed by the cells.
struct DatasetColumn
{
    Storage storage = Storage::Text;
    std::size_t width = 8;
    std::vector<std::unique_ptr<unsigned char[]>> blocks;

    [[nodiscard]] std::size_t blockBytes() const { return kNullBytes + kBlockRows * width; }
    [[nodiscard]] unsigned char* cell(std::size_t row) const
    {
        return blocks[row >> kBlockShift].get() + kNullBytes + (row & (kBlockRows - 1)) * width;
    }
    [[nodiscard]] bool isNull(std::size_t row) const
    {
        const std::size_t inBlock = row & (kBlockRows - 1);
        return (blocks[row >> kBlockShift][inBlock >> 3] >> (inBlock & 7)) & 1u;
    }
    void setNull(std::size_t row, bool null)
    {
        const std::size_t inBlock = row & (kBlockRows - 1);
        unsigned char& bits = blocks[row >> kBlockShift][inBlock >> 3];
        const auto mask = static_cast<unsigned char>(1u << (inBlock & 7));
        bits = null ? static_cast<unsigned char>(bits | mask) : static_cast<unsigned char>(bits & ~mask);
    }
};
