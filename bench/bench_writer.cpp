// The XRechnung writer on large orders: many positions, and the most attachments an invoice may carry.
// Besides the time, every benchmark reports the output size and the peak of heap memory that one
// CreateXRechnung call allocated ("peak_x_output" = peak / output), measured in one extra call.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "model/kmjson_object.h"
#include "model/settings.h"
#include "rules/field_validators.h"
#include "writer/create_xrechnung.h"

namespace {

// Counting runs only while this is true, and runWriter sets it around one CreateXRechnung call.
// g_inUse holds the bytes of tracked blocks not yet freed, and g_peak the highest value g_inUse
// reached since both were reset.
std::atomic<bool> g_tracking{false};
std::atomic<std::size_t> g_inUse{0};
std::atomic<std::size_t> g_peak{0};

// Every allocation carries its size in front, the top bit marking one made while tracking was on, so
// that the counters follow exactly the blocks they saw. Outside the measured call nothing is counted.
constexpr std::size_t kHeader = alignof(std::max_align_t);
// The highest bit of size_t (1 << 63 with a 64-bit size_t) is ORed into a block's stored size to
// mark it as tracked; release masks it off again.
constexpr std::size_t kTracked = std::size_t(1) << (sizeof(std::size_t) * 8 - 1);

void* allocate(std::size_t size)
{
    // The header is alignof(max_align_t) bytes, so the pointer handed out keeps malloc's
    // alignment. A failed malloc throws bad_alloc, as operator new must.
    void* block = std::malloc(size + kHeader);
    if (block == nullptr)
        throw std::bad_alloc();
    if (!g_tracking.load(std::memory_order_relaxed)) {
        *static_cast<std::size_t*>(block) = size;
        return static_cast<char*>(block) + kHeader;
    }
    *static_cast<std::size_t*>(block) = size | kTracked;
    // fetch_add returns the old total, so adding size gives the new one. On failure,
    // compare_exchange_weak reloads peak: with peak 500 and now 700 it stores 700, but if another
    // thread has raised it to 800 the loop stops.
    const std::size_t now = g_inUse.fetch_add(size) + size;
    std::size_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return static_cast<char*>(block) + kHeader;
}

void release(void* pointer) noexcept
{
    if (pointer == nullptr)
        return;
    void* block = static_cast<char*>(pointer) - kHeader;
    const std::size_t header = *static_cast<std::size_t*>(block);
    // Only marked blocks are subtracted, so a block allocated before tracking and freed during the
    // measured call does not lower g_inUse.
    if ((header & kTracked) != 0)
        g_inUse.fetch_sub(header & ~kTracked);
    std::free(block);
}

} // namespace

// Replacing these global operators sends every new and delete in the program through the header
// scheme. Every delete form must therefore go through release, which reads the size from the
// header and ignores the size argument.
void* operator new(std::size_t size)
{
    return allocate(size);
}
void* operator new[](std::size_t size)
{
    return allocate(size);
}
void operator delete(void* pointer) noexcept
{
    release(pointer);
}
void operator delete[](void* pointer) noexcept
{
    release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    release(pointer);
}

namespace {

namespace fs = std::filesystem;

// Everything one benchmark needs; attachmentFolder is the attachments path ending in a slash, as
// runWriter passes it to CreateXRechnung.
struct Sample
{
    fs::path folder;
    TKMJSONObject order;
    TSelfSetup seller;
    TCustomerSetup customer;
    std::string attachmentFolder;
};

fs::path freshFolder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("xr-bench-writer-" + name);
    // The folder name is fixed per benchmark, so anything left under it is removed before the
    // folders are created anew.
    fs::remove_all(folder);
    fs::create_directories(folder / "attachments");
    return folder;
}

void fillRecords(Sample& sample)
{
    TSelfSetup& s = sample.seller;
    s.AdressStreetName = "Hauptstrasse 5";
    s.AdressCityName = "Berlin";
    s.AdressPostalZone = "10115";
    s.AdressIdentificationCode = "DE";
    s.AdressCompanyID = "DE123456789";
    s.AdressRegistrationName = "Muster Bau GmbH";
    s.AdressName = "Erika Mustermann";
    s.AdressTelephone = "030-1234567";
    s.AdressElectronicMail = "rechnung@musterbau.example";
    s.IBAN = "DE89370400440532013000";
    s.KontoName = "Muster Bau GmbH";
    s.BIC = "COBADEFFXXX";
    TCustomerSetup& c = sample.customer;
    c.BuyerReference = "04011000-1234512345-06";
    c.AdressTelephone = "0711-555123";
    c.AdressElectronicMail = "einkauf@musterstadt.example";
    c.InvoicePeriod = "1.2.2024 29.2.2024";
    sample.attachmentFolder = (sample.folder / "attachments").string() + "/";
}

