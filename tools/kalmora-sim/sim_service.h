#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "hostlink/message_data.h"
#include "sim_store.h"

// The command service of the Kalmora stand-in: answers "SERVERPROCESS", "DBPATH", "GETJSON" and "ANYQUERY"
// as Kalmora does, plus "SIMOPEN" (the stand-in's own: open another order). Texts are Windows-1252.
class SimService
{
public:
    SimService(std::filesystem::path databaseFolder, std::int64_t openOrderId, std::string pipeName,
               std::uint32_t processId, SimQueryLimits limits = {});

    // The answer text of one command with its parameter text. Never throws: failures are answered as text
    // (or, for "GETJSON", as an empty answer).
    [[nodiscard]] std::string answer(std::string_view command, std::string_view parameters);
    // The answer message of a request message ("COMMAND", "DATA"; the answer text in "DATA").
    [[nodiscard]] MessagePtr answerMessage(IMessageData& request);

    [[nodiscard]] std::int64_t openOrderId() const { return m_openOrderId.load(); }
    [[nodiscard]] const std::filesystem::path& databaseFolder() const { return m_databaseFolder; }

private:
    [[nodiscard]] std::string getJson();
    [[nodiscard]] std::string anyQuery(std::string_view parameters);
    [[nodiscard]] std::string simOpen(std::string_view parameters);

    std::filesystem::path m_databaseFolder;
    std::atomic<std::int64_t> m_openOrderId;
    std::string m_pipeName;
    std::uint32_t m_processId;
    SimQueryLimits m_limits;
};

// A query result as Kalmora hands it over: the dataset file ("vds") and the field definitions answer.
struct SimDataset
{
    std::string fileBytes;
    std::string fieldDefinitions;
};
// Encodes a query result. Throws EKMError when a field type cannot be held.
[[nodiscard]] SimDataset encodeSimDataset(const SimQueryResult& result);

// The answer to parameters with a NUL character, which would cut a path or an ID short.
inline constexpr const char* kSimNulParameterText = "Parameter mit NUL-Zeichen werden nicht angenommen";
