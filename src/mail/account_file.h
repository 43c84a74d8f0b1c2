#pragma once

#include "mail/account.h"

#include <string>
#include <string_view>
#include <vector>

// The text format shared by Kalmora's account list and the account files: one record per account, ended by
// CR LF; 37 fields per record, each escaped, enclosed in double quotes (a quote inside doubled) and followed
// by a comma. The escape turns NUL, LF, CR and '%' into "%0", "%n", "%c" and "%%"; the extended escape of the
// item templates also turns '"' into "%|". Reading drops a '%' with any other following character.

// The escape (extended: also '"').
[[nodiscard]] std::string escapeAccountField(std::string_view text, bool extended);
// Undoes the escape; a '%' followed by any other character (or by nothing) is dropped with it.
[[nodiscard]] std::string unescapeAccountField(std::string_view text, bool extended);
// The file name of a path (behind the last '\', '/' or ':').
[[nodiscard]] std::string accountFileName(std::string_view path);

// The fields of every record, unquoted but still escaped. A record ends at CR (an LF behind it belongs to the
// line end); fields are separated by commas, with or without quotes. A last record without its line end is
// read too; empty records are skipped. Never throws.
[[nodiscard]] std::vector<std::vector<std::string>> splitAccountRecords(std::string_view text);

// One account from the fields of a record, with the reading rules and defaults applied (the templates fill
// empty template columns); missing fields read as empty texts.
[[nodiscard]] TACC accountFromFields(const std::vector<std::string>& fields, const std::string& template1,
                                     const std::string& template2);
// The record text of one account (37 fields and CR LF), with the writing rules applied.
[[nodiscard]] std::string accountRecordText(const TACC& account);

// The two item templates Kalmora's mail program fills in ([NAME], [CALLFROM], [CALLTO]).
[[nodiscard]] const std::string& ItemTemplate1();
[[nodiscard]] const std::string& ItemTemplate2();
