/*
 * Turns a query result into the companion's dataset form. fillTable defines one field per result
 * field, opens the table and appends one posted record per row. encodeSimDataset then returns the
 * table's file bytes together with its field definitions text.
 */
#include "sim_service.h"

#include "hostlink/virtual_dataset.h"
#include "testkit/dataset_writer.h"

namespace {

// Kalmora answers with the table that it wrote: both the file and the field definitions come from it.
void fillTable(const SimQueryResult& result, TVirtualDataSet& table)
{
    // All fields are added before open(), and values are later set by column index, so value c of
    // each row lands in field c.
    for (const SimField& field : result.fields)
        table.addField(field.name, field.typeCode, field.size);
    table.open();
    for (const auto& row : result.rows) {
        table.append();
        for (std::size_t c = 0; c < row.size(); ++c) {
            TField& field = table.field(c);
            const SimValue& value = row[c];
            // The field's type code picks the setter. For example, integer 3 in a field of type
            // code 5 is stored as boolean true, and a double in a field of type code 9 or 11 is
            // stored as a date-time.
            if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                if (field.typeCode() == 5)
                    field.setBoolean(*integer != 0);
                else
                    field.setInteger(*integer);
            } else if (const auto* number = std::get_if<double>(&value)) {
                if (field.typeCode() == 9 || field.typeCode() == 11)
                    field.setDateTime(*number);
                else
                    field.setFloat(*number);
            } else if (const auto* text = std::get_if<std::string>(&value)) {
                field.setString(*text);
            } else {
                field.setNull();
            }
        }
        table.post();
    }
}

} // namespace

SimDataset encodeSimDataset(const SimQueryResult& result)
{
    TVirtualDataSet table;
    fillTable(result, table);
    return {datasetFileBytes(table), fieldDefinitionsText(table)};
}
