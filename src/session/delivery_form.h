#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "common/cp1252_literal.h"
#include "common/date_value.h"
#include "model/settings.h"

class TKMJSONObject;

// What the delivery dialog shows and decides, without the screen: the order record's separate delivery data
// in four fields, Kalmora's values beside them with their adoption, and the close rule that stores all four
// values or none. Works directly on the record's TDeliveryEx and never changes "EnabledDeliver". Texts are
// Windows-1252.

// The four fields of the dialog; date 0 is an empty date field.
struct DeliveryFields
{
    TDateTime date = 0;
    std::string country, town, zipCode;
};

// The rows of the dialog, in their order.
enum class DeliveryRow
{
    Date = 0,
    Country = 1,
    Town = 2,
    ZipCode = 3
};

// Reads the text of the date field: "dd.mm.yyyy" (day and month also with one digit), optionally after the
// weekday that the field shows ("Mo 15.07.2024"); 0 for an empty text, nullopt for a text that is no date,
// an impossible one such as 31.02.2024 included.
[[nodiscard]] std::optional<TDateTime> readDeliveryDate(std::string_view text);
// The text of the date field for a date: two-letter weekday, blank, "dd.mm.yyyy"; empty for 0.
[[nodiscard]] std::string deliveryDateText(TDateTime date);
// Why the typed text of a row cannot be taken (Windows-1252): a date that is none, a country that the code
// table does not know; empty when it can be taken. Empty texts are always taken.
[[nodiscard]] std::string deliveryFieldProblem(DeliveryRow row, std::string_view text);

class DeliveryForm
{
public:
    // The message that refuses to close with some but not all four values.
    static constexpr const char* kIncompleteMessage =
        "Füllen Sie <b>alle Felder</b> aus, oder <b>löschen Sie alle</b>!"_cp1252;
    // The markup of a missing Kalmora value, character for character.
    static constexpr const char* kMissingMarkup = "<b><font color=\"clred\"/font>Fehlt!";

    DeliveryForm(TDeliveryEx& record, TKMJSONObject& order);

    // The fields as the record holds them: the date read as date text (none valid: empty), the three texts.
    [[nodiscard]] DeliveryFields load() const;
    // Kalmora's value of a row: the order's "ReferenzDate" as "dd.mm.yyyy" (empty when it is no valid date),
    // the country code of the address's "DeliverCountry" (always two letters), "DeliverTown", "DeliverZipCode".
    [[nodiscard]] std::string kalmoraText(DeliveryRow row) const;
    // The value label of a row: the value as a link to kAnchorOpen, or kMissingMarkup for an empty one.
    [[nodiscard]] std::string kalmoraMarkup(DeliveryRow row) const;
    // Adopts Kalmora's value of a row into the fields (a date only when valid, a town or postal code only when
    // not empty); false when nothing was taken.
    bool adopt(DeliveryRow row, DeliveryFields& fields) const;
    // The close rule: stores the four fields into the record (date as date text with "Z", country as its code,
    // town and postal code trimmed, empty fields empty) and returns whether the dialog may close: false when
    // some but not all four values are set. The stored values stay in either case.
    bool close(const DeliveryFields& fields);

private:
    TDeliveryEx& m_record;
    TKMJSONObject& m_order;
};
