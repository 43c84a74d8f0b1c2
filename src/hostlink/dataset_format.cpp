#include "hostlink/dataset_format.h"

#include "common/encoding.h"
#include "hostlink/extended_float.h"
#include "hostlink/virtual_dataset.h"
#include "platform/platform.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace dataset_value;

// Reads values from the bytes of a dataset file. Positions for messages are those of a stream read through a
// buffer of kBufferSize bytes: the number of bytes fetched so far, a multiple of the buffer size or the file end.
class ValueReader
{
public:
    explicit ValueReader(std::string_view bytes)
        : m_data(reinterpret_cast<const unsigned char*>(bytes.data())), m_size(bytes.size())
    {
    }

    [[nodiscard]] std::size_t size() const { return m_size; }

    std::uint8_t readByte()
    {
        need(1);
        return m_data[m_pos++];
    }

    // The next type byte without consuming it.
    std::uint8_t peekByte()
    {
        need(1);
        return m_data[m_pos];
    }

    const unsigned char* readBytes(std::size_t count)
    {
        need(count);
        const unsigned char* start = m_data + m_pos;
        m_pos += count;
        return start;
    }

    void skip(std::size_t count) { (void)readBytes(count); }

    template <typename T> T readLittle()
    {
        const unsigned char* p = readBytes(sizeof(T));
        std::make_unsigned_t<T> value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<std::make_unsigned_t<T>>(static_cast<std::make_unsigned_t<T>>(p[i]) << (8 * i));
        return static_cast<T>(value);
    }

    // Expects a list marker; otherwise skips the whole unexpected value and fails.
    void checkValue(std::uint8_t expected)
    {
        const std::uint8_t type = readByte();
        if (type == expected)
            return;
        --m_pos;
        skipValue();
        fail("SInvalidPropertyValue: TXReader.CheckValue ValueType: " + std::to_string(expected) + sizeStatement());
    }

    bool readBoolean()
    {
        const std::uint8_t type = readByte();
        if (type == kTrue)
            return true;
        if (type == kFalse)
            return false;
        fail("SInvalidPropertyValue: TXReader.ReadBoolean" + sizeStatement());
    }

    std::int32_t readIntegerOf(std::uint8_t type)
    {
        switch (type) {
        case kInt8:
            return static_cast<std::int8_t>(readByte());
        case kInt16:
            return readLittle<std::int16_t>();
        case kInt32:
            return readLittle<std::int32_t>();
        default:
            fail("SInvalidPropertyValue: TXReader.ReadInteger ReadValue invalid" + sizeStatement());
        }
    }

    std::int32_t readInteger() { return readIntegerOf(readByte()); }

    // A number: an extended float as it stands, or an integer (kept exact alongside its floating-point value).
    struct Number
    {
        bool exactInteger = false;
        std::int64_t integer = 0;
        double value = 0.0;
        unsigned char extended[10] = {};
    };

    Number readNumber()
    {
        Number number;
        const std::uint8_t type = readByte();
        if (type == kExtended) {
            std::memcpy(number.extended, readBytes(10), 10);
            number.value = extendedToDouble(number.extended);
        } else {
            number.exactInteger = true;
            number.integer = type == kInt64 ? readLittle<std::int64_t>() : readIntegerOf(type);
            number.value = static_cast<double>(number.integer);
        }
        return number;
    }

    // A text value; plain texts are a view into the file, converted ones live in a scratch buffer that the next
    // text replaces.
    std::string_view readText()
    {
        const std::uint8_t type = readByte();
        switch (type) {
        case kString: {
            const std::size_t length = readByte();
            return bytesAsText(readBytes(length), length);
        }
        case kLString: {
            const std::size_t length = readLength();
            return bytesAsText(readBytes(length), length);
        }
        case kWString: {
            const std::size_t count = readLength();
            need(count * 2); // count < 2^31, no overflow
            std::u16string units(count, u'\0');
            const unsigned char* p = readBytes(count * 2);
            for (std::size_t i = 0; i < count; ++i)
                units[i] = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
            m_scratch = toCp1252FromUtf16(units);
            return m_scratch;
        }
        case kUtf8: {
            const std::size_t length = readLength();
            m_scratch = utf8ToCp1252Strict(readBytes(length), length);
            return m_scratch;
        }
        default:
            fail("SInvalidPropertyValue: TXReader.ReadString ReadValue invalid" + sizeStatement());
        }
    }

    [[noreturn]] void fail(const std::string& detail) const
    {
        throw EReadError("TXReader.EReadError: " + detail + " At " + std::to_string(streamPosition()));
    }

