#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

// The stand-in's database: a folder holding Kalmora's tables in an SQLite file, the order documents
// as JSON files and the companion's settings files of the sample orders.

// One result field as the companion's dataset table defines it: name, type code, size.
struct SimField
{
    std::string name;
    int typeCode = 0;
    int size = 0;
};

// A null value, an integer, a number (also date values: days since 30 December 1899) or Windows-1252 text.
using SimValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// The outcome of one query: fields and rows, or an error text (then nothing else is set).
struct SimQueryResult
{
    std::string error;
    std::vector<SimField> fields;
    std::vector<std::vector<SimValue>> rows;
    [[nodiscard]] bool ok() const { return error.empty(); }
};

// Name of the SQLite file inside a database folder.
inline constexpr const char* kSimDatabaseFile = "kalmora.db";

// Path of the order document of an order ID inside the database folder.
[[nodiscard]] std::filesystem::path simOrderFile(const std::filesystem::path& databaseFolder, std::int64_t orderId);

// Creates the database folder with Kalmora's tables, the sample orders and the settings files of the
// companion. Throws EKMError when the folder already holds a database or a file cannot be written.
void initSimDatabase(const std::filesystem::path& databaseFolder);

// What one query may cost: its running time, the bytes of its result, and a flag that ends it early (the
// stand-in is being stopped).
struct SimQueryLimits
{
    int timeLimitMs = 10000;
    std::size_t resultBytesLimit = std::size_t{64} * 1024 * 1024;
    const std::atomic<bool>* stop = nullptr;
};

// Runs one SQL statement (Windows-1252) on a read-only connection to the database folder. Statements
// that could change the database, several statements and SQL errors give an error text, and so does a
// statement that runs longer than the time limit, a result above the size limit (single values included) or
// a stop request while it runs.
[[nodiscard]] SimQueryResult runReadOnlyQuery(const std::filesystem::path& databaseFolder, const std::string& sql,
                                              const SimQueryLimits& limits = {});

// The error texts of the limits.
[[nodiscard]] std::string simQueryTimeLimitText(int timeLimitMs);
[[nodiscard]] std::string simQuerySizeLimitText(std::size_t resultBytesLimit);
inline constexpr const char* kSimQueryStoppedText = "Abfrage abgebrochen: der Dienst wird beendet";
