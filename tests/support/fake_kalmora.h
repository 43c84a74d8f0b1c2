#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_routines.h"
#include "hostlink/query_client.h"
#include "hostlink/virtual_dataset.h"
#include "testkit/dataset_writer.h"

// An in-process Kalmora for the host link's commands: installed as the way RunQuery reaches Kalmora for its
// lifetime, it records every command, answers "DBPATH" with dbPathAnswer and "ANYQUERY" through anyQuery, which
// gets the parameter parts (database folder, statement, "vds", result file). Other commands get "".
class FakeKalmora
{
public:
    using AnyQuery = std::function<std::string(const std::vector<std::string>& parts)>;
    // An answer by statement and result file (the parts that most answers need).
    using StatementAnswer = std::function<std::string(const std::string& sql, const std::filesystem::path& file)>;

    FakeKalmora()
    {
        setHostCommandForTesting(
            [this](std::string_view command, std::string_view parameters) { return serve(command, parameters); });
    }
    ~FakeKalmora() { setHostCommandForTesting({}); }
    FakeKalmora(const FakeKalmora&) = delete;
    FakeKalmora& operator=(const FakeKalmora&) = delete;

    // The parameter parts of a command, divided by backspace characters.
    static std::vector<std::string> splitParameters(std::string_view parameters)
    {
        std::vector<std::string> out;
        std::size_t start = 0;
        while (true) {
            const std::size_t end = parameters.find('\x08', start);
            out.emplace_back(parameters.substr(start, end - start));
            if (end == std::string_view::npos)
                return out;
            start = end + 1;
        }
    }

    // An answer that writes the table's rows as the result file and lists its fields.
    static AnyQuery answerWith(const TVirtualDataSet& table)
    {
        return [&table](const std::vector<std::string>& p) {
            EXPECT_TRUE(saveDatasetFile(table, pathFromCp1252(p.at(3))));
            return fieldDefinitionsText(table);
        };
    }
    // An answer that writes the bytes as the result file and gives the definitions text.
    static AnyQuery answerWithBytes(std::string bytes, std::string definitions)
    {
        return [bytes, definitions](const std::vector<std::string>& p) {
            EXPECT_TRUE(saveFileBytes(pathFromCp1252(p.at(3)), bytes));
            return definitions;
        };
    }
    // An answer by statement and result file; "bad parameters" unless the request has its four parts.
    static AnyQuery answerByStatement(StatementAnswer answer)
    {
        return [answer](const std::vector<std::string>& p) {
            if (p.size() != 4)
                return std::string("bad parameters");
            return answer(p[1], pathFromCp1252(p[3]));
        };
    }

    std::vector<std::string> commands;   // every command, in order
    std::vector<std::string> statements; // the statement of every "ANYQUERY"
    std::vector<std::string> parts;      // the parameter parts of the last "ANYQUERY"
    std::filesystem::path resultPath;    // the result file of the last "ANYQUERY"
    std::string dbPathAnswer;            // the answer to "DBPATH"
    AnyQuery anyQuery;                   // answers "ANYQUERY"; none: ""

private:
    std::string serve(std::string_view command, std::string_view parameters)
    {
        commands.emplace_back(command);
        if (command == "DBPATH")
            return dbPathAnswer;
        if (command != "ANYQUERY")
            return std::string();
        parts = splitParameters(parameters);
        if (parts.size() == 4)
            statements.push_back(parts[1]);
        resultPath = pathFromCp1252(parts.back());
        return anyQuery ? anyQuery(parts) : std::string();
    }
};
