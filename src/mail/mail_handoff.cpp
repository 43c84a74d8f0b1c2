#include "mail/mail_handoff.h"

#include "mail/mail_program.h"
#include "mail/owner_only_file.h"

#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "common/local_clock.h"
#include "common/temp_folder.h"
#include "common/text_scan.h"
#include "hostlink/ipc_client.h"

#include <cstdio>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

RetryWaitSeam g_mailWait;

constexpr int kCopyTries = 10;
constexpr std::chrono::milliseconds kCopyPause{100};

// One message on a new client; true when a complete answer came back (its content is not read).
bool requestAnswered(const IMessageData& message)
{
    TIPCClient client;
    client.SetComputerName(".");
    client.SetServerName(kMailServicePipe);
    (void)client.Request(message, kMailConnectLimitMs);
    return client.answered();
}

// The copy that travels with the mail: readable only by the user, written like the file routines copy
// (10 tries, the pause growing by 100 ms). False when every try failed.
bool writeMailCopy(const fs::path& path, const std::string& bytes)
{
    std::error_code ignored;
    fs::create_directories(path.parent_path(), ignored);
    for (int attempt = 1;; ++attempt) {
        if (saveOwnerOnlyFile(path, bytes))
            return true;
        if (attempt == kCopyTries)
            return false;
        retryWait(kCopyPause * attempt);
    }
}

} // namespace

RetryWaitSeam& mailWait()
{
    return g_mailWait;
}

void setMailWaitForTesting(RetryWait wait)
{
    g_mailWait.replace(std::move(wait));
}

MessagePtr buildMailMessage(const TSendMailStruct& mail, std::string_view accountFile, std::string_view messageId)
{
    MessagePtr message = newMessage();
    message->SetID(messageId);
    TStreamStorage& data = message->Data();
    data.WriteInteger("Action", kMailActionSend);
    data.WriteString("imagebasepath", mail.imagebasepath);
    data.WriteString("attachments", mail.attachments);
    data.WriteString("accounts", accountFile);
    data.WriteInteger("MessagePriority", mail.MessagePriority);
    data.WriteString("email", mail.email);
    data.WriteString("list", mail.list);
    data.WriteString("subject", mail.subject);
    data.WriteString("body", mail.body);
    data.WriteString("plain", mail.plain);
    data.WriteString("images", mail.images);
    return message;
}

MessagePtr buildReadinessMessage(std::string_view messageId)
{
    MessagePtr message = newMessage();
    message->SetID(messageId);
    message->Data().WriteInteger("Action", kMailActionReady);
    return message;
}

std::string mailMessageId(TDateTime now)
{
    const DateParts p = decodeDateTime(now);
    char text[32];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", p.day, p.month, p.year, p.hour, p.minute,
                  p.second);
    return text;
}

std::string xrechnungMailText(std::string_view buyerReference, TDateTime now)
{
    const DateParts p = decodeDateTime(now);
    return std::string(buyerReference) + " XRechnung " + std::to_string(p.hour) + ":" + std::to_string(p.minute) + " " +
           std::to_string(p.day) + ". " + germanMonthName(p.month);
}

std::string stripMarkup(std::string_view text)
{
    std::string plain;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') {
            const std::size_t close = text.find('>', i);
            if (close != std::string_view::npos) {
                i = close;
                continue;
            }
        }
        plain += text[i];
    }
    const auto replaceAll = [&plain](std::string_view from, std::string_view to) {
        for (std::size_t at = plain.find(from); at != std::string::npos; at = plain.find(from, at + to.size()))
            plain.replace(at, from.size(), to);
    };
    replaceAll("&amp;", "&");
    replaceAll("&nbsp;", " ");
    return std::string(trimControls(plain));
}

