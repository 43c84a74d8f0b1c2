// Load and save of a large order document: 10,000 positions, about 5 MB.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <random>
#include <string>

#include "model/json_file.h"
#include "model/json_parser.h"
#include "model/kmjson_object.h"

namespace {

constexpr int kPositions = 10000;

// An order document shaped like Kalmora's, with umlauts and line breaks in long texts.
std::string makeOrderText()
{
    TJSONValue root;
    root["NettoPrices"].SetBoolean(true);
    TJSONValue& order = root["Order"].Add();
    order["ID"].SetInteger(4711);
    order["PrintName"].SetText("Rechnung");
    order["PrintUID"].SetText("2024-4711");
    order["Date"].SetText("2024-03-05T00:00:00.000Z");
    order["Setup.TaxH"].SetNumber(19);
    order["Setup.TaxL"].SetNumber(7);
    TJSONValue& adress = order["Adress"].Add();
    adress["adresssmart"].SetText("M\xfcller GmbH, Hauptstra\xdf"
                                  "e 1, 12345 Berlin");
    adress["Company"].SetText("M\xfcller GmbH");
    TJSONValue& parts = order["Parts"].AsArray();
    std::mt19937 random(42);
    for (int i = 0; i < kPositions; ++i) {
        TJSONValue& part = parts.Add();
        part["TypLine"].SetText(i % 10 == 0 ? "t" : "p");
        part["Position"].SetText(std::to_string(i + 1));
        part["Number"].SetText("ART-" + std::to_string(random() % 100000));
        part["Description1"].SetText("Sechskantschraube M8 x 40 verzinkt \x80 " + std::to_string(i));
        part["LongText"].SetText("Gr\xf6\xdf"
                                 "e: 40 mm\r\nMaterial: Stahl, galvanisch verzinkt\r\nNorm: DIN 933 / "
                                 "ISO 4017\r\nLieferung in Kartons zu 100 St\xfc"
                                 "ck.");
        part["L2"].SetText("Lagerort Halle 3 / Regal " + std::to_string(random() % 500));
        part["Unit"].SetText("St\xfc"
                             "ck");
        part["Quantity"].SetNumber(static_cast<double>(random() % 1000) / 4);
        part["Price"].SetNumber(static_cast<double>(random() % 100000) / 100);
        part["Rabatt"].SetNumber(i % 3 == 0 ? 5 : 0);
        part["Total"].SetNumber(static_cast<double>(random() % 10000000) / 100);
        part["TaxRate"].SetNumber(i % 7 == 0 ? 7 : 19);
    }
    return root.ToJSON(true);
}

const std::string& orderText()
{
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
        TJSONValue root;
        const TJSONParseResult result = ParseJSON(text, root);
        if (!result.ok)
            state.SkipWithError(result.message.c_str());
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseOrderText)->Unit(benchmark::kMillisecond);

void BM_LoadOrderDocument(benchmark::State& state)
{
    const std::filesystem::path path = benchFile("xr_bench_order.json");
    if (!SaveJSONFile(
            path,
            [] {
                TJSONValue root;
                (void)ParseJSON(orderText(), root);
                return root;
            }(),
            true))
        state.SkipWithError("cannot write the order file");
    TKMJSONObject document;
    for (auto _ : state) {
        document.Load(path, true);
        if (!document.IsValid() || document.Parts()->Count() != kPositions)
            state.SkipWithError("order document not loaded");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadOrderDocument)->Unit(benchmark::kMillisecond);

void BM_ToJSONFormatted(benchmark::State& state)
{
    TJSONValue root;
    (void)ParseJSON(orderText(), root);
    for (auto _ : state)
        benchmark::DoNotOptimize(root.ToJSON(true));
}
BENCHMARK(BM_ToJSONFormatted)->Unit(benchmark::kMillisecond);

void BM_SaveOrderDocument(benchmark::State& state)
{
    TJSONValue root;
    (void)ParseJSON(orderText(), root);
    const std::filesystem::path path = benchFile("xr_bench_order_save.json");
    for (auto _ : state) {
        if (!SaveJSONFile(path, root, true))
            state.SkipWithError("cannot write the order file");
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_SaveOrderDocument)->Unit(benchmark::kMillisecond);

void BM_LookupInPositions(benchmark::State& state)
{
    TJSONValue root;
    (void)ParseJSON(orderText(), root);
    TJSONValue& parts = root["Order"].Item(0)["Parts"];
    for (auto _ : state) {
        double sum = 0;
        for (std::size_t i = 0; i < parts.Count(); ++i)
            sum += parts.Item(i)["taxrate"].AsNumber() * parts.Item(i)["Total"].AsNumber();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LookupInPositions)->Unit(benchmark::kMillisecond);

} // namespace
