// Load and save of a large order document: 10,000 positions, about 5 MB.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "model/json_file.h"
#include "model/json_parser.h"
#include "model/kmjson_object.h"

namespace {

// Position count written by makeOrderText and checked against Parts()->count() after each load.
constexpr int kPositions = 10000;

// An order document shaped like Kalmora's, with umlauts and line breaks in long texts.
std::string makeOrderText()
{
    TJSONValue root;
    root["NettoPrices"].setBoolean(true);
    // Order is an array holding one object; BM_LookupInPositions reaches the positions through
    // item(0).
    TJSONValue& order = root["Order"].add();
    order["ID"].setInteger(4711);
    order["PrintName"].setText("Rechnung");
    order["PrintUID"].setText("2024-4711");
    order["Date"].setText("2024-03-05T00:00:00.000Z");
    order["Setup.TaxH"].setNumber(19);
    order["Setup.TaxL"].setNumber(7);
    TJSONValue& adress = order["Adress"].add();
    // The literal is split after the hex escape because a following e would otherwise be read as
    // one more hex digit of that escape.
    adress["adresssmart"].setText("M\xfcller GmbH, Hauptstra\xdf"
                                  "e 1, 12345 Berlin");
    adress["Company"].setText("M\xfcller GmbH");
    TJSONValue& parts = order["Parts"].asArray();
    // Fixed seed, so every run builds the same positions and the same text size.
    std::mt19937 random(42);
    for (int i = 0; i < kPositions; ++i) {
        TJSONValue& part = parts.add();
        // Every tenth position, starting with the first, gets TypLine t and the rest p; further
        // down, every seventh gets tax rate 7.
        part["TypLine"].setText(i % 10 == 0 ? "t" : "p");
        part["Position"].setText(std::to_string(i + 1));
        part["Number"].setText("ART-" + std::to_string(random() % 100000));
        part["Description1"].setText("Sechskantschraube M8 x 40 verzinkt \x80 " + std::to_string(i));
        part["LongText"].setText("Gr\xf6\xdf"
                                 "e: 40 mm\r\nMaterial: Stahl, galvanisch verzinkt\r\nNorm: DIN 933 / "
                                 "ISO 4017\r\nLieferung in Kartons zu 100 St\xfc"
                                 "ck.");
        part["L2"].setText("Lagerort Halle 3 / Regal " + std::to_string(random() % 500));
        // Split for the same reason: c is a hex digit.
        part["Unit"].setText("St\xfc"
                             "ck");
        part["Quantity"].setNumber(static_cast<double>(random() % 1000) / 4);
        part["Price"].setNumber(static_cast<double>(random() % 100000) / 100);
        part["Rabatt"].setNumber(i % 3 == 0 ? 5 : 0);
        part["Total"].setNumber(static_cast<double>(random() % 10000000) / 100);
        part["TaxRate"].setNumber(i % 7 == 0 ? 7 : 19);
    }
    // Formatted output, the same call BM_ToJSONFormatted times.
    return root.toJSON(true);
}

const std::string& orderText()
{
    // Built on the first call and shared by every benchmark, so making the 10,000 positions is
    // never inside a timed loop.
    static const std::string text = makeOrderText();
    return text;
}

std::filesystem::path benchFile(const char* name)
{
    return std::filesystem::temp_directory_path() / name;
}

void BM_ParseOrderText(benchmark::State& state)
{
    const std::string& text = orderText();
    for (auto _ : state) {
        // A fresh root per iteration, so each parse starts from an empty value.
        TJSONValue root;
        const TJSONParseResult result = parseJSON(text, root);
        if (!result.ok)
            state.SkipWithError(result.message.c_str());
        benchmark::DoNotOptimize(root);
    }
    // Total bytes over all iterations, so the report shows parse throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseOrderText)->Unit(benchmark::kMillisecond);

void BM_LoadOrderDocument(benchmark::State& state)
{
    const std::filesystem::path path = benchFile("xr_bench_order.json");
    // The file is written once, before the loop, from a parse of orderText whose result is not
    // checked.
    if (!saveJSONFile(
            path,
            [] {
                TJSONValue root;
                (void)parseJSON(orderText(), root);
                return root;
            }(),
            true))
        state.SkipWithError("cannot write the order file");
    // One document object is kept across iterations, and each iteration calls Load on it again.
    TKMJSONObject document;
    for (auto _ : state) {
        document.Load(path, true);
        if (!document.IsValid() || document.Parts()->count() != kPositions)
            state.SkipWithError("order document not loaded");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadOrderDocument)->Unit(benchmark::kMillisecond);

void BM_ToJSONFormatted(benchmark::State& state)
{
    TJSONValue root;
    (void)parseJSON(orderText(), root);
    for (auto _ : state)
        benchmark::DoNotOptimize(root.toJSON(true));
}
BENCHMARK(BM_ToJSONFormatted)->Unit(benchmark::kMillisecond);

void BM_SaveOrderDocument(benchmark::State& state)
{
    TJSONValue root;
    (void)parseJSON(orderText(), root);
    const std::filesystem::path path = benchFile("xr_bench_order_save.json");
    for (auto _ : state) {
        // Every iteration writes the whole document to the same path.
        if (!saveJSONFile(path, root, true))
            state.SkipWithError("cannot write the order file");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveOrderDocument)->Unit(benchmark::kMillisecond);

void BM_LookupInPositions(benchmark::State& state)
{
    TJSONValue root;
    (void)parseJSON(orderText(), root);
    // Parts of the first and only order object; the loop reads two fields per position, 20,000
    // lookups per iteration.
    TJSONValue& parts = root["Order"].item(0)["Parts"];
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < parts.count(); ++i)
            sum += parts.item(i)["taxrate"].asNumber() * parts.item(i)["Total"].asNumber();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LookupInPositions)->Unit(benchmark::kMillisecond);

} // namespace
