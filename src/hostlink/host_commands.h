#pragma once

#include "common/file_routines.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The command service of Kalmora: discovery of its pipe servers and named commands over the pipe client.
// A command request has an empty message ID and the named values "COMMAND" (text), "INDEX" (integer -1),
// "DATA" (text, absent when empty) and "SYNC" (boolean true); the answer text is the answer's "DATA".

// Separates the parts of a command's parameter text and of the "SERVERPROCESS" answer (#8).
inline constexpr char kCommandSeparator = '\x08';
// Connect time limit of every command (the answer is awaited without a limit).
inline constexpr std::uint32_t kCommandConnectLimitMs = 5000;
// Attempts of HostRequest and the pause after each failed one.
inline constexpr int kHostRequestAttempts = 3;
inline constexpr std::chrono::milliseconds kHostRequestPause{50};
// Name of Kalmora's discovery file in the program temporary folder.
inline constexpr const char* kDiscoveryFileName = "KMR-EXCHANGELOCALSERVICE.TXT";

// Outcome of one command attempt.
struct TIPCResult
{
    std::string errorText;    // the client's last error text
    std::string computerName; // always "."
    std::string serverName;   // the pipe name that was tried
    bool answered = false;    // a complete answer arrived
};

// The discovery file: <program temporary folder>/KMR-EXCHANGELOCALSERVICE.TXT. Throws EKMError when the
// program temporary folder cannot be made.
[[nodiscard]] std::filesystem::path discoveryFilePath();

// The pipe names of the discovery file, one per line (CR LF or LF), in file order; no lines for a missing or
// empty file. A file that cannot be read is tried 100 times, 100 ms apart (common's retry wait); then
// EKMError propagates.
[[nodiscard]] std::vector<std::string> ReadDiscoveryFile();

// One command attempt on the named pipe, no retry; the answer's "DATA" in Windows-1252, "" when there is none.
// Never throws for pipe failures (they land in result).
[[nodiscard]] std::string SendCommandOnce(std::string_view command, std::string_view pipe, std::string_view parameters,
                                          TIPCResult& result);

// Sends the command to the current host pipe (the first discovery line when none is chosen) up to three times,
// pausing 50 ms after each unanswered attempt. "" when no attempt was answered or the answer had no "DATA".
// Throws EKMError only when the discovery file stays unreadable.
[[nodiscard]] std::string HostRequest(std::string_view command, std::string_view parameters = {});

// Chooses the Kalmora instance that started this process (its "SERVERPROCESS" answer carries the parent's
// process ID) and makes it the current host pipe; the pipe name, or "" when none matched.
std::string FindHostByParentProcess();

// Chooses the Kalmora instance whose "DBPATH" answer equals the path after normalisation and makes it the
// current host pipe; the pipe name, or "" (current host pipe unchanged) when none matched.
std::string FindHostByDatabasePath(std::string_view databasePath);

// Full path, then the universal (UNC) form on a network drive; letter case unchanged.
[[nodiscard]] std::string expandToUniversalPath(std::string_view path);
// expandToUniversalPath, then lower case (Windows-1252): the form in which database paths are compared.
[[nodiscard]] std::string normaliseDatabasePath(std::string_view path);

// The process-wide current host pipe (guarded by a lock; each access copies the text).
[[nodiscard]] std::string currentHostPipe();
void setCurrentHostPipe(std::string_view pipe);

// The pause between command attempts; tests install a function that records instead of sleeping.
void setHostWaitForTesting(RetryWait wait); // empty restores the real sleep
