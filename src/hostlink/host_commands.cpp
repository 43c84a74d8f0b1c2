#include "hostlink/host_commands.h"

#include "common/encoding.h"
#include "common/error.h"
#include "common/retry_wait.h"
#include "common/temp_folder.h"
#include "common/text_lines.h"
#include "hostlink/ipc_client.h"
#include "platform/platform.h"

#include <mutex>

namespace {

std::mutex g_hostPipeLock;
std::string g_hostPipe;

// The pause between command attempts, a seam of its own so that tests tell it from the file retries.
RetryWaitSeam g_hostWait;

void hostWait(std::chrono::milliseconds pause)
{
    g_hostWait.wait(pause);
}

// Parts of an answer split at #8; a trailing separator adds no empty part, an empty text has no parts.
std::vector<std::string> splitAnswer(std::string_view text)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(kCommandSeparator, start);
        if (end == std::string_view::npos)
            end = text.size();
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

std::filesystem::path discoveryFilePath()
{
    return programTempFolder() / kDiscoveryFileName;
}

std::vector<std::string> ReadDiscoveryFile()
{
    const std::filesystem::path path = discoveryFilePath();
    // readFileBytes tries a file that exists but cannot be read 100 times, 100 ms apart.
    std::optional<std::string> bytes = readFileBytes(path);
    if (!bytes) {
        std::error_code error;
        if (std::filesystem::exists(path, error))
            throw EKMError("Cannot open file \"" + cp1252FromPath(path) + "\".");
        return {};
    }
    return splitLines(*bytes);
}

std::string SendCommandOnce(std::string_view command, std::string_view pipe, std::string_view parameters,
                            TIPCResult& result)
{
    TIPCClient client;
    client.SetServerName(pipe);
    MessagePtr request = newMessage();
    TStreamStorage& data = request->Data();
    data.WriteString("COMMAND", command);
    data.WriteInteger("INDEX", -1);
    data.WriteString("DATA", parameters);
    data.WriteBoolean("SYNC", true);
    MessagePtr answer = client.Request(*request, kCommandConnectLimitMs);
    // Only a complete answer counts: a block cut short by the server could hold half an answer text.
    std::string text = answer && client.answered() ? answer->Data().ReadString("DATA") : std::string();
    result.errorText = client.lastErrorText();
    result.computerName = client.computerName();
    result.serverName = client.serverName();
    result.answered = client.answered();
    return text;
}

std::string HostRequest(std::string_view command, std::string_view parameters)
{
    std::string pipe = currentHostPipe();
    if (pipe.empty()) {
        const std::vector<std::string> lines = ReadDiscoveryFile();
        if (!lines.empty())
            pipe = lines.front();
    }
    std::string text;
    for (int attempt = 0; attempt < kHostRequestAttempts; ++attempt) {
        TIPCResult result;
        text = SendCommandOnce(command, pipe, parameters, result);
        if (result.answered)
            return text;
        hostWait(kHostRequestPause);
    }
    return text;
}

std::string FindHostByParentProcess()
{
    const std::uint32_t parent = platform().parentProcessId();
    if (parent == 0)
        return {};
    const std::string parentText = std::to_string(parent);
    std::vector<std::string> answers;
    for (const std::string& line : ReadDiscoveryFile()) {
        TIPCResult result;
        std::string answer = SendCommandOnce("SERVERPROCESS", line, {}, result);
        if (answer.empty())
            continue;
        answers.push_back(answer);
        const auto parts = splitAnswer(answer);
        if (parts.size() == 2 && parts[1] == parentText) {
            setCurrentHostPipe(line);
            return line;
        }
    }
    if (answers.size() != 1)
        return {};
    // Started by something else than Kalmora (the shell) while one instance runs: when the default route
    // answers, it already leads to that instance; otherwise use the pipe name that the instance reported.
    if (!HostRequest("SERVERPROCESS").empty())
        return {};
    const auto parts = splitAnswer(answers.front());
    if (parts.size() != 2)
        return {};
    setCurrentHostPipe(parts[0]);
    return parts[0];
}

std::string FindHostByDatabasePath(std::string_view databasePath)
{
    const std::string wanted = normaliseDatabasePath(databasePath);
    for (const std::string& line : ReadDiscoveryFile()) {
        TIPCResult result;
        const std::string answer = SendCommandOnce("DBPATH", line, {}, result);
        // An instance that does not answer has no database path, also when the wanted path is empty.
        if (answer.empty())
            continue;
        if (normaliseDatabasePath(answer) == wanted) {
            setCurrentHostPipe(line);
            return line;
        }
    }
    return {};
}

std::string expandToUniversalPath(std::string_view path)
{
    IPlatform& os = platform();
    return os.universalName(os.fullPathName(path));
}

std::string normaliseDatabasePath(std::string_view path)
{
    return cp1252LowerCase(expandToUniversalPath(path));
}

std::string currentHostPipe()
{
    std::lock_guard lock(g_hostPipeLock);
    return g_hostPipe;
}

void setCurrentHostPipe(std::string_view pipe)
{
    std::lock_guard lock(g_hostPipeLock);
    g_hostPipe = std::string(pipe);
}

void setHostWaitForTesting(RetryWait wait)
{
    g_hostWait.replace(std::move(wait));
}
