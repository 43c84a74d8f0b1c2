#include "model/setup_paths.h"

#include "common/file_routines.h"

namespace {

// Settings paths are built as Windows-1252 text with the platform's separator and converted once.
constexpr char kSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

bool isSeparator(char c)
{
    return c == '/' || c == '\\';
}

// The database folder + "XRE.Files" + separator. Kalmora reports the database folder with a trailing backslash;
// one is added when the folder comes without a separator.
std::string filesFolderText(const std::string& databaseFolder)
{
    std::string text = databaseFolder;
    if (!text.empty() && !isSeparator(text.back()))
        text += kSeparator;
    else if (!text.empty() && text.back() != kSeparator)
        text.back() = kSeparator;
    text += "XRE.Files";
    text += kSeparator;
    return text;
}

std::string orderSetupFolderText(const std::string& databaseFolder, const std::string& orderId)
{
    return filesFolderText(databaseFolder) + orderId + kSeparator + "setup" + kSeparator;
}

// A name made of points only ("." or "..") would leave the folder instead of naming one inside it.
bool isDotsOnly(const std::string& name)
{
    return !name.empty() && name.find_first_not_of('.') == std::string::npos;
}

} // namespace

std::filesystem::path SetupPaths::filesFolder(const std::string& databaseFolder)
{
    std::string text = filesFolderText(databaseFolder);
    text.pop_back();
    return pathFromCp1252(text);
}

std::filesystem::path SetupPaths::selfSetup(const std::string& databaseFolder)
{
    return pathFromCp1252(filesFolderText(databaseFolder) + "self.setup.json");
}

std::filesystem::path SetupPaths::autoFill(const std::string& databaseFolder)
{
    return pathFromCp1252(filesFolderText(databaseFolder) + "auto.json");
}

std::filesystem::path SetupPaths::selfEMail(const std::string& databaseFolder)
{
    return pathFromCp1252(filesFolderText(databaseFolder) + "self.email.json");
}

std::filesystem::path SetupPaths::orderFolder(const std::string& databaseFolder, const std::string& orderId)
{
    return pathFromCp1252(filesFolderText(databaseFolder) + orderId);
}

std::filesystem::path SetupPaths::customerSetup(const std::string& databaseFolder, const std::string& orderId)
{
    return pathFromCp1252(orderSetupFolderText(databaseFolder, orderId) + "setup.json");
}

std::filesystem::path SetupPaths::customerEMail(const std::string& databaseFolder, const std::string& orderId,
                                                const std::string& cleanedBuyerReference)
{
    if (cleanedBuyerReference.empty() || isDotsOnly(cleanedBuyerReference))
        return pathFromCp1252(orderSetupFolderText(databaseFolder, orderId) + "email.json");
    return pathFromCp1252(filesFolderText(databaseFolder) + "setup.mail.buyerreference" + kSeparator +
                          cleanedBuyerReference + kSeparator + "email.json");
}
