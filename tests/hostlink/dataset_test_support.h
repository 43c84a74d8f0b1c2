#pragma once

// Helpers for tests of the in-memory table and Kalmora's dataset file.

#include "testkit/dataset_writer.h"
#include "hostlink/virtual_dataset.h"

#include <functional>
#include <string>
#include <vector>

namespace dstest {

inline constexpr const char* kNullText = "(null)";

// Every row of the table as the fields' texts, null values as "(null)"; leaves the cursor at the end.
inline std::vector<std::vector<std::string>> dumpRows(TVirtualDataSet& table)
{
    std::vector<std::vector<std::string>> rows;
    for (table.First(); !table.eof(); table.Next()) {
        std::vector<std::string> row;
        for (std::size_t f = 0; f < table.fieldCount(); ++f)
            row.push_back(table.field(f).isNull() ? kNullText : table.field(f).asString());
        rows.push_back(std::move(row));
    }
    return rows;
}

// A dataset file: signature, row list with what `rows` writes, end of the list.
inline std::string datasetFile(const std::function<void(TDatasetEncoder&)>& rows)
{
    TDatasetEncoder encoder;
    encoder.signature().beginList();
    rows(encoder);
    encoder.endList();
    return encoder.take();
}

// A table with the fields, open and empty.
inline void defineAndOpen(TVirtualDataSet& table, const std::vector<TFieldDef>& fields)
{
    table.clearFields();
    table.defineFields(fields);
    table.open();
}

} // namespace dstest
