#include "sim_mail.h"

#include <sys/stat.h>

#include <atomic>
#include <ctime>
#include <random>
#include <system_error>

#include "common/encoding.h"
#include "common/error.h"
#include "common/file_replace.h"
#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "common/unique_name.h"
#include "mail/accounts.h"
#include "mail/mail_handoff.h"
#include "mail/mail_settings.h"
#include "sim_files.h"
#include "writer/attachments_block.h"

namespace fs = std::filesystem;

namespace {

// The largest attachment the stand-in takes (Kalmora's mail program has a limit too).
constexpr std::uintmax_t kMaxMailAttachmentBytes = 64ull * 1024 * 1024;

// Base64 in lines of lineLength characters (0: one line) joined by CR LF, as MIME bodies carry it.
std::string base64(std::string_view bytes, std::size_t lineLength)
{
    // Example: with lineLength 76, 100 encoded characters become 76 characters, CR LF, then the
    // last 24. No CR LF follows the final piece; callers add it.
    const std::string encoded = base64Encode(bytes);
    if (lineLength == 0)
        return encoded;
    std::string out;
    for (std::size_t start = 0; start < encoded.size(); start += lineLength) {
        if (start > 0)
            out += "\r\n";
        out.append(encoded, start, lineLength);
    }
    return out;
}

bool isAscii(std::string_view text)
{
    for (const char c : text) {
        // Bytes below 0x20 count as non-ASCII too, so a tab or other control character also sends
        // the text through encoding.
        if (static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    return true;
}

void refuseLineBreaks(std::string_view value, const char* what)
{
    // The explicit length 3 keeps NUL in the search set; a plain literal would end at that
    // character.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos)
        throw EKMError(std::string(what) + " enth\xe4lt einen Zeilenumbruch und wird nicht angenommen.");
}

// A header text: as it is when it is plain ASCII, else RFC 2047 encoded words of UTF-8, folded.
std::string headerText(std::string_view cp1252)
{
    if (isAscii(cp1252))
        return std::string(cp1252);
    std::string out;
    // Up to 12 characters per word (at most 36 UTF-8 bytes): every encoded word stays below 75 characters,
    // and no character is split between two words.
    for (std::size_t i = 0; i < cp1252.size(); i += 12) {
        // Twelve characters give at most 36 bytes, which base64 turns into 48 characters, so each
        // word is at most 60 characters long including its markers. Each later word goes on a
        // folded line that begins with a space.
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + base64(toUtf8FromCp1252(cp1252.substr(i, 12)), 0) + "?=";
    }
    return out;
}

// The file name parameter: quoted when plain ASCII, else RFC 2231 (UTF-8, percent-encoded).
std::string fileNameParameter(const char* name, std::string_view cp1252)
{
    // A quote or backslash also forces the encoded form, because it would need escaping inside the
    // quotes.
    if (isAscii(cp1252) && cp1252.find_first_of("\"\\") == std::string_view::npos)
        return std::string(name) + "=\"" + std::string(cp1252) + "\"";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = std::string(name) + "*=UTF-8''";
    // Every byte other than letters, digits, '.', '-' and '_' becomes %XX. For example, a space
    // gives %20, and Windows-1252 'ä' becomes UTF-8 C3 A4, written as %C3%A4.
    for (const char c : toUtf8FromCp1252(cp1252)) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || c == '.' ||
            c == '-' || c == '_') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 15];
        }
    }
    return out;
}

std::string rfc5322Date(std::time_t now)
{
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char text[64];
    // The time is converted to UTC first, which is why the offset is written as a fixed +0000.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &utc);
    return text;
}

std::string randomToken()
{
    // Each thread seeds its own generator once from random_device. The tokens keep boundaries and
    // Message-IDs distinct between mails.
    thread_local std::mt19937_64 generator{std::random_device{}()};
    return std::to_string(generator());
}

// Plain text with CR LF line ends, whatever the sender used.
std::string crlfLines(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // CR LF, a lone CR and a lone LF all become CR LF. For example, "a\r\nb\nc\r" gives
        // "a\r\nb\r\nc\r\n".
        if (text[i] == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (text[i] == '\n') {
            out += "\r\n";
        } else {
            out += text[i];
        }
    }
    return out;
}

TACC sampleAccount(std::string displayName, std::string key, std::string sender, std::string secret)
{
    // Every sample account gets the same text1 and text2 values and both flags set, and text3
    // repeats the sender. Only the secret, key, sender and display name differ between accounts.
    TACC account;
    account.flag0 = true;
    account.text1 = "smtp.example.invalid";
    account.text2 = "587";
    account.text3 = sender;
    account.secret4 = std::move(secret);
    account.flag5 = true;
    account.key = std::move(key);
    account.senderAddress = std::move(sender);
    account.displayName = std::move(displayName);
    return account;
}

} // namespace

