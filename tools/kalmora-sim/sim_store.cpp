#include "sim_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string_view>

#include "common/date_value.h"
#include "common/encoding.h"
#include "common/error.h"
#include "common/file_routines.h"
#include "sim_sample_data.h"

namespace fs = std::filesystem;

namespace {

struct SqliteCloser
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteHandle = std::unique_ptr<sqlite3, SqliteCloser>;
using StatementHandle = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

std::string errorOf(sqlite3* db)
{
    return toCp1252FromUtf8(sqlite3_errmsg(db));
}

void writeTextFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush())
        throw EKMError("Datei kann nicht geschrieben werden: " + cp1252FromPath(path));
}

std::string upper(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// A raw value of one column as SQLite returned it, before the field type is known.
struct RawValue
{
    int type = SQLITE_NULL;
    std::int64_t integer = 0;
    double number = 0;
    std::string text; // UTF-8 as stored
};

enum class Affinity
{
    Integer,
    Text,
    Float,
    Currency,
    Date,
    DateTime,
    Boolean,
    Blob,
    Unknown
};

Affinity affinityOfDeclaration(const char* declared)
{
    if (!declared)
        return Affinity::Unknown;
    const std::string type = upper(declared);
    if (type.find("BOOL") != std::string::npos)
        return Affinity::Boolean;
    if (type.find("DATETIME") != std::string::npos || type.find("TIMESTAMP") != std::string::npos)
        return Affinity::DateTime;
    if (type.find("DATE") != std::string::npos)
        return Affinity::Date;
    if (type.find("INT") != std::string::npos)
        return Affinity::Integer;
    if (type.find("CHAR") != std::string::npos || type.find("TEXT") != std::string::npos ||
        type.find("CLOB") != std::string::npos)
        return Affinity::Text;
    if (type.find("CURR") != std::string::npos || type.find("MONEY") != std::string::npos ||
        type.find("DEC") != std::string::npos || type.find("NUMERIC") != std::string::npos)
        return Affinity::Currency;
    if (type.find("REAL") != std::string::npos || type.find("FLOA") != std::string::npos ||
        type.find("DOUB") != std::string::npos)
        return Affinity::Float;
    if (type.find("BLOB") != std::string::npos)
        return Affinity::Blob;
    return Affinity::Unknown;
}

// The declared size of "VARCHAR(n)", or 0.
int declaredSize(const char* declared)
{
    if (!declared)
        return 0;
    const char* open = std::strchr(declared, '(');
    if (!open)
        return 0;
    return std::max(0, std::atoi(open + 1));
}

Affinity affinityOfValues(const std::vector<std::vector<RawValue>>& rows, std::size_t column)
{
    for (const auto& row : rows) {
        switch (row[column].type) {
        case SQLITE_INTEGER:
            return Affinity::Integer;
        case SQLITE_FLOAT:
            return Affinity::Float;
        case SQLITE_TEXT:
            return Affinity::Text;
        case SQLITE_BLOB:
            return Affinity::Blob;
        default:
            break;
        }
    }
    return Affinity::Text;
}

double numberOf(const RawValue& value)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        return static_cast<double>(value.integer);
    case SQLITE_FLOAT:
        return value.number;
    case SQLITE_TEXT:
        return std::strtod(value.text.c_str(), nullptr);
    default:
        return 0;
    }
}

std::int64_t integerOf(const RawValue& value)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        return value.integer;
    case SQLITE_FLOAT:
        return static_cast<std::int64_t>(std::llround(value.number));
    case SQLITE_TEXT:
        return std::strtoll(value.text.c_str(), nullptr, 10);
    default:
        return 0;
    }
}

std::string textOf(const RawValue& value)
{
    switch (value.type) {
    case SQLITE_INTEGER:
        return std::to_string(value.integer);
    case SQLITE_FLOAT: {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.15g", value.number);
        return buffer;
    }
    case SQLITE_TEXT:
        return toCp1252FromUtf8(value.text);
    case SQLITE_BLOB:
        return value.text; // bytes as they are
    default:
        return {};
    }
}

// Dates are kept as ISO text in the sample database; numbers are taken as date values already.
double dateOf(const RawValue& value)
{
    if (value.type == SQLITE_TEXT)
        return isoTextToDate(value.text);
    return numberOf(value);
}

