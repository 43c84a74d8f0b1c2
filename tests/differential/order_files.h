#pragma once

#include <filesystem>

#include "differential/order_generator.h"

// Writes the database folder (settings records, attachment folder) and the order file of one order.
void writeOrderFiles(const GeneratedOrder& order, const std::filesystem::path& database,
                     const std::filesystem::path& orderFile);
