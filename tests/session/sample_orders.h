#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/file_routines.h"
#include "session/order_session.h"
#include "writer/create_xrechnung.h"

// The sample orders of examples/: order files in examples/orders, settings below examples/database.
inline const std::vector<int>& sampleOrderIds()
{
    static const std::vector<int> ids = {1001, 1002, 1003, 1004, 1005};
    return ids;
}

inline std::filesystem::path examplesFolder()
{
    return std::filesystem::path(XR_SOURCE_DIR) / "examples";
}

// Copies the sample database into folder (the writer tidies attachment folders) and returns the copy.
inline std::filesystem::path copySampleDatabase(const std::filesystem::path& folder)
{
    const auto target = folder / "database";
    std::filesystem::copy(examplesFolder() / "database", target, std::filesystem::copy_options::recursive);
    return target;
}

// Runs the generate step of the order session on one sample order against the database copy, the invoice
// written to a file beside it; returns the file's lines. Raises EKMError with the refusal's message.
inline XmlLines generateSample(int id, const std::filesystem::path& database)
{
    OrderSession session;
    session.loadFromFiles(cp1252FromPath(database),
                          examplesFolder() / "orders" / ("order-" + std::to_string(id) + ".json"));
    const std::filesystem::path out = database.parent_path() / ("invoice-" + std::to_string(id) + ".xml");
    const GenerateOutcome outcome = session.generateTo(out);
    if (!outcome.ok)
        throw EKMError(outcome.message);
    const std::optional<std::string> text = readFileBytes(out);
    XmlLines lines;
    if (!text)
        return lines;
    for (std::size_t begin = 0; begin < text->size();) {
        const std::size_t end = text->find("\r\n", begin);
        lines.push_back(std::string_view(*text).substr(begin, end - begin));
        begin = end == std::string::npos ? text->size() : end + 2;
    }
    return lines;
}
