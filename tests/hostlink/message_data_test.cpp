/*
 * Checks the message wire format and TStreamStorage, the block of named values each message
 * carries. A message is an 8-byte little-endian ID length, the ID, an 8-byte data size and the
 * data block. Each entry in the block is a 4-byte name length, the name at two bytes per
 * character, an 8-byte value size and the value. The helpers build these bytes by hand so tests
 * can compare encodeMessage output byte for byte, give parseMessage cut or out-of-range headers,
 * and append damaged blocks with appendRaw to show that lookups stop without reading past the end.
 */
#include "hostlink/message_data.h"

#include "common/error.h"
#include "support/expect_throw.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Bytes written as hexadecimal pairs, blanks ignored.
std::string hex(std::string_view text)
{
    // A first digit waits in high (-1 means none) until its partner arrives; a lone trailing digit
    // is dropped.
    std::string out;
    int high = -1;
    for (char c : text) {
        if (c == ' ')
            continue;
        // Letters are folded to lower case by OR 0x20, so 'E' (0x45) becomes 'e' and gives 'e' -
        // 'a' + 10 = 14, the same as 'e'.
        const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = digit;
        } else {
            out.push_back(static_cast<char>(high * 16 + digit));
            high = -1;
        }
    }
    return out;
}

std::string le64(std::int64_t value)
{
    // Casting to unsigned first keeps the shifts defined for negative values, so le64(-1) is eight
    // 0xff bytes.
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[i] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    return out;
}

std::string le32(std::int32_t value)
{
    // The first four bytes of the little-endian 64-bit form are the 32-bit value's bytes, so
    // le32(-2) is fe ff ff ff.
    return le64(value).substr(0, 4);
}

// The request of the command "GETJSON": empty ID, COMMAND, INDEX = -1, no DATA, SYNC = true (103 bytes).
const std::string kGetJsonRequest = hex("00 00 00 00 00 00 00 00"
                                        "57 00 00 00 00 00 00 00"
                                        "0e 00 00 00"
                                        "43 00 4f 00 4d 00 4d 00 41 00 4e 00 44 00"
                                        "0e 00 00 00 00 00 00 00"
                                        "47 00 45 00 54 00 4a 00 53 00 4f 00 4e 00"
                                        "0a 00 00 00"
                                        "49 00 4e 00 44 00 45 00 58 00"
                                        "04 00 00 00 00 00 00 00"
                                        "ff ff ff ff"
                                        "08 00 00 00"
                                        "53 00 59 00 4e 00 43 00"
                                        "01 00 00 00 00 00 00 00"
                                        "01");

MessagePtr getJsonRequest()
{
    MessagePtr message = newMessage();
    message->Data().WriteString("COMMAND", "GETJSON");
    message->Data().WriteInteger("INDEX", -1);
    // An empty string leaves no trace in the block, so this request still encodes to the same 103
    // bytes as the table.
    message->Data().WriteString("DATA", "");
    message->Data().WriteBoolean("SYNC", true);
    return message;
}

TEST(MessageWireTest, GetJsonRequestIsByteExact)
{
    ASSERT_EQ(kGetJsonRequest.size(), 103u);
    EXPECT_EQ(encodeMessage(*getJsonRequest()), kGetJsonRequest);
}

TEST(MessageWireTest, GetJsonRequestDecodes)
{
    MessageParseResult parsed = parseMessage(kGetJsonRequest);
    ASSERT_EQ(parsed.status, MessageParseStatus::ok);
    // offset counts the bytes consumed: here the whole input.
    EXPECT_EQ(parsed.offset, 103u);
    TStreamStorage& data = parsed.message->Data();
    EXPECT_EQ(parsed.message->GetID(), "");
    EXPECT_EQ(data.ReadString("COMMAND"), "GETJSON");
    EXPECT_EQ(data.readInteger("INDEX"), -1);
    EXPECT_EQ(data.readBoolean("SYNC"), true);
    EXPECT_EQ(data.ReadString("DATA"), "");
}

TEST(MessageWireTest, AnswerWithIdAndWindows1252TextRoundTrips)
{
    // "Auftr\xe4ge \x80" holds a Latin-1 letter and the euro sign, which is U+20AC in UTF-16.
    const std::string answer = hex("02 00 00 00 00 00 00 00"
                                   "4f 4b"
                                   "26 00 00 00 00 00 00 00"
                                   "08 00 00 00 44 00 41 00 54 00 41 00"
                                   "12 00 00 00 00 00 00 00"
                                   "41 00 75 00 66 00 74 00 72 00 e4 00 67 00 65 00 ac 20");
    MessagePtr message = newMessage();
    message->SetID("OK");
    message->Data().WriteString("DATA", "Auftr\xe4g"
                                        "e\x80");
    EXPECT_EQ(encodeMessage(*message), answer);

    MessageParseResult parsed = parseMessage(answer);
    ASSERT_EQ(parsed.status, MessageParseStatus::ok);
    EXPECT_EQ(parsed.message->GetID(), "OK");
    EXPECT_EQ(parsed.message->Data().ReadString("DATA"), "Auftr\xe4g"
                                                         "e\x80");
}

