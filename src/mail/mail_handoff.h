#pragma once

#include "mail/accounts.h"

#include "common/date_value.h"
#include "common/retry_wait.h"
#include "hostlink/message_data.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

// The hand-off of a finished XRechnung to Kalmora's mail service: one message on the pipe
// "KMR-MAILLOCALSERVICE" naming recipient, subject, plain text, the file to attach and an account file. The
// companion never learns whether the mail left; only a complete answer counts as taken.

// The pipe of Kalmora's mail service.
inline constexpr const char* kMailServicePipe = "KMR-MAILLOCALSERVICE";
// Connect time limit of every message to the mail service.
inline constexpr std::uint32_t kMailConnectLimitMs = 5000;
// Readiness check: attempts and the pause after each unanswered one.
inline constexpr int kReadinessAttempts = 10;
inline constexpr std::chrono::milliseconds kReadinessPause{1000};
// Time the just started mail program is given before the readiness check.
inline constexpr std::chrono::milliseconds kMailProgramStartPause{5000};
// Mail message: attempts and the pause after each unanswered one.
inline constexpr int kMailAttempts = 5;
inline constexpr std::chrono::milliseconds kMailPause{100};
// The "Action" values of the readiness message and of a mail message.
inline constexpr std::int32_t kMailActionReady = -1;
inline constexpr std::int32_t kMailActionSend = 3;
// Priority of an XRechnung mail.
inline constexpr std::uint8_t kXRechnungPriority = 2;
// Folder of the copies of handed-off files in the program temporary folder.
inline constexpr const char* kMailCopyFolder = "xre.tmp";

// One mail request. The accounts provider returns the path of an account file for the list ("" for none).
struct TSendMailStruct
{
    std::string subject;
    std::string body;
    std::string plain;
    std::string images;
    std::string email;
    std::string list;
    std::string attachments;
    std::string imagebasepath;
    std::function<std::string(TAccounts&)> accounts;
    std::uint8_t MessagePriority = 0;
};

// The mail message of one attempt: the message ID, then "Action" 3 and the ten values in their fixed order
// (empty texts are left out by the storage). accountFile is the accounts provider's answer for this attempt.
[[nodiscard]] MessagePtr buildMailMessage(const TSendMailStruct& mail, std::string_view accountFile,
                                          std::string_view messageId);
// The readiness message: the message ID and "Action" -1.
[[nodiscard]] MessagePtr buildReadinessMessage(std::string_view messageId);
// The message ID: the local time as "dd.mm.yyyy hh:nn:ss".
[[nodiscard]] std::string mailMessageId(TDateTime now);
// The subject text before markup is removed: the buyer reference, " XRechnung ", and the time as
// "h:n d. mmmm" (no leading zeros, the German month name).
[[nodiscard]] std::string xrechnungMailText(std::string_view buyerReference, TDateTime now);
// The text without markup: "<...>" spans dropped, "&amp;" and "&nbsp;" resolved, trimmed.
[[nodiscard]] std::string stripMarkup(std::string_view text);

// Makes sure the mail service runs and answers: starts the mail program when it does not run and gives it
// 5 s, then sends the readiness message up to 10 times, 1 s apart. True when one was answered. A stop request
// ends the pauses at once and starts no further attempt. Never throws.
bool EnsureMailService(const std::stop_token& stop = {});
// EnsureMailService (whatever its outcome), then the mail message up to 5 times, 100 ms apart, asking the
// accounts provider anew for each attempt. True when the service took it; false after the last attempt or a
// stop request. Throws only what the accounts provider throws (an account file that cannot be written).
bool SendMailRequest(const TSendMailStruct& mail, TAccounts& accounts, const std::stop_token& stop = {});

// One hand-off of the send dialog.
class TEmailAPI
{
public:
    // Loads the account list of the database and hands the file to the mail service with the chosen account;
    // silently nothing for an empty database path, recipient or account name. Returns whether the service took
    // the mail; a stop request ends the waiting early (not taken). When the service did not take it, the copy
    // of the file and the account files of the attempts are deleted again. Throws EKMError when the XRechnung
    // file cannot be read (before anything is sent) or the account list or an account file cannot be read or
    // written.
    bool SendXRechnung(std::string_view databasePath, std::string_view recipient, std::string_view accountName,
                       std::string_view xrechnungFile, std::string_view buyerReference,
                       const std::stop_token& stop = {});
    // The account file of the remembered account (display names compared in upper case) for one attempt; ""
    // when no account has that name.
    [[nodiscard]] std::string AccountFileFor(TAccounts& accounts) const;

    void setAccountName(std::string_view name) { m_accountName = std::string(name); }
    [[nodiscard]] const std::string& accountName() const { return m_accountName; }

private:
    std::unique_ptr<TAccounts> m_accounts;
    std::string m_accountName;
};

// The pauses of the hand-off; tests install a function that records instead of sleeping.
[[nodiscard]] RetryWaitSeam& mailWait();
void setMailWaitForTesting(RetryWait wait); // empty restores the real sleep
