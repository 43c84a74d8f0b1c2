#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// One JSON value with Windows-1252 text. Children have stable addresses: a reference to a member
// or element stays valid until that value is removed or its parent is replaced by a load.
class TJSONValue
{
public:
    TJSONValue() = default;
    explicit TJSONValue(std::string name) : m_name(std::move(name)) {}
    // Copies are deep. Assignment replaces kind and content but keeps this value's name (its key).
    TJSONValue(const TJSONValue& other);
    TJSONValue& operator=(const TJSONValue& other);
    TJSONValue(TJSONValue&&) noexcept = default;
    TJSONValue& operator=(TJSONValue&& other) noexcept;
    ~TJSONValue() = default;

    [[nodiscard]] TJSONKind Kind() const { return m_kind; }
    [[nodiscard]] const std::string& Name() const { return m_name; } // key, or "" for roots and elements

    // Member lookup ignoring ASCII case; a missing key is added with an empty value.
    // An empty value becomes an object first; any other kind raises EJSONError.
    TJSONValue& operator[](std::string_view key);
    // Lookup without adding; nullptr when missing or when this is no object.
    [[nodiscard]] const TJSONValue* Find(std::string_view key) const;
    [[nodiscard]] TJSONValue* Find(std::string_view key);
    // Removes the first member of that name (ASCII case ignored); false when there is none.
    bool Remove(std::string_view key);

    // Array element; raises EJSONError when out of range or when this is no array.
    TJSONValue& Item(std::size_t index);
    [[nodiscard]] const TJSONValue& Item(std::size_t index) const;
    // Members of an object or elements of an array; 0 for scalars.
    [[nodiscard]] std::size_t Count() const { return m_children.size(); }
    // Appends an empty element; raises when this is no array (an empty value becomes one).
    TJSONValue& Add();
    // Child by position, for objects and arrays alike.
    [[nodiscard]] TJSONValue& Child(std::size_t index) { return *m_children.at(index); }
    [[nodiscard]] const TJSONValue& Child(std::size_t index) const { return *m_children.at(index); }

    // Conversions of the access rules; objects and arrays raise EJSONError. A number reads as text in
    // its shortest form of up to 15 significant digits; text reads as a number with "." or the German
    // "," as decimal separator (0 when it is no number), as an integer only when it is a whole decimal.
    [[nodiscard]] std::string AsText() const;
    [[nodiscard]] double AsNumber() const;
    [[nodiscard]] std::int64_t AsInteger() const;
    [[nodiscard]] bool AsBoolean() const;
    // Turn an empty value into an object or array in place; a scalar of another kind raises EJSONError.
    TJSONValue& AsObject();
    TJSONValue& AsArray();

    // Writing makes the value that kind, whatever it held (children are dropped).
    void SetText(std::string text);
    void SetNumber(double number);
    void SetInteger(std::int64_t number);
    void SetBoolean(bool value);
    void SetNull();
    void Clear(); // back to Empty

    // Compact or formatted (two blanks per level, CR LF) JSON text in Windows-1252 with the escape rules
    // of the files. Numbers are written so that they read back exactly; empty values are written as null.
    [[nodiscard]] std::string ToJSON(bool formatted) const;

private:
    friend class TJSONParser;
    std::string m_name;
    TJSONKind m_kind = TJSONKind::Empty;
    std::string m_text; // Text; for Number the number is in m_number
    double m_number = 0;
    bool m_boolean = false;
    std::vector<std::unique_ptr<TJSONValue>> m_children;
};

// "empty", "null", "text", "number", "boolean", "object" or "array", as the error messages name them.
[[nodiscard]] const char* JSONKindName(TJSONKind kind);

// A member of an object read without adding it: a missing member (or a value that is no object) reads
// as 0 or ""; a member that is an object or array raises EJSONError as AsNumber and AsText do.
[[nodiscard]] double memberNumber(const TJSONValue& object, std::string_view key);
[[nodiscard]] std::string memberText(const TJSONValue& object, std::string_view key);

struct TJSONParseResult
{
    bool ok = false;
    std::size_t offset = 0; // where parsing stopped on failure
    std::string message;    // what went wrong
};

// Parses Windows-1252 JSON text (up to its first zero byte) into root. Nesting deeper than
// kMaxJSONDepth fails. Never throws for bad input.
inline constexpr int kMaxJSONDepth = 512;
[[nodiscard]] TJSONParseResult ParseJSON(std::string_view text, TJSONValue& root);

// The largest JSON file the system reads (256 MiB); larger files are refused before a byte is read.
inline constexpr std::uintmax_t kMaxJSONFileBytes = 256u * 1024u * 1024u;
// Whether the file is larger than kMaxJSONFileBytes (false when it is missing or its size is unknown).
[[nodiscard]] bool IsJSONFileTooLarge(const std::filesystem::path& path);

// Reads a JSON file (no backup); false when the file is missing, unreadable, too large or not JSON.
[[nodiscard]] bool LoadJSONFile(const std::filesystem::path& path, TJSONValue& root);
// Loads the file; when it exists but fails and allowBackup is set, loads its ".~json" twin.
// On failure root is left empty. Returns whether something was loaded.
bool LoadJSONFileWithBackup(const std::filesystem::path& path, TJSONValue& root, bool allowBackup);
// Writes the document (folders created). False on failure.
[[nodiscard]] bool SaveJSONFile(const std::filesystem::path& path, const TJSONValue& root, bool formatted);
// The ".~json" twin of a settings or order file: same name, extension ".~json".
[[nodiscard]] std::filesystem::path BackupPathOf(const std::filesystem::path& path);
