/*
 * Keeps the invoice format chosen for each buyer in one JSON file, under a "Formats" object keyed
 * by the buyer text that formatChoiceBuyer builds. Loading falls back to XRechnung (UBL) at every
 * step that finds nothing usable. Saving rereads the file, sets the one member, then writes the
 * file and its backup.
 */
#include "session/format_choice.h"

#include <array>

#include "common/error.h"
#include "common/file_routines.h"
#include "model/json_file.h"
#include "model/kmjson_object.h"
#include "model/setup_paths.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFormatsKey = "Formats";

std::string textOf(const TJSONValue& address, std::string_view key)
{
    const TJSONValue* value = address.find(key);
    // A missing key, an object or an array all read as empty; other values come through asText.
    if (!value || value->kind() == TJSONKind::Object || value->kind() == TJSONKind::Array)
        return {};
    return value->asText();
}

} // namespace

fs::path formatChoiceFile(const std::string& databaseFolder)
{
    return SetupPaths::filesFolder(databaseFolder) / "formats.json";
}

std::string formatChoiceBuyer(const TKMJSONObject& order)
{
    const TJSONValue* address = order.IsValid() ? order.Adress() : nullptr;
    if (!address || address->kind() != TJSONKind::Object)
        return {};
    std::string buyer;
    bool named = false;
    for (const char* key : std::array{"Company", "Street", "ZipCode", "Town", "Country"}) {
        const std::string text = textOf(*address, key);
        named = named || !text.empty();
        // Company comes first, so it stands without a separator, and each later key adds " | "
        // even when its text is empty. For example, Company "A", Street empty, ZipCode "1", Town
        // "T" and Country "DE" give "A |  | 1 | T | DE".
        buyer += buyer.empty() && key == std::string_view("Company") ? text : " | " + text;
    }
    if (named)
        return buyer;
    return textOf(*address, "adresssmart");
}

InvoiceFormat loadFormatChoice(const fs::path& file, const std::string& buyer)
{
    if (buyer.empty())
        return InvoiceFormat::XRechnungUbl;
    TJSONValue root;
    if (!loadJSONFileWithBackup(file, root, true) || root.kind() != TJSONKind::Object)
        return InvoiceFormat::XRechnungUbl;
    const TJSONValue* formats = root.find(kFormatsKey);
    if (!formats || formats->kind() != TJSONKind::Object)
        return InvoiceFormat::XRechnungUbl;
    const TJSONValue* name = formats->find(buyer);
    if (!name || name->kind() != TJSONKind::Text)
        return InvoiceFormat::XRechnungUbl;
    return invoiceFormatNamed(name->asText()).value_or(InvoiceFormat::XRechnungUbl);
}

void saveFormatChoice(const fs::path& file, const std::string& buyer, InvoiceFormat format)
{
    if (buyer.empty())
        return;
    TJSONValue root;
    if (!loadJSONFileWithBackup(file, root, true) || root.kind() != TJSONKind::Object)
        root.clear();
    if (const TJSONValue* formats = root.find(kFormatsKey); formats && formats->kind() != TJSONKind::Object)
        root.remove(kFormatsKey);
    root[kFormatsKey][buyer].setText(std::string(invoiceFormatName(format)));
    // The main file is written before the backup; if only the backup fails, the main file already
    // holds the new choice and the error is still raised.
    if (!saveJSONFile(file, root, true) || !saveJSONFile(backupPathOf(file), root, true))
        throw EKMError("Die Datei " + cp1252FromPath(file) + " kann nicht geschrieben werden.");
}
