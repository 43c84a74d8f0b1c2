#pragma once

#include <filesystem>
#include <string>

#include "hostlink/message_data.h"
#include "sim_files.h"

// The stand-in's mail service on the pipe "KMR-MAILLOCALSERVICE": answers the readiness message ("Action" -1)
// and delivers each mail message ("Action" 3) into <database>/outbox/ as an RFC 5322 message (.eml) with the
// named file as a MIME attachment. Nothing goes over the network.

// One mail as it is written into the outbox. Texts are Windows-1252.
struct SimMail
{
    std::string fromName;
    std::string fromAddress;
    std::string to;
    std::string subject;
    std::string plain;
    std::string attachmentName; // empty: no attachment
    std::string attachmentBytes;
};

// The .eml bytes of a mail: headers (non-ASCII words RFC 2047 encoded), a UTF-8 plain text part and the
// attachment as application/xml in base64. Throws EKMError when a header value holds CR, LF or NUL (it would
// add headers of its own) or the recipient is empty.
[[nodiscard]] std::string composeEml(const SimMail& mail);

class SimMailService
{
public:
    explicit SimMailService(std::filesystem::path databaseFolder);

    // The answer of one message: an empty answer to the readiness message, "DATA" "OK <file>" for a delivered
    // mail or the German reason why it was refused. Never throws.
    [[nodiscard]] MessagePtr answerMessage(IMessageData& request);
    // Delivers one mail message into the outbox; the path of the .eml. Reads the account file named in
    // "accounts" (only a ".sac" file directly in the program temporary folder) and deletes it. Throws EKMError
    // when the mail is refused.
    std::filesystem::path deliver(IMessageData& request);

    [[nodiscard]] std::filesystem::path outbox() const { return m_databaseFolder / "outbox"; }

private:
    std::filesystem::path m_databaseFolder;
};

// Kalmora's account list of a fresh stand-in database: three accounts, one without display name.
[[nodiscard]] SampleFile sampleAccountListFile();
// Kalmora's mail program in the stand-in's program folder: a script that starts "<program> mail --db <folder>",
// so that the companion can start the mail service when it is not running. Throws EKMError when it cannot be
// written.
void writeMailProgramScript(const std::filesystem::path& databaseFolder, const std::filesystem::path& program);
