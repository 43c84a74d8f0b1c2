/*
 * Reads and writes the account records described in the header. splitAccountRecords cuts the text
 * into records at CR and each record into fields; accountFromFields then walks the 37 columns in
 * the order of forEachAccountColumn, unescaping each text field before applying its column rule.
 * accountRecordText walks the same order the other way: it scrambles secrets and reduces file
 * names, then escapes and quotes each field. Both functions fetch the scrambler settings from
 * mailSettings once per record and use them for every secret column.
 */
#include "mail/account_file.h"

#include "common/number_parse.h"
#include "mail/scrambler.h"

#include "common/text_scan.h"

#include <type_traits>

namespace {

// Only the two template columns use the extended escape, so only there does '"' become "%|".
bool usesExtendedEscape(AccountColumn kind)
{
    return kind == AccountColumn::largeTemplate || kind == AccountColumn::smallTemplate;
}

// Doubles each quote and ends every field with a comma, the last one included: a"b is written as
// "a""b",.
void appendQuoted(std::string& out, std::string_view field)
{
    out += '"';
    for (const char c : field) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += "\",";
}

// The fields of one record (the text between two line ends).
std::vector<std::string> splitFields(std::string_view record)
{
    // Example: "a""b"x,c gives the fields a"bx and c, and ",," gives two empty fields. An empty
    // record gives no fields.
    std::vector<std::string> fields;
    std::size_t pos = 0;
    while (pos < record.size()) {
        std::string field;
        if (record[pos] == '"') {
            // Quoted: up to the lone closing quote; what follows it up to the comma is kept as well, so text
            // is never lost to a quote in an odd place.
            ++pos;
            while (pos < record.size()) {
                if (record[pos] == '"') {
                    if (pos + 1 < record.size() && record[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += record[pos++];
            }
        }
        // After a quoted field, any text left before the comma is appended; an unquoted field is
        // simply everything up to the comma.
        const std::size_t comma = record.find(',', pos);
        const std::size_t end = comma == std::string_view::npos ? record.size() : comma;
        field.append(record.substr(pos, end - pos));
        fields.push_back(std::move(field));
        // A comma at the very end closes the last field; it opens no further one.
        pos = comma == std::string_view::npos ? record.size() : comma + 1;
    }
    return fields;
}

// Text that is no whole number reads as 0.
int numberFromText(std::string_view text)
{
    return wholeNumber<int>(text).value_or(0);
}

} // namespace

// Without the extended escape a quote passes through unchanged and is doubled later by
// appendQuoted. Example: 50% plus LF gives "50%%%n".
std::string escapeAccountField(std::string_view text, bool extended)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '\0':
            out += "%0";
            break;
        case '\n':
            out += "%n";
            break;
        case '\r':
            out += "%c";
            break;
        case '%':
            out += "%%";
            break;
        case '"':
            out += extended ? "%|" : "\"";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string unescapeAccountField(std::string_view text, bool extended)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // A '%' at the very end is dropped.
        if (++i >= text.size())
            break;
        switch (text[i]) {
        case '0':
            out += '\0';
            break;
        case 'n':
            out += '\n';
            break;
        case 'c':
            out += '\r';
            break;
        case '%':
            out += '%';
            break;
        case '|':
            // Outside the extended escape, "%|" is dropped like any unknown escape.
            if (extended)
                out += '"';
            break;
        default:
            break; // an unknown escape is dropped together with its percent sign
        }
    }
    return out;
}

// Example: "C:\Mail\sig.txt" gives "sig.txt" and "C:sig" gives "sig"; a path ending in a separator
// gives an empty name.
std::string accountFileName(std::string_view path)
{
    const std::size_t cut = path.find_last_of("\\/:");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

std::vector<std::vector<std::string>> splitAccountRecords(std::string_view text)
{
    std::vector<std::vector<std::string>> records;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Only CR ends a record, so a lone LF stays inside the record's text.
        std::size_t end = text.find('\r', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::vector<std::string> fields = splitFields(text.substr(pos, end - pos));
        // Two CRs in a row, or a line end at the very end, produce an empty record, which is
        // skipped here.
        if (!fields.empty())
            records.push_back(std::move(fields));
        // When no CR was found, end is the text size, so pos passes the end and the loop stops.
        pos = end + 1;
        if (pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return records;
}

TACC accountFromFields(const std::vector<std::string>& fields, const std::string& template1,
                       const std::string& template2)
{
    TACC account;
    const ScramblerSettings scrambler = mailSettings().scrambler;
    // Fields beyond the 37th are ignored. Missing ones read as empty: false, the default colour,
    // 0, or the template.
    std::size_t column = 0;
    forEachAccountColumn(account, [&](AccountColumn kind, auto& member) {
        const std::string_view raw = column < fields.size() ? std::string_view(fields[column]) : std::string_view();
        ++column;
        using Member = std::remove_reference_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, bool>) {
            // Only the exact text "1" is true; "true" or " 1" read as false.
            member = raw == "1";
        } else if constexpr (!std::is_same_v<Member, std::string>) {
            // TColor and the number are both int: the column kind tells them apart.
            if (kind == AccountColumn::colour) {
                const std::optional<TColor> colour = colorFromText(raw);
                // A readable colour of 0 also gives the default colour, so 0 never reaches the
                // member.
                member = colour && *colour != 0 ? *colour : kAccountDefaultColor;
            } else {
                const int value = numberFromText(raw);
                // Any other value, such as 5, reads as 0.
                member = value == 0 || value == 1 || value == 10 ? value : 0;
            }
        } else {
            // The escape is undone before the column rule, so descrambling sees the raw scrambled
            // text; writing scrambles first and escapes afterwards.
            std::string text = unescapeAccountField(raw, usesExtendedEscape(kind));
            switch (kind) {
            case AccountColumn::secret:
                text = descrambleSecret(text, scrambler);
                break;
            case AccountColumn::trimmedText:
                text = std::string(trimControls(text));
                break;
            case AccountColumn::fileName:
                text = accountFileName(text);
                break;
            case AccountColumn::senderAddress:
                if (text.find('@') == std::string::npos)
                    text.clear();
                break;
            case AccountColumn::largeTemplate:
                // The large template column falls back to template2, the small one to template1;
                // the callers pass ItemTemplate1 and ItemTemplate2 in that order.
                if (text.empty())
                    text = template2;
                break;
            case AccountColumn::smallTemplate:
                if (text.empty())
                    text = template1;
                break;
            default:
                break;
            }
            member = std::move(text);
        }
    });
    return account;
}

std::string accountRecordText(const TACC& account)
{
    // On writing, only secrets and file names are transformed; trimming and the sender address
    // check are reading rules only. A number is written as it stands, without the 0, 1 or 10
    // restriction.
    const ScramblerSettings scrambler = mailSettings().scrambler;
    std::string out;
    forEachAccountColumn(account, [&](AccountColumn kind, const auto& member) {
        using Member = std::remove_cvref_t<decltype(member)>;
        if constexpr (std::is_same_v<Member, bool>) {
            appendQuoted(out, member ? "1" : "0");
        } else if constexpr (!std::is_same_v<Member, std::string>) {
            if (kind == AccountColumn::colour)
                appendQuoted(out, colorToText(member == 0 ? kAccountDefaultColor : member));
            else
                appendQuoted(out, std::to_string(member));
        } else {
            std::string text = member;
            if (kind == AccountColumn::secret)
                text = scrambleSecret(text, scrambler);
            else if (kind == AccountColumn::fileName)
                text = accountFileName(text);
            appendQuoted(out, escapeAccountField(text, usesExtendedEscape(kind)));
        }
    });
    // The line end follows the comma of the last field.
    out += "\r\n";
    return out;
}

// Built once on first use; callers get a reference to the same text every time.
const std::string& ItemTemplate1()
{
    static const std::string text = "<FONT  color=\"#000099FF\" size=\"20\" face=\"Tahoma\"><B>[NAME]</FONT><BR></B>"
                                    "<FONT  color=\"#000099FF\" size=\"10\" face=\"Tahoma\"><IND x=\"20\">"
                                    "<b>[CALLFROM]</b>";
    return text;
}

const std::string& ItemTemplate2()
{
    static const std::string text =
        "<FONT  color=\"#000099FF\" size=\"14\" face=\"Tahoma\"><B>[NAME]</FONT><BR></B>"
        "<IMG src=\"idx:2\" align=\"middle\"><FONT  color=\"#000099FF\" size=\"10\" face=\"Tahoma\">"
        "<IND x=\"22\"><b>[CALLFROM]</b><BR><IND x=\"20\">Account:[CALLTO]";
    return text;
}
