/*
 * Checks that command parameters split at byte 0x08 with every empty part kept, and that answering
 * a message hands its COMMAND and DATA to the handler and puts the handler's text in the reply's
 * DATA.
 */
#include "testkit/command_answer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct SplitCase
{
    const char* name;
    std::string text;
    std::vector<std::string> parts;
};

// n separators give n + 1 parts, so even the empty text yields one empty part.
const SplitCase kSplitCases[] = {
    {"empty", "", {""}},
    {"one", "GETJSON", {"GETJSON"}},
    {"four", "db\x08select 1\x08vds\x08r.vds", {"db", "select 1", "vds", "r.vds"}},
    {"separatorAtTheEnd", "a\x08", {"a", ""}},
    {"emptyParts", "\x08\x08", {"", "", ""}},
};

class SplitCommandParametersTest : public testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitCommandParametersTest, Parts)
{
    EXPECT_EQ(splitCommandParameters(GetParam().text), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(All, SplitCommandParametersTest, testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AnswerCommandMessageTest, TheAnswerOfCommandAndDataIsTheReplysData)
{
    MessagePtr request = newMessage();
    request->Data().WriteString("COMMAND", "DBPATH");
    request->Data().WriteString("DATA", "x\x08y");
    std::string seenCommand, seenParameters;
    const MessagePtr reply =
        answerCommandMessage(*request, [&](const std::string& command, const std::string& parameters) {
            seenCommand = command;
            seenParameters = parameters;
            return std::string("C:\\Daten\\");
        });
    EXPECT_EQ(seenCommand, "DBPATH");
    // The handler gets DATA unsplit, separator included.
    EXPECT_EQ(seenParameters, "x\x08y");
    EXPECT_EQ(reply->Data().ReadString("DATA"), "C:\\Daten\\");
}

} // namespace
