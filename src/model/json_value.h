#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

// Raised by the JSON layer; the message names the key and the two kinds involved.
class EJSONError : public EKMError
{
public:
    using EKMError::EKMError;
};

enum class TJSONKind
{
    Empty, // added by a lookup, never assigned
    Null,
    Text,
    Number,
    Boolean,
    Object,
    Array
};

// One JSON value with Windows-1252 text, kept in two machine words: the key (a shared, reference-counted name
// block) with the kind in its low bits, and the payload (the number, the boolean, a text of up to seven bytes
// in place, or a pointer to a longer text or to the children). Children sit side by side in blocks that never
// move once filled, so a reference to a member or element stays valid while members are added; it dies when
// the value is removed (removing a member also moves the members after it in its block) or its parent is
// replaced by a load.
class TJSONValue
{
public:
    TJSONValue() = default;
    explicit TJSONValue(std::string_view name);
    // Copies are deep (names are shared). Assignment replaces kind and content but keeps this value's name.
    TJSONValue(const TJSONValue& other);
    TJSONValue& operator=(const TJSONValue& other);
    TJSONValue(TJSONValue&& other) noexcept;
    TJSONValue& operator=(TJSONValue&& other) noexcept;
    ~TJSONValue();

    [[nodiscard]] TJSONKind kind() const { return static_cast<TJSONKind>(m_head & kKindMask); }
    [[nodiscard]] std::string name() const; // key, or "" for roots and elements

    // Member lookup ignoring ASCII case; a missing key is added with an empty value.
    // An empty value becomes an object first; any other kind raises EJSONError.
    TJSONValue& operator[](std::string_view key);
    // Lookup without adding; nullptr when missing or when this is no object.
    [[nodiscard]] const TJSONValue* find(std::string_view key) const;
    [[nodiscard]] TJSONValue* find(std::string_view key);
    // Removes the first member of that name (ASCII case ignored); false when there is none.
    bool remove(std::string_view key);

    // Array element; raises EJSONError when out of range or when this is no array.
    TJSONValue& item(std::size_t index);
    [[nodiscard]] const TJSONValue& item(std::size_t index) const;
    // Members of an object or elements of an array; 0 for scalars.
    [[nodiscard]] std::size_t count() const;
    // Appends an empty element; raises when this is no array (an empty value becomes one).
    TJSONValue& add();
    // Child by position, for objects and arrays alike; std::out_of_range beyond the last.
    [[nodiscard]] TJSONValue& child(std::size_t index);
    [[nodiscard]] const TJSONValue& child(std::size_t index) const;

    // Conversions of the access rules; objects and arrays raise EJSONError. A number reads as text in
    // its shortest form of up to 15 significant digits; text reads as a number with "." or the German
    // "," as decimal separator (0 when it is no number), as an integer only when it is a whole decimal.
    [[nodiscard]] std::string asText() const;
    [[nodiscard]] double asNumber() const;
    [[nodiscard]] std::int64_t asInteger() const;
    [[nodiscard]] bool asBoolean() const;
    // Turn an empty value into an object or array in place; a scalar of another kind raises EJSONError.
    TJSONValue& asObject();
    TJSONValue& asArray();

    // Writing makes the value that kind, whatever it held (children are dropped).
    void setText(std::string text);
    void setNumber(double number);
    void setInteger(std::int64_t number);
    void setBoolean(bool value);
    void setNull();
    void clear(); // back to Empty

    // Compact or formatted (two blanks per level, CR LF) JSON text in Windows-1252 with the escape rules
    // of the files. Numbers are written so that they read back exactly; empty values are written as null.
    [[nodiscard]] std::string toJSON(bool formatted) const;

private:
    // The parser and the writer (json_parser.cpp, json_writer.cpp) build and walk nodes directly, with the
    // layout of json_node_storage.h.
    friend class TJSONParser;
    friend class TJSONWriter;
    static constexpr std::uintptr_t kKindMask = 7;

    // nameView, textView and setTextContent are defined in json_node_storage.h.
    [[nodiscard]] inline std::string_view nameView() const;
    [[nodiscard]] inline std::string_view textView() const; // the text of a Text value
    void setKind(TJSONKind kind) { m_head = (m_head & ~kKindMask) | static_cast<std::uintptr_t>(kind); }
    inline void setTextContent(std::string_view text);
    void copyContent(const TJSONValue& other); // deep copy of kind and content into a value without content
    void destroyContent() noexcept;            // frees text and children; kind and payload are left stale
    void takeContent(TJSONValue& other) noexcept;
    TJSONValue& appendChild(std::string_view name);

    std::uintptr_t m_head = 0;   // name block address | kind
    std::uint64_t m_payload = 0; // number bits, boolean, short text, or the address of a text or children block
};

// "empty", "null", "text", "number", "boolean", "object" or "array", as the error messages name them.
[[nodiscard]] const char* jsonKindName(TJSONKind kind);

// A member of an object read without adding it: a missing member (or a value that is no object) reads
// as 0 or ""; a member that is an object or array raises EJSONError as asNumber and asText do.
[[nodiscard]] double memberNumber(const TJSONValue& object, std::string_view key);
[[nodiscard]] std::string memberText(const TJSONValue& object, std::string_view key);
