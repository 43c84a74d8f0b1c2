#include "common/error.h"
#include "hostlink/dataset_format.h"
#include "hostlink/virtual_dataset.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

// The first byte gives the number of fields (0-7), the next bytes their type codes; the rest is a dataset file.
// Loading fails with the reader's error or succeeds; every value of every row read can be read back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t fields = data[0] % 8;
    if (size < 1 + fields)
        return 0;
    TVirtualDataSet table;
    for (std::size_t f = 0; f < fields; ++f) {
        const int typeCode = 1 + data[1 + f] % 25; // 1..25
        if (!isSupportedFieldType(typeCode))
            continue;
        table.addField("F" + std::to_string(f), typeCode, data[1 + f] / 25);
    }
    table.open();
    TBinaryStreamFormat format;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1 + fields), size - 1 - fields);
    try {
        format.loadBytes(table, bytes);
    } catch (const EKMError&) {
    }
    if (table.recordCount() > bytes.size())
        std::abort(); // every row takes bytes of the file
    for (table.First(); !table.eof(); table.Next()) {
        for (std::size_t f = 0; f < table.fieldCount(); ++f)
            (void)table.field(f).asString();
    }
    return 0;
}