TEST(MessageWireTest, EmptyIdIsEightZeroBytes)
{
    // ID length 0 and data size 0 with nothing after them: 16 zero bytes.
    const std::string bytes = encodeMessage(*newMessage());
    EXPECT_EQ(bytes, std::string(16, '\0'));
}

TEST(StreamStorageTest, EmptyTextAndEmptyNamesLeaveNoTrace)
{
    TStreamStorage data;
    // Neither empty text nor an empty name appends anything, so the size stays 0.
    data.WriteString("DATA", "");
    data.WriteString("", "text");
    data.WriteInteger("", 7);
    data.WriteBoolean("", true);
    EXPECT_EQ(data.size(), 0);
    EXPECT_EQ(data.ReadString("DATA"), "");
}

TEST(StreamStorageTest, DuplicateNameIsRefusedWhateverTheKind)
{
    TStreamStorage data;
    data.WriteInteger("INDEX", -1);
    try {
        data.WriteString("INDEX", "again");
        FAIL() << "no error";
    } catch (const EKMError& error) {
        EXPECT_STREQ(error.what(), "Value with name \"INDEX\" already exists");
    }
    EXPECT_THROW_MSG(data.WriteBoolean("INDEX", true), EKMError, "Value with name \"INDEX\" already exists");
    // One entry: 4-byte name length, "INDEX" as 10 bytes, 8-byte value size, 4-byte integer. The
    // refused writes added nothing.
    EXPECT_EQ(data.size(), 4 + 10 + 8 + 4) << "the refused values were not appended";
}

TEST(StreamStorageTest, NamesMetWhileSearchingAreIndexed)
{
    MessageParseResult parsed = parseMessage(kGetJsonRequest);
    ASSERT_EQ(parsed.status, MessageParseStatus::ok);
    TStreamStorage& data = parsed.message->Data();
    EXPECT_EQ(data.indexedNames(), 0u);
    // A lookup scans on from scanPosition and indexes every name it passes, so finding INDEX also
    // indexes COMMAND, which comes first.
    EXPECT_EQ(data.readInteger("INDEX"), -1);
    EXPECT_EQ(data.indexedNames(), 2u) << "COMMAND was passed and indexed";
    const std::int64_t scanned = data.scanPosition();
    EXPECT_EQ(data.ReadString("COMMAND"), "GETJSON");
    EXPECT_EQ(data.scanPosition(), scanned) << "found through the index, no new scan";
    // A missing name runs the scan to the end and indexes SYNC on the way, which makes 3 (the
    // empty DATA was never stored); SYNC then comes from the index.
    EXPECT_EQ(data.ReadString("MISSING"), "");
    EXPECT_EQ(data.scanPosition(), data.size()) << "an absent name leaves the scan at the end";
    EXPECT_EQ(data.indexedNames(), 3u);
    EXPECT_EQ(data.readBoolean("SYNC"), true);
}

TEST(StreamStorageTest, NameComparisonIsExact)
{
    TStreamStorage data;
    data.WriteString("Data", "x");
    // Names are compared byte for byte, so "Data" is not found as "DATA".
    EXPECT_EQ(data.ReadString("DATA"), "");
    EXPECT_EQ(data.ReadString("Data"), "x");
}

TEST(StreamStorageTest, KindsOfWrongSizeAreNotRead)
{
    TStreamStorage data;
    data.WriteString("TEXT", "ab");
    data.WriteInteger("NUMBER", 70000);
    // readInteger takes any 4-byte value: "ab" is 4 bytes, read as the little-endian 0x00620061. A
    // boolean read refuses the 4-byte integer because its size does not match.
    EXPECT_EQ(data.readInteger("TEXT"), 0x00620061) << "a 4-byte text reads as its bytes";
    EXPECT_EQ(data.readBoolean("NUMBER"), std::nullopt);
    EXPECT_EQ(data.readInteger("NUMBER"), 70000);
    EXPECT_EQ(data.readInteger("ABSENT"), std::nullopt);
}

// A block received from a peer: its first named value is good, the rest as the case builds it.
std::string namedValue(std::string_view asciiName, std::string_view value)
{
    // The name length counts bytes, two per ASCII character, each written as the character and a
    // zero byte; the value follows raw after its 8-byte size.
    std::string out = le32(static_cast<std::int32_t>(asciiName.size() * 2));
    for (char c : asciiName) {
        out.push_back(c);
        out.push_back('\0');
    }
    return out + le64(static_cast<std::int64_t>(value.size())) + std::string(value);
}

