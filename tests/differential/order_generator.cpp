/*
 * Lists the switch names with their descriptions and makes each order from a seed and an index.
 * order() derives a random stream of its own from seed and index, names the order "order-<index>"
 * and leaves every other field to assembleOrder, which draws each choice from that stream under
 * the switches. Nothing is kept between calls, so orders can be asked for in any order and order n
 * comes out the same each time.
 */
#include "differential/order_generator.h"

#include "differential/order_assembly.h"
#include "differential/random_values.h"

const std::vector<std::pair<std::string, std::string>>& GeneratorSwitches::names()
{
    // Built on the first call and kept for the rest of the process; these names are the strings
    // GeneratorSwitches::on() is asked for, such as "longTexts", "c1Characters" and
    // "controlCharacters" in the text maker.
    static const std::vector<std::pair<std::string, std::string>> names = {
        {"refusals", "orders with one deliberate fault that the system must refuse"},
        {"credits", "credit positions (negative total) and positions with both signs negative"},
        {"creditInvoices", "invoices of credit positions only (negative invoice total)"},
        {"surcharges", "negative discounts"},
        {"fullDiscounts", "discounts of 100 %"},
        {"zeroQuantities", "positions with quantity 0"},
        {"oddRates", "tax rates other than the high, the low and 0"},
        {"taxFree", "tax-free invoices: reverse charge (AE) and EU supply (K)"},
        {"advancePayments", "deducted advance payments"},
        {"cashDiscount", "cash discount terms"},
        {"attachments", "embedded files"},
        {"links", "link files (.url)"},
        {"delivery", "delivery data of the customer record"},
        {"invoicePeriods", "invoice periods"},
        {"c1Characters", "Windows-1252 characters 0x80-0x9F in texts"},
        {"controlCharacters", "control characters below 0x20 in texts"},
        {"longTexts", "texts of 300-700 characters"},
        {"rtfTexts", "an RTF header text"},
        {"manyPositions", "orders of 30-80 positions"},
        {"largeAdvances", "advances above the lines of their rate, or at a rate without lines"},
        {"requiredTextsEscapingToNothing",
         "a required field (buyer company or city, seller street, city or company) holding only the \"not\" sign "
         "or Kalmora's page-break marker"},
        {"optionalTextsEscapingToNothing",
         "an optional field (order or project reference, article number, long text) holding only the \"not\" sign "
         "or Kalmora's page-break marker"},
        {"emptyFiles", "an empty attached file"},
    };
    return names;
}

OrderGenerator::OrderGenerator(std::uint64_t seed, GeneratorSwitches switches)
    : m_seed(seed), m_switches(std::move(switches))
{
}

GeneratedOrder OrderGenerator::order(int index) const
{
    // Each order has its own stream, so that one order can be made again without those before it.
    generator::Random random(m_seed * 0x9E3779B97F4A7C15ULL +
                             static_cast<std::uint64_t>(index) * 0xBF58476D1CE4E5B9ULL + 1);
    GeneratedOrder order;
    // assembleOrder fills everything but the name, so the name is set here.
    order.name = "order-" + std::to_string(index);
    assembleOrder(random, m_switches, order);
    return order;
}
