#include "model/json_value.h"

#include <cmath>
#include <limits>

#include "common/encoding.h"
#include "common/text_scan.h"
#include "model/json_number_text.h"

namespace {

[[noreturn]] void raiseConversion(const std::string& name, TJSONKind from, TJSONKind to)
{
    throw EJSONError("Cannot convert \"" + name + "\" from " + JSONKindName(from) + " to " + JSONKindName(to));
}

} // namespace

const char* JSONKindName(TJSONKind kind)
{
    switch (kind) {
    case TJSONKind::Empty:
        return "empty";
    case TJSONKind::Null:
        return "null";
    case TJSONKind::Text:
        return "text";
    case TJSONKind::Number:
        return "number";
    case TJSONKind::Boolean:
        return "boolean";
    case TJSONKind::Object:
        return "object";
    case TJSONKind::Array:
        return "array";
    }
    return "unknown";
}

double memberNumber(const TJSONValue& object, std::string_view key)
{
    const TJSONValue* value = object.Find(key);
    return value ? value->AsNumber() : 0.0;
}

std::string memberText(const TJSONValue& object, std::string_view key)
{
    const TJSONValue* value = object.Find(key);
    return value ? value->AsText() : std::string();
}

TJSONValue::TJSONValue(const TJSONValue& other)
    : m_name(other.m_name), m_kind(other.m_kind), m_text(other.m_text), m_number(other.m_number),
      m_boolean(other.m_boolean)
{
    m_children.reserve(other.m_children.size());
    for (const auto& child : other.m_children)
        m_children.push_back(std::make_unique<TJSONValue>(*child));
}

TJSONValue& TJSONValue::operator=(const TJSONValue& other)
{
    if (this != &other) {
        TJSONValue copy(other); // built first: other may be a descendant of this value
        *this = std::move(copy);
    }
    return *this;
}

TJSONValue& TJSONValue::operator=(TJSONValue&& other) noexcept
{
    if (this != &other) {
        m_kind = other.m_kind;
        m_text = std::move(other.m_text);
        m_number = other.m_number;
        m_boolean = other.m_boolean;
        auto children = std::move(other.m_children); // other may live inside m_children
        m_children = std::move(children);
    }
    return *this;
}

TJSONValue& TJSONValue::operator[](std::string_view key)
{
    if (m_kind == TJSONKind::Empty)
        m_kind = TJSONKind::Object;
    if (m_kind != TJSONKind::Object)
        throw EJSONError("Cannot look up \"" + std::string(key) + "\": cannot convert \"" + m_name + "\" from " +
                         JSONKindName(m_kind) + " to object");
    if (TJSONValue* found = Find(key))
        return *found;
    return *m_children.emplace_back(std::make_unique<TJSONValue>(std::string(key)));
}

const TJSONValue* TJSONValue::Find(std::string_view key) const
{
    if (m_kind != TJSONKind::Object)
        return nullptr;
    for (const auto& child : m_children) {
        if (child->m_name.size() == key.size() && sameTextAscii(child->m_name, key))
            return child.get();
    }
    return nullptr;
}

TJSONValue* TJSONValue::Find(std::string_view key)
{
    return const_cast<TJSONValue*>(static_cast<const TJSONValue&>(*this).Find(key));
}

bool TJSONValue::Remove(std::string_view key)
{
    if (m_kind != TJSONKind::Object)
        return false;
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (sameTextAscii((*it)->m_name, key)) {
            m_children.erase(it);
            return true;
        }
    }
    return false;
}

TJSONValue& TJSONValue::Item(std::size_t index)
{
    if (m_kind == TJSONKind::Empty)
        m_kind = TJSONKind::Array;
    return const_cast<TJSONValue&>(static_cast<const TJSONValue&>(*this).Item(index));
}

