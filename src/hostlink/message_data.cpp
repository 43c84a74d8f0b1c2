/*
 * Stores named values in one byte block and turns whole messages into bytes and back. Each entry
 * is a 4-byte little-endian name size, the name as UTF-16LE, an 8-byte value size and the value
 * bytes; the Write methods append entries and the read methods find one by name. m_index maps each
 * name to the position of its value size and is filled both by append and by the lazy scan in
 * findValue. That scan resumes at m_scanPosition, which only grows, so no part of the block is
 * walked twice. encodeMessage and parseMessage use the pipe layout: ID length, ID, data size,
 * data.
 */
#include "hostlink/message_data.h"

#include "common/encoding.h"
#include "common/error.h"

#include <algorithm>

namespace {

// Writes lowest byte first through the unsigned type, so negative values keep their
// two's-complement bytes; an int32 of 258 gives 02 01 00 00.
template <typename T> void putLittleEndian(std::string& out, T value)
{
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// Reads sizeof(T) bytes starting at at, lowest first, with no bounds check; callers must ensure
// that they lie inside bytes.
template <typename T> T getLittleEndian(std::string_view bytes, std::size_t at)
{
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return static_cast<T>(bits);
}

// Each UTF-16 unit becomes two bytes, low byte first.
std::string utf16Bytes(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t unit : text) {
        out.push_back(static_cast<char>(unit & 0xFF));
        out.push_back(static_cast<char>(unit >> 8));
    }
    return out;
}

std::u16string utf16FromBytes(std::string_view bytes)
{
    // An odd trailing byte is dropped: 5 bytes give 2 units.
    std::u16string out(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                       (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return out;
}

} // namespace

void TStreamStorage::append(std::string_view name, std::string_view valueBytes)
{
    std::u16string key = toUtf16FromCp1252(name);
    // Duplicates are checked on the converted name, so two names that convert to the same UTF-16
    // text clash.
    if (m_index.contains(key))
        throw EKMError("Value with name \"" + std::string(name) + "\" already exists");
    // New names are indexed, so the scan for unindexed names only moves past them when everything before
    // them has been scanned already.
    const bool scannedToEnd = m_scanPosition >= size();
    const std::string nameBytes = utf16Bytes(key);
    putLittleEndian<std::int32_t>(m_stream, static_cast<std::int32_t>(nameBytes.size()));
    m_stream += nameBytes;
    // The index points at the value size, which is where valueAt expects to start.
    m_index.emplace(std::move(key), size());
    putLittleEndian<std::int64_t>(m_stream, static_cast<std::int64_t>(valueBytes.size()));
    m_stream.append(valueBytes);
    m_position = size();
    if (scannedToEnd)
        m_scanPosition = m_position;
}

void TStreamStorage::WriteString(std::string_view name, std::string_view text)
{
    // An empty name or empty text writes nothing, so reading it back gives the same empty string
    // as a missing name.
    if (name.empty() || text.empty())
        return;
    append(name, utf16Bytes(toUtf16FromCp1252(text)));
}

void TStreamStorage::WriteInteger(std::string_view name, std::int32_t value)
{
    if (name.empty())
        return;
    std::string bytes;
    // Exactly 4 bytes, the only size readInteger accepts.
    putLittleEndian<std::int32_t>(bytes, value);
    append(name, bytes);
}

void TStreamStorage::WriteBoolean(std::string_view name, bool value)
{
    if (name.empty())
        return;
    // One byte, 1 or 0; readBoolean takes any nonzero byte as true.
    append(name, std::string(1, value ? '\x01' : '\x00'));
}

std::optional<std::int64_t> TStreamStorage::findValue(const std::u16string& name)
{
    if (auto hit = m_index.find(name); hit != m_index.end())
        return hit->second;
    // Scan the names not met yet; every name passed is indexed so that no later look-up scans it again.
    // A length that points outside the block ends the scan: the rest of the block is unreadable.
    const std::string_view block = m_stream;
    const auto end = static_cast<std::int64_t>(block.size());
    std::int64_t position = std::max<std::int64_t>(0, m_scanPosition);
    std::optional<std::int64_t> found;
    while (position < end) {
        // Fewer than 4 bytes left cannot hold a name size, so the rest counts as unreadable.
        if (end - position < 4) {
            position = end;
            break;
        }
        const auto nameLength = getLittleEndian<std::int32_t>(block, static_cast<std::size_t>(position));
        if (nameLength < 0 || nameLength > end - position - 4) {
            position = end;
            break;
        }
        const std::u16string seen =
            utf16FromBytes(block.substr(static_cast<std::size_t>(position + 4), static_cast<std::size_t>(nameLength)));
        position += 4 + nameLength;
        // emplace keeps an earlier entry, so of two equal names the first one found wins; a name
        // is indexed even when its value size turns out bad, which valueAt then refuses.
        m_index.emplace(seen, position);
        if (end - position < 8) {
            position = end;
            break;
        }
        const auto valueSize = getLittleEndian<std::int64_t>(block, static_cast<std::size_t>(position));
        if (valueSize < 0 || valueSize > end - position - 8) {
            // A matching name with a bad value size is still returned, and the read then fails in
            // valueAt.
            if (seen == name)
                found = position;
            position = end;
            break;
        }
        // On a match the scan stops just past that entry, and later look-ups resume from there.
        if (seen == name) {
            found = position;
            position += 8 + valueSize;
            break;
        }
        position += 8 + valueSize;
    }
    m_position = position;
    m_scanPosition = std::max(m_scanPosition, position);
    return found;
}

std::optional<std::string_view> TStreamStorage::valueAt(std::int64_t sizePosition)
{
    const std::string_view block = m_stream;
    const auto end = static_cast<std::int64_t>(block.size());
    // A value size or value that runs past the block gives nullopt instead of a short view; the
    // view returned points into the block and is valid only until the block changes.
    if (sizePosition < 0 || end - sizePosition < 8)
        return std::nullopt;
    const auto valueSize = getLittleEndian<std::int64_t>(block, static_cast<std::size_t>(sizePosition));
    if (valueSize < 0 || valueSize > end - sizePosition - 8)
        return std::nullopt;
    // The scan position stays: a value found through the index lies behind scanned or written names only.
    m_position = sizePosition + 8 + valueSize;
    return block.substr(static_cast<std::size_t>(sizePosition + 8), static_cast<std::size_t>(valueSize));
}

std::string TStreamStorage::ReadString(std::string_view name)
{
    // A missing name, a damaged entry and stored empty text all read as "".
    auto at = findValue(toUtf16FromCp1252(name));
    if (!at)
        return {};
    auto value = valueAt(*at);
    if (!value)
        return {};
    return toCp1252FromUtf16(utf16FromBytes(*value));
}

std::optional<std::int32_t> TStreamStorage::readInteger(std::string_view name)
{
    auto at = findValue(toUtf16FromCp1252(name));
    if (!at)
        return std::nullopt;
    auto value = valueAt(*at);
    // A value of any size other than 4 reads as no value; it is neither cut nor padded.
    if (!value || value->size() != 4)
        return std::nullopt;
    return getLittleEndian<std::int32_t>(*value, 0);
}

std::optional<bool> TStreamStorage::readBoolean(std::string_view name)
{
    auto at = findValue(toUtf16FromCp1252(name));
    if (!at)
        return std::nullopt;
    auto value = valueAt(*at);
    if (!value || value->size() != 1)
        return std::nullopt;
    return (*value)[0] != 0;
}

MessagePtr newMessage()
{
    return std::make_shared<TMessageData>();
}

std::string encodeMessage(const IMessageData& message)
{
    const std::string id = message.GetID();
    const std::string& data = message.Data().bytes();
    std::string out;
    // The 16 extra bytes are the two length fields: an ID "A" with 3 data bytes encodes as 8 + 1 +
    // 8 + 3 = 20 bytes.
    out.reserve(16 + id.size() + data.size());
    putLittleEndian<std::int64_t>(out, static_cast<std::int64_t>(id.size()));
    out += id;
    putLittleEndian<std::int64_t>(out, static_cast<std::int64_t>(data.size()));
    out += data;
    return out;
}

MessageParseResult parseMessage(std::string_view bytes)
{
    // Whenever the bytes end before the message does, the result returns with its status
    // untouched, so the caller can wait for more; offset marks the end of the last field read.
    MessageParseResult result;
    std::size_t at = 0;
    if (bytes.size() < 8)
        return result;
    const auto idLength = getLittleEndian<std::int64_t>(bytes, 0);
    at = 8;
    result.offset = at;
    // The closing marker leaves offset 8, just past it.
    if (idLength == -1) {
        result.status = MessageParseStatus::closingMarker;
        return result;
    }
    if (idLength < 0 || idLength > kMaxMessagePart) {
        result.status = MessageParseStatus::badIdLength;
        return result;
    }
    // Checked against the bytes left after the length field, as an unsigned value once negatives
    // are refused.
    if (static_cast<std::uint64_t>(idLength) > bytes.size() - at)
        return result;
    const std::string_view id = bytes.substr(at, static_cast<std::size_t>(idLength));
    at += static_cast<std::size_t>(idLength);
    result.offset = at;
    if (bytes.size() - at < 8)
        return result;
    const auto dataSize = getLittleEndian<std::int64_t>(bytes, at);
    at += 8;
    result.offset = at;
    if (dataSize < 0 || dataSize > kMaxMessagePart) {
        result.status = MessageParseStatus::badDataSize;
        return result;
    }
    if (static_cast<std::uint64_t>(dataSize) > bytes.size() - at)
        return result;
    // A message is built only once every field is present, so an incomplete or bad parse yields
    // none.
    auto message = newMessage();
    message->SetID(id);
    message->Data().appendRaw(bytes.substr(at, static_cast<std::size_t>(dataSize)));
    message->Data().setPosition(0);
    // offset ends just past the data, where a following message in the same buffer starts.
    result.offset = at + static_cast<std::size_t>(dataSize);
    result.status = MessageParseStatus::ok;
    result.message = std::move(message);
    return result;
}
