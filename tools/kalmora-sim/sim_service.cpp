#include "sim_service.h"

#include <system_error>
#include <vector>

#include "common/file_replace.h"
#include "common/file_routines.h"
#include "common/number_parse.h"
#include "common/temp_folder.h"
#include "hostlink/host_commands.h"
#include "sim_files.h"
#include "testkit/command_answer.h"

namespace fs = std::filesystem;

namespace {

// Folders that cannot be resolved never count as the same. "/db/" and "/db" both become "/db"
// after the trailing separator is stripped.
bool sameFolder(const fs::path& a, const fs::path& b)
{
    std::error_code e1, e2;
    const fs::path ca = fs::weakly_canonical(a, e1);
    const fs::path cb = fs::weakly_canonical(b, e2);
    if (e1 || e2)
        return false;
    // weakly_canonical keeps a trailing separator as an empty last component; compare without it.
    auto strip = [](fs::path p) { return p.has_filename() ? p : p.parent_path(); };
    return strip(ca) == strip(cb);
}

} // namespace

SimService::SimService(fs::path databaseFolder, std::int64_t openOrderId, std::string pipeName, std::uint32_t processId,
                       SimQueryLimits limits)
    : m_databaseFolder(std::move(databaseFolder)), m_openOrderId(openOrderId), m_pipeName(std::move(pipeName)),
      m_processId(processId), m_limits(limits)
{
}

std::string SimService::answer(std::string_view command, std::string_view parameters)
{
    try {
        // Refused before any command is looked at, so no handler ever sees a NUL.
        if (parameters.find('\0') != std::string_view::npos)
            return kSimNulParameterText;
        if (command == "SERVERPROCESS")
            return m_pipeName + kCommandSeparator + std::to_string(m_processId);
        if (command == "DBPATH") // with a trailing separator: the editor compares its folder in that form
            return cp1252FromPath(m_databaseFolder / "");
        if (command == "GETJSON")
            return getJson();
        if (command == "ANYQUERY")
            return anyQuery(parameters);
        if (command == "SIMOPEN")
            return simOpen(parameters);
        return "Unbekannter Befehl: " + std::string(command);
    } catch (const std::exception& error) {
        return std::string("Fehler: ") + error.what();
    }
}

MessagePtr SimService::answerMessage(IMessageData& request)
{
    return answerCommandMessage(request, [this](const std::string& command, const std::string& parameters) {
        return answer(command, parameters);
    });
}

std::string SimService::getJson()
{
    return freshOrderFileCopy(simOrderFile(m_databaseFolder, m_openOrderId.load()));
}

std::string SimService::anyQuery(std::string_view parameters)
{
    // Exactly four parts are required: database folder, SQL, format and result file.
    const std::vector<std::string> parts = splitCommandParameters(parameters);
    if (parts.size() != 4)
        return "ANYQUERY erwartet Datenbankordner, SQL, Format und Ergebnisdatei";
    if (parts[2] != "vds")
        return "Unbekanntes Ergebnisformat: " + std::string(parts[2]);
    if (!sameFolder(pathFromCp1252(parts[0]), m_databaseFolder))
        return "Diese Datenbank ist nicht ge\xf6"
               "ffnet: " +
               std::string(parts[0]);
    // Only the program temporary folder receives result files, never a place of the caller's choosing.
    const fs::path resultFile = pathFromCp1252(parts[3]);
    if (!isFileDirectlyInside(resultFile, programTempFolder()))
        return "Ergebnisdatei au\xdf"
               "erhalb des tempor\xe4ren Ordners: " +
               std::string(parts[3]);

    // Only a new file: never the stand-in's own files, another client's order file or a hard link elsewhere.
    std::error_code error;
    // symlink_status also counts a dangling symbolic link as existing, so no link can redirect the
    // write.
    if (fs::exists(fs::symlink_status(resultFile, error)))
        return "Ergebnisdatei existiert bereits: " + std::string(parts[3]);

    const SimQueryResult result = runReadOnlyQuery(m_databaseFolder, std::string(parts[1]), m_limits);
    if (!result.ok())
        return result.error;
    const SimDataset dataset = encodeSimDataset(result);
    // The file is readable by its owner only; the returned field definitions become the answer
    // text.
    if (!writeNewFile(resultFile, dataset.fileBytes, NewFileAccess::OwnerOnly))
        return "Ergebnisdatei kann nicht geschrieben werden: " + std::string(parts[3]);
    return dataset.fieldDefinitions;
}

std::string SimService::simOpen(std::string_view parameters)
{
    // Text that is not a whole number gives 0; it is refused together with negative IDs.
    const std::int64_t id = wholeNumber<std::int64_t>(parameters).value_or(0);
    if (id <= 0)
        return "Ung\xfcltige Auftragsnummer: " + std::string(parameters);
    if (!fs::is_regular_file(simOrderFile(m_databaseFolder, id)))
        return "Auftrag nicht gefunden: " + std::string(parameters);
    // The ID changes only once its order file is found, so GETJSON always reads an order that
    // exists.
    m_openOrderId.store(id);
    return "OK";
}
