/*
 * Holds the send dialog's state apart from its controls. fill loads the own record, the recipient
 * record and the account display names, and the query methods derive what the dialog shows from
 * them. storeChoice writes the user's choice back into both records and their files. handOff
 * passes whatever the records hold to the mail API, so calling it after storeChoice sends that
 * choice.
 */
#include "mail/send_form.h"

#include "common/encoding.h"
#include "mail/accounts.h"
#include "mail/mail_handoff.h"
#include "rules/field_validators.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

SendForm::SendForm(SendDialogValues values) : m_values(std::move(values)) {}

std::string SendForm::fill()
{
    std::string error;
    // Only the first error's text is kept; later failures are still caught so that the remaining
    // loads run.
    const auto remember = [&error](const std::exception& e) {
        if (error.empty())
            error = e.what();
    };
    try {
        m_self.Load(m_values.selfEMailFile);
    } catch (const std::exception& e) {
        remember(e);
    }
    try {
        m_customer.Load(m_values.customerEMailFile);
    } catch (const std::exception& e) {
        // A failed recipient load resets the last attempt, so lastAttemptMarkup then reports that
        // nothing was sent yet.
        m_customer.LastDateTime = 0;
        remember(e);
    }
    m_accountNames.clear();
    if (!m_values.databasePath.empty()) {
        try {
            const std::unique_ptr<TAccounts> accounts = TAccountsEx::LoadAccountList(m_values.databasePath);
            for (std::size_t i = 0; i < accounts->count(); ++i)
                m_accountNames.push_back(accounts->item(i).displayName);
        } catch (const std::exception& e) {
            remember(e);
        }
    }
    return error;
}

int SendForm::initialAccount() const
{
    if (m_accountNames.empty())
        return -1;
    // Nothing stored is no choice: it does not pick an account that has no display name.
    const std::string wanted = cp1252UpperCase(m_self.AccountName);
    // An empty stored name skips the search and falls through to entry 0. For example, a stored
    // "mail" matches an entry "Mail" at index 2 and returns 2.
    for (std::size_t i = 0; !wanted.empty() && i < m_accountNames.size(); ++i) {
        if (cp1252UpperCase(m_accountNames[i]) == wanted)
            return static_cast<int>(i);
    }
    return 0;
}

std::string SendForm::lastAttemptMarkup() const
{
    if (m_customer.LastDateTime == 0)
        return "XRechnung wurde <b>noch nicht</b> versendet. ";
    return "Letzer Sendeversuch: <b>" + shortDateTimeText(m_customer.LastDateTime);
}

bool SendForm::canSend(const std::string& accountName, const std::string& addressText)
{
    std::string address;
    // The address that CheckEMail extracts is not needed here; only its verdict on the text
    // counts.
    return !accountName.empty() && CheckEMail(addressText, address);
}

std::string SendForm::bareAddress(const std::string& addressText)
{
    std::string address;
    CheckEMail(addressText, address);
    return address;
}

std::string SendForm::storeChoice(const std::string& accountName, const std::string& addressText)
{
    m_self.AccountName = accountName;
    m_customer.Email = bareAddress(addressText);
    m_self.Save(m_values.selfEMailFile);
    m_customer.Save(m_values.customerEMailFile);
    return m_customer.Email;
}

bool SendForm::handOff(const std::stop_token& stop)
{
    TEmailAPI api;
    return api.SendXRechnung(m_values.databasePath, m_customer.Email, m_self.AccountName, m_values.xrechnungFile,
                             m_values.buyerReference, stop);
}

std::string shortDateTimeText(TDateTime value)
{
    const DateParts parts = decodeDateTime(value);
    if (parts.year == 0)
        return std::string();
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", parts.day, parts.month, parts.year);
    std::string text = buffer;
    // The time is appended only when some part of it is non-zero: exactly midnight gives only the
    // date, and 14:07:09 appends " 14:07:09".
    if (parts.hour != 0 || parts.minute != 0 || parts.second != 0 || parts.millisecond != 0) {
        std::snprintf(buffer, sizeof buffer, " %02d:%02d:%02d", parts.hour, parts.minute, parts.second);
        text += buffer;
    }
    return text;
}