// Lets a statement read tables and call functions, nothing else: no writes, no ATTACH of other database
// files (which sqlite3_stmt_readonly lets pass), no PRAGMA.
int readOnlyAuthorizer(void* refused, int action, const char*, const char*, const char*, const char*)
{
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_READ:
    case SQLITE_FUNCTION:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    default:
        *static_cast<bool*>(refused) = true;
        return SQLITE_DENY;
    }
}

// group_concat with its text bounded while it is built. SQLite's own accumulator grows by the appended bytes
// alone once it is past half of the length limit, so a long concatenation near the limit copies the whole value
// on every row: quadratic, and under an allocator that never grows in place (sanitizers) minutes instead of
// milliseconds. This one doubles its buffer and ends the statement with SQLITE_TOOBIG at the first row that
// takes it over the limit.
struct Concatenation
{
    std::string* text = nullptr; // null until the first value that is not NULL
};

void concatenationStep(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    auto* state = static_cast<Concatenation*>(sqlite3_aggregate_context(context, sizeof(Concatenation)));
    if (!state) {
        sqlite3_result_error_nomem(context);
        return;
    }
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL)
        return;
    const auto* value = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto valueBytes = static_cast<std::size_t>(sqlite3_value_bytes(argv[0]));
    const auto limit =
        static_cast<std::size_t>(sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1));
    std::string_view separator = ",";
    if (argc == 2) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
        separator =
            text ? std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[1]))) : std::string_view();
    }
    if (!state->text)
        state->text = new std::string;
    else if (state->text->size() + separator.size() > limit) {
        sqlite3_result_error_toobig(context);
        return;
    } else
        state->text->append(separator);
    if (state->text->size() + valueBytes > limit) {
        sqlite3_result_error_toobig(context);
        return;
    }
    state->text->append(value ? value : "", valueBytes);
}

