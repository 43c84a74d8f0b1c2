#include "rules/check_table.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "common/cp1252_literal.h"
#include "rules/field_validators.h"
#include "rules/xml_exception.h"

namespace {

std::size_t rowIndex(int slot)
{
    if (slot < 0 || static_cast<std::size_t>(slot) >= kFieldSlotCount)
        throw std::out_of_range("field slot " + std::to_string(slot) + " outside 0-30");
    return static_cast<std::size_t>(slot);
}

// Puts a row's message back when CheckField leaves, whether it returns or an exception passes.
class MessageRestorer
{
public:
    explicit MessageRestorer(TEXMLExceptionCheck& row) : m_row(row), m_saved(row.Msg) {}
    ~MessageRestorer() { m_row.Msg = std::move(m_saved); }
    MessageRestorer(const MessageRestorer&) = delete;
    MessageRestorer& operator=(const MessageRestorer&) = delete;

private:
    TEXMLExceptionCheck& m_row;
    std::string m_saved;
};

// One-line terms: everything but the buyer's address from the order, the own company and contact names (which
// the editor takes in several lines) and the advance invoices.
bool isOneLineSlot(int slot)
{
    return (slot < kSlotBuyerCompany || slot > kSlotBuyerPostalCode) && slot != kSlotOwnCompanyName &&
           slot != kSlotOwnContactName && slot != kSlotAdvanceInvoices;
}

// A control character between the first and the last visible character; those at the ends are trimmed by the
// checks anyway.
bool hasInnerControlCharacter(const std::string& value)
{
    const auto visible = [](char c) { return static_cast<unsigned char>(c) > 32; };
    const auto first = std::find_if(value.begin(), value.end(), visible);
    const auto last = std::find_if(value.rbegin(), value.rend(), visible).base();
    return std::any_of(first, last > first ? last : first, [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 32 || byte == 127;
    });
}

} // namespace

TXMLExceptionCheckTable& XMLExceptionChecks()
{
    static TXMLExceptionCheckTable table = standardXMLExceptionChecks();
    return table;
}

void resetXMLExceptionChecks()
{
    XMLExceptionChecks() = standardXMLExceptionChecks();
}

void CheckField(const std::string& value, int slot, TFieldControl control, std::string& cleaned,
                const TCheckFieldHandler& onError)
{
    TEXMLExceptionCheck& row = XMLExceptionChecks()[rowIndex(slot)];
    if (!row.Check) {
        cleaned = value;
        return;
    }
    std::string message;
    std::string result;
    bool accepted = false;
    // A record may come from anywhere: a line break or tab inside a one-line term would be written as it is.
    if (isOneLineSlot(slot) && hasInnerControlCharacter(value)) {
        message = kOneLineMessage;
        result = value;
    } else {
        MessageRestorer restorer(row);
        // A copy of the check, so that a check which swaps its own row cannot destroy itself mid-call.
        const TXMLCheck check = row.Check;
        std::string extra;
        try {
            accepted = check(value, result);
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception& error) {
            extra = std::string(" [") + error.what() + "]";
            accepted = false;
        }
        // "Current" message: a check may have replaced its row's message while it ran.
        if (!accepted)
            message = row.Msg + extra;
    }
    if (!accepted) {
        if (!onError)
            throw EXMLException(message, static_cast<std::uint8_t>(slot));
        onError(slot, message, control);
    } else if (onError) {
        onError(slot, std::string(), control);
    }
    cleaned = std::move(result);
}

std::string CheckField(const std::string& value, int slot)
{
    std::string cleaned;
    CheckField(value, slot, nullptr, cleaned);
    return cleaned;
}

TCheckRowSwap::TCheckRowSwap(int slot, TXMLCheck check, std::string message) : m_slot(rowIndex(slot))
{
    TEXMLExceptionCheck& row = XMLExceptionChecks()[m_slot];
    m_saved = row;
    row.Check = std::move(check);
    row.Msg = std::move(message);
}

TCheckRowSwap::~TCheckRowSwap()
{
    XMLExceptionChecks()[m_slot] = std::move(m_saved);
}

