// Every invoice of a table of test orders, written by the writer, passes the official XRechnung 3.0 rules
// (UBL 2.1 schema, EN 16931 and KoSIT Schematron) of the conformance kit, a bash script run through the
// shell, without a single warning.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "frame_fixture.h"
#include "support/conformance_kit.h"
#include "support/scratch_folder.h"

namespace {

// Runs the kit once over all files and expects each of them valid without warnings: the kit's last
// line for a file is "FILE: valid" only when it has neither errors nor warnings (infos are not
// counted). Skips outside CI when the kit is missing or cannot run here.
void expectAllPassWithoutWarnings(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder)
{
    const KitRun run = runConformanceKit(files, folder / "report.txt");
    SKIP_WITHOUT_CONFORMANCE_KIT(run);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(filesWithFindings(run, files), "") << run.output;
}

// A number as Kalmora writes it into the order document: its shortest form.
std::string jsonNumber(double value)
{
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// One position as Kalmora computes it: quantity x price less the discount, rounded to cents.
struct LineCase
{
    double quantity;
    double price;
    double discount;
    double rate;
    const char* unit = "Stunde";
};

std::string positionJson(const LineCase& line, int number)
{
    const long double exact = static_cast<long double>(line.quantity) * line.price * (100 - line.discount) / 100;
    const double total = static_cast<double>(std::round(exact * 100) / 100);
    return R"({"Position":")" + std::to_string(number) + R"(","Description1":"Leistung","Unit":")" + line.unit +
           R"(","Quantity":)" + jsonNumber(line.quantity) + R"(,"Price":)" + jsonNumber(line.price) + R"(,"Rabatt":)" +
           jsonNumber(line.discount) + R"(,"Total":)" + jsonNumber(total) + R"(,"TaxRate":)" + jsonNumber(line.rate) +
           "}";
}

const LineCase kLineCases[] = {
    {0.333, 267.42, 0, 19},
    {0.333, 267.42, 12.5, 19},
    {35.03, 7.9, 12.5, 7},
    {24, 7.9, 12.5, 19},
    {1000, 206.017, 0, 19},
    {100, 206.017, 33.33, 7},
    {3, 12.3456, 33.33, 19},
    {1000, 12.3456, 33.33, 19},
    {7.125, 0.0437, 12.5, 7},
    {250000, 0.0437, 12.5, 19},
    {12345.678, 7.9, 33.33, 19},
    {1000000, 1.2345, 33.33, 7},
    {2, 19.99, 100, 19},
    {0.5, 99.9999, 33.33, 19},
    {4, 12.5, -5, 19}, // a surcharge
    // Credits, sent with a negative price or a negative quantity.
    {1, -10, 0, 19},
    {0.333, -267.42, 12.5, 19},
    {-35.03, 7.9, 33.33, 7},
    {1000, -12.3456, 33.33, 19},
    {-250000, 0.0437, 12.5, 19},
    // A line that is no credit, with a negative price and a negative quantity.
    {-2, -5, 10, 19},
    // Packages and the lowest standard rate the rules can check.
    {6, 4.99, 0, 19, "Flasche"},
    {2, 17.5, 12.5, 19, "Kiste"},
    {1, 350, 0, 19, "Palette"},
    {10, 3.5, 0, 0.5},
};

class ConformanceOrders : public FrameFixture
{
protected:
    std::filesystem::path write(const std::string& name)
    {
        const auto file = m_folder.path() / (name + ".xml");
        std::ofstream(file, std::ios::binary) << fileText(generate());
        resetPerOrderState();
        return file;
    }
};

TEST_F(ConformanceOrders, FractionalQuantitiesDiscountsAndCreditsPassWithoutWarnings)
{
    std::vector<std::filesystem::path> files;
    std::vector<std::string> all;
    int number = 0;
    for (const LineCase& line : kLineCases) {
        ++number;
        all.push_back(positionJson(line, number));
        loadOrder(kOrderKeys, kAddressKeys, {positionJson(line, number)});
        files.push_back(write("line-" + std::to_string(number)));
    }
    loadOrder(kOrderKeys, kAddressKeys, all);
    files.push_back(write("all-lines"));
    expectAllPassWithoutWarnings(files, m_folder.path());
}

TEST_F(ConformanceOrders, OrderReferenceTelephonesAndCountriesPassWithoutWarnings)
{
    std::vector<std::filesystem::path> files;

    m_customer.OrderReference = "";
    m_customer.SalesOrderID = "AB-7";
    loadOrder();
    files.push_back(write("sales-order-only"));
    m_customer.SalesOrderID = "";

    m_seller.AdressTelephone = "+49 30 1234567";
    m_customer.AdressTelephone = "030 / 123 45-6";
    loadOrder();
    files.push_back(write("telephones-with-blanks"));

    std::string address = kAddressKeys;
    address.replace(address.find("Deutschland"), 11, "Samoa");
    loadOrder(kOrderKeys, address);
    files.push_back(write("buyer-in-samoa"));

    expectAllPassWithoutWarnings(files, m_folder.path());
}

} // namespace
