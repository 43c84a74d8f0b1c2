/*
 * Three unrelated helpers for answering commands, with no shared state. One builds a reply whose
 * "DATA" is the callback's text for the request's "COMMAND" and "DATA". One splits a parameter
 * text at kCommandSeparator. One copies an order file to a new unique name in the program
 * temporary folder and returns that path in Windows-1252.
 */
#include "testkit/command_answer.h"

#include "common/file_replace.h"
#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "common/unique_name.h"
#include "hostlink/host_commands.h"

namespace fs = std::filesystem;

MessagePtr answerCommandMessage(IMessageData& request, const CommandAnswer& answer)
{
    const std::string command = request.Data().ReadString("COMMAND");
    const std::string parameters = request.Data().ReadString("DATA");
    MessagePtr reply = newMessage();
    reply->Data().WriteString("DATA", answer(command, parameters));
    return reply;
}

std::vector<std::string> splitCommandParameters(std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Each pass takes the text up to the next separator and restarts one byte past it, so with S
    // as the separator "aSbS" gives "a", "b" and an empty last part, and "" gives one empty part.
    for (;;) {
        const std::size_t end = text.find(kCommandSeparator, start);
        if (end == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string freshOrderFileCopy(const fs::path& orderFile)
{
    const auto bytes = readFileBytes(orderFile);
    if (!bytes)
        return {};
    // A new unique name on each call keeps the copy apart from earlier ones, so the receiver can
    // delete it without touching the order file.
    const fs::path target = programTempFolder() / ("order-" + uniqueTempName() + ".json");
    // A failed read or a failed write both give an empty path; the copy is created with owner-only
    // access.
    if (!writeNewFile(target, *bytes, NewFileAccess::OwnerOnly))
        return {};
    return cp1252FromPath(target);
}
