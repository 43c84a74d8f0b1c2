/*
 * Tests platform functions that need no running system. These are the check whether a Kalmora
 * version string is recent enough, the lock file name for a single-instance name, and how
 * classifyCopyData treats a missing message.
 */
#include "platform/instance_names.h"
#include "platform/kalmora_install.h"
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct VersionCase
{
    const char* name;
    const char* version;
    bool recent;
};

// Only the digits count, read in order with leading zeros dropped. Points, letters and spaces are
// skipped. A string without digits is never recent, and a digit run too long for any integer type
// must still give an answer.
const VersionCase kVersionCases[] = {
    {"exactly_the_limit", "6.0.0.12.537", false},
    {"one_above", "60.0.12.538", true},
    {"points_anywhere", "6001.25.38", true},
    {"fewer_digits", "9.9.9.9", false},
    {"more_digits", "100.0.0.0000", true},
    {"far_too_long_for_a_number", "99999999999999999999999.1", true},
    {"leading_zeros_do_not_count", "0060012537", false},
    {"leading_zeros_then_more", "00060012538", true},
    {"other_characters_ignored", " v60.012.538 beta", true},
    {"no_digits", "unbekannt", false},
    {"empty", "", false},
};

class KalmoraVersionTest : public testing::TestWithParam<VersionCase>
{
};

TEST_P(KalmoraVersionTest, DigitsMustExceedTheLimit)
{
    EXPECT_EQ(isRecentKalmoraVersion(GetParam().version), GetParam().recent) << GetParam().version;
}

INSTANTIATE_TEST_SUITE_P(All, KalmoraVersionTest, testing::ValuesIn(kVersionCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct LockNameCase
{
    const char* name;
    const char* instance;
    const char* visible; // the file name without its hash and extension
};

// The visible part is "instance-", then the name with each character that is not a letter, digit
// or hyphen turned into '_', then "-". Only the name's first 48 characters are kept, as the
// 70-character row shows.
const LockNameCase kLockNameCases[] = {
    {"order", "{3F2504E0-4F89-11D3-9A0C-0305E82C3301}XRECHNUNG",
     "instance-_3F2504E0-4F89-11D3-9A0C-0305E82C3301_XRECHNUNG-"},
    {"parent_folders", "../../x", "instance-______x-"},
    {"backslashes", "..\\..\\x", "instance-______x-"},
    {"absolute", "/etc/passwd", "instance-_etc_passwd-"},
    {"control_and_high_characters", "a\n\xe4\x7f", "instance-a___-"},
    {"long", "0123456789012345678901234567890123456789012345678901234567890123456789",
     "instance-012345678901234567890123456789012345678901234567-"},
};

class InstanceLockNameTest : public testing::TestWithParam<LockNameCase>
{
};

TEST_P(InstanceLockNameTest, IsAPlainFileName)
{
    const std::string file = instanceLockFileName(GetParam().instance);
    const std::string visible = GetParam().visible;
    // Expected length: the visible part, then 16 hash characters, then the five characters of
    // ".lock".
    ASSERT_EQ(file.size(), visible.size() + 16 + 5) << file;
    EXPECT_EQ(file.substr(0, visible.size()), visible);
    EXPECT_EQ(file.substr(file.size() - 5), ".lock");
    // The first character that is not lowercase hexadecimal must be the dot of ".lock", so the 16
    // characters between are all hash digits.
    EXPECT_EQ(file.find_first_not_of("0123456789abcdef", visible.size()), file.size() - 5) << file;
}

INSTANTIATE_TEST_SUITE_P(All, InstanceLockNameTest, testing::ValuesIn(kLockNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstanceLockName, NamesThatLookAlikeGetTheirOwnFiles)
{
    // Equal after the unsafe characters are replaced, or after the visible part is cut off.
    const std::string longName(60, 'A');
    // The hash tells apart names whose sanitized or truncated visible parts are the same, so these
    // five give five files. Two calls with one name give one file.
    const std::set<std::string> files{instanceLockFileName("a/b"), instanceLockFileName("a\\b"),
                                      instanceLockFileName("a_b"), instanceLockFileName(longName + "1"),
                                      instanceLockFileName(longName + "2")};
    EXPECT_EQ(files.size(), 5u);
    EXPECT_EQ(instanceLockFileName("a/b"), instanceLockFileName("a/b"));
}

TEST(CopyData, NoMessageIsNoCopyData)
{
    EXPECT_EQ(classifyCopyData(nullptr), CopyDataKind::NotCopyData);
}

} // namespace
