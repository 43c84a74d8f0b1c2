#pragma once

#include <gtest/gtest.h>

#include <string>

// Checks that statement throws exceptionType (or a type derived from it) with exactly the message.
#define EXPECT_THROW_MSG(statement, exceptionType, expectedMessage)                                                    \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "no exception thrown";                                                                    \
        } catch (const exceptionType& e) {                                                                             \
            EXPECT_EQ(std::string(e.what()), std::string(expectedMessage));                                            \
        }                                                                                                              \
    } while (false)
