#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/kmjson_object.h"

// The text of an order file: {<rootKeys>,"Order":[{<orderKeys>,"Adress":[{<addressKeys>}],"Parts":[<parts>]}]}.
// The key lists are JSON member lists, each part a JSON object; an empty root or order key list is left out
// together with its comma.
inline std::string orderJson(const std::string& rootKeys, const std::string& orderKeys, const std::string& addressKeys,
                             const std::vector<std::string>& parts)
{
    std::string json = "{" + rootKeys + (rootKeys.empty() ? "" : ",") + R"("Order":[{)" + orderKeys +
                       (orderKeys.empty() ? "" : ",") + R"("Adress":[{)" + addressKeys + R"(}],"Parts":[)";
    for (std::size_t i = 0; i < parts.size(); ++i)
        json += (i ? "," : "") + parts[i];
    json += "]}]}";
    return json;
}

// Writes the text as a new order file in folder ("order<N>.json", with N taken from counter and counted up)
// and loads it into order without backup; the test fails when the loaded order is not valid.
inline void loadOrderText(TKMJSONObject& order, const std::filesystem::path& folder, int& counter,
                          const std::string& json)
{
    const auto path = folder / ("order" + std::to_string(counter++) + ".json");
    std::ofstream(path, std::ios::binary) << json;
    order.Load(path, false);
    ASSERT_TRUE(order.IsValid()) << json;
}
