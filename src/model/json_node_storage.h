#pragma once

// The layout of TJSONValue nodes, shared by the units that build or walk nodes directly: json_value.cpp,
// json_parser.cpp and json_writer.cpp (the last two as friends of TJSONValue). It also defines the node
// accessors that TJSONValue declares inline (nameView, textView, setTextContent), so those units inline
// them. Only those files include it; everything else goes through the public interface of TJSONValue.

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string_view>

#include "model/json_value.h"

namespace json_storage {

static_assert(std::endian::native == std::endian::little, "short texts sit in the low bytes of the payload");

// A key shared by every value that carries it: reference count, length, then the bytes.
struct TJSONName
{
    std::atomic<std::uint32_t> refs;
    std::uint32_t length;
    [[nodiscard]] const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};

// A text longer than fits into the payload: length, then the bytes.
struct TJSONText
{
    std::uint64_t length;
    [[nodiscard]] const char* text() const { return reinterpret_cast<const char*>(this + 1); }
};

// Children side by side; the block of a parsed container holds exactly its children.
struct TJSONBlock
{
    std::uint32_t count;
    std::uint32_t capacity;
    [[nodiscard]] TJSONValue* items() { return reinterpret_cast<TJSONValue*>(this + 1); }
};

// A container that grew past its block: the blocks in order (none of them moves, so no child moves).
struct TJSONBlockList
{
    std::uint32_t count;
    std::uint32_t blocks;
    std::uint32_t room;
    std::uint32_t unused;
    [[nodiscard]] TJSONBlock** list() { return reinterpret_cast<TJSONBlock**>(this + 1); }
};

static_assert(sizeof(TJSONName) == 8 && sizeof(TJSONText) == 8 && sizeof(TJSONBlock) == 8);
static_assert(sizeof(TJSONValue) == 16, "a node is two machine words");

constexpr std::uint64_t kInlineFlag = 1;         // payload low bit of a short text
constexpr std::uint64_t kBlockListFlag = 1;      // payload low bit of a container with several blocks
constexpr std::size_t kInlineTextMax = 7;        // bytes of a short text
constexpr std::uint32_t kFirstBlockCapacity = 4; // of a container built by adding

inline void* allocate(std::size_t bytes)
{
    void* memory = std::malloc(bytes);
    if (!memory)
        throw std::bad_alloc();
    return memory;
}

inline TJSONName* newName(std::string_view text)
{
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("JSON key too long");
    auto* name = static_cast<TJSONName*>(allocate(sizeof(TJSONName) + text.size()));
    name->refs.store(1, std::memory_order_relaxed);
    name->length = static_cast<std::uint32_t>(text.size());
    std::memcpy(const_cast<char*>(name->text()), text.data(), text.size());
    return name;
}

inline void retainName(TJSONName* name)
{
    if (name)
        name->refs.fetch_add(1, std::memory_order_relaxed);
}

inline void releaseName(TJSONName* name)
{
    if (name && name->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
        std::free(name);
}

inline TJSONName* nameOf(std::uintptr_t head)
{
    return reinterpret_cast<TJSONName*>(head & ~std::uintptr_t{7});
}

// The children of a container payload, block by block.
template <typename Visit> void forEachBlock(std::uint64_t payload, Visit visit)
{
    if (payload == 0)
        return;
    if (payload & kBlockListFlag) {
        auto* list = reinterpret_cast<TJSONBlockList*>(payload & ~kBlockListFlag);
        for (std::uint32_t i = 0; i < list->blocks; ++i)
            visit(*list->list()[i]);
    } else {
        visit(*reinterpret_cast<TJSONBlock*>(payload));
    }
}

} // namespace json_storage

// The accessors of the node layout that TJSONValue declares inline, so that the parser and the writer
// read and fill nodes without a call per node.

inline std::string_view TJSONValue::nameView() const
{
    const json_storage::TJSONName* name = json_storage::nameOf(m_head);
    return name ? std::string_view(name->text(), name->length) : std::string_view();
}

inline std::string_view TJSONValue::textView() const
{
    if (m_payload & json_storage::kInlineFlag) {
        const char* bytes = reinterpret_cast<const char*>(&m_payload);
        return {bytes + 1, static_cast<std::size_t>((m_payload >> 1) & 7)};
    }
    const auto* text = reinterpret_cast<const json_storage::TJSONText*>(m_payload);
    return text ? std::string_view(text->text(), static_cast<std::size_t>(text->length)) : std::string_view();
}

inline void TJSONValue::setTextContent(std::string_view text)
{
    // Expects a value without content (kind Empty); the kind is set by the caller.
    if (text.size() <= json_storage::kInlineTextMax) {
        std::uint64_t payload = json_storage::kInlineFlag | (static_cast<std::uint64_t>(text.size()) << 1);
        std::memcpy(reinterpret_cast<char*>(&payload) + 1, text.data(), text.size());
        m_payload = payload;
        return;
    }
    auto* block =
        static_cast<json_storage::TJSONText*>(json_storage::allocate(sizeof(json_storage::TJSONText) + text.size()));
    block->length = text.size();
    std::memcpy(const_cast<char*>(block->text()), text.data(), text.size());
    m_payload = reinterpret_cast<std::uint64_t>(block);
}