bool EnsureMailService(const std::stop_token& stop)
{
    try {
        if (!mailProgram().isRunning()) {
            (void)mailProgram().start(mailProgramFile()); // a failed start shows in the attempts below
            mailWait().wait(kMailProgramStartPause, stop);
        }
        for (int attempt = 0; attempt < kReadinessAttempts && !stop.stop_requested(); ++attempt) {
            if (requestAnswered(*buildReadinessMessage(mailMessageId(nowLocal()))))
                return true;
            mailWait().wait(kReadinessPause, stop);
        }
    } catch (const std::exception&) {
        // The readiness check only prepares the mail attempts; they report nothing either.
    }
    return false;
}

bool SendMailRequest(const TSendMailStruct& mail, TAccounts& accounts, const std::stop_token& stop)
{
    (void)EnsureMailService(stop);
    for (int attempt = 0; attempt < kMailAttempts && !stop.stop_requested(); ++attempt) {
        // Each attempt writes an account file of its own: the service reads it only after it answered.
        const std::string accountFile = mail.accounts ? mail.accounts(accounts) : std::string();
        if (requestAnswered(*buildMailMessage(mail, accountFile, mailMessageId(nowLocal()))))
            return true;
        mailWait().wait(kMailPause, stop);
    }
    return false;
}

bool TEmailAPI::SendXRechnung(std::string_view databasePath, std::string_view recipient, std::string_view accountName,
                              std::string_view xrechnungFile, std::string_view buyerReference,
                              const std::stop_token& stop)
{
    if (databasePath.empty())
        return false;
    // The list lives only for this hand-off, whatever way it ends.
    struct ListHolder
    {
        std::unique_ptr<TAccounts>& list;
        ~ListHolder() { list.reset(); }
    } holder{m_accounts};
    m_accounts = TAccountsEx::LoadAccountList(databasePath);
    if (recipient.empty() || accountName.empty())
        return false;
    m_accountName = std::string(accountName);

    const fs::path source = pathFromCp1252(xrechnungFile);
    const std::optional<std::string> bytes = readFileBytes(source);
    if (!bytes)
        throw EKMError("Die XRechnung \"" + std::string(xrechnungFile) + "\" kann nicht gelesen werden.");
    removeStaleAccountFiles();

    const TDateTime now = nowLocal();
    const std::string text = xrechnungMailText(buyerReference, now);
    TSendMailStruct mail;
    mail.subject = stripMarkup(text);
    mail.plain = text;
    mail.email = std::string(recipient);
    // What a hand-off that the service did not take leaves behind is removed: the copy, and the account files,
    // which hold the scrambled secrets of every account. After a taken hand-off they stay for the service.
    struct LeftBehind
    {
        std::vector<fs::path> files;
        bool taken = false;
        ~LeftBehind()
        {
            if (taken)
                return;
            for (const fs::path& file : files) {
                std::error_code ignored;
                fs::remove(file, ignored);
            }
        }
    } leftBehind;
    const fs::path copy = programTempFolder() / kMailCopyFolder / source.filename();
    leftBehind.files.push_back(copy);
    // A copy that cannot be written still leaves the hand-off going: the service reports the missing file.
    (void)writeMailCopy(copy, *bytes);
    mail.attachments = cp1252FromPath(copy);
    mail.accounts = [this, &leftBehind](TAccounts& accounts) {
        std::string accountFile = AccountFileFor(accounts);
        if (!accountFile.empty())
            leftBehind.files.push_back(pathFromCp1252(accountFile));
        return accountFile;
    };
    mail.MessagePriority = kXRechnungPriority;
    leftBehind.taken = SendMailRequest(mail, *m_accounts, stop);
    return leftBehind.taken;
}

std::string TEmailAPI::AccountFileFor(TAccounts& accounts) const
{
    const std::string wanted = cp1252UpperCase(m_accountName);
    for (std::size_t i = 0; i < accounts.count(); ++i) {
        const TACC& account = accounts.item(i);
        if (cp1252UpperCase(account.displayName) == wanted)
            return accounts.WriteAccountFile(account.key);
    }
    return {};
}