struct DamagedCase
{
    const char* label;
    std::string tail; // behind a good value "A" = "x"
    friend void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.label; }
};

// Each tail breaks the entry after "A": a name or value length that is negative, runs past the
// end, is huge, or is cut off before its length field is complete.
const DamagedCase kDamaged[] = {
    {"negativeNameLength", le32(-2) + "B\0"},
    {"nameLengthBeyondEnd", le32(1000) + "B\0"},
    {"hugeNameLength", le32(0x7fffffff)},
    {"truncatedNameLength", "\x02\x00"},
    {"negativeValueSize", le32(2) + std::string("B\0", 2) + le64(-1) + "x\0"},
    {"valueSizeBeyondEnd", le32(2) + std::string("B\0", 2) + le64(100) + "x\0"},
    {"hugeValueSize", le32(2) + std::string("B\0", 2) + le64(INT64_MAX)},
    {"truncatedValueSize", le32(2) + std::string("B\0", 2) + "\x01\x00"},
};

class DamagedBlockTest : public testing::TestWithParam<DamagedCase>
{
};

TEST_P(DamagedBlockTest, EndsTheSearchWithoutReadingOutside)
{
    TStreamStorage data;
    // The good entry "A" comes first, so it shows that the damage behind it does not hide earlier
    // values.
    data.appendRaw(namedValue("A", std::string("x\0", 2)) + GetParam().tail);
    EXPECT_EQ(data.ReadString("B"), "");
    EXPECT_EQ(data.ReadString("C"), "");
    EXPECT_EQ(data.readInteger("B"), std::nullopt);
    EXPECT_EQ(data.ReadString("A"), "x") << "values before the damage stay readable";
}

INSTANTIATE_TEST_SUITE_P(All, DamagedBlockTest, testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(StreamStorageTest, OddTextSizeDropsTheHalfCodeUnit)
{
    TStreamStorage data;
    // The value is 3 bytes; only whole 2-byte units are read as text, so it reads as "a".
    data.appendRaw(namedValue("T", std::string("a\0b", 3)));
    EXPECT_EQ(data.ReadString("T"), "a");
}

struct ParseCase
{
    const char* label;
    std::string bytes;
    MessageParseStatus status;
    friend void PrintTo(const ParseCase& c, std::ostream* out) { *out << c.label; }
};

// Input cut off before a field is complete is truncated. -1 as the ID length is the closing
// marker. Other negative or above-limit lengths are bad. Two zero lengths are a whole empty
// message.
const ParseCase kParses[] = {
    {"empty", "", MessageParseStatus::truncated},
    {"shortIdLength", std::string(7, '\0'), MessageParseStatus::truncated},
    {"closingMarker", le64(-1), MessageParseStatus::closingMarker},
    {"negativeIdLength", le64(-2), MessageParseStatus::badIdLength},
    {"idLengthOverLimit", le64(kMaxMessagePart + 1), MessageParseStatus::badIdLength},
    {"idMissing", le64(3) + "ab", MessageParseStatus::truncated},
    {"dataSizeMissing", le64(0) + "\x01", MessageParseStatus::truncated},
    {"negativeDataSize", le64(0) + le64(-5), MessageParseStatus::badDataSize},
    {"dataSizeOverLimit", le64(0) + le64(INT64_MAX), MessageParseStatus::badDataSize},
    {"dataMissing", le64(0) + le64(kMaxMessagePart) + "abc", MessageParseStatus::truncated},
    {"emptyMessage", le64(0) + le64(0), MessageParseStatus::ok},
};

class ParseMessageTest : public testing::TestWithParam<ParseCase>
{
};

TEST_P(ParseMessageTest, ReportsTheStatus)
{
    MessageParseResult parsed = parseMessage(GetParam().bytes);
    EXPECT_EQ(parsed.status, GetParam().status);
    // A message comes back only with ok, and the offset never passes the end of the input.
    EXPECT_EQ(parsed.message != nullptr, GetParam().status == MessageParseStatus::ok);
    EXPECT_LE(parsed.offset, GetParam().bytes.size());
}

INSTANTIATE_TEST_SUITE_P(All, ParseMessageTest, testing::ValuesIn(kParses),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(MessageDataTest, MessagesAreSharedByReference)
{
    MessagePtr message = newMessage();
    // Copying a MessagePtr shares the one message: a change through other shows through message,
    // and use_count is 2.
    MessagePtr other = message;
    other->SetID("x");
    EXPECT_EQ(message->GetID(), "x");
    EXPECT_EQ(message.use_count(), 2);
}

} // namespace
