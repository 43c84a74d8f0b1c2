/*
 * Moves the order record's delivery data between its TDeliveryEx and four dialog fields, and
 * offers the Kalmora order's values beside them. It also parses, formats and checks the date and
 * country texts. A DeliveryForm keeps references to the record and the order. load fills the
 * fields from the record, adopt copies order values into fields the caller owns, and close writes
 * all four back before judging completeness. Order values are read through helpers that turn a
 * failed read into an empty text or date 0.
 */
#include "session/delivery_form.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/cp1252_literal.h"
#include "model/json_value.h"
#include "model/kmjson_object.h"
#include "rules/code_tables.h"
#include "rules/text_rules.h"
#include "session/link_anchors.h"

namespace {

// A text of the order read without raising: a member that is an object or array shows as empty.
std::string orderText(const TJSONValue* object, const char* key)
{
    // A missing object and any exception from memberText both give an empty text, so a malformed
    // order shows as a missing value.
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

std::optional<TDateTime> readDeliveryDate(std::string_view text)
{
    // Empty after trimming means an empty field (0), unlike text that is no date (nullopt).
    std::string date = trimText(text);
    if (date.empty())
        return TDateTime(0);
    // The weekday the field shows before the date.
    if (const auto blank = date.find(' '); blank != std::string::npos && blank <= 3 &&
                                           std::none_of(date.begin(), date.begin() + static_cast<std::ptrdiff_t>(blank),
                                                        [](char c) { return c >= '0' && c <= '9'; }))
        date = trimText(std::string_view(date).substr(blank));
    // Splits on dots into day, month and year, counting the digits of each part. "Mo 15.07.2024"
    // reaches here as "15.07.2024" and gives parts 15, 7 and 2024 with 2, 2 and 4 digits.
    int parts[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    int part = 0;
    for (const char c : date) {
        if (c == '.') {
            if (++part > 2)
                return std::nullopt;
        } else if (c >= '0' && c <= '9') {
            parts[part] = parts[part] * 10 + (c - '0');
            ++digits[part];
        } else {
            return std::nullopt;
        }
    }
    // Needs exactly two dots, a day and month of one or two digits and a four-digit year, so
    // "1.1.20" fails on its year.
    if (part != 2 || digits[0] < 1 || digits[0] > 2 || digits[1] < 1 || digits[1] > 2 || digits[2] != 4)
        return std::nullopt;
    // Before 30 December 1899 there is no date value (and no delivery).
    const TDateTime value = encodeDateTime(parts[2], parts[1], parts[0]);
    if (value <= 0)
        return std::nullopt;
    return value;
}

std::string deliveryDateText(TDateTime date)
{
    if (date == 0)
        return {};
    static constexpr const char* kWeekdays[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    // Day 0, 30 December 1899, was a Saturday.
    const auto day = static_cast<long long>(std::floor(date));
    // The +7 keeps a negative remainder positive, and the +6 maps day 0 to Saturday. Day 0 gives 6
    // ("Sa"), day 1 gives 0 ("So") and day -1 gives 5 ("Fr").
    const auto weekday = static_cast<std::size_t>(((day % 7) + 7 + 6) % 7);
    return std::string(kWeekdays[weekday]) + " " + dateToGermanText(date);
}

std::string deliveryFieldProblem(DeliveryRow row, std::string_view text)
{
    const std::string trimmed = trimText(text);
    if (trimmed.empty())
        return {};
    if (row == DeliveryRow::Date && !readDeliveryDate(trimmed))
        return "Das Lieferdatum " + trimmed +
               " gibt es nicht. Geben Sie das Datum als TT.MM.JJJJ ein oder wählen Sie es im Kalender."_cp1252;
    if (row == DeliveryRow::Country && !IsKnownCountry(trimmed))
        return "Das Land " + trimmed +
               " steht nicht in der Länderliste. Geben Sie den Ländercode (zum Beispiel DE oder AT) oder "
               "den Namen des Landes an."_cp1252;
    return {};
}

// Only references are kept, so the record and the order must outlive the form.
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
    // The text is trimmed before the empty check, so a value of blanks alone shows kMissingMarkup.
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
        // Takes whatever kalmoraText gives, without an empty check, so this row always returns
        // true.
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
    // Fields that are empty or only blanks are stored empty, and the country is reduced to its
    // code.
    m_record.DeliverReferenzDate = fields.date != 0 ? dateToIsoText(dateOnly(fields.date)) : std::string();
    m_record.DeliverCountry = trimText(fields.country).empty() ? std::string() : CountryCode(trimText(fields.country));
    m_record.DeliverTown = trimText(fields.town);
    m_record.DeliverZipCode = trimText(fields.zipCode);
    // All four values are written first, so a refused close still leaves them in the record; fill
    // state 2 is the only one that refuses.
    return DeliveryFillState(m_record) != 2;
}
