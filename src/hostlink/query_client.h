#pragma once

#include "common/cp1252_literal.h"
#include "hostlink/virtual_dataset.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Outcome of one query: the table (always present; the caller owns it) and the error text ("" on success).
struct TQueryResult
{
    std::unique_ptr<TVirtualDataSet> table;
    std::string error;
};

// The error text when the database folder (given or answered for "DBPATH") holds a NUL character.
inline constexpr const char* kDatabaseFolderWithNulText =
    "Error: Der Datenbankordner enthält ein NUL-Zeichen und wird nicht benutzt"_cp1252;

// Runs the SQL statement in Kalmora ("ANYQUERY") and loads the result file it writes. On success the table is open
// on its first row (at its end when there are no rows). Never throws: no result file gives "Error: " + Kalmora's
// answer (or "Der IPC Server antwortet nicht" when there was none) and a table without fields; a damaged file gives
// the reader's message and the rows read before the damage. An empty database folder is asked of Kalmora
// ("DBPATH"). The result file is deleted in every case.
[[nodiscard]] TQueryResult RunQuery(std::string_view sql, std::string_view databaseFolder);

// The field definitions of a query answer: one CSV line per field (name, type code, size), each ending with CR LF
// (a last line without it is read too; blank lines are skipped). The name "ID" with size 0 is an integer field.
// Values that are not decimal numbers read as 0. Never throws.
[[nodiscard]] std::vector<TFieldDef> parseFieldDefinitions(std::string_view answer);

// The folder as the query sends it on this system: the folder end of the system's form, then the full path and, on
// a network drive, the universal (UNC) form; letter case unchanged. Empty stays empty.
[[nodiscard]] std::string queryDatabaseFolder(std::string_view folder);

// Sends one command to Kalmora and returns its answer text ("" on failure).
using HostCommandFunction = std::function<std::string(std::string_view command, std::string_view parameters)>;
// Replaces the way RunQuery reaches Kalmora (tests); an empty function restores HostRequest.
void setHostCommandForTesting(HostCommandFunction send);
