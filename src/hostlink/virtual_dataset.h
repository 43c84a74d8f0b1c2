#pragma once

#include "hostlink/field.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct DatasetColumn;
class DatasetTextArena;

// A table held wholly in memory: field definitions, rows and a cursor. Kalmora's query results land here.
// Rows are stored column by column in blocks (4 bytes per integer, 8 per number or text reference, 1 per boolean,
// one bit per null flag); texts live in a shared arena. Not thread-safe.
class TVirtualDataSet
{
public:
    TVirtualDataSet();
    ~TVirtualDataSet();
    TVirtualDataSet(const TVirtualDataSet&) = delete;
    TVirtualDataSet& operator=(const TVirtualDataSet&) = delete;

    // --- field definitions ---

    // Closes the table and removes all rows and fields.
    void clearFields();
    // Adds a field. Throws EDatabaseError when the table is open or the type code has no table representation.
    TField& addField(std::string_view name, int typeCode, int size = 0, bool required = false);
    // Adds one field per definition (stops at the first one that addField refuses, which throws).
    void defineFields(const std::vector<TFieldDef>& defs);
    [[nodiscard]] std::size_t fieldCount() const { return m_fields.size(); }
    // The field at a 0-based index (no check beyond std::vector's).
    [[nodiscard]] TField& field(std::size_t index) { return *m_fields.at(index); }
    [[nodiscard]] const TField& field(std::size_t index) const { return *m_fields.at(index); }
    // The field of that name, ignoring letter case; nullptr when there is none.
    [[nodiscard]] TField* findField(std::string_view name);
    // The field of that name, ignoring letter case. Throws EDatabaseError "Das Feld '%s' wurde nicht gefunden".
    [[nodiscard]] TField& FieldByName(std::string_view name);

    // --- state ---

    // Opens the table (empty when it held no rows). Any field set may be opened, also an empty one.
    void open();
    // Closes the table; rows are kept until clearFields or emptyTable.
    void close();
    [[nodiscard]] bool active() const { return m_active; }
    // Removes all rows; fields and open state stay.
    void emptyTable();

    // --- cursor ---

    // Moves to the first row; at the end when there are no rows.
    void First();
    // Moves to the next row; past the last row the table is at its end (the last row stays current).
    void Next();
    // True at the end of the table (no rows, or Next went past the last row).
    [[nodiscard]] bool eof() const { return m_eof; }
    [[nodiscard]] std::size_t recordCount() const { return m_rowCount; }
    // The 0-based index of the current row; meaningful only when recordCount() is not 0.
    [[nodiscard]] std::size_t recNo() const { return m_current; }
    // Makes a row current (clamped to the rows held).
    void moveTo(std::size_t row);

    // --- adding rows ---

    // Appends a row with every field null and makes it current (the row counts at once).
    // Throws EDatabaseError when the table is closed.
    void append();
    // Finishes the row started by append() (kept for the familiar append, set, post sequence).
    void post() {}
    // Drops the last row (used when loading fails inside a row).
    void dropLastRow();
    // Prepares room for that many rows in total (only the block index; rows are allocated as they come).
    void reserveRows(std::size_t rows);

    // --- raw cell access (the dataset file reader and the writer; row must be < recordCount()) ---
    // A null cell reads as 0, 0.0 or "".

    [[nodiscard]] bool cellIsNull(std::size_t row, std::size_t field) const;
    // Integer, boolean and 64-bit cells as a 64-bit integer (currency in ten-thousandths).
    [[nodiscard]] std::int64_t cellInteger(std::size_t row, std::size_t field) const;
    // Float and date cells.
    [[nodiscard]] double cellFloat(std::size_t row, std::size_t field) const;
    // Text cells (a view into the table's arena, valid until the rows are removed).
    [[nodiscard]] std::string_view cellText(std::size_t row, std::size_t field) const;
    void storeNull(std::size_t row, std::size_t field);
    // Stores into an integer, boolean or 64-bit cell (no conversion: the caller matches the storage).
    void storeInteger(std::size_t row, std::size_t field, std::int64_t value);
    // Stores into a float or date cell.
    void storeFloat(std::size_t row, std::size_t field, double value);
    // Stores into a text cell, cut to the field's size for string fields.
    void storeText(std::size_t row, std::size_t field, std::string_view value);

    // Bytes held by the rows and texts (for memory budgets).
    [[nodiscard]] std::size_t memoryBytes() const;
    // Bytes one row takes in the column blocks (without its texts); 0 when there are no fields.
    [[nodiscard]] std::size_t recordSize() const;

private:
    friend class TField;
    using Column = DatasetColumn;
    using TextArena = DatasetTextArena;

    [[nodiscard]] bool hasCurrentRow() const { return m_active && m_rowCount != 0; }
    void requireCurrentRow() const;

    std::vector<std::unique_ptr<TField>> m_fields;
    std::vector<Column> m_columns;
    std::unique_ptr<TextArena> m_texts;
    std::unordered_map<std::string, std::size_t> m_nameCache; // lower-cased name -> index of the first such field
    std::size_t m_rowCount = 0;
    std::size_t m_current = 0;
    bool m_eof = true;
    bool m_active = false;
};