const TJSONValue& TJSONValue::Item(std::size_t index) const
{
    if (m_kind != TJSONKind::Array && m_kind != TJSONKind::Empty)
        raiseConversion(m_name, m_kind, TJSONKind::Array);
    if (index >= m_children.size())
        throw EJSONError("Index " + std::to_string(index) + " out of range of array \"" + m_name + "\" with " +
                         std::to_string(m_children.size()) + " elements");
    return *m_children[index];
}

TJSONValue& TJSONValue::Add()
{
    AsArray();
    return *m_children.emplace_back(std::make_unique<TJSONValue>());
}

std::string TJSONValue::AsText() const
{
    switch (m_kind) {
    case TJSONKind::Text:
        return m_text;
    case TJSONKind::Number:
        return numberToText(m_number);
    case TJSONKind::Boolean:
        return m_boolean ? "true" : "false";
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return {};
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(m_name, m_kind, TJSONKind::Text);
}

double TJSONValue::AsNumber() const
{
    switch (m_kind) {
    case TJSONKind::Number:
        return m_number;
    case TJSONKind::Text: {
        double value = 0;
        return textToNumber(m_text, value) ? value : 0;
    }
    case TJSONKind::Boolean:
        return m_boolean ? 1 : 0;
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return 0;
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(m_name, m_kind, TJSONKind::Number);
}

std::int64_t TJSONValue::AsInteger() const
{
    switch (m_kind) {
    case TJSONKind::Number: {
        // Truncation toward zero; values beyond the range of the type are held at its limits.
        if (std::isnan(m_number))
            return 0;
        constexpr double kLimit = 9223372036854775808.0; // 2^63
        if (m_number >= kLimit)
            return std::numeric_limits<std::int64_t>::max();
        if (m_number < -kLimit)
            return std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(m_number);
    }
    case TJSONKind::Text: {
        std::int64_t value = 0;
        return textToInteger(m_text, value) ? value : 0;
    }
    case TJSONKind::Boolean:
        return m_boolean ? 1 : 0;
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return 0;
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(m_name, m_kind, TJSONKind::Number);
}

bool TJSONValue::AsBoolean() const
{
    switch (m_kind) {
    case TJSONKind::Boolean:
        return m_boolean;
    case TJSONKind::Text:
        return sameTextAscii(m_text, "true");
    case TJSONKind::Number:
        return m_number != 0;
    case TJSONKind::Empty:
    case TJSONKind::Null:
        return false;
    case TJSONKind::Object:
    case TJSONKind::Array:
        break;
    }
    raiseConversion(m_name, m_kind, TJSONKind::Boolean);
}

TJSONValue& TJSONValue::AsObject()
{
    if (m_kind == TJSONKind::Empty)
        m_kind = TJSONKind::Object;
    if (m_kind != TJSONKind::Object)
        raiseConversion(m_name, m_kind, TJSONKind::Object);
    return *this;
}

TJSONValue& TJSONValue::AsArray()
{
    if (m_kind == TJSONKind::Empty)
        m_kind = TJSONKind::Array;
    if (m_kind != TJSONKind::Array)
        raiseConversion(m_name, m_kind, TJSONKind::Array);
    return *this;
}

void TJSONValue::SetText(std::string text)
{
    Clear();
    m_kind = TJSONKind::Text;
    m_text = std::move(text);
}

void TJSONValue::SetNumber(double number)
{
    Clear();
    m_kind = TJSONKind::Number;
    m_number = number;
}

void TJSONValue::SetInteger(std::int64_t number)
{
    SetNumber(static_cast<double>(number));
}

void TJSONValue::SetBoolean(bool value)
{
    Clear();
    m_kind = TJSONKind::Boolean;
    m_boolean = value;
}

void TJSONValue::SetNull()
{
    Clear();
    m_kind = TJSONKind::Null;
}

void TJSONValue::Clear()
{
    m_kind = TJSONKind::Empty;
    m_text.clear();
    m_number = 0;
    m_boolean = false;
    m_children.clear();
}
