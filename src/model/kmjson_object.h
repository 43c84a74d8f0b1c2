#pragma once

#include <filesystem>
#include <string>

#include "common/cp1252_literal.h"
#include "model/json_value.h"

// The order document as Kalmora writes it for "GETJSON".
class TKMJSONObject
{
public:
    TKMJSONObject();
    // The references point into the owned document, so the object is neither copied nor moved.
    TKMJSONObject(const TKMJSONObject&) = delete;
    TKMJSONObject& operator=(const TKMJSONObject&) = delete;

    // Replaces the content with the document of the file. Read failures are silent (twin fallback
    // when allowBackup); a missing or broken "Order"/"Adress" raises EJSONError, and so does a file
    // larger than kMaxJSONFileBytes, before it is read (kOrderFileTooLargeText).
    void Load(const std::filesystem::path& path, bool allowBackup);
    [[nodiscard]] bool IsValid() const { return m_order && m_adress && m_parts; }
    // Whether entry index of Parts is an invoice position (not a text, heading or subtotal). Raises
    // EJSONError when the object is not valid or index is outside "Parts".
    [[nodiscard]] bool IsPositionLine(std::size_t index) const;

    [[nodiscard]] const std::string& DisplayText() const { return m_displayText; }
    [[nodiscard]] TJSONValue& Document() { return m_document; }
    [[nodiscard]] TJSONValue* Order() const { return m_order; }
    [[nodiscard]] TJSONValue* Adress() const { return m_adress; }
    [[nodiscard]] TJSONValue* Parts() const { return m_parts; }

private:
    std::string m_displayText;
    TJSONValue m_document;
    TJSONValue* m_order = nullptr;
    TJSONValue* m_adress = nullptr;
    TJSONValue* m_parts = nullptr;
};

// The process-wide current order document (created on first use).
TKMJSONObject& currentOrderDocument();
// Replaces the current order document by a fresh empty instance; references into the old one die.
void resetCurrentOrderDocument();

// The message for an order file larger than kMaxJSONFileBytes (Windows-1252).
inline constexpr const char* kOrderFileTooLargeText =
    "Die Auftragsdatei ist größer als 256 MB und wird nicht gelesen."_cp1252;

// "Invalid JSON Data", the caption of an order document that is not valid.
inline constexpr const char* kInvalidJSONDataText = "Invalid JSON Data";
