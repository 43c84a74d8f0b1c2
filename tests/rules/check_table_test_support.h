#pragma once

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "rules/check_table.h"
#include "rules/field_validators.h"
#include "rules/xml_exception.h"

// Runs action and expects an EXMLException with exactly that slot and message.
inline void expectXMLException(const std::function<void()>& action, int slot, const std::string& message)
{
    try {
        action();
        ADD_FAILURE() << "no EXMLException thrown";
    } catch (const EXMLException& e) {
        EXPECT_EQ(e.FieldSlot(), slot);
        EXPECT_EQ(std::string(e.what()), message);
    }
}

// Every test starts and ends with the standard check table and without registered setup providers.
class CheckTableTest : public testing::Test
{
protected:
    void SetUp() override
    {
        resetXMLExceptionChecks();
        registerSetupProviders({}, {});
    }
    void TearDown() override
    {
        resetXMLExceptionChecks();
        registerSetupProviders({}, {});
    }
};
