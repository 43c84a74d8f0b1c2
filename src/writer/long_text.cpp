/*
 * Turns a long-text file into wrapped plain text. readLongTextFile loads the bytes up to a size
 * limit. longTextFromBytes skips the optional signature and its header with HeaderReader, cuts the
 * body at its first zero byte and passes RTF through readRtfText. wrapText then breaks the lines
 * at kLongTextWrapWidth and joins them with CR LF. Every failure on the way yields an empty string
 * instead of an exception.
 */
#include "writer/long_text.h"

#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>

#include "common/file_routines.h"
#include "writer/rtf_text.h"

namespace {

// Compared byte for byte with the first 20 bytes of the file; only a full match makes a header
// expected.
constexpr char kSignature[20] = {
    '\x12', '\xB5', '\x09', '\x00', // 636178
    '\xD0', '\x81', '\x00', '\x00', // 33232
    '\xCF', '\x04', '\x00', '\x00', // 1231
    '\x2F', '\x2C', '\x00', '\x00', // 11311
    '\x6F', '\x02', '\x00', '\x00', // 623
};

// Reads the header record of variant values; the offset behind it, or nothing when it is broken.
class HeaderReader
{
public:
    HeaderReader(std::string_view bytes, std::size_t pos) : m_bytes(bytes), m_pos(pos) {}

    // Returns the offset just behind the last header value; a missing "IMP" tag, a count above
    // kMaxLongTextHeaderValues or any broken value gives nullopt.
    std::optional<std::size_t> skipHeader()
    {
        if (!take(3) || m_bytes.substr(m_pos - 3, 3) != "IMP")
            return std::nullopt;
        std::uint32_t count = 0;
        if (!readUint32(count) || count > kMaxLongTextHeaderValues)
            return std::nullopt;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (!skipValue())
                return std::nullopt;
        }
        return m_pos;
    }

private:
    // m_pos never passes the end, so size minus pos cannot wrap, and n is checked against exactly
    // the bytes left.
    bool take(std::size_t n)
    {
        if (n > m_bytes.size() - m_pos)
            return false;
        m_pos += n;
        return true;
    }

    bool readUint32(std::uint32_t& value)
    {
        if (!take(4))
            return false;
        const auto* p = reinterpret_cast<const unsigned char*>(m_bytes.data() + m_pos - 4);
        // Little-endian: the bytes 05 01 00 00 give 5 + 1 * 256 = 261.
        value = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
        return true;
    }

    bool skipValue()
    {
        if (!take(1))
            return false;
        // Tag 0 has no payload, tags 1 and 2 have fixed 4 and 8 bytes, tag 3 has one byte and tag
        // 4 a length-prefixed text; any other tag makes the header broken.
        switch (static_cast<unsigned char>(m_bytes[m_pos - 1])) {
        case 0:
            return true;
        case 1:
            return take(4);
        case 2:
            return take(8);
        case 3:
            return take(1);
        case 4: {
            std::uint32_t length = 0;
            // The length is checked against the bytes that are there before anything is skipped.
            return readUint32(length) && take(length);
        }
        default:
            return false;
        }
    }

    std::string_view m_bytes;
    std::size_t m_pos;
};

} // namespace

std::string_view longTextSignature()
{
    return {kSignature, sizeof kSignature};
}

std::string longTextFromBytes(std::string_view bytes)
{
    std::size_t bodyStart = 0;
    // A file shorter than the signature compares unequal and is read whole as body.
    if (bytes.substr(0, sizeof kSignature) == longTextSignature()) {
        const auto behindHeader = HeaderReader(bytes, sizeof kSignature).skipHeader();
        if (!behindHeader)
            return {};
        bodyStart = *behindHeader;
    }
    std::string_view body = bytes.substr(bodyStart);
    // find gives npos when there is no zero byte, which keeps the whole body.
    body = body.substr(0, body.find('\0'));
    if (isRtfText(body)) {
        TRtfResult rtf = readRtfText(body);
        if (rtf.status != TRtfStatus::Ok)
            return {};
        return wrapText(rtf.text, kLongTextWrapWidth);
    }
    return wrapText(body, kLongTextWrapWidth);
}

std::string readLongTextFile(std::string_view cp1252Path)
{
    if (cp1252Path.empty())
        return {};
    try {
        const std::filesystem::path path = pathFromCp1252(cp1252Path);
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error))
            return {};
        const auto size = std::filesystem::file_size(path, error);
        if (error || size > kMaxLongTextFileSize)
            return {};
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return {};
        std::string bytes(static_cast<std::size_t>(size), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Keeps only the bytes actually read, should the file turn out shorter than file_size
        // reported.
        bytes.resize(static_cast<std::size_t>(in.gcount()));
        return longTextFromBytes(bytes);
    } catch (const std::exception&) {
        return {}; // an unreadable long text is no error of the invoice
    }
}

std::string wrapText(std::string_view text, std::size_t width)
{
    // Width 0 is raised to 1 so that each cut still moves forward through the line.
    if (width == 0)
        width = 1;
    std::string out;
    out.reserve(text.size() + text.size() / width * 2);
    bool firstLine = true;
    auto appendLine = [&](std::string_view line) {
        if (!firstLine)
            out += "\r\n";
        firstLine = false;
        out.append(line);
    };

    std::size_t pos = 0;
    while (true) {
        const std::size_t end = text.find_first_of("\r\n", pos);
        std::string_view line = text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        // With width 10, "hello world again": the last blank at or before index 10 is at 5, giving
        // "hello"; then "world again" gives "world", which leaves "again".
        while (line.size() > width) {
            // Break after the last blank that still lets the piece fit; hard at the width without one.
            std::size_t cut = line.rfind(' ', width);
            std::size_t next = cut + 1;
            // A blank at index 0 would give an empty piece, so that case cuts hard, like a line
            // without blanks.
            if (cut == std::string_view::npos || cut == 0) {
                cut = width;
                next = width;
            }
            std::string_view piece = line.substr(0, cut);
            while (!piece.empty() && piece.back() == ' ')
                piece.remove_suffix(1);
            appendLine(piece);
            line.remove_prefix(next);
            while (!line.empty() && line.front() == ' ')
                line.remove_prefix(1);
        }
        appendLine(line);
        if (end == std::string_view::npos)
            break;
        // CR LF counts as one line end, so "a\r\nb" makes two lines, not three.
        pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
    }
    return out;
}