std::string composeEml(const SimMail& mail)
{
    // All checks run before anything is composed, so a refused mail produces no partial text.
    refuseLineBreaks(mail.to, "Die Empf\xe4ngeradresse");
    refuseLineBreaks(mail.subject, "Der Betreff");
    refuseLineBreaks(mail.fromName, "Der Absendername");
    refuseLineBreaks(mail.fromAddress, "Die Absenderadresse");
    refuseLineBreaks(mail.attachmentName, "Der Dateiname");
    if (mail.to.empty())
        throw EKMError("Die Empf\xe4ngeradresse fehlt.");

    // The boundary begins with "=_", a pair that cannot occur in base64 text, so no encoded body
    // line can match it. The random token makes the boundary differ from mail to mail.
    const std::string boundary = "=_kalmora_sim_" + randomToken();
    std::string eml;
    // Without a sender address, a fixed local address is used. A display name wraps the address as
    // "Name <address>".
    const std::string from = mail.fromAddress.empty() ? "kalmora-sim@localhost" : mail.fromAddress;
    eml += "From: " + (mail.fromName.empty() ? from : headerText(mail.fromName) + " <" + from + ">") + "\r\n";
    eml += "To: " + headerText(mail.to) + "\r\n";
    eml += "Subject: " + headerText(mail.subject) + "\r\n";
    eml += "Date: " + rfc5322Date(std::time(nullptr)) + "\r\n";
    eml += "Message-ID: <" + uniqueTempName() + "." + randomToken() + "@kalmora-sim.invalid>\r\n";
    eml += "MIME-Version: 1.0\r\n";
    eml += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n";
    eml += "\r\n";
    eml += "--" + boundary + "\r\n";
    eml += "Content-Type: text/plain; charset=\"utf-8\"\r\n";
    eml += "Content-Transfer-Encoding: base64\r\n\r\n";
    // Line ends are normalised before the text is converted to UTF-8 and base64 in 76-character
    // lines. The attachment bytes are encoded unchanged.
    eml += base64(toUtf8FromCp1252(crlfLines(mail.plain)), 76) + "\r\n";
    if (!mail.attachmentName.empty()) {
        eml += "--" + boundary + "\r\n";
        eml += "Content-Type: application/xml; " + fileNameParameter("name", mail.attachmentName) + "\r\n";
        eml += "Content-Transfer-Encoding: base64\r\n";
        eml += "Content-Disposition: attachment; " + fileNameParameter("filename", mail.attachmentName) + "\r\n\r\n";
        eml += base64(mail.attachmentBytes, 76) + "\r\n";
    }
    eml += "--" + boundary + "--\r\n";
    return eml;
}

SimMailService::SimMailService(fs::path databaseFolder) : m_databaseFolder(std::move(databaseFolder)) {}

MessagePtr SimMailService::answerMessage(IMessageData& request)
{
    MessagePtr answer = newMessage();
    // A missing "Action" reads as 0. That is neither readiness nor send, so it gets the
    // unknown-action reply.
    const std::int32_t action = request.Data().readInteger("Action").value_or(0);
    if (action == kMailActionReady)
        return answer;
    // Every std::exception, including EKMError from deliver, becomes a "Fehler: " answer and a
    // line on stderr instead of leaving the method.
    try {
        if (action != kMailActionSend)
            throw EKMError("Unbekannte Aktion " + std::to_string(action));
        answer->Data().WriteString("DATA", "OK " + cp1252FromPath(deliver(request)));
    } catch (const std::exception& error) {
        answer->Data().WriteString("DATA", std::string("Fehler: ") + error.what());
        std::fprintf(stderr, "kalmora-sim: mail refused: %s\n", error.what());
    }
    return answer;
}