    [[nodiscard]] std::string sizeStatement() const { return " Stream.Size=" + std::to_string(m_size); }

private:
    // Makes sure count more bytes exist; the file ending early is the plain "SReadError".
    void need(std::size_t count)
    {
        if (count > m_size - m_pos)
            throw EReadError("SReadError");
        if (m_pos + count > m_high)
            m_high = m_pos + count;
    }

    [[nodiscard]] std::size_t streamPosition() const
    {
        const std::size_t buffers = (m_high + TBinaryStreamFormat::kBufferSize - 1) / TBinaryStreamFormat::kBufferSize;
        const std::size_t fetched = buffers * TBinaryStreamFormat::kBufferSize;
        return fetched < m_size ? fetched : m_size;
    }

    // A 4-byte length of a text; a negative length cannot be right.
    std::size_t readLength()
    {
        const auto length = readLittle<std::int32_t>();
        if (length < 0)
            fail("SInvalidPropertyValue: TXReader.ReadString ReadValue invalid" + sizeStatement());
        return static_cast<std::size_t>(length);
    }

    static std::string_view bytesAsText(const unsigned char* p, std::size_t length)
    {
        return {reinterpret_cast<const char*>(p), length};
    }

    // UTF-8 in sequences of one to three bytes; any other or malformed sequence makes the whole text empty.
    static std::string utf8ToCp1252Strict(const unsigned char* p, std::size_t length)
    {
        std::string out;
        out.reserve(length);
        std::size_t i = 0;
        while (i < length) {
            const unsigned char lead = p[i];
            char32_t cp = 0;
            if (lead < 0x80) {
                cp = lead;
                i += 1;
            } else if (lead >= 0xC2 && lead <= 0xDF) {
                if (i + 1 >= length || (p[i + 1] & 0xC0) != 0x80)
                    return {};
                cp = static_cast<char32_t>(((lead & 0x1F) << 6) | (p[i + 1] & 0x3F));
                i += 2;
            } else if (lead >= 0xE0 && lead <= 0xEF) {
                if (i + 2 >= length || (p[i + 1] & 0xC0) != 0x80 || (p[i + 2] & 0xC0) != 0x80)
                    return {};
                cp = static_cast<char32_t>(((lead & 0x0F) << 12) | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F));
                if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) // overlong form or a lone surrogate
                    return {};
                i += 3;
            } else {
                return {};
            }
            const int byte = codePointToCp1252(cp);
            out += byte < 0 ? '?' : static_cast<char>(byte);
        }
        return out;
    }

    // Skips one value of any kind this format knows, nested lists included (no recursion: the depth is counted).
    void skipValue()
    {
        std::size_t depth = 0;
        do {
            switch (readByte()) {
            case kNull:
                if (depth > 0)
                    --depth;
                break;
            case kList:
                ++depth;
                break;
            case kInt8:
                skip(1);
                break;
            case kInt16:
                skip(2);
                break;
            case kInt32:
                skip(4);
                break;
            case kExtended:
                skip(10);
                break;
            case kString:
                skip(readByte());
                break;
            case kLString:
            case kUtf8: {
                const auto length = readLittle<std::int32_t>();
                skip(length < 0 ? 0 : static_cast<std::size_t>(length));
                break;
            }
            case kWString: {
                const auto count = readLittle<std::int32_t>();
                skip(count < 0 ? 0 : static_cast<std::size_t>(count) * 2);
                break;
            }
            case kInt64:
                skip(8);
                break;
            default: // booleans, and type bytes this format does not have: no payload
                break;
            }
        } while (depth > 0);
    }

    const unsigned char* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    std::size_t m_high = 0; // bytes consumed at most (a step back does not un-fetch the buffer)
    std::string m_scratch;  // the last converted text
};

bool isCurrencyCode(int typeCode)
{
    return typeCode == static_cast<int>(TFieldType::ftCurrency) || typeCode == static_cast<int>(TFieldType::ftBCD);
}

bool isDateCode(int typeCode)
{
    return typeCode >= static_cast<int>(TFieldType::ftDate) && typeCode <= static_cast<int>(TFieldType::ftDateTime);
}

