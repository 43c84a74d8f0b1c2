/*
 * Frames messages for a named pipe and runs one client exchange over it. writeMessage and
 * readMessage carry a message as an 8-byte little-endian ID length, the ID, an 8-byte data size
 * and the data; readMessage completes short reads through readExact and readPart, and
 * writeClosingMarker sends length -1 where the next message would start. TIPCClient holds the pipe
 * handle, the connection flags and the last error text and code: Connect opens the pipe, Exchange
 * writes one request and reads one answer, and Disconnect sends the closing marker and closes the
 * handle. Request runs these three in that order, and pipe failures become a step text and code
 * through fail.
 */
#include "hostlink/ipc_client.h"

#include <algorithm>
#include <array>

namespace {

// Reads exactly size bytes (a pipe may deliver fewer per call); the bytes read so far when it fails.
PipeIoResult readExact(IPlatform& os, PipeHandle pipe, void* buffer, std::size_t size)
{
    // done counts across calls, and each call asks only for the bytes still missing, so a short
    // read continues where the last one stopped.
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        PipeIoResult piece = os.readPipe(pipe, bytes + done, size - done);
        // Bytes from a failed piece are counted before the check, so the returned count is what
        // actually arrived.
        done += piece.bytes;
        if (!piece.ok)
            return {false, done, piece.error};
        // A successful read of zero bytes means the peer ended the pipe; without this check the
        // loop would repeat forever.
        if (piece.bytes == 0)
            return {false, done, kErrorBrokenPipe};
    }
    return {true, done, kErrorSuccess};
}

// Lays the value out as 8 bytes, lowest first, through its unsigned bit pattern: 300 gives 2C 01
// 00 00 00 00 00 00, and -1 gives eight 0xFF bytes.
std::array<char, 8> encodeLength(std::int64_t value)
{
    std::array<char, 8> out{};
    auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
    return out;
}

// Each byte is cast to unsigned char before shifting so that a byte such as 0xFF does not
// sign-extend into the higher bits; eight 0xFF bytes decode back to -1.
std::int64_t decodeLength(const std::array<char, 8>& bytes)
{
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bits |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
    return static_cast<std::int64_t>(bits);
}

// Reads a part of declared length in pieces, growing the target only by what arrived, so a length that the
// peer never delivers costs no more memory than the bytes it sent.
PipeIoResult readPart(IPlatform& os, PipeHandle pipe, std::int64_t length, const auto& sink)
{
    std::array<char, kPipeChunkSize> buffer;
    std::int64_t received = 0;
    while (received < length) {
        // Each read asks for at most one chunk and never more than is outstanding: for a length of
        // 100,000 the first read asks for 65,536 and the second for 34,464.
        const auto want = static_cast<std::size_t>(std::min<std::int64_t>(length - received, kPipeChunkSize));
        PipeIoResult piece = os.readPipe(pipe, buffer.data(), want);
        // Arrived bytes reach the sink before the error check, so a failed read still leaves its
        // partial piece in the target.
        if (piece.bytes > 0)
            sink(std::string_view(buffer.data(), piece.bytes));
        received += static_cast<std::int64_t>(piece.bytes);
        if (!piece.ok)
            return piece;
        if (piece.bytes == 0)
            return {false, 0, kErrorBrokenPipe};
    }
    return {true, static_cast<std::size_t>(received), kErrorSuccess};
}

WireResult failure(WireStep step, std::uint32_t error)
{
    return WireResult{step, error};
}

} // namespace

// Write steps name WriteFile and read steps name ReadFile; the final return covers values outside
// the enum.
const char* wireStepErrorText(WireStep step)
{
    switch (step) {
    case WireStep::none:
        return "";
    case WireStep::writeId:
        return "WriteFile failed while writing message ID";
    case WireStep::writeDataSize:
        return "WriteFile failed while writing message data size";
    case WireStep::writeChunk:
        return "WriteFile failed while writing message chunk";
    case WireStep::readIdLength:
        return "ReadFile failed while reading message ID length";
    case WireStep::readId:
        return "ReadFile failed while reading message ID";
    case WireStep::readDataSize:
        return "ReadFile failed while reading message data size";
    case WireStep::readData:
        return "ReadFile failed while reading message data";
    }
    return "";
}