fs::path SimMailService::deliver(IMessageData& request)
{
    TStreamStorage& data = request.Data();
    SimMail mail;
    mail.to = data.ReadString("email");
    mail.subject = data.ReadString("subject");
    mail.plain = data.ReadString("plain");

    // The account: the first of the account file the companion wrote, else the first of Kalmora's list.
    std::unique_ptr<TAccounts> accounts;
    const std::string accountFile = data.ReadString("accounts");
    if (!accountFile.empty()) {
        const fs::path path = pathFromCp1252(accountFile);
        // The account file is read only if it has the account extension and lies directly in the
        // program temporary folder, not behind a link.
        if (path.extension() != kAccountFileExtension || !isFileDirectlyInside(path, programTempFolder()))
            throw EKMError("Die Kontodatei \"" + accountFile + "\" wird nicht gelesen.");
        const std::optional<std::string> text = readFileBytes(path);
        // The file holds secrets: it goes as soon as it has been read.
        (void)deleteFileRetry(path, false);
        if (!text)
            throw EKMError("Die Kontodatei \"" + accountFile + "\" kann nicht gelesen werden.");
        accounts = std::make_unique<TAccounts>();
        accounts->readAccountsText(*text);
    } else {
        accounts = TAccountsEx::LoadAccountList(cp1252FromPath(m_databaseFolder));
    }
    // An empty account list leaves fromName and fromAddress empty, and composeEml then uses its
    // default sender.
    if (accounts->count() > 0) {
        mail.fromName = accounts->item(0).displayName;
        mail.fromAddress = accounts->item(0).senderAddress;
    }

    const std::string attachment = data.ReadString("attachments");
    if (!attachment.empty()) {
        const fs::path path = pathFromCp1252(attachment);
        std::error_code error;
        // With an error_code, file_size reports failure as the largest uintmax_t. That value also
        // exceeds the 64 MiB limit, so a file whose size cannot be read is refused as well.
        if (!fs::is_regular_file(path, error) || fs::file_size(path, error) > kMaxMailAttachmentBytes)
            throw EKMError("Der Anhang \"" + attachment + "\" kann nicht gelesen werden.");
        const std::optional<std::string> bytes = readFileBytes(path);
        if (!bytes)
            throw EKMError("Der Anhang \"" + attachment + "\" kann nicht gelesen werden.");
        mail.attachmentName = cp1252FromPath(path.filename());
        mail.attachmentBytes = *bytes;
    }

    const std::string eml = composeEml(mail);
    std::error_code ignored;
    // Errors in creating the folder are ignored here; a missing outbox shows up when writing the
    // file fails. The mode 0700 is set again on every delivery.
    fs::create_directories(outbox(), ignored);
    ::chmod(outbox().c_str(), 0700);
    // The counter is shared by all calls and increments atomically. Two deliveries in the same
    // second therefore get different names, such as "<yyyymmdd-hhmmss>-7.eml" and
    // "<yyyymmdd-hhmmss>-8.eml".
    static std::atomic<unsigned> counter{0};
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // Each attempt takes the next counter value. When writeNewFile does not create the file,
    // another name is tried, up to 1000 times, before the mail is refused.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path file = outbox() / (std::string(stamp) + "-" + std::to_string(counter++) + ".eml");
        if (writeNewFile(file, eml, NewFileAccess::OwnerOnly))
            return file;
    }
    throw EKMError("Die Mail kann nicht in \"" + cp1252FromPath(outbox()) + "\" abgelegt werden.");
}

SampleFile sampleAccountListFile()
{
    TAccounts accounts;
    accounts.add(sampleAccount("Buchhaltung Muster GmbH", "acc-buchhaltung", "buchhaltung@muster.example",
                               "beispiel-kennwort-1"));
    accounts.add(sampleAccount("Vertrieb", "acc-vertrieb", "vertrieb@muster.example", "beispiel-kennwort-2"));
    accounts.add(sampleAccount("", "acc-ohne-name", "info@muster.example", "beispiel-kennwort-3"));
    // The path is relative to the database folder and joined with "/".
    return {std::string(kAccountsFolderName) + "/" + kAccountListFileName, accounts.accountsText()};
}

void writeMailProgramScript(const fs::path& databaseFolder, const fs::path& program)
{
    const fs::path script = databaseFolder / kSimKalmoraHome / mailSettings().program.posixProgramFile;
    // Shell single quotes cannot contain a quote, so each ' is written as '\'' (close the quote,
    // add an escaped quote, reopen). For example, it's becomes 'it'\''s'.
    const auto quoted = [](const std::string& text) {
        std::string out = "'";
        for (const char c : text)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    // exec replaces the shell with the program, started in mail mode for this database folder.
    const std::string text = "#!/bin/sh\n# Kalmora's mail program: the stand-in's mail service.\nexec " +
                             quoted(program.string()) + " mail --db " + quoted(databaseFolder.string()) + "\n";
    // The script is made executable for the owner only. A failed write or a failed chmod is an
    // error.
    if (!saveFileBytes(script, text) || ::chmod(script.c_str(), 0700) != 0)
        throw EKMError("Das Mailprogramm \"" + cp1252FromPath(script) + "\" kann nicht angelegt werden.");
}