// Stores a number into a field of the number class.
void storeNumber(TVirtualDataSet& table, ValueReader& reader, std::size_t row, std::size_t field, int typeCode,
                 const ValueReader::Number& number)
{
    if (typeCode == static_cast<int>(TFieldType::ftLargeint)) {
        std::int64_t value = number.integer;
        if (!number.exactInteger && !extendedToInt64(number.extended, value))
            reader.fail("SInvalidPropertyValue: TXReader.ReadFloat value out of range" + reader.sizeStatement());
        table.storeInteger(row, field, value);
        return;
    }
    if (isCurrencyCode(typeCode)) {
        constexpr std::int64_t kScale = 10000;
        std::int64_t units = 0;
        if (number.exactInteger && number.integer <= std::numeric_limits<std::int64_t>::max() / kScale &&
            number.integer >= std::numeric_limits<std::int64_t>::min() / kScale) {
            units = number.integer * kScale;
        } else {
            const double scaled = std::nearbyint(number.value * static_cast<double>(kScale));
            if (!std::isfinite(scaled) || scaled < -9223372036854775808.0 || scaled >= 9223372036854775808.0)
                reader.fail("SInvalidPropertyValue: TXReader.ReadFloat value out of range" + reader.sizeStatement());
            units = static_cast<std::int64_t>(scaled);
        }
        table.storeInteger(row, field, units);
        return;
    }
    if (isDateCode(typeCode) && number.value == 0.0) {
        table.storeNull(row, field); // Kalmora writes 0 for "no date"
        return;
    }
    table.storeFloat(row, field, number.value);
}

// The type code and value class of each field, looked up once per load.
struct FieldReading
{
    int typeCode;
    TValueClass valueClass;
};

// One group of a row record: the row head, then every field's null flag and value.
void readGroup(TVirtualDataSet& table, ValueReader& reader, std::size_t row, const std::vector<FieldReading>& fields)
{
    (void)reader.readInteger(); // the row head: its value means nothing to the table
    for (std::size_t f = 0; f < fields.size(); ++f) {
        if (reader.readBoolean()) {
            table.storeNull(row, f);
            continue;
        }
        const int typeCode = fields[f].typeCode;
        switch (fields[f].valueClass) {
        case TValueClass::Integer:
            table.storeInteger(row, f, reader.readInteger());
            break;
        case TValueClass::Boolean:
            table.storeInteger(row, f, reader.readBoolean() ? 1 : 0);
            break;
        case TValueClass::Number:
            storeNumber(table, reader, row, f, typeCode, reader.readNumber());
            break;
        case TValueClass::Text:
            table.storeText(row, f, reader.readText());
            break;
        }
    }
}

void loadInto(TVirtualDataSet& table, std::string_view bytes)
{
    if (!table.active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
    if (bytes.empty()) { // an empty file is an empty result
        table.First();
        return;
    }
    ValueReader reader(bytes);
    if (std::memcmp(reader.readBytes(4), kDatasetSignature.data(), 4) != 0)
        reader.fail("SInvalidImage");
    if (const std::size_t recordSize = table.recordSize(); recordSize != 0) {
        const std::size_t q = bytes.size() / recordSize;
        table.reserveRows(table.recordCount() + q + q / 50);
    }
    std::vector<FieldReading> fields;
    for (std::size_t f = 0; f < table.fieldCount(); ++f)
        fields.push_back({table.field(f).typeCode(), valueClassOf(table.field(f).typeCode())});
    bool inRow = false;
    try {
        reader.checkValue(kList);
        while (reader.peekByte() != kNull) {
            table.append();
            inRow = true;
            const std::size_t row = table.recordCount() - 1;
            reader.checkValue(kList);
            readGroup(table, reader, row, fields); // a row record without a group fails here on its end marker
            while (reader.peekByte() != kNull)
                readGroup(table, reader, row, fields); // a later group overwrites the row's values
            reader.checkValue(kNull);
            table.post();
            inRow = false;
        }
        reader.checkValue(kNull);
    } catch (...) {
        if (inRow)
            table.dropLastRow(); // only posted rows stay
        table.First();
        throw;
    }
    table.First();
}

} // namespace

void TBinaryStreamFormat::loadFile(TVirtualDataSet& table, const std::filesystem::path& path)
{
    if (!table.active())
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
    IPlatform& os = platform();
    MappedFile mapped;
    for (int attempt = 1; attempt <= kMapAttempts; ++attempt) {
        std::uint32_t error = 0;
        mapped = os.mapFileReadOnly(path, error);
        if (mapped.isOpen())
            break;
        if (attempt < kMapAttempts)
            os.sleepMs(kMapRetryMs); // Kalmora may still hold the file for a moment
    }
    loadInto(table, mapped.isOpen() ? mapped.bytes() : std::string_view());
}

void TBinaryStreamFormat::loadBytes(TVirtualDataSet& table, std::string_view bytes)
{
    loadInto(table, bytes);
}