WireResult writeMessage(PipeHandle pipe, const IMessageData& message)
{
    IPlatform& os = platform();
    // The ID length and the ID go out as one buffer, then the data size alone; the first failing
    // write names its step and the later writes are skipped.
    const std::string id = message.GetID();
    const auto idLength = encodeLength(static_cast<std::int64_t>(id.size()));
    std::string head(idLength.begin(), idLength.end());
    head += id;
    if (PipeIoResult r = os.writePipe(pipe, head.data(), head.size()); !r.ok)
        return failure(WireStep::writeId, r.error);

    const std::string& data = message.Data().bytes();
    const auto dataSize = encodeLength(static_cast<std::int64_t>(data.size()));
    if (PipeIoResult r = os.writePipe(pipe, dataSize.data(), dataSize.size()); !r.ok)
        return failure(WireStep::writeDataSize, r.error);

    // Empty data writes no chunk; 70,000 bytes go out as 65,536 and then 4,464.
    for (std::size_t at = 0; at < data.size(); at += kPipeChunkSize) {
        const std::size_t piece = std::min(kPipeChunkSize, data.size() - at);
        if (PipeIoResult r = os.writePipe(pipe, data.data() + at, piece); !r.ok)
            return failure(WireStep::writeChunk, r.error);
    }
    return {};
}

WireReadResult readMessage(PipeHandle pipe, bool closingMarkerAllowed)
{
    IPlatform& os = platform();
    WireReadResult result;
    // The message exists before the first read, so a failure still hands back whatever ID and data
    // arrived.
    result.message = newMessage();
    // Returns a copy of the result with the failing step and error filled in.
    auto fail = [&result](WireStep step, std::uint32_t error) {
        result.failedStep = step;
        result.error = error;
        return result;
    };

    std::array<char, 8> length{};
    if (PipeIoResult r = readExact(os, pipe, length.data(), length.size()); !r.ok)
        return fail(WireStep::readIdLength, r.error);
    const std::int64_t idLength = decodeLength(length);
    // -1 counts as the closing marker only when closingMarkerAllowed is set; otherwise it falls
    // through to the range check and fails as invalid data.
    if (idLength == -1 && closingMarkerAllowed) {
        result.closingMarker = true;
        result.message.reset();
        return result;
    }
    // A length that no message of this link can have is refused before anything of that size is allocated.
    if (idLength < 0 || idLength > kMaxMessagePart)
        return fail(WireStep::readId, kErrorInvalidData);
    // A zero ID length reads nothing and leaves the message's ID as it was created.
    if (idLength > 0) {
        std::string id;
        PipeIoResult r = readPart(os, pipe, idLength, [&id](std::string_view bytes) { id.append(bytes); });
        // The ID is set even after a failed read, so the caller sees the part that arrived.
        result.message->SetID(id);
        if (!r.ok)
            return fail(WireStep::readId, r.error);
    }

    if (PipeIoResult r = readExact(os, pipe, length.data(), length.size()); !r.ok)
        return fail(WireStep::readDataSize, r.error);
    const std::int64_t dataSize = decodeLength(length);
    if (dataSize < 0 || dataSize > kMaxMessagePart)
        return fail(WireStep::readData, kErrorInvalidData);
    TStreamStorage& data = result.message->Data();
    if (dataSize > 0) {
        PipeIoResult r = readPart(os, pipe, dataSize, [&data](std::string_view bytes) { data.appendRaw(bytes); });
        if (!r.ok)
            return fail(WireStep::readData, r.error);
    }
    // The data block's position is reset to its start before the message is handed over.
    data.setPosition(0);
    return result;
}

bool writeClosingMarker(PipeHandle pipe)
{
    // The marker is eight 0xFF bytes, standing where the next ID length would.
    const auto marker = encodeLength(-1);
    return platform().writePipe(pipe, marker.data(), marker.size()).ok;
}

TIPCClient::TIPCClient()
{
    rebuildPipePath();
}

TIPCClient::~TIPCClient()
{
    Disconnect();
}

void TIPCClient::SetComputerName(std::string_view name)
{
    // An empty name falls back to "." so that pipePath and Connect's local check both see the
    // local computer.
    m_computerName = name.empty() ? std::string(".") : std::string(name);
    rebuildPipePath();
}

void TIPCClient::SetServerName(std::string_view name)
{
    m_serverName = std::string(name);
    rebuildPipePath();
}

