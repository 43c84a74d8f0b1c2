#include "hostlink/query_client.h"

#include "common/file_routines.h"
#include "common/folder_end.h"
#include "common/number_parse.h"
#include "common/temp_folder.h"
#include "common/unique_name.h"
#include "hostlink/dataset_format.h"
#include "hostlink/host_commands.h"

#include <cctype>
#include <mutex>
#include <system_error>

namespace {

std::mutex g_sendMutex;
HostCommandFunction g_send;

std::string sendHostCommand(std::string_view command, std::string_view parameters)
{
    HostCommandFunction send;
    {
        const std::lock_guard lock(g_sendMutex);
        send = g_send;
    }
    return send ? send(command, parameters) : HostRequest(command, parameters);
}

// One CSV line split into its values; quotes as in Kalmora's answers (a doubled quote inside quotes is one).
// Returns the position after the line's CR LF (or the text's end).
std::size_t readCsvLine(std::string_view text, std::size_t pos, std::vector<std::string>& values)
{
    values.clear();
    std::string value;
    bool quoted = false;
    bool lineHasContent = false;
    while (pos < text.size()) {
        const char c = text[pos];
        if (quoted) {
            if (c == '"') {
                if (pos + 1 < text.size() && text[pos + 1] == '"') {
                    value += '"';
                    pos += 2;
                    continue;
                }
                quoted = false;
            } else {
                value += c;
            }
            ++pos;
            continue;
        }
        if (c == '\r' && pos + 1 < text.size() && text[pos + 1] == '\n') {
            pos += 2;
            break;
        }
        lineHasContent = true;
        if (c == ',') {
            values.push_back(std::move(value));
            value.clear();
        } else if (c == '"' && value.empty()) {
            quoted = true;
        } else {
            value += c;
        }
        ++pos;
    }
    if (lineHasContent)
        values.push_back(std::move(value));
    return pos;
}

// A decimal number (optional sign, digits only) in the 32-bit range, else 0.
int decimalOrZero(std::string_view text)
{
    return wholeNumber<int>(text, PlusSign::Taken).value_or(0);
}

bool fileExists(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

} // namespace

std::vector<TFieldDef> parseFieldDefinitions(std::string_view answer)
{
    std::vector<TFieldDef> defs;
    std::vector<std::string> values;
    std::size_t pos = 0;
    while (pos < answer.size()) {
        pos = readCsvLine(answer, pos, values);
        if (values.empty())
            continue; // a blank line defines nothing
        const auto column = [&](std::size_t i) { return i < values.size() ? values[i] : std::string(); };
        const std::string name = column(0);
        const int typeCode = decimalOrZero(column(1));
        const int size = decimalOrZero(column(2));
        // Kalmora announces its record IDs with size 0 and sometimes as text: they are integers.
        if (name == "ID" && size == 0)
            defs.push_back({"ID", static_cast<int>(TFieldType::ftInteger), 0, false});
        else
            defs.push_back({name, typeCode, size, false});
    }
    return defs;
}

std::string queryDatabaseFolder(std::string_view folder)
{
    const std::string withEnd = withFolderEnd(folder);
    return withEnd.empty() ? withEnd : expandToUniversalPath(withEnd);
}

void setHostCommandForTesting(HostCommandFunction send)
{
    const std::lock_guard lock(g_sendMutex);
    g_send = std::move(send);
}

TQueryResult RunQuery(std::string_view sql, std::string_view databaseFolder)
{
    TQueryResult result;
    result.table = std::make_unique<TVirtualDataSet>();
    TVirtualDataSet& table = *result.table;
    std::filesystem::path resultPath;
    {
        TBinaryStreamFormat format;
        try {
            resultPath = programTempFolder() / uniqueTempName();
            std::string folder(databaseFolder);
            if (folder.empty())
                folder = sendHostCommand("DBPATH", {});
            // A NUL would end the folder early where Kalmora or the system reads it: refused, not cut short.
            if (folder.find('\0') != std::string::npos)
                throw EKMError(kDatabaseFolderWithNulText);
            folder = queryDatabaseFolder(folder);

            std::string parameters = folder;
            parameters += kCommandSeparator;
            parameters += sql;
            parameters += kCommandSeparator;
            parameters += "vds";
            parameters += kCommandSeparator;
            parameters += cp1252FromPath(resultPath);
            const std::string answer = sendHostCommand("ANYQUERY", parameters);

            // Kalmora writes the file before it answers; no file means the query failed.
            if (fileExists(resultPath)) {
                table.clearFields();
                table.defineFields(parseFieldDefinitions(answer));
                table.open();
                format.loadFile(table, resultPath);
                table.First();
            } else {
                result.error = "Error: " + (answer.empty() ? std::string("Der IPC Server antwortet nicht") : answer);
            }
        } catch (const std::exception& error) {
            result.error = error.what();
        } catch (...) {
            result.error = "Error: unknown failure";
        }
    }
    // The file belongs to this query: gone afterwards, whatever happened (Kalmora may still hold it a moment).
    if (!resultPath.empty())
        deleteFileRetry(resultPath, true);
    return result;
}
