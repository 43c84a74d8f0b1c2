/*
 * Tests of the account list's file text: each account becomes one CRLF-ended record of quoted,
 * comma-ended fields, with line ends, NUL and percent written as %-codes and secrets scrambled.
 * Round-trip cases change one sample account, check the text and compare what reading makes of it;
 * further tables feed damaged text to the reader, undo escapes one by one and check byte-wise
 * sorting, and the last tests check scrambleSecret and descrambleSecret directly.
 */
#include "mail/account_file.h"
#include "mail/accounts.h"
#include "mail/scrambler.h"
#include "mail_test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace mailtest;

namespace {

// Each of the 256 byte values once, so a scrambled secret must survive NUL, quote, percent, CR and
// LF.
std::string allBytes()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(i);
    return bytes;
}

// One account written into the file text and read back: what the file must (not) contain, and what reading
// makes of the account (nullptr: the account comes back unchanged).
struct RoundTripCase
{
    // An empty fileContains or fileLacks means that check is skipped.
    const char* name;
    void (*set)(TACC&);
    std::string fileContains;
    std::string fileLacks;
    void (*afterRead)(TACC&) = nullptr;
};

// The expected texts show the written form: CR LF as %c%n, % as %%, NUL as %0, a quote inside a
// template as %| instead of a doubled quote. Colour 0 is written as clNone and reads back as
// kColorNone, 2 reads back as 0, a sender without @ and an empty template are replaced on reading,
// a path is cut to the file name when written, and text1 and imap.text2 are trimmed while text23
// keeps its spaces.
const RoundTripCase kRoundTrips[] = {
    {"CommaInDisplayName", [](TACC& a) { a.displayName = "M\xfcller, Hans"; }, "\"M\xfcller, Hans\",", ""},
    {"QuoteInDisplayName", [](TACC& a) { a.displayName = "Say \"hi\""; }, "\"Say \"\"hi\"\"\",", ""},
    {"CrLfWrittenOnOneLine", [](TACC& a) { a.text23 = "line 1\r\nline 2"; }, "\"line 1%c%nline 2\",", ""},
    {"PercentDoubled", [](TACC& a) { a.text24 = "100% sicher"; }, "\"100%% sicher\",", ""},
    {"NulEscaped", [](TACC& a) { a.text32 = std::string("a\0b", 3); }, "\"a%0b\",", ""},
    {"ExtendedEscapeInTemplates",
     [](TACC& a) {
         a.itemTemplate14 = "<FONT color=\"#FF0000\">[NAME]</FONT>";
         a.itemTemplate15 = "<IND x=\"20\">\r\n";
     },
     "\"<FONT color=%|#FF0000%|>[NAME]</FONT>\",\"<IND x=%|20%|>%c%n\",", "color=\"\"#"},
    {"NamedAndHexColours", [](TACC& a) { a.colour13 = 0xF0CAA6; }, "\"clRed\",\"clSkyBlue\",", ""},
    {"HexColour", [](TACC& a) { a.colour12 = 0x00123456; }, "\"$00123456\",", ""},
    {"SystemColour", [](TACC& a) { a.colour12 = static_cast<TColor>(0xFF00000F); }, "\"clBtnFace\",", ""},
    {"BlackBecomesNoColour", [](TACC& a) { a.colour12 = 0; }, "\"clNone\",\"$00123456\",", "",
     [](TACC& a) { a.colour12 = kColorNone; }},
    {"NumberTenKept", [](TACC& a) { a.number16 = 10; }, "\"10\",", ""},
    {"NumberTwoBecomesZero", [](TACC& a) { a.number16 = 2; }, "", "", [](TACC& a) { a.number16 = 0; }},
    {"SenderWithoutAtSignEmptied", [](TACC& a) { a.senderAddress = "Rechnungsstelle"; }, "\"Rechnungsstelle\",", "",
     [](TACC& a) { a.senderAddress.clear(); }},
    {"FileNameWithoutPath", [](TACC& a) { a.fileName11 = "C:\\Kalmora\\Signaturen\\firma.htm"; }, "\"firma.htm\",",
     "Signaturen", [](TACC& a) { a.fileName11 = "firma.htm"; }},
    {"EmptyTemplatesGetDefaults",
     [](TACC& a) {
         a.itemTemplate14.clear();
         a.itemTemplate15.clear();
     },
     "\"\",\"\",", "",
     [](TACC& a) {
         a.itemTemplate14 = ItemTemplate2();
         a.itemTemplate15 = ItemTemplate1();
     }},
    {"TrimmedColumns",
     [](TACC& a) {
         a.text1 = "  smtp.example.de\t";
         a.imap.text2 = " 993 ";
         a.text23 = " carried ";
     },
     "\" carried \",", "",
     [](TACC& a) {
         a.text1 = "smtp.example.de";
         a.imap.text2 = "993";
     }},
    {"SecretsNotPlainInFile",
     [](TACC& a) {
         a.secret4 = "Geheimnis-4711";
         a.secret9 = "Kennwort-0815";
         a.imap.secret = "Imap-Passwort";
     },
     "", "Geheimnis-4711"},
    {"SecretOfEveryByte", [](TACC& a) { a.secret9 = allBytes(); }, "", ""},
    {"FlagsCleared",
     [](TACC& a) {
         a.flag0 = false;
         a.imap.flag2 = false;
     },
     "\"0\",", ""},
};

