/*
 * Holds a query's result table in memory: each field has a Column that keeps its cells in row
 * blocks with null bits, and text cells hold pointers to entries in a text arena. Fields are
 * defined while the table is closed, then open() and append() add rows that start all null, and
 * the store functions fill cells by row and field index. First, Next, moveTo, append and
 * dropLastRow keep the cursor state m_current and m_eof consistent. Reads of null cells or of
 * cells with the wrong storage give 0, 0.0 or an empty view.
 */
#include "hostlink/virtual_dataset.h"

#include <algorithm>
#include <cstring>

#include "common/encoding.h"
#include "common/text_scan.h"
#include "hostlink/dataset_storage.h"
#include "hostlink/field_conversions.h"

TVirtualDataSet::TVirtualDataSet() : m_texts(std::make_unique<TextArena>()) {}

TVirtualDataSet::~TVirtualDataSet() = default;

void TVirtualDataSet::clearFields()
{
    // The table is closed first, so it is inactive and at its end while its rows and fields go
    // away. emptyTable must run before m_columns is cleared, because it walks the columns to free
    // their blocks.
    close();
    emptyTable();
    m_fields.clear();
    m_columns.clear();
    m_nameCache.clear();
}

TField& TVirtualDataSet::addField(std::string_view name, int typeCode, int size, bool required)
{
    if (m_active)
        throw EDatabaseError("Cannot perform this operation on an open dataset");
    if (!isSupportedFieldType(typeCode))
        throw EDatabaseError("Field '" + std::string(name) + "' is of an unknown type (" + std::to_string(typeCode) +
                             ")");
    // New rows cannot be given a column retroactively: a field set changes only on an empty table.
    if (m_rowCount != 0)
        emptyTable();
    // The new field's index is its position in m_fields, and m_columns grows with it, so one field
    // index addresses both vectors.
    const std::size_t index = m_fields.size();
    m_fields.push_back(std::make_unique<TField>(*this, index, TFieldDef{std::string(name), typeCode, size, required}));
    Column column;
    column.storage = storageOf(typeCode);
    column.width = widthOf(column.storage);
    m_columns.push_back(std::move(column));
    m_nameCache.emplace(cp1252LowerCase(name), index); // the first field of a name wins
    return *m_fields.back();
}

void TVirtualDataSet::defineFields(const std::vector<TFieldDef>& defs)
{
    for (const TFieldDef& def : defs)
        addField(def.name, def.typeCode, def.size, def.required);
}

TField* TVirtualDataSet::findField(std::string_view name)
{
    const auto it = m_nameCache.find(cp1252LowerCase(name));
    return it == m_nameCache.end() ? nullptr : m_fields[it->second].get();
}

TField& TVirtualDataSet::FieldByName(std::string_view name)
{
    if (TField* found = findField(name))
        return *found;
    throw EDatabaseError("Das Feld '" + std::string(name) + "' wurde nicht gefunden");
}

void TVirtualDataSet::open()
{
    // m_active is set before First runs, so First sees an open table and clears m_eof only when
    // there are rows.
    m_active = true;
    First();
}

void TVirtualDataSet::close()
{
    m_active = false;
    m_eof = true;
}

void TVirtualDataSet::emptyTable()
{
    for (Column& column : m_columns) {
        column.blocks.clear();
        column.blocks.shrink_to_fit();
    }
    m_texts->clear();
    m_rowCount = 0;
    m_current = 0;
    m_eof = true;
}

void TVirtualDataSet::First()
{
    m_current = 0;
    m_eof = !m_active || m_rowCount == 0;
}

void TVirtualDataSet::Next()
{
    if (!m_active || m_rowCount == 0) {
        m_eof = true;
        return;
    }
    // Past the last row, m_current stays on that row and only m_eof turns true. For example, with
    // 3 rows, Next from row 2 leaves recNo() at 2 and eof() true.
    if (m_current + 1 < m_rowCount)
        ++m_current;
    else
        m_eof = true;
}

void TVirtualDataSet::moveTo(std::size_t row)
{
    if (m_rowCount == 0) {
        First();
        return;
    }
    // A row past the end is clamped to the last row, so moveTo(10) on 4 rows selects row 3. On a
    // closed table, eof stays true.
    m_current = std::min(row, m_rowCount - 1);
    m_eof = !m_active;
}

void TVirtualDataSet::append()
{
    if (!m_active)
        throw EDatabaseError("Cannot perform this operation on a closed dataset");
    const std::size_t row = m_rowCount;
    // The mask spots the first row of a block, which works only when kBlockRows is a power of two.
    // Rows 0, kBlockRows, 2·kBlockRows and so on each get one new block per column.
    if ((row & (kBlockRows - 1)) == 0) {
        for (Column& column : m_columns) {
            // Cells are written before they are read (a row starts all null); only the null bits need a start value.
            auto block = std::make_unique_for_overwrite<unsigned char[]>(column.blockBytes());
            std::memset(block.get(), 0xFF, kNullBytes);
            column.blocks.push_back(std::move(block));
        }
    }
    for (Column& column : m_columns)
        column.setNull(row, true); // a dropped row may have left its bits cleared
    ++m_rowCount;
    m_current = row;
    m_eof = false;
}

