#pragma once

#include "sim_process.h"

#include <filesystem>
#include <string>
#include <vector>

// Reads an .eml with Python's email package (a real MIME parser) and prints what a mail program would show:
// recipient, sender, subject, the plain text, then per attachment its name, type and whether its bytes equal
// the file given as second argument.
inline constexpr const char* kReadEml = R"PY(
import sys, email, email.policy
with open(sys.argv[1], 'rb') as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)
expected = open(sys.argv[2], 'rb').read()
print('To:', msg['To'])
print('From:', msg['From'])
print('Subject:', msg['Subject'])
print('Plain:', msg.get_body(('plain',)).get_content().rstrip('\r\n'))
for part in msg.iter_attachments():
    print('Attachment:', part.get_filename(), part.get_content_type(), part.get_content() == expected)
print('Headers:', len(msg.keys()))
)PY";

// The lines that Python's email package reads from the mail; empty when the reader failed.
inline std::vector<std::string> readEmlLines(const std::filesystem::path& eml,
                                             const std::filesystem::path& expectedAttachment)
{
    ChildProcess python({"/usr/bin/python3", "-c", kReadEml, eml.string(), expectedAttachment.string()}, true);
    std::vector<std::string> lines;
    while (auto line = python.readLine())
        lines.push_back(*line);
    if (python.wait() != 0)
        lines.clear();
    return lines;
}