// Also called when the statement ends early, so the text is always freed here.
void concatenationFinal(sqlite3_context* context)
{
    auto* state = static_cast<Concatenation*>(sqlite3_aggregate_context(context, 0));
    if (!state || !state->text) {
        sqlite3_result_null(context);
        return;
    }
    std::unique_ptr<std::string> text(state->text);
    state->text = nullptr;
    sqlite3_result_text64(context, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

void replaceConcatenation(sqlite3* db)
{
    for (int arguments : {1, 2})
        sqlite3_create_function_v2(db, "group_concat", arguments, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, nullptr,
                                   concatenationStep, concatenationFinal, nullptr);
}

constexpr const char* kReadOnlyOnly = "Nur lesende SQL-Anweisungen erlaubt";

// Why the progress handler ended a statement.
enum class Interruption
{
    none,
    time,
    stop
};

struct ProgressWatch
{
    std::chrono::steady_clock::time_point deadline;
    const std::atomic<bool>* stop = nullptr;
    Interruption reason = Interruption::none;
};

// Called by SQLite every few thousand virtual machine steps: a non-zero result ends the statement.
int watchProgress(void* context)
{
    auto& watch = *static_cast<ProgressWatch*>(context);
    if (watch.stop && watch.stop->load())
        watch.reason = Interruption::stop;
    else if (std::chrono::steady_clock::now() >= watch.deadline)
        watch.reason = Interruption::time;
    return watch.reason == Interruption::none ? 0 : 1;
}

constexpr int kProgressSteps = 10000;
// Bytes counted per value on top of its text, for the bookkeeping of a row.
constexpr std::size_t kValueOverhead = sizeof(RawValue);

} // namespace

fs::path simOrderFile(const fs::path& databaseFolder, std::int64_t orderId)
{
    return databaseFolder / "orders" / (std::to_string(orderId) + ".json");
}

void initSimDatabase(const fs::path& databaseFolder)
{
    const fs::path databaseFile = databaseFolder / kSimDatabaseFile;
    if (fs::exists(databaseFile))
        throw EKMError("Die Datenbank existiert bereits: " + cp1252FromPath(databaseFile));
    fs::create_directories(databaseFolder);

    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(databaseFile.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    SqliteHandle db(raw);
    if (opened != SQLITE_OK)
        throw EKMError("Datenbank kann nicht angelegt werden: " + (raw ? errorOf(raw) : std::string("?")));
    char* message = nullptr;
    if (sqlite3_exec(db.get(), sampleDatabaseSql().c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message ? message : "?";
        sqlite3_free(message);
        throw EKMError("Datenbank kann nicht angelegt werden: " + toCp1252FromUtf8(text));
    }

    for (const SampleFile& file : sampleFiles())
        writeTextFile(databaseFolder / file.relativePath, file.content);
}

std::string simQueryTimeLimitText(int timeLimitMs)
{
    return "Abfrage abgebrochen: sie lief l\xe4nger als " + std::to_string(timeLimitMs) + " ms";
}

std::string simQuerySizeLimitText(std::size_t resultBytesLimit)
{
    return "Abfrage abgebrochen: das Ergebnis ist gr\xf6\xdf"
           "er als " +
           std::to_string(resultBytesLimit) + " Bytes";
}

namespace {

// A read-only connection with the limits of one query: the length limit, the bounded group_concat, the
// progress watch (time and stop request) and the authorizer. Stays where it is while the statement runs, since
// SQLite holds pointers to its watch and flag.
struct QueryConnection
{
    SqliteHandle db;
    ProgressWatch watch;
    bool refused = false; // the authorizer refused an action
};

// Opens the database of the folder read-only with the limits; an error text, or empty.
std::string openWithLimits(const fs::path& databaseFolder, const SimQueryLimits& limits, QueryConnection& connection)
{
    const fs::path databaseFile = databaseFolder / kSimDatabaseFile;
    if (!fs::is_regular_file(databaseFile))
        return "Keine Datenbank in " + cp1252FromPath(databaseFolder);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(databaseFile.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    connection.db.reset(raw);
    if (opened != SQLITE_OK)
        return raw ? errorOf(raw)
                   : std::string("Datenbank kann nicht ge\xf6"
                                 "ffnet werden");
    sqlite3* db = connection.db.get();
    sqlite3_busy_timeout(db, 2000);
    // SQLite refuses on its own any single text or blob above the result limit (zeroblob, repeated texts).
    sqlite3_limit(db, SQLITE_LIMIT_LENGTH, static_cast<int>(std::min<std::size_t>(limits.resultBytesLimit, INT_MAX)));
    replaceConcatenation(db);
    connection.watch.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.timeLimitMs);
    connection.watch.stop = limits.stop;
    sqlite3_progress_handler(db, kProgressSteps, watchProgress, &connection.watch);
    sqlite3_set_authorizer(db, readOnlyAuthorizer, &connection.refused);
    return {};
}

// Prepares exactly one statement that only reads; an error text, or empty.
std::string prepareReadOnly(QueryConnection& connection, const std::string& sql, StatementHandle& statement)
{
    const std::string utf8 = toUtf8FromCp1252(sql);
    sqlite3_stmt* rawStatement = nullptr;
    const char* tail = nullptr;
    if (sqlite3_prepare_v2(connection.db.get(), utf8.c_str(), static_cast<int>(utf8.size()), &rawStatement, &tail) !=
        SQLITE_OK)
        return connection.refused ? std::string(kReadOnlyOnly) : errorOf(connection.db.get());
    statement.reset(rawStatement);
    if (!statement)
        return "Leere SQL-Anweisung";
    // Kalmora runs exactly one statement for the companion; anything after it is refused, not ignored.
    for (const char* rest = tail; rest && *rest; ++rest) {
        if (!std::isspace(static_cast<unsigned char>(*rest)) && *rest != ';')
            return "Nur eine SQL-Anweisung erlaubt";
    }
    if (!sqlite3_stmt_readonly(statement.get()))
        return kReadOnlyOnly;
    return {};
}

// Steps through the rows while the time and the result size allow; an error text, or empty.
std::string stepWithinBudget(QueryConnection& connection, sqlite3_stmt* statement, const SimQueryLimits& limits,
                             std::vector<std::vector<RawValue>>& rawRows)
{
    const int columns = sqlite3_column_count(statement);
    std::size_t resultBytes = 0;
    const auto overLimit = [&](std::size_t more) {
        if (more > limits.resultBytesLimit - std::min(resultBytes, limits.resultBytesLimit))
            return true;
        resultBytes += more;
        return false;
    };
    for (;;) {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_DONE)
            return {};
        if (step != SQLITE_ROW) {
            if (connection.watch.reason == Interruption::time)
                return simQueryTimeLimitText(limits.timeLimitMs);
            if (connection.watch.reason == Interruption::stop)
                return kSimQueryStoppedText;
            if (step == SQLITE_TOOBIG)
                return simQuerySizeLimitText(limits.resultBytesLimit);
            return errorOf(connection.db.get());
        }
        if (overLimit(static_cast<std::size_t>(columns) * kValueOverhead))
            return simQuerySizeLimitText(limits.resultBytesLimit);
        std::vector<RawValue> row(static_cast<std::size_t>(columns));
        for (int c = 0; c < columns; ++c) {
            RawValue& value = row[static_cast<std::size_t>(c)];
            value.type = sqlite3_column_type(statement, c);
            if ((value.type == SQLITE_TEXT || value.type == SQLITE_BLOB) &&
                overLimit(static_cast<std::size_t>(sqlite3_column_bytes(statement, c))))
                return simQuerySizeLimitText(limits.resultBytesLimit);
            if (value.type == SQLITE_INTEGER)
                value.integer = sqlite3_column_int64(statement, c);
            else if (value.type == SQLITE_FLOAT)
                value.number = sqlite3_column_double(statement, c);
            else if (value.type == SQLITE_TEXT || value.type == SQLITE_BLOB) {
                const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, c));
                value.text.assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, c)));
            }
        }
        rawRows.push_back(std::move(row));
    }
}

