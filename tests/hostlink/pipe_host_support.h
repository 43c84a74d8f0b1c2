#pragma once

// A scriptable Kalmora pipe server for tests of the pipe client and the host commands. It reads requests with
// the operating system's pipe calls directly (never through an installed test platform), so failures that a
// test injects into the client do not touch the server.

#include "hostlink/message_data.h"
#include "platform/pipe_test_support.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace pipetest {

// What the server saw of one exchange.
struct ServedRequest
{
    std::string raw;    // the request's bytes as they arrived
    MessagePtr message; // the parsed request, null when it was incomplete
    std::string tail;   // what followed the answer until the client closed (the closing marker)
};

// What the server sends back: raw bytes; with hangUp it closes at once behind them.
struct ScriptedAnswer
{
    std::string bytes;
    bool hangUp = false;
};

// An answer message whose named value "DATA" holds the text (no value when the text is empty).
inline ScriptedAnswer dataAnswer(std::string_view text, std::string_view id = {})
{
    MessagePtr message = newMessage();
    message->SetID(id);
    message->Data().WriteString("DATA", text);
    return {encodeMessage(*message), false};
}

inline std::string le64(std::int64_t value)
{
    std::string out(8, '\0');
    for (int i = 0; i < 8; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint64_t>(value) >> (8 * i)) & 0xFF);
    return out;
}

class FakeHost
{
public:
    using Script = std::function<ScriptedAnswer(const MessagePtr& request, int index)>;

    FakeHost(std::string name, Script script, int backlog = 8)
        : m_script(std::move(script)),
          m_server(
              std::move(name), [this](PipeHandle connection) { serve(connection); }, backlog)
    {
        m_server.start();
    }

    // A host that answers every command with the answer function's text in "DATA".
    static Script answering(std::function<std::string(const std::string& command)> answer)
    {
        return [answer](const MessagePtr& request, int) {
            return dataAnswer(answer(request ? request->Data().ReadString("COMMAND") : std::string()));
        };
    }

    [[nodiscard]] std::vector<ServedRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }
    [[nodiscard]] std::vector<std::string> commands() const
    {
        std::vector<std::string> out;
        for (const auto& r : requests())
            out.push_back(r.message ? r.message->Data().ReadString("COMMAND") : std::string("<incomplete>"));
        return out;
    }
    // Blocks until the server has finished serving count requests (the client has closed each of them).
    [[nodiscard]] std::vector<ServedRequest> waitForRequests(std::size_t count) const
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return m_requests.size() >= count; });
        return m_requests;
    }
    void stop() { m_server.stop(); }

private:
    void serve(PipeHandle connection)
    {
        ServedRequest served;
        MessageParseResult parsed;
        char buffer[65536];
        for (;;) {
            parsed = parseMessage(served.raw);
            if (parsed.status != MessageParseStatus::truncated)
                break;
            PipeIoResult r = systemPlatform().readPipe(connection, buffer, sizeof(buffer));
            if (!r.ok)
                break;
            served.raw.append(buffer, r.bytes);
        }
        served.message = parsed.message;
        const int index = static_cast<int>(requests().size());
        ScriptedAnswer answer;
        if (parsed.status == MessageParseStatus::ok) {
            answer = m_script(parsed.message, index);
            writeRaw(connection, answer.bytes);
            if (!answer.hangUp)
                served.tail = readToEnd(connection);
        }
        {
            std::lock_guard lock(m_mutex);
            m_requests.push_back(std::move(served));
        }
        m_done.notify_all();
    }

    Script m_script;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_done;
    std::vector<ServedRequest> m_requests;
    TestPipeServer m_server;
};

} // namespace pipetest