class AccountRoundTripTest : public testing::TestWithParam<RoundTripCase>
{
};

TEST_P(AccountRoundTripTest, WritesAndReadsBack)
{
    const RoundTripCase& c = GetParam();
    TAccounts accounts;
    TACC written = sampleAccount("Buchhaltung", "acc-1");
    c.set(written);
    accounts.add(written);
    accounts.add(sampleAccount("Zweites Konto", "acc-2"));

    const std::string text = accounts.accountsText();
    if (!c.fileContains.empty()) {
        // Printing the whole text on failure shows where the expected piece went missing.
        EXPECT_NE(text.find(c.fileContains), std::string::npos) << text;
    }
    if (!c.fileLacks.empty()) {
        EXPECT_EQ(text.find(c.fileLacks), std::string::npos) << text;
    }
    // Two records, each on one line of its own.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);

    TAccounts read;
    read.readAccountsText(text);
    ASSERT_EQ(read.count(), 2u);
    // The expected account is the written one, changed only where reading is meant to change it.
    TACC expected = written;
    if (c.afterRead != nullptr)
        c.afterRead(expected);
    EXPECT_EQ(read.item(0), expected);
    // The unchanged second account shows the first record's fields did not run over into it.
    EXPECT_EQ(read.item(1), sampleAccount("Zweites Konto", "acc-2"));
}

