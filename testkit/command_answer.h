#pragma once

// Answering the companion's commands as Kalmora does, shared by the Kalmora stand-ins: the answer message of a
// request, the parts of a parameter text and the fresh copy of the open order that "GETJSON" hands over.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "hostlink/message_data.h"

// The answer text of one command with its parameter text (Windows-1252).
using CommandAnswer = std::function<std::string(const std::string& command, const std::string& parameters)>;

// The answer message of a request message: the request's "COMMAND" and "DATA" handed to answer, whose text is
// the answer's "DATA".
[[nodiscard]] MessagePtr answerCommandMessage(IMessageData& request, const CommandAnswer& answer);

// The parts of a parameter text divided by the command separator (#8); a separator at the end leaves an empty
// last part, an empty text is one empty part.
[[nodiscard]] std::vector<std::string> splitCommandParameters(std::string_view text);

// The answer of "GETJSON": the order file copied into a fresh file of the program temporary folder (Kalmora
// writes one for every request; the companion deletes it), as its path; empty when the order cannot be read or
// the copy cannot be written.
[[nodiscard]] std::string freshOrderFileCopy(const std::filesystem::path& orderFile);
