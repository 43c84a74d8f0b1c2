#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim_files.h"

// The sample content of a fresh stand-in database: Kalmora's tables with a few orders, among them a final
// invoice whose info lines point to two advance invoices, and the settings files that make its XRechnung valid.

// IDs of the sample orders.
inline constexpr std::int64_t kSampleFinalInvoiceId = 42;     // info lines as component stream
inline constexpr std::int64_t kSampleFinalInvoiceRowsId = 44; // info lines as comma-separated rows
inline constexpr std::int64_t kSamplePlainInvoiceId = 43;     // no info lines, no advance payments

// SQL that creates and fills the tables "Setup" and "Auftraege".
[[nodiscard]] std::string sampleDatabaseSql();
// Order documents and settings files of the sample orders.
[[nodiscard]] std::vector<SampleFile> sampleFiles();

// Kalmora's info lines as a component stream ("TPF0") naming the given record IDs, one line each.
[[nodiscard]] std::string infoLinesComponentStream(const std::vector<std::int32_t>& orgIds);
// Kalmora's info lines as comma-separated rows naming the given record IDs, one line each.
[[nodiscard]] std::string infoLinesRows(const std::vector<std::int32_t>& orgIds);
// A JSON string literal (with quotes) of Windows-1252 text, escaped as Kalmora writes its files.
[[nodiscard]] std::string jsonString(const std::string& cp1252);