INSTANTIATE_TEST_SUITE_P(All, AccountRoundTripTest, testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// A default account ends in an empty quoted field and its comma, then CR LF: the five bytes
// "",\r\n.
TEST(AccountFileTest, RecordIsThirtySevenQuotedFieldsEachWithComma)
{
    TAccounts accounts;
    accounts.add(TACC{});
    const std::string text = accounts.accountsText();
    ASSERT_GE(text.size(), 2u);
    EXPECT_EQ(text.substr(text.size() - 5), "\"\",\r\n");
    const auto records = splitAccountRecords(text);
    ASSERT_EQ(records.size(), 1u);
    ASSERT_EQ(records[0].size(), static_cast<std::size_t>(kAccountColumns));
    EXPECT_EQ(records[0][0], "0");
    // Field 12 is colour12, which a default account writes as clNone.
    EXPECT_EQ(records[0][12], "clNone");
    EXPECT_EQ(records[0][16], "0");
    EXPECT_EQ(records[0][34], "");
}

TEST(AccountFileTest, EmptyListIsEmptyFile)
{
    TAccounts accounts;
    std::stringstream stream("old content");
    // Writing the empty list leaves the stream empty although it held text before, and the next
    // write yields exactly accountsText, so each write replaces the stream's content.
    accounts.WriteAccounts(stream);
    EXPECT_EQ(stream.str(), "");
    accounts.add(sampleAccount("A", "a"));
    accounts.WriteAccounts(stream);
    EXPECT_EQ(stream.str(), accounts.accountsText());
    TAccounts read;
    read.ReadAccounts(stream);
    ASSERT_EQ(read.count(), 1u);
    EXPECT_EQ(read.item(0), sampleAccount("A", "a"));
}

struct EscapeCase
{
    const char* name;
    std::string escaped;
    bool extended;
    std::string plain;
};

// %0, %n, %c and %% stand for NUL, LF, CR and %; %| is a quote only with extended set and is
// dropped otherwise. Any other code, a lone % at the end and upper-case letters are dropped
// together with the %, as "50%x Rabatt" becomes "50 Rabatt".
const EscapeCase kUnescapes[] = {
    {"Codes", "%0%n%c%%", false, std::string("\0\n\r%", 4)},
    {"BarInTemplate", "a%|b", true, "a\"b"},
    {"BarElsewhereDropped", "a%|b", false, "ab"},
    {"UnknownCodeDropped", "50%x Rabatt", false, "50 Rabatt"},
    {"PercentAtEnd", "abc%", false, "abc"},
    {"UpperCaseCodeIsUnknown", "a%Nb", false, "ab"},
};

class UnescapeTest : public testing::TestWithParam<EscapeCase>
{
};

TEST_P(UnescapeTest, Undoes)
{
    EXPECT_EQ(unescapeAccountField(GetParam().escaped, GetParam().extended), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(All, UnescapeTest, testing::ValuesIn(kUnescapes),
                         [](const auto& info) { return std::string(info.param.name); });

// Damaged input: what comes out, and that it comes out without a crash.
struct BadInputCase
{
    const char* name;
    std::string text;
    // How many accounts the list must hold after reading; check, when set, looks at their fields.
    std::size_t count;
    void (*check)(const TAccounts&) = nullptr;
};

std::string fullRecordWithoutLineEnd()
{
    TAccounts accounts;
    accounts.add(sampleAccount("Ohne Zeilenende", "k"));
    std::string text = accounts.accountsText();
    // Drops the final CR LF, leaving a complete record without a line end.
    text.resize(text.size() - 2);
    return text;
}

std::string manyRecords()
{
    std::string text;
    // 10000 records, each with a key and display name numbered by i, so the last one's display
    // name is "Konto 9999".
    for (int i = 0; i < 10000; ++i)
        text += "\"1\",\"host\",,,,,,,,,,,,,,,,,\"key" + std::to_string(i) + "\",,,,,,,,,,,,,,,,\"Konto " +
                std::to_string(i) + "\",\r\n";
    return text;
}

// Missing fields get their defaults (no colour, default templates); quotes only open a field at
// its start; an unclosed quote runs to the line end, comma included. Unknown or out-of-range
// colours become kColorNone, while colour names ignore case and plain decimals count; a lone CR
// ends a record, and 160 commas, more fields than a record has, still make one record.
const BadInputCase kBadInputs[] = {
    {"Empty", "", 0},
    {"OnlyLineEnds", "\r\n\r\n", 0},
    {"ShortRecord", "\"1\",\" host \",\r\n", 1,
     [](const TAccounts& a) {
         EXPECT_TRUE(a.item(0).flag0);
         EXPECT_EQ(a.item(0).text1, "host");
         EXPECT_EQ(a.item(0).displayName, "");
         EXPECT_EQ(a.item(0).colour12, kColorNone);
         EXPECT_EQ(a.item(0).itemTemplate14, ItemTemplate2());
         EXPECT_EQ(a.item(0).itemTemplate15, ItemTemplate1());
     }},
    {"LastRecordWithoutLineEnd", fullRecordWithoutLineEnd(), 1,
     [](const TAccounts& a) { EXPECT_EQ(a.item(0), sampleAccount("Ohne Zeilenende", "k")); }},
    {"UnquotedFields", "1,a b,c\r\n", 1,
     [](const TAccounts& a) {
         EXPECT_TRUE(a.item(0).flag0);
         EXPECT_EQ(a.item(0).text1, "a b");
         EXPECT_EQ(a.item(0).text2, "c");
     }},
    {"QuoteInsideUnquotedField", "0,ab\"c,\"d\"e\"f,\r\n", 1,
     [](const TAccounts& a) {
         EXPECT_EQ(a.item(0).text1, "ab\"c");
         EXPECT_EQ(a.item(0).text2, "de\"f");
     }},
    {"UnclosedQuote", "0,\"abc, def\r\n", 1, [](const TAccounts& a) { EXPECT_EQ(a.item(0).text1, "abc, def"); }},
    {"PercentSignsInOddPlaces", "0,%,\"%\",\"a%\",%%%\r\n", 1,
     [](const TAccounts& a) {
         EXPECT_EQ(a.item(0).text1, "");
         EXPECT_EQ(a.item(0).text2, "");
         EXPECT_EQ(a.item(0).text3, "a");
     }},
    {"ColourThatIsNoColour", "0,,,,,,,,,,,,\"clPink\",\"$GG\",\r\n0,,,,,,,,,,,,\"\",\"99999999999\",\r\n", 2,
     [](const TAccounts& a) {
         for (std::size_t i = 0; i < 2; ++i) {
             EXPECT_EQ(a.item(i).colour12, kColorNone);
             EXPECT_EQ(a.item(i).colour13, kColorNone);
         }
     }},
    {"ColourByOtherSpellings", "0,,,,,,,,,,,,\"CLRED\",\"255\",\r\n", 1,
     [](const TAccounts& a) {
         EXPECT_EQ(a.item(0).colour12, 0x0000FF);
         EXPECT_EQ(a.item(0).colour13, 255);
     }},
    {"NumberThatIsNoNumber", "0,,,,,,,,,,,,,,,,\"1x\",\r\n", 1,
     [](const TAccounts& a) { EXPECT_EQ(a.item(0).number16, 0); }},
    {"LoneCrSeparatesRecords", "\"1\",\r\"0\",\"x\",\r\n", 2,
     [](const TAccounts& a) { EXPECT_EQ(a.item(1).text1, "x"); }},
    {"ExtraFieldsIgnored", std::string(40 * 4, ',') + "\r\n", 1, nullptr},
    {"TenThousandRecords", manyRecords(), 10000,
     [](const TAccounts& a) { EXPECT_EQ(a.item(9999).displayName, "Konto 9999"); }},
};

class AccountBadInputTest : public testing::TestWithParam<BadInputCase>
{
};

TEST_P(AccountBadInputTest, ReadsWithoutCrash)
{
    const BadInputCase& c = GetParam();
    TAccounts accounts;
    // The account already in the list must be gone afterwards: the Empty case's count of 0 shows
    // reading replaces the list.
    accounts.add(sampleAccount("replaced", "old"));
    std::istringstream stream(c.text);
    accounts.ReadAccounts(stream);
    ASSERT_EQ(accounts.count(), c.count);
    if (c.check != nullptr)
        c.check(accounts);
    // Whatever was read can be written and read again.
    TAccounts again;
    // Whatever damaged text produced must survive a further write and read with the same count.
    again.readAccountsText(accounts.accountsText());
    EXPECT_EQ(again.count(), c.count);
}

INSTANTIATE_TEST_SUITE_P(All, AccountBadInputTest, testing::ValuesIn(kBadInputs),
                         [](const auto& info) { return std::string(info.param.name); });

struct SortCase
{
    const char* name;
    std::vector<std::pair<std::string, std::string>> accounts; // display name, key
    std::vector<std::string> sortedKeys;
};

// Comparison is by byte value: upper-case ASCII comes before lower case, a byte of 0x80 or more
// after all ASCII, and an account without a display name sorts by its key.
const SortCase kSorts[] = {
    {"UpperBeforeLowerA", {{"b", "1"}, {"A", "2"}}, {"2", "1"}},
    {"UpperBeforeLowerB", {{"a", "1"}, {"B", "2"}}, {"2", "1"}},
    {"UmlautAfterAscii", {{"\xc4pfel", "1"}, {"Zebra", "2"}, {"apfel", "3"}}, {"2", "3", "1"}},
    {"KeyWhereNoDisplayName", {{"Mitte", "1"}, {"", "Anfang"}, {"", "zuletzt"}}, {"Anfang", "1", "zuletzt"}},
};

class AccountSortTest : public testing::TestWithParam<SortCase>
{
};

TEST_P(AccountSortTest, SortsByBytes)
{
    TAccounts accounts;
    for (const auto& [name, key] : GetParam().accounts)
        accounts.add(sampleAccount(name, key));
    accounts.sort();
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < accounts.count(); ++i)
        keys.push_back(accounts.item(i).key);
    EXPECT_EQ(keys, GetParam().sortedKeys);
}

INSTANTIATE_TEST_SUITE_P(All, AccountSortTest, testing::ValuesIn(kSorts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScramblerTest, SameLengthNotPlainAndReversible)
{
    const std::string plain = "Kennwort-4711";
    const std::string scrambled = scrambleSecret(plain);
    // Same length as the plain text, unlike it, and restored by descrambleSecret.
    EXPECT_EQ(scrambled.size(), plain.size());
    EXPECT_NE(scrambled, plain);
    EXPECT_EQ(descrambleSecret(scrambled), plain);
    // Each secret starts from a fresh state: the same text scrambles the same way every time.
    EXPECT_EQ(scrambleSecret(plain), scrambled);
}

TEST(ScramblerTest, KeyAndConstantsAreSettings)
{
    const std::string plain = "Kennwort-4711";
    ScramblerSettings other;
    other.key = "a1b2c3d4e";
    // A different key or multiplier in ScramblerSettings changes the result, and descrambling with
    // the same settings still restores the text.
    EXPECT_NE(scrambleSecret(plain, other), scrambleSecret(plain));
    EXPECT_EQ(descrambleSecret(scrambleSecret(plain, other), other), plain);
    ScramblerSettings otherModulus;
    otherModulus.multiplier = 16807;
    EXPECT_NE(scrambleSecret(plain, otherModulus), scrambleSecret(plain));
}

TEST(ScramblerTest, PlainPrefixDoesNotShowInLongerSecrets)
{
    // The plain bytes feed back into the state: two secrets that differ in their first byte differ further on.
    const std::string a = scrambleSecret("Xsame-tail");
    const std::string b = scrambleSecret("Ysame-tail");
    // The tails are the same plain bytes, so they differ here only because the first byte changed
    // the state used for everything after it.
    EXPECT_NE(a.substr(1), b.substr(1));
}

} // namespace
