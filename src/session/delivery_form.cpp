#include "session/delivery_form.h"

#include <exception>

#include "model/json_value.h"
#include "model/kmjson_object.h"
#include "rules/code_tables.h"
#include "rules/text_rules.h"
#include "session/link_anchors.h"

namespace {

// A text of the order read without raising: a member that is an object or array shows as empty.
std::string orderText(const TJSONValue* object, const char* key)
{
    if (!object)
        return {};
    try {
        return memberText(*object, key);
    } catch (const std::exception&) {
        return {};
    }
}

std::string addressText(TKMJSONObject& order, const char* key)
{
    return order.IsValid() ? orderText(order.Adress(), key) : std::string();
}

TDateTime orderDate(TKMJSONObject& order)
{
    return order.IsValid() ? isoTextToDate(orderText(order.Order(), "ReferenzDate")) : 0;
}

} // namespace

DeliveryForm::DeliveryForm(TDeliveryEx& record, TKMJSONObject& order) : m_record(record), m_order(order) {}

DeliveryFields DeliveryForm::load() const
{
    DeliveryFields fields;
    fields.date = dateOnly(isoTextToDate(m_record.DeliverReferenzDate));
    fields.country = m_record.DeliverCountry;
    fields.town = m_record.DeliverTown;
    fields.zipCode = m_record.DeliverZipCode;
    return fields;
}

std::string DeliveryForm::kalmoraText(DeliveryRow row) const
{
    switch (row) {
    case DeliveryRow::Date: {
        const TDateTime date = orderDate(m_order);
        return date != 0 ? dateToGermanText(date) : std::string();
    }
    case DeliveryRow::Country:
        return CountryCode(trimText(addressText(m_order, "DeliverCountry")));
    case DeliveryRow::Town:
        return addressText(m_order, "DeliverTown");
    case DeliveryRow::ZipCode:
        return addressText(m_order, "DeliverZipCode");
    }
    return {};
}

std::string DeliveryForm::kalmoraMarkup(DeliveryRow row) const
{
    const std::string text = trimText(kalmoraText(row));
    return text.empty() ? std::string(kMissingMarkup) : std::string("<A href=\"") + kAnchorOpen + "\">" + text + "</A>";
}

bool DeliveryForm::adopt(DeliveryRow row, DeliveryFields& fields) const
{
    switch (row) {
    case DeliveryRow::Date: {
        const TDateTime date = orderDate(m_order);
        if (date == 0)
            return false;
        fields.date = dateOnly(date);
        return true;
    }
    case DeliveryRow::Country:
        fields.country = kalmoraText(row);
        return true;
    case DeliveryRow::Town:
    case DeliveryRow::ZipCode: {
        const std::string text = kalmoraText(row);
        if (text.empty())
            return false;
        (row == DeliveryRow::Town ? fields.town : fields.zipCode) = text;
        return true;
    }
    }
    return false;
}

bool DeliveryForm::close(const DeliveryFields& fields)
{
    m_record.DeliverReferenzDate = fields.date != 0 ? dateToIsoText(dateOnly(fields.date)) : std::string();
    m_record.DeliverCountry = trimText(fields.country).empty() ? std::string() : CountryCode(trimText(fields.country));
    m_record.DeliverTown = trimText(fields.town);
    m_record.DeliverZipCode = trimText(fields.zipCode);
    return DeliveryFillState(m_record) != 2;
}
