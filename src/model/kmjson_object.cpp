#include "model/kmjson_object.h"

#include <memory>
#include <string_view>

#include "common/text_scan.h"
#include "model/json_file.h"

TKMJSONObject::TKMJSONObject() : m_displayText(kInvalidJSONDataText) {}

void TKMJSONObject::Load(const std::filesystem::path& path, bool allowBackup)
{
    m_displayText = kInvalidJSONDataText;
    m_order = nullptr;
    m_adress = nullptr;
    m_parts = nullptr;
    m_document.clear();
    if (path.empty())
        return;
    // A document needs several times its size in memory: an order file beyond the limit is not read at all.
    if (isJSONFileTooLarge(path))
        throw EJSONError(kOrderFileTooLargeText);
    // Read failures are silent: an empty document fails below at element 0 of "Order".
    (void)loadJSONFileWithBackup(path, m_document, allowBackup);

    // The references and the caption are taken only when every step succeeds, so an error leaves
    // the object invalid.
    TJSONValue& order = m_document["Order"].asArray().item(0);
    TJSONValue& adress = order["Adress"].asArray().item(0);
    TJSONValue& parts = order["Parts"].asArray();
    std::string caption =
        order["PrintName"].asText() + " " + order["PrintUID"].asText() + " " + adress["adresssmart"].asText();
    m_order = &order;
    m_adress = &adress;
    m_parts = &parts;
    m_displayText = std::move(caption);
}

bool TKMJSONObject::IsPositionLine(std::size_t index) const
{
    if (!m_parts)
        throw EJSONError(kInvalidJSONDataText);
    const std::string typLine = m_parts->item(index)["TypLine"].asText();
    const std::string_view trimmed = trimControls(typLine);
    if (trimmed.empty())
        return true;
    switch (trimmed.front()) {
    case 'd':
    case 'a':
    case '-':
    case 't':
    case '\x81':
        return false;
    default:
        return true;
    }
}

namespace {
std::unique_ptr<TKMJSONObject>& currentOrderDocumentSlot()
{
    static std::unique_ptr<TKMJSONObject> current = std::make_unique<TKMJSONObject>();
    return current;
}
} // namespace

TKMJSONObject& currentOrderDocument()
{
    return *currentOrderDocumentSlot();
}

void resetCurrentOrderDocument()
{
    currentOrderDocumentSlot() = std::make_unique<TKMJSONObject>();
}
