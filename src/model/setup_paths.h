#pragma once

#include <filesystem>
#include <string>

// Where the settings files live below Kalmora's database folder. databaseFolder and orderId are
// Windows-1252 text; the results are paths of the file system.
struct SetupPaths
{
    static std::filesystem::path filesFolder(const std::string& databaseFolder); // the database folder + "XRE.Files"
    static std::filesystem::path selfSetup(const std::string& databaseFolder);
    static std::filesystem::path autoFill(const std::string& databaseFolder);
    static std::filesystem::path selfEMail(const std::string& databaseFolder);
    static std::filesystem::path orderFolder(const std::string& databaseFolder, const std::string& orderId);
    static std::filesystem::path customerSetup(const std::string& databaseFolder, const std::string& orderId);
    // By the cleaned Leitweg-ID when it is not empty, else per order.
    static std::filesystem::path customerEMail(const std::string& databaseFolder, const std::string& orderId,
                                               const std::string& cleanedBuyerReference);
};
