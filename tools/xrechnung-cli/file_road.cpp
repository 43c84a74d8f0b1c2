/*
 * Parses --prefix-length and turns away orders whose info lines name other orders, for runs that
 * read the order from a database folder without Kalmora.
 */
#include "file_road.h"

#include <string>

#include "billing/billing_query.h"
#include "common/error.h"
#include "common/number_parse.h"
#include "session/order_session.h"

std::optional<int> prefixLengthOf(std::string_view text)
{
    const std::optional<int> value = wholeNumber<int>(text);
    // A negative number is refused here; text that is not a whole number already comes back as
    // nullopt.
    if (value && *value < 0)
        return std::nullopt;
    return value;
}

void refuseEarlierInvoicesWithoutKalmora(OrderSession& session)
{
    const std::string ids = infoLineIdList((*session.order().Order())["InfoLines"].asText());
    if (!ids.empty())
        throw EKMError("Der Auftrag verweist in seinen Info-Zeilen auf die Auftr\xe4ge " + ids +
                       "; welche davon als fr\xfchere Rechnungen abgezogen werden, wei\xdf nur Kalmora. Erzeugen "
                       "Sie diese Rechnung mit --host aus Kalmora heraus.");
}
