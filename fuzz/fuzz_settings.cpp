// The settings records on any file: every record loads (or refuses with the system's message), and what a
// loaded record saves loads again to the same values and the same document, unknown keys included.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>

#include "common/error.h"
#include "fuzz_support.h"
#include "model/settings.h"

namespace {

// Loads the record from the file; false when it refused with the system's message.
template <typename Record> bool load(Record& record, const std::filesystem::path& path)
{
    try {
        record.Load(path);
        return true;
    } catch (const EKMError& error) {
        fuzzsupport::expectMessage(error);
        return false;
    }
}

auto values(const TSelfSetup& r)
{
    return std::tie(r.AdressStreetName, r.AdressAdditionalStreetName, r.AdressCityName, r.AdressPostalZone,
                    r.AdressIdentificationCode, r.AdressCompanyID, r.AdressCompanyIDTax, r.AdressRegistrationName,
                    r.AdressName, r.AdressTelephone, r.AdressElectronicMail, r.IBAN, r.KontoName, r.BIC);
}

auto values(const TCustomerSetup& r)
{
    return std::tie(r.OrderReference, r.OriginatorDocumentReference, r.ContractDocumentReference, r.ProjectReference,
                    r.SellerIdenfication, r.BuyerReference, r.AdressTelephone, r.AdressElectronicMail, r.Attachments,
                    r.CompanyID, r.Tax0CodeID, r.InvoicePeriod, r.SalesOrderID, r.Mail, r.Delivery.DeliverReferenzDate,
                    r.Delivery.DeliverCountry, r.Delivery.DeliverTown, r.Delivery.DeliverZipCode,
                    r.Delivery.EnabledDeliver);
}

auto values(const TAutoFillSetup& r)
{
    return std::tie(r.Sources);
}

auto values(const TSelfEMailSetup& r)
{
    return std::tie(r.AccountName);
}

// The moment is set anew by every save.
auto values(const TCustomerEMailSetup& r)
{
    return std::tie(r.Email);
}

// Loads the record from the input file; a loaded record is saved and must load again unchanged.
template <typename Record> void roundTrip(const std::filesystem::path& input)
{
    Record record;
    if (!load(record, input))
        return;
    const std::filesystem::path saved = fuzzsupport::scratch() / "saved.json";
    record.Save(saved);
    Record again;
    if (!load(again, saved))
        fuzzsupport::fail("a saved record does not load");
    if (values(again) != values(record))
        fuzzsupport::fail("a saved record loads with other values");
    if (again.Document().toJSON(false) != record.Document().toJSON(false))
        fuzzsupport::fail("a saved record loads as another document");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path input = fuzzsupport::scratch() / "record.json";
    fuzzsupport::writeFile(input, fuzzsupport::asText(data, size));
    roundTrip<TSelfSetup>(input);
    roundTrip<TCustomerSetup>(input);
    roundTrip<TAutoFillSetup>(input);
    roundTrip<TSelfEMailSetup>(input);
    roundTrip<TCustomerEMailSetup>(input);
    return 0;
}