void TVirtualDataSet::dropLastRow()
{
    if (m_rowCount == 0)
        return;
    --m_rowCount;
    // This mirrors append. When the new count is a multiple of kBlockRows, the dropped row was the
    // only row in the last block, so that block is freed. For example, with 64 rows per block,
    // dropping row 64 of 65 frees the second block.
    if ((m_rowCount & (kBlockRows - 1)) == 0) {
        for (Column& column : m_columns)
            column.blocks.pop_back();
    }
    if (m_current >= m_rowCount)
        m_current = m_rowCount == 0 ? 0 : m_rowCount - 1;
    if (m_rowCount == 0)
        m_eof = true;
}

void TVirtualDataSet::reserveRows(std::size_t rows)
{
    // Reserves one block more than rows / kBlockRows, so an exact multiple gets a spare entry.
    // Only the index capacity is reserved; no blocks are allocated.
    const std::size_t blocks = rows / kBlockRows + 1;
    for (Column& column : m_columns)
        column.blocks.reserve(blocks);
}

bool TVirtualDataSet::cellIsNull(std::size_t row, std::size_t field) const
{
    return m_columns[field].isNull(row);
}

std::int64_t TVirtualDataSet::cellInteger(std::size_t row, std::size_t field) const
{
    const Column& column = m_columns[field];
    if (column.isNull(row))
        return 0; // the cell of a null value holds nothing defined
    const unsigned char* cell = column.cell(row);
    switch (column.storage) {
    case Storage::Int32: {
        std::int32_t value;
        std::memcpy(&value, cell, 4);
        return value;
    }
    case Storage::Boolean:
        return *cell != 0 ? 1 : 0;
    case Storage::Int64: {
        std::int64_t value;
        std::memcpy(&value, cell, 8);
        return value;
    }
    default:
        return 0;
    }
}

double TVirtualDataSet::cellFloat(std::size_t row, std::size_t field) const
{
    const Column& column = m_columns[field];
    // Only Float columns answer here; a cell of any other storage reads as 0.0 and its bytes are
    // not reinterpreted.
    if (column.storage != Storage::Float || column.isNull(row))
        return 0.0;
    double value;
    std::memcpy(&value, column.cell(row), 8);
    return value;
}

std::string_view TVirtualDataSet::cellText(std::size_t row, std::size_t field) const
{
    const Column& column = m_columns[field];
    if (column.storage != Storage::Text || column.isNull(row))
        return {};
    const char* entry;
    // The cell holds the arena entry pointer itself, copied out byte by byte just as storeText put
    // it in.
    std::memcpy(&entry, column.cell(row), sizeof entry);
    return TextArena::view(entry);
}

void TVirtualDataSet::storeNull(std::size_t row, std::size_t field)
{
    m_columns[field].setNull(row, true);
}

void TVirtualDataSet::storeInteger(std::size_t row, std::size_t field, std::int64_t value)
{
    Column& column = m_columns[field];
    unsigned char* cell = column.cell(row);
    switch (column.storage) {
    case Storage::Int32: {
        const auto narrow = static_cast<std::int32_t>(value);
        std::memcpy(cell, &narrow, 4);
        break;
    }
    case Storage::Boolean:
        *cell = value != 0 ? 1 : 0;
        break;
    case Storage::Int64:
        std::memcpy(cell, &value, 8);
        break;
    default:
        // Returning here leaves the null bit set, so calling this on a float or text column
        // changes nothing a reader can see.
        return;
    }
    column.setNull(row, false);
}

void TVirtualDataSet::storeFloat(std::size_t row, std::size_t field, double value)
{
    Column& column = m_columns[field];
    if (column.storage != Storage::Float)
        return;
    std::memcpy(column.cell(row), &value, 8);
    column.setNull(row, false);
}

void TVirtualDataSet::storeText(std::size_t row, std::size_t field, std::string_view value)
{
    Column& column = m_columns[field];
    if (column.storage != Storage::Text)
        return;
    const TFieldDef& def = m_fields[field]->def();
    // A size of 0 or less would cut every text to nothing; such a field keeps its texts whole.
    if (isSizedString(def.typeCode) && def.size > 0 && value.size() > static_cast<std::size_t>(def.size))
        value = value.substr(0, static_cast<std::size_t>(def.size));
    // The cell keeps only the pointer that add returns; emptyTable clears the arena together with
    // the blocks.
    const char* entry = m_texts->add(value);
    std::memcpy(column.cell(row), &entry, sizeof entry);
    column.setNull(row, false);
}

std::size_t TVirtualDataSet::memoryBytes() const
{
    std::size_t total = m_texts->bytes();
    for (const Column& column : m_columns)
        total += column.blocks.size() * column.blockBytes() + column.blocks.capacity() * sizeof(void*);
    return total;
}

std::size_t TVirtualDataSet::recordSize() const
{
    std::size_t size = 0;
    for (const Column& column : m_columns)
        size += column.width;
    // Null flags take one bit per column, rounded up to whole bytes. For example, columns of width
    // 4, 8 and 1 give 13 + (3 + 7) / 8 = 14 bytes.
    return size == 0 ? 0 : size + (m_columns.size() + 7) / 8;
}

void TVirtualDataSet::requireCurrentRow() const
{
    if (!hasCurrentRow())
        throw EDatabaseError("Dataset not in edit or insert mode");
}
