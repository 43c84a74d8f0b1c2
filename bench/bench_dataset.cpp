// Loading a query result of 1,000,000 rows of 8 mixed columns from Kalmora's dataset file.
// Budget: under 600 ms per load, table memory under twice the file size (counter "memory_per_file_byte").
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "common/date_value.h"
#include "hostlink/dataset_format.h"
#include "testkit/dataset_writer.h"
#include "hostlink/virtual_dataset.h"

namespace {

// Row count the writer produces and the load loop expects back; a mismatch marks the run as failed
// with "rows lost".
constexpr int kRows = 1000000;

// Column layout shared by writer and table: makeFile takes each type code from here in order, and
// BM_LoadDatasetFile defines the same fields before loading.
const std::vector<TFieldDef> kFields = {
    {"ID", 3, 0, false},  {"ID_ORDER", 1, 20, false}, {"Date", 11, 0, false},     {"Status", 2, 0, false},
    {"POT", 5, 0, false}, {"WW_NETTO", 7, 0, false},  {"WW_BRUTTO", 6, 0, false}, {"Name", 1, 40, false},
};

// Each row adds exactly one value per column in kFields order, and the fixed seed of 7 makes every
// run write the same bytes.
std::filesystem::path makeFile()
{
    std::vector<int> codes;
    for (const TFieldDef& def : kFields)
        codes.push_back(def.typeCode);
    TDatasetWriter writer(codes);
    std::mt19937 random(7);
    const TDateTime start = encodeDateTime(2015, 1, 1);
    for (int i = 0; i < kRows; ++i) {
        writer.beginRow();
        writer.addInteger(i + 1);
        writer.addText("R-" + std::to_string(100000 + i));
        writer.addNumber(start + static_cast<double>(random() % 3000));
        writer.addInteger(static_cast<int>(random() % 5));
        writer.addBoolean(i % 2 == 0);
        writer.addNumber(static_cast<double>(random() % 10000000) / 100);
        // Rows 0, 10, 20 and so on get a null in the seventh column, so 100,000 of the 1,000,000
        // rows carry a null there.
        if (i % 10 == 0)
            writer.addNull();
        else
            writer.addNumber(static_cast<double>(random() % 10000000) / 100 * 1.19);
        writer.addText("M\xfcller GmbH & Co. KG Filiale " + std::to_string(random() % 1000));
        writer.endRow();
    }
    // A fixed name in the temporary folder; trunc overwrites a file left by an earlier run.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "xr-bench-dataset.vds";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = writer.finish();
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Resident memory of the process in bytes (Linux), 0 elsewhere.
double residentBytes()
{
    std::FILE* file = std::fopen("/proc/self/statm", "r");
    if (file == nullptr)
        return 0;
    long pages = 0;
    long resident = 0;
    const int read = std::fscanf(file, "%ld %ld", &pages, &resident);
    std::fclose(file);
    // The second statm field counts resident pages, converted here at 4096 bytes per page; reading
    // fewer than two fields yields 0.
    return read == 2 ? static_cast<double>(resident) * 4096.0 : 0.0;
}

// The benchmark's file, removed when the program ends.
struct BenchFile
{
    std::filesystem::path path = makeFile();
    ~BenchFile()
    {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor at
        // program exit.
        std::filesystem::remove(path, ignored);
    }
};

void BM_LoadDatasetFile(benchmark::State& state)
{
    // A function-local static, so the file is written once on the first call, outside the timed
    // loop, and removed at program exit.
    static const BenchFile file;
    const std::filesystem::path& path = file.path;
    const auto fileSize = static_cast<double>(std::filesystem::file_size(path));
    std::size_t tableBytes = 0;
    double residentGrowth = 0;
    for (auto _ : state) {
        TVirtualDataSet table;
        table.defineFields(kFields);
        table.open();
        TBinaryStreamFormat format;
        // Resident growth covers only the loadFile call; like tableBytes, the value reported is
        // that of the last iteration.
        const double before = residentBytes();
        format.loadFile(table, path);
        residentGrowth = residentBytes() - before;
        tableBytes = table.memoryBytes();
        if (table.recordCount() != static_cast<std::size_t>(kRows))
            state.SkipWithError("rows lost");
        benchmark::DoNotOptimize(table.recordCount());
    }
    state.counters["file_MB"] = fileSize / 1e6;
    state.counters["table_MB"] = static_cast<double>(tableBytes) / 1e6;
    // Table bytes per file byte: a 50 MB file loaded into a 75 MB table gives 1.5.
    state.counters["memory_per_file_byte"] = static_cast<double>(tableBytes) / fileSize;
    state.counters["resident_growth_per_file_byte"] = residentGrowth / fileSize;
}

BENCHMARK(BM_LoadDatasetFile)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
