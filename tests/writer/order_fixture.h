#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "model/kmjson_object.h"
#include "support/expect_throw.h"
#include "support/order_file.h"
#include "support/scratch_folder.h"

// An order document built from JSON text for the tests of the writer's blocks: the order object's
// own keys and the entries of "Parts" are given as JSON member lists and objects.
class OrderFixture : public testing::Test
{
protected:
    // Loads {"NettoPrices":true,"Order":[{<orderKeys>,"Adress":[{...}],"Parts":[<parts>]}]}.
    void load(const std::string& orderKeys, const std::vector<std::string>& parts)
    {
        loadText(orderJson(R"("NettoPrices":true)", orderKeys, R"("adresssmart":"Kunde")", parts));
    }

    void loadText(const std::string& json) { loadOrderText(m_order, m_folder.path(), m_count, json); }

    // Writes a file into the scratch folder and returns its path.
    std::string writeFile(const std::string& name, const std::string& bytes)
    {
        const auto path = m_folder.path() / name;
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    // The content of the first entry that begins with prefix: the text between its first ">" and the
    // following "<"; "<missing>" when no entry begins with prefix.
    static std::string valueOf(const std::vector<std::string>& lines, const std::string& prefix, std::size_t skip = 0)
    {
        for (const auto& line : lines) {
            if (line.rfind(prefix, 0) != 0)
                continue;
            if (skip-- > 0)
                continue;
            const std::size_t open = line.find('>');
            const std::size_t close = line.find('<', open);
            return line.substr(open + 1, close - open - 1);
        }
        return "<missing>";
    }

    ScratchFolder m_folder;
    TKMJSONObject m_order;
    int m_count = 0;
};