// An order with the given number of positions at 19 % and 7 %, with descriptions and article numbers.
void loadOrder(Sample& sample, int positions)
{
    std::string json = R"({"NettoPrices":true,"Order":[{"ID":1,"PrintName":"Rechnung","PrintUID":"1",)"
                       R"("UID":"R2024-1","Date":"2024-03-15T00:00:00.000","zz.days":30,"Setup.TaxH":19,)"
                       R"("Setup.TaxL":7,"NettoPrices":true,"Adress":[{"Company":"Stadt Musterstadt",)"
                       R"("Street":"Rathausplatz 1","Town":"Musterstadt","ZipCode":"12345","Country":"DE",)"
                       R"("adresssmart":"Stadt Musterstadt"}],"Parts":[)";
    for (int i = 1; i <= positions; ++i) {
        // cents lies in 1000..90999 and the decimals are printed digit by digit to keep a leading
        // zero. For i = 3, cents is 1111, giving Price 11.11, Total 22.22 and TaxRate 7 because 3
        // % 3 == 0; cents 1005 prints 10.05.
        const int cents = 1000 + (i * 37) % 90000;
        json += (i > 1 ? "," : "");
        json += R"({"Position":")" + std::to_string(i) + R"(","Description1":"Leistung )" + std::to_string(i) +
                R"( mit Material und Anfahrt","LongText":"Ausf\u00fchrung laut Leistungsverzeichnis, Titel )" +
                std::to_string(i % 40) + R"(","Number":"ART-)" + std::to_string(i) +
                R"(","Unit":"St\u00fcck","Quantity":2,"Price":)" + std::to_string(cents / 100) + "." +
                std::to_string(cents % 100 / 10) + std::to_string(cents % 10) + R"(,"Rabatt":0,"Total":)" +
                std::to_string(2 * cents / 100) + "." + std::to_string(2 * cents % 100 / 10) +
                std::to_string(2 * cents % 10) + R"(,"TaxRate":)" + (i % 3 == 0 ? "7" : "19") + "}";
    }
    json += "]}]}";
    const fs::path file = sample.folder / "order.json";
    std::ofstream(file, std::ios::binary) << json;
    sample.order.Load(file, false);
}

void report(benchmark::State& state, std::size_t outputBytes, std::size_t peakBytes)
{
    state.counters["output_MB"] = static_cast<double>(outputBytes) / 1e6;
    state.counters["peak_MB"] = static_cast<double>(peakBytes) / 1e6;
    state.counters["peak_x_output"] = static_cast<double>(peakBytes) / static_cast<double>(outputBytes);
}

std::size_t outputSize(const XmlLines& lines)
{
    return lines.text().size();
}

void runWriter(benchmark::State& state, Sample& sample)
{
    // The providers capture sample by reference, so they are unregistered at the end before the
    // caller's sample goes away.
    registerSetupProviders([&sample] { return &sample.seller; }, [&sample] { return &sample.customer; });
    // Every timed call starts from this attachment list, the same one the counted call saw.
    const std::string attachments = sample.customer.Attachments;

    // One counted call for the memory figures; the timed calls below count nothing.
    XmlLines lines;
    // The counters are reset, then tracking is switched on only for this call. So the peak covers
    // bytes allocated during it, not what already existed, and the output measurement afterwards
    // counts nothing.
    g_inUse.store(0);
    g_peak.store(0);
    g_tracking.store(true);
    CreateXRechnung(sample.order, sample.seller, sample.customer, lines, sample.attachmentFolder);
    g_tracking.store(false);
    const std::size_t peakBytes = g_peak.load();
    const std::size_t outputBytes = outputSize(lines);

    for (auto _ : state) {
        // Resetting lines frees the previous output; pausing keeps that freeing, and restoring the
        // attachment list, out of the measured time.
        state.PauseTiming();
        lines = {};
        sample.customer.Attachments = attachments;
        state.ResumeTiming();
        CreateXRechnung(sample.order, sample.seller, sample.customer, lines, sample.attachmentFolder);
        // Keeps the output in use so the call is not optimised away.
        benchmark::DoNotOptimize(lines.text().data());
    }
    report(state, outputBytes, peakBytes);
    registerSetupProviders({}, {});
}

void BM_Positions(benchmark::State& state)
{
    Sample sample;
    sample.folder = freshFolder("positions");
    fillRecords(sample);
    loadOrder(sample, static_cast<int>(state.range(0)));
    runWriter(state, sample);
    fs::remove_all(sample.folder);
}
BENCHMARK(BM_Positions)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 200 attachments of 20 MB in all (the limits of one invoice), random bytes as in compressed files.
void BM_Attachments(benchmark::State& state)
{
    Sample sample;
    sample.folder = freshFolder("attachments");
    fillRecords(sample);
    loadOrder(sample, 10);
    constexpr int kFiles = 200;
    // Integer division gives 104857 bytes per file, 20971400 bytes in all.
    constexpr std::size_t kBytes = 20971520 / kFiles;
    // The fixed seed makes every run write the same bytes; the cast below keeps the low byte of
    // each 32-bit draw.
    std::mt19937 random(42);
    std::string bytes(kBytes, '\0');
    const char* const extensions[] = {".pdf", ".png", ".jpg", ".csv", ".xlsx", ".ods"};
    for (int i = 0; i < kFiles; ++i) {
        for (auto& b : bytes)
            b = static_cast<char>(random());
        // Extensions cycle with i % 6: for i = 7 the name is "Anhang 7.png".
        const std::string name = "Anhang " + std::to_string(i) + extensions[i % 6];
        std::ofstream(sample.folder / "attachments" / name, std::ios::binary) << bytes;
        // Each name is followed by "\r\n", so the list grows line by line.
        sample.customer.Attachments += name + "\r\n";
    }
    runWriter(state, sample);
    fs::remove_all(sample.folder);
}
BENCHMARK(BM_Attachments)->Unit(benchmark::kMillisecond);

} // namespace
