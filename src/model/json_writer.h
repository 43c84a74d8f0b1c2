#pragma once

#include <string>
#include <string_view>

#include "model/json_value.h"

// Writes values as JSON text by the escape rules of the files (TJSONValue::toJSON runs it).
class TJSONWriter
{
public:
    TJSONWriter(std::string& out, bool formatted) : m_out(out), m_formatted(formatted) {}

    // Appends the value; level is its nesting depth, for the indentation of formatted text.
    void value(const TJSONValue& v, int level);
    // Appends the text as a JSON string in quotes.
    void string(std::string_view s);

private:
    void number(double v);
    void newLine(int level);
    void container(const TJSONValue& v, int level);

    std::string& m_out;
    bool m_formatted;
};
