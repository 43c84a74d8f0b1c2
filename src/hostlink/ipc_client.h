#pragma once

#include "hostlink/message_data.h"
#include "platform/platform.h"

#include <cstdint>
#include <string>
#include <string_view>

// One exchange on the pipe, all integers little-endian:
//   request  (client -> server): int64 L + L ID bytes (one write) | int64 D (one write) | D data bytes in writes
//            of at most 65,536 bytes
//   answer   (server -> client): int64 L | L ID bytes | int64 D | D data bytes (reads of at most 65,536 bytes)
//   closing  (client -> server): int64 -1 (8 bytes 0xFF) where the next message's ID length would stand
// The same layout serves both directions, so the server end of the Kalmora stand-in uses the same routines.

// Largest piece of a data block per read or write.
inline constexpr std::size_t kPipeChunkSize = 65536;

// The step of an exchange that failed.
enum class WireStep
{
    none,
    writeId,
    writeDataSize,
    writeChunk,
    readIdLength,
    readId,
    readDataSize,
    readData,
};

// The last error text of the client for a failed step ("" for none).
[[nodiscard]] const char* wireStepErrorText(WireStep step);

// Outcome of writing or reading one message: failedStep none, or the step and its Windows error code.
struct WireResult
{
    WireStep failedStep = WireStep::none;
    std::uint32_t error = kErrorSuccess;
    [[nodiscard]] bool ok() const { return failedStep == WireStep::none; }
};

// Outcome of reading a message. The message holds what arrived, also after a failure.
struct WireReadResult : WireResult
{
    MessagePtr message;         // created before the first read
    bool closingMarker = false; // the peer wrote the closing marker instead of a message (ok, no message)
};

// Writes one message in the three writes of the layout (never throws).
[[nodiscard]] WireResult writeMessage(PipeHandle pipe, const IMessageData& message);
// Reads one message. With closingMarkerAllowed (the server end), an ID length of -1 is the closing marker.
// Any other negative ID length or data size, or one larger than kMaxMessagePart, fails at the ID or data step
// with error 13 before anything that size is allocated. Short reads are completed; the ID and the data block
// grow only by what arrived.
[[nodiscard]] WireReadResult readMessage(PipeHandle pipe, bool closingMarkerAllowed = false);
// Writes the closing marker; true when all 8 bytes were written.
bool writeClosingMarker(PipeHandle pipe);

// The client end of a pipe exchange with a Kalmora server. Never throws for pipe failures: they are reported
// through answered() = false, lastErrorText() and lastErrorCode().
class TIPCClient
{
public:
    TIPCClient();
    ~TIPCClient(); // disconnects
    TIPCClient(const TIPCClient&) = delete;
    TIPCClient& operator=(const TIPCClient&) = delete;

    // An empty name means "." (the local computer). Only local pipes can be opened: another computer name
    // makes Connect fail with the CreateFile text and code 53.
    void SetComputerName(std::string_view name);
    void SetServerName(std::string_view name);

    // Opens the pipe within the time limit (CreateFile, WaitNamedPipe semantics). Outcome in connected(),
    // lastErrorText(), lastErrorCode(): "CreateFile failed while creating new pipe handle" (other errors than
    // 2/231), "WaitNamedPipe failed while wating for the pipe" (e.g. 2 when no server runs),
    // "IPC client failed with WAIT timeout" (258).
    void Connect(std::uint32_t timeLimitMs);
    // Writes the request and reads one answer on an open pipe. Null until the request is written completely;
    // then the answer, complete only when answered() is true.
    [[nodiscard]] MessagePtr Exchange(const IMessageData& request);
    // Writes the closing marker and closes the pipe; nothing when not connected.
    void Disconnect();
    // Connect, Exchange when connected, Disconnect always. Judge the outcome by answered().
    [[nodiscard]] MessagePtr Request(const IMessageData& request, std::uint32_t timeLimitMs);

    [[nodiscard]] const std::string& computerName() const { return m_computerName; }
    [[nodiscard]] const std::string& serverName() const { return m_serverName; }
    // "\\<computer>\pipe\<server>".
    [[nodiscard]] const std::string& pipePath() const { return m_pipePath; }
    [[nodiscard]] bool connected() const { return m_connected; }
    [[nodiscard]] bool answered() const { return m_answered; }
    [[nodiscard]] const std::string& lastErrorText() const { return m_lastErrorText; }
    [[nodiscard]] std::uint32_t lastErrorCode() const { return m_lastErrorCode; }

private:
    void rebuildPipePath();
    void fail(const char* text, std::uint32_t code);

    std::string m_computerName = ".";
    std::string m_serverName;
    std::string m_pipePath;
    PipeHandle m_pipe = kInvalidPipeHandle;
    bool m_connected = false;
    bool m_answered = false;
    std::string m_lastErrorText;
    std::uint32_t m_lastErrorCode = 0;
};

// Error code for a computer name other than the local one.
inline constexpr std::uint32_t kErrorBadNetPath = 53;
