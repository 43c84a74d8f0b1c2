#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"
#include "rules/slot_numbers.h"

// A failure of the writer that names the editor field to correct by its field slot (0-30).
class EXMLException : public EKMError
{
public:
    EXMLException(const std::string& message, std::uint8_t fieldSlot) : EKMError(message), m_fieldSlot(fieldSlot) {}
    [[nodiscard]] std::uint8_t FieldSlot() const { return m_fieldSlot; }

private:
    std::uint8_t m_fieldSlot;
};