TXMLExceptionCheckTable standardXMLExceptionChecks()
{
    TXMLExceptionCheckTable table;
    auto set = [&table](int slot, TXMLCheck check, const char* message) {
        table[static_cast<std::size_t>(slot)] = {std::move(check), message};
    };
    set(kSlotSellerIdentification, CheckSellerIdentification,
        "Wenn Sie keine Kennung angeben, muss Ihre UmsatzsteuerID angegeben werden (Seite Ihre Daten).");
    set(kSlotOrderReference, CheckTrimmed, "");
    set(kSlotOriginatorReference, CheckTrimmed, "");
    set(kSlotContractReference, CheckTrimmed, "");
    set(kSlotProjectReference, CheckTrimmed, "");
    set(kSlotBuyerReference, CheckLeitwegId,
        "Leitweg-ID ist falsch. Beispiel für eine korrekte Leitweg-ID: 04011000-1234512345-06 ."_cp1252);
    set(kSlotInvoicePeriod, CheckInvoicePeriod,
        "Abrechnungszeitraum ist falsch. Beispiel 01.01.2020 13.05.2020 oder nur ein Datum. 2. Datum muss "
        "größer als 1. Datum sein."_cp1252);
    set(kSlotBuyerCompany, CheckNotEmpty, "Kunde Name der Firma fehlt.");
    set(kSlotBuyerStreet, CheckNotEmpty, "Kunde Straße fehlt."_cp1252);
    set(kSlotBuyerCity, CheckNotEmpty, "Kunde Ort fehlt.");
    set(kSlotBuyerPostalCode, CheckNotEmpty, "Kunde Postleitzahl fehlt.");
    set(kSlotCustomerTelephone, CheckPhone, " Kunde Telefonnummer ist falsch.");
    set(kSlotCustomerEMail, CheckEMail, "Kunde Email ist falsch.");
    set(kSlotCustomerVatId, CheckVatId, "Kunde UID(Steuernummer) fehlt, oder ist falsch.");
    set(kSlotIBAN, CheckIBAN, "Ihre IBAN ist falsch.");
    set(kSlotAccountHolder, CheckNotEmpty, "Kontoinhaber fehlt.");
    set(kSlotBIC, CheckBIC, "Ihre BIC ist falsch.");
    set(kSlotOwnStreet, CheckNotEmpty, "Ihre Straße fehlt."_cp1252);
    set(kSlotOwnAdditionalStreet, CheckTrimmed, "");
    set(kSlotOwnPostalCode, CheckPostalCode, "Ihre Postleitzahl fehlt.");
    set(kSlotOwnCity, CheckNotEmpty, "Ihr Ort fehlt.");
    set(kSlotOwnCountryCode, CheckOwnCountry, "Ihr Landeskennzeichen fehlt oder ist falsch (DE).");
    // The two tax rows tell why they reject through their row's message, which CheckField restores afterwards.
    set(
        kSlotOwnVatId,
        [](const std::string& value, std::string& cleaned) {
            const bool accepted = CheckOwnVatId(value, cleaned);
            if (!accepted)
                XMLExceptionChecks()[kSlotOwnVatId].Msg = ownVatIdRejection(value);
            return accepted;
        },
        "Ihre UID(Steuernummer) fehlt, oder ist falsch.");
    set(
        kSlotOwnTaxNumber,
        [](const std::string& value, std::string& cleaned) {
            const bool accepted = CheckTaxNumber(value, cleaned);
            if (!accepted)
                XMLExceptionChecks()[kSlotOwnTaxNumber].Msg = taxNumberRejection();
            return accepted;
        },
        "");
    set(kSlotOwnTelephone, CheckPhone, "Ihre Telefonnummer fehlt.");
    set(kSlotOwnEMail, CheckEMail, "Ihre Email fehlt.");
    set(kSlotOwnCompanyName, CheckNotEmpty, "Ihr Firmenname fehlt.");
    set(kSlotOwnContactName, CheckNotEmpty, "Ihr Name fehlt.");
    set(kSlotSalesOrderID, CheckTrimmed, "");
    return table;
}