void TIPCClient::rebuildPipePath()
{
    // For computer "." and server "srv" this gives \\.\pipe\srv.
    m_pipePath = "\\\\" + m_computerName + "\\pipe\\" + m_serverName;
}

void TIPCClient::fail(const char* text, std::uint32_t code)
{
    m_lastErrorText = text;
    m_lastErrorCode = code;
}

void TIPCClient::Connect(std::uint32_t timeLimitMs)
{
    IPlatform& os = platform();
    if (m_pipe != kInvalidPipeHandle) {
        // A second Connect on an open pipe: the old connection is dropped without a closing marker.
        os.closePipe(m_pipe);
    }
    // Flags and error fields are reset before any attempt, so afterwards they hold only this
    // attempt's outcome.
    m_pipe = kInvalidPipeHandle;
    m_connected = false;
    m_answered = false;
    m_lastErrorText.clear();
    m_lastErrorCode = 0;
    // Any name other than "." fails at once with code 53, before any pipe is looked for.
    if (m_computerName != ".") {
        fail("CreateFile failed while creating new pipe handle", kErrorBadNetPath);
        return;
    }
    // A monotonic clock measures the limit, so a change of the wall clock cannot stretch or cut it.
    const std::uint64_t start = os.tickMs();
    auto elapsed = [&os, start] { return os.tickMs() - start; };
    // A limit of 0 makes no attempt and goes straight to the timeout report.
    while (elapsed() < timeLimitMs) {
        PipeOpenResult opened = os.openPipe(m_serverName);
        if (opened.handle != kInvalidPipeHandle) {
            m_pipe = opened.handle;
            m_connected = true;
            return;
        }
        // Not found and busy mean no free instance yet, so the loop waits and tries again; any
        // other error ends Connect.
        if (opened.error != kErrorFileNotFound && opened.error != kErrorPipeBusy) {
            fail("CreateFile failed while creating new pipe handle", opened.error);
            return;
        }
        const std::uint64_t used = elapsed();
        // The wait gets only what is left of the limit, clamped at 0 once the clock has passed it,
        // so the value fits the 32-bit parameter.
        const auto remaining = static_cast<std::uint32_t>(used >= timeLimitMs ? 0 : timeLimitMs - used);
        if (std::uint32_t waitError = os.waitPipe(m_serverName, remaining); waitError != kErrorSuccess) {
            fail("WaitNamedPipe failed while wating for the pipe", waitError);
            return;
        }
    }
    // A wait that found a free instance just as the time ran out must not keep it.
    os.cancelPipeWait();
    fail("IPC client failed with WAIT timeout", kWaitTimeout);
}

MessagePtr TIPCClient::Exchange(const IMessageData& request)
{
    // Clearing first keeps a failed Exchange from showing an earlier call's answered() or error.
    m_answered = false;
    m_lastErrorCode = 0;
    m_lastErrorText.clear();
    // With no open pipe the first write step fails with the invalid-handle code and nothing is
    // written.
    if (m_pipe == kInvalidPipeHandle) {
        fail(wireStepErrorText(WireStep::writeId), kErrorInvalidHandle);
        return nullptr;
    }
    if (WireResult written = writeMessage(m_pipe, request); !written.ok()) {
        fail(wireStepErrorText(written.failedStep), written.error);
        return nullptr;
    }
    WireReadResult answer = readMessage(m_pipe);
    if (!answer.ok()) {
        fail(wireStepErrorText(answer.failedStep), answer.error);
        // On a failed read the partial message is still returned; answered() stays false to mark
        // it incomplete.
        return answer.message;
    }
    m_answered = true;
    return answer.message;
}

void TIPCClient::Disconnect()
{
    if (m_pipe == kInvalidPipeHandle)
        return;
    IPlatform& os = platform();
    (void)writeClosingMarker(m_pipe);
    os.closePipe(m_pipe);
    m_pipe = kInvalidPipeHandle;
    m_connected = false;
}

MessagePtr TIPCClient::Request(const IMessageData& request, std::uint32_t timeLimitMs)
{
    // Disconnect runs on every path, also when Exchange throws, after which the exception is
    // passed on; when Connect fails the answer stays null and the error fields hold Connect's
    // outcome.
    Connect(timeLimitMs);
    MessagePtr answer;
    if (m_connected) {
        try {
            answer = Exchange(request);
        } catch (...) {
            Disconnect();
            throw;
        }
    }
    Disconnect();
    return answer;
}