// The fields as the companion's dataset table defines them (from the declared types, else from the values) and
// the rows converted to them.
void inferFieldsAndRows(sqlite3_stmt* statement, const std::vector<std::vector<RawValue>>& rawRows,
                        SimQueryResult& result)
{
    const int columns = sqlite3_column_count(statement);
    for (int c = 0; c < columns; ++c) {
        const char* declared = sqlite3_column_decltype(statement, c);
        Affinity affinity = affinityOfDeclaration(declared);
        if (affinity == Affinity::Unknown)
            affinity = affinityOfValues(rawRows, static_cast<std::size_t>(c));
        SimField field;
        field.name = toCp1252FromUtf8(sqlite3_column_name(statement, c));
        switch (affinity) {
        case Affinity::Integer: {
            const bool fits = std::all_of(rawRows.begin(), rawRows.end(), [c](const auto& row) {
                const std::int64_t v = integerOf(row[static_cast<std::size_t>(c)]);
                return v >= INT32_MIN && v <= INT32_MAX;
            });
            field.typeCode = fits ? 3 : 25;
            break;
        }
        case Affinity::Float:
            field.typeCode = 6;
            break;
        case Affinity::Currency:
            field.typeCode = 7;
            break;
        case Affinity::Date:
            field.typeCode = 9;
            break;
        case Affinity::DateTime:
            field.typeCode = 11;
            break;
        case Affinity::Boolean:
            field.typeCode = 5;
            break;
        case Affinity::Blob:
            field.typeCode = 15;
            break;
        case Affinity::Text:
        case Affinity::Unknown: {
            field.typeCode = 1;
            // The companion cuts texts to the field size; make the field wide enough for every value.
            std::size_t widest = static_cast<std::size_t>(declaredSize(declared));
            for (const auto& row : rawRows)
                widest = std::max(widest, textOf(row[static_cast<std::size_t>(c)]).size());
            field.size = static_cast<int>(std::max<std::size_t>(widest, 1));
            break;
        }
        }
        result.fields.push_back(field);
    }

    for (const auto& rawRow : rawRows) {
        std::vector<SimValue> row;
        for (std::size_t c = 0; c < rawRow.size(); ++c) {
            const RawValue& value = rawRow[c];
            if (value.type == SQLITE_NULL) {
                row.emplace_back(std::monostate{});
                continue;
            }
            switch (result.fields[c].typeCode) {
            case 3:
            case 25:
                row.emplace_back(integerOf(value));
                break;
            case 5:
                row.emplace_back(static_cast<std::int64_t>(integerOf(value) != 0));
                break;
            case 6:
            case 7:
                row.emplace_back(numberOf(value));
                break;
            case 9:
            case 11:
                row.emplace_back(dateOf(value));
                break;
            default:
                row.emplace_back(textOf(value));
                break;
            }
        }
        result.rows.push_back(std::move(row));
    }
}

} // namespace

SimQueryResult runReadOnlyQuery(const fs::path& databaseFolder, const std::string& sql, const SimQueryLimits& limits)
{
    SimQueryResult result;
    QueryConnection connection;
    StatementHandle statement;
    std::vector<std::vector<RawValue>> rawRows;
    result.error = openWithLimits(databaseFolder, limits, connection);
    if (result.error.empty())
        result.error = prepareReadOnly(connection, sql, statement);
    if (result.error.empty())
        result.error = stepWithinBudget(connection, statement.get(), limits, rawRows);
    if (result.error.empty())
        inferFieldsAndRows(statement.get(), rawRows, result);
    return result;
}
