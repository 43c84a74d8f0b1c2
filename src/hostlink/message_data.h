#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

// The messages of the pipe link to Kalmora. A data block is a sequence of named values, all integers
// little-endian:
//   int32 N (byte length of the name) | N bytes UTF-16LE name | int64 S (byte length of the value) | S bytes value
// Text values are UTF-16LE (2 bytes per code unit), integers 4 bytes, booleans 1 byte (0/1).
// Names and texts are Windows-1252 on the caller's side and converted at this boundary.

// The largest ID length or data size that a message on the pipe may declare (256 MiB).
inline constexpr std::int64_t kMaxMessagePart = std::int64_t{256} * 1024 * 1024;

// The named values of one message: an in-memory byte stream plus an index of the names met so far.
class TStreamStorage
{
public:
    TStreamStorage() = default;

    // Appends a text value; nothing happens for an empty name or empty text.
    // Throws EKMError "Value with name "%s" already exists" when the name is known.
    void WriteString(std::string_view name, std::string_view text);
    // Appends a 4-byte integer value; nothing for an empty name; throws as WriteString for a known name.
    void WriteInteger(std::string_view name, std::int32_t value);
    // Appends a 1-byte boolean value; nothing for an empty name; throws as WriteString for a known name.
    void WriteBoolean(std::string_view name, bool value);

    // The text value of the name, "" when absent. Damaged blocks end the search (never throws).
    [[nodiscard]] std::string ReadString(std::string_view name);
    // The integer value of the name; std::nullopt when absent or not 4 bytes long.
    [[nodiscard]] std::optional<std::int32_t> readInteger(std::string_view name);
    // The boolean value of the name; std::nullopt when absent or not 1 byte long.
    [[nodiscard]] std::optional<bool> readBoolean(std::string_view name);

    // The raw data block.
    [[nodiscard]] const std::string& bytes() const { return m_stream; }
    [[nodiscard]] std::int64_t size() const { return static_cast<std::int64_t>(m_stream.size()); }
    // Appends raw bytes received from the pipe (the index is not touched).
    void appendRaw(std::string_view bytes) { m_stream.append(bytes); }
    // Moves the stream position (used after receiving: position 0).
    void setPosition(std::int64_t position) { m_position = position; }
    [[nodiscard]] std::int64_t position() const { return m_position; }
    // Stream position from which a search for an unindexed name continues.
    [[nodiscard]] std::int64_t scanPosition() const { return m_scanPosition; }
    // Number of names in the index (names written and names met while searching).
    [[nodiscard]] std::size_t indexedNames() const { return m_index.size(); }

private:
    // Position just behind the name (where its value size stands), or std::nullopt.
    [[nodiscard]] std::optional<std::int64_t> findValue(const std::u16string& name);
    // The value bytes behind a value-size position, or std::nullopt when the block is damaged there.
    [[nodiscard]] std::optional<std::string_view> valueAt(std::int64_t sizePosition);
    void append(std::string_view name, std::string_view valueBytes);

    std::string m_stream;
    std::int64_t m_position = 0;
    std::int64_t m_scanPosition = 0;
    std::unordered_map<std::u16string, std::int64_t> m_index;
};

// A pipe message: a single-byte message ID plus a data block. Shared (reference counted) through MessagePtr.
class IMessageData
{
public:
    virtual ~IMessageData() = default;
    [[nodiscard]] virtual std::string GetID() const = 0;
    [[nodiscard]] virtual TStreamStorage& Data() = 0;
    [[nodiscard]] virtual const TStreamStorage& Data() const = 0;
    virtual void SetID(std::string_view id) = 0;
};

using MessagePtr = std::shared_ptr<IMessageData>;

// The message implementation: an ID and an owned storage.
class TMessageData final : public IMessageData
{
public:
    [[nodiscard]] std::string GetID() const override { return m_id; }
    [[nodiscard]] TStreamStorage& Data() override { return m_data; }
    [[nodiscard]] const TStreamStorage& Data() const override { return m_data; }
    void SetID(std::string_view id) override { m_id = std::string(id); }

private:
    std::string m_id;
    TStreamStorage m_data;
};

// A new message with an empty ID and empty storage.
[[nodiscard]] MessagePtr newMessage();

// The bytes of a whole message as it travels on the pipe: int64 L, L ID bytes, int64 D, D data bytes.
[[nodiscard]] std::string encodeMessage(const IMessageData& message);

// Outcome of parsing a whole message from bytes.
enum class MessageParseStatus
{
    ok,
    truncated,     // the bytes end before the message does
    badIdLength,   // negative or larger than kMaxMessagePart
    badDataSize,   // negative or larger than kMaxMessagePart
    closingMarker, // the ID length is -1: the peer ends the exchange
};

struct MessageParseResult
{
    MessageParseStatus status = MessageParseStatus::truncated;
    std::size_t offset = 0; // where parsing stopped (behind the message when ok)
    MessagePtr message;     // set when ok
};

// Parses one message from the front of bytes (never throws, never allocates more than the input holds).
[[nodiscard]] MessageParseResult parseMessage(std::string_view bytes);
