#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/file_routines.h"
#include "model/kmjson_object.h"
#include "model/settings.h"
#include "model/setup_paths.h"
#include "writer/billing_block.h"
#include "writer/check_table.h"
#include "writer/create_xrechnung.h"
#include "writer/field_validators.h"
#include "writer/header_block.h"
#include "writer/xml_exception.h"

// The sample orders of examples/: order files in examples/orders, settings below examples/database.
inline const std::vector<int>& sampleOrderIds()
{
    static const std::vector<int> ids = {1001, 1002, 1003, 1004, 1005};
    return ids;
}

inline std::filesystem::path examplesFolder()
{
    return std::filesystem::path(XR_SOURCE_DIR) / "examples";
}

// Copies the sample database into folder (the writer tidies attachment folders) and returns the copy.
inline std::filesystem::path copySampleDatabase(const std::filesystem::path& folder)
{
    const auto target = folder / "database";
    std::filesystem::copy(examplesFolder() / "database", target, std::filesystem::copy_options::recursive);
    return target;
}

// Runs the writer on one sample order as the command-line tool does, against the database copy.
inline std::vector<std::string> generateSample(int id, const std::filesystem::path& database)
{
    resetXMLExceptionChecks();
    billingTable().clear();
    InvoiceNumberPrefixLength().clear();
    TKMJSONObject order;
    order.Load(examplesFolder() / "orders" / ("order-" + std::to_string(id) + ".json"), true);
    const std::string db = cp1252FromPath(database);
    const std::string orderId = std::to_string(id);
    TSelfSetup seller;
    TCustomerSetup customer;
    seller.Load(SetupPaths::selfSetup(db));
    customer.Load(SetupPaths::customerSetup(db, orderId));
    RegisterSetupProviders([&seller] { return &seller; }, [&customer] { return &customer; });
    std::vector<std::string> lines;
    try {
        CreateXRechnung(order, seller, customer, lines,
                        cp1252FromPath(SetupPaths::orderFolder(db, orderId) / "attachments") + "/");
    } catch (...) {
        RegisterSetupProviders({}, {});
        throw;
    }
    RegisterSetupProviders({}, {});
    return lines;
}
