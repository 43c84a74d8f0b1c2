#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

// One file of an order's attachment folder.
struct AttachmentFile
{
    std::string name; // Windows-1252
    std::string bytes;
};

// One random order with its settings records and attachments, as Kalmora and the editor leave them.
struct GeneratedOrder
{
    std::string name; // "order-<index>", a folder name
    int id = 0;       // the order's "ID"
    std::string orderJson;
    std::string sellerJson;   // "self.setup.json"
    std::string customerJson; // the order's "setup.json"
    std::vector<AttachmentFile> attachments;
    std::string fault;                 // name of the injected fault, empty for a sound order
    std::string refusal;               // start of the message the fault must give
    bool refusalAllowed = false;       // a sound order that the system may also refuse with its message
    std::vector<std::string> features; // what the generator chose, for the report of a failure
};

// Kinds of content the generator can leave out, each by a name (see GeneratorSwitches::names()).
// Every switch is on unless it is excluded.
struct GeneratorSwitches
{
    std::set<std::string> excluded;

    [[nodiscard]] bool on(const std::string& name) const { return excluded.count(name) == 0; }
    // Every switch name with one line on what it produces.
    [[nodiscard]] static const std::vector<std::pair<std::string, std::string>>& names();
};

// Random orders from a seed; order n is the same for the same seed and switches, whatever came before.
class OrderGenerator
{
public:
    OrderGenerator(std::uint64_t seed, GeneratorSwitches switches);

    [[nodiscard]] GeneratedOrder order(int index) const;

private:
    std::uint64_t m_seed;
    GeneratorSwitches m_switches;
};
