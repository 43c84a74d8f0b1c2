#include "file_road.h"

#include <charconv>
#include <string>
#include <system_error>

#include "billing/billing_query.h"
#include "common/error.h"
#include "session/order_session.h"

std::optional<int> prefixLengthOf(std::string_view text)
{
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0)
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
