/*
 * Maps each settings record onto the JSON document of its file. TCustomSetup::Load reads the file,
 * or its twin, into m_document, and each subclass Load then copies its keys into public fields.
 * Each subclass Save writes those fields back into the same document before TCustomSetup::Save
 * writes it to disk, so keys that no field uses survive the round trip. The order is Load, then
 * edit fields, then Save. TAutoFillSetup also copies values from a loaded TKMJSONObject into
 * editor fields.
 */
#include "model/settings.h"

#include <optional>
#include <system_error>

#include "common/file_routines.h"
#include "common/local_clock.h"
#include "model/json_file.h"
#include "model/kmjson_object.h"

void TCustomSetup::Load(const std::filesystem::path& path)
{
    // Failures to read leave the document empty; every field then reads as "" or false.
    std::error_code error;
    // A missing file is an empty record, not a failure; only a file that exists but cannot be
    // read, nor its twin, sets the flag. The error_code overload keeps exists from throwing; when
    // it reports an error it returns false, so the flag stays clear.
    m_loadFailed = !loadJSONFileWithBackup(path, m_document, true) && std::filesystem::exists(path, error);
}

void TCustomSetup::Save(const std::filesystem::path& path)
{
    // The twin is refreshed only from a file that was written completely.
    if (saveJSONFile(path, m_document, false))
        (void)copyFileRetry(path, backupPathOf(path));
}

std::string TCustomSetup::readText(std::string_view key)
{
    return m_document[key].asText();
}

bool TCustomSetup::readBoolean(std::string_view key)
{
    return m_document[key].asBoolean();
}

void TCustomSetup::writeText(std::string_view key, const std::string& value)
{
    m_document[key].setText(value);
}

void TCustomSetup::writeBoolean(std::string_view key, bool value)
{
    m_document[key].setBoolean(value);
}

// ---- TSelfSetup

void TSelfSetup::Load(const std::filesystem::path& path)
{
    TCustomSetup::Load(path);
    AdressStreetName = readText("AdressStreetName");
    AdressAdditionalStreetName = readText("AdressAdditionalStreetName");
    AdressCityName = readText("AdressCityName");
    AdressPostalZone = readText("AdressPostalZone");
    AdressIdentificationCode = readText("AdressIdentificationCode");
    AdressCompanyID = readText("AdressCompanyID");
    AdressCompanyIDTax = readText("AdressCompanyIDTax");
    AdressRegistrationName = readText("AdressRegistrationName");
    AdressName = readText("AdressName");
    AdressTelephone = readText("AdressTelephone");
    AdressElectronicMail = readText("AdressElectronicMail");
    IBAN = readText("IBAN");
    KontoName = readText("KontoName");
    BIC = readText("BIC");
    // The two names stand in for each other: with only AdressName "Müller" set, both end as
    // "Müller"; with both empty, both stay empty.
    if (AdressRegistrationName.empty())
        AdressRegistrationName = AdressName;
    if (AdressName.empty())
        AdressName = AdressRegistrationName;
    // An empty country code reads as "DE".
    if (AdressIdentificationCode.empty())
        AdressIdentificationCode = "DE";
}

void TSelfSetup::Save(const std::filesystem::path& path)
{
    // The default is applied again, so a code the caller cleared is stored as "DE" and the field
    // shows it after Save.
    if (AdressIdentificationCode.empty())
        AdressIdentificationCode = "DE";
    writeText("AdressStreetName", AdressStreetName);
    writeText("AdressAdditionalStreetName", AdressAdditionalStreetName);
    writeText("AdressCityName", AdressCityName);
    writeText("AdressPostalZone", AdressPostalZone);
    writeText("AdressIdentificationCode", AdressIdentificationCode);
    writeText("AdressCompanyID", AdressCompanyID);
    writeText("AdressCompanyIDTax", AdressCompanyIDTax);
    writeText("AdressRegistrationName", AdressRegistrationName);
    writeText("AdressName", AdressName);
    writeText("AdressTelephone", AdressTelephone);
    writeText("AdressElectronicMail", AdressElectronicMail);
    writeText("IBAN", IBAN);
    writeText("KontoName", KontoName);
    writeText("BIC", BIC);
    TCustomSetup::Save(path);
}

// ---- TDeliveryEx

int DeliveryFillState(const TDeliveryEx& delivery)
{
    // EnabledDeliver is not counted. Example: town and zip code set, date and country empty, gives
    // filled = 2 and the result 2.
    const int filled = int(!delivery.DeliverReferenzDate.empty()) + int(!delivery.DeliverCountry.empty()) +
                       int(!delivery.DeliverTown.empty()) + int(!delivery.DeliverZipCode.empty());
    if (filled == 4)
        return 1;
    return filled == 0 ? 0 : 2;
}

bool SameDelivery(const TDeliveryEx& a, const TDeliveryEx& b)
{
    // Only the four texts are compared; two deliveries that differ only in EnabledDeliver are the
    // same.
    return a.DeliverReferenzDate == b.DeliverReferenzDate && a.DeliverCountry == b.DeliverCountry &&
           a.DeliverTown == b.DeliverTown && a.DeliverZipCode == b.DeliverZipCode;
}

// ---- TCustomerSetup

void TCustomerSetup::Load(const std::filesystem::path& path)
{
    TCustomSetup::Load(path);
    OrderReference = readText("OrderReference");
    OriginatorDocumentReference = readText("OriginatorDocumentReference");
    ContractDocumentReference = readText("ContractDocumentReference");
    ProjectReference = readText("ProjectReference");
    SellerIdenfication = readText("SellerIdenfication");
    BuyerReference = readText("BuyerReference");
    AdressTelephone = readText("AdressTelephone");
    AdressElectronicMail = readText("AdressElectronicMail");
    Attachments = readText("Attachments");
    CompanyID = readText("CompanyID");
    Tax0CodeID = readText("Tax0CodeID");
    InvoicePeriod = readText("InvoicePeriod");
    Mail = readBoolean("Mail");
    SalesOrderID = readText("SalesOrderID");
    Delivery.DeliverReferenzDate = readText("DeliverReferenzDate");
    Delivery.DeliverCountry = readText("DeliverCountry");
    Delivery.DeliverTown = readText("DeliverTown");
    Delivery.DeliverZipCode = readText("DeliverZipCode");
    Delivery.EnabledDeliver = readBoolean("EnabledDeliver");
}

void TCustomerSetup::Save(const std::filesystem::path& path)
{
    writeText("SellerIdenfication", SellerIdenfication);
    writeText("OrderReference", OrderReference);
    writeText("OriginatorDocumentReference", OriginatorDocumentReference);
    writeText("ContractDocumentReference", ContractDocumentReference);
    writeText("ProjectReference", ProjectReference);
    writeText("BuyerReference", BuyerReference);
    writeText("AdressTelephone", AdressTelephone);
    writeText("AdressElectronicMail", AdressElectronicMail);
    writeText("Attachments", Attachments);
    writeText("CompanyID", CompanyID);
    writeText("Tax0CodeID", Tax0CodeID);
    writeText("InvoicePeriod", InvoicePeriod);
    writeBoolean("Mail", Mail);
    writeText("SalesOrderID", SalesOrderID);
    writeText("DeliverReferenzDate", Delivery.DeliverReferenzDate);
    writeText("DeliverCountry", Delivery.DeliverCountry);
    writeText("DeliverTown", Delivery.DeliverTown);
    writeText("DeliverZipCode", Delivery.DeliverZipCode);
    writeBoolean("EnabledDeliver", Delivery.EnabledDeliver);
    TCustomSetup::Save(path);
}

// ---- TAutoFillSetup

namespace {
// The position in this table is the field index shared by Sources, keyOf and Apply. It also fixes
// the key under which each source is stored in "auto.json".
constexpr const char* kAutoFillKeys[kAutoFieldCount] = {
    "SellerIdenfication",        "InVoicePeriod",    "OrderReference", "OriginatorDocumentReference",
    "ContractDocumentReference", "ProjectReference", "BuyerReference", "AdressTelephone",
    "AdressElectronicMail",      "AdressCompanyID",  "SalesOrderID"};

bool isAddressSourced(int index)
{
    // Indices 7 to 9 ("AdressTelephone", "AdressElectronicMail", "AdressCompanyID") are looked up
    // in the order's "Adress" object; all others in "Order".
    return index >= 7 && index <= 9;
}
} // namespace

const char* TAutoFillSetup::keyOf(int index)
{
    // An index outside the table gives an empty text rather than null, so callers may pass it
    // straight on.
    return index >= 0 && index < kAutoFieldCount ? kAutoFillKeys[index] : "";
}

void TAutoFillSetup::Load(const std::filesystem::path& path)
{
    TCustomSetup::Load(path);
    // Each entry of Sources holds the name of a key in the order document, not the value that will
    // be filled in.
    for (int i = 0; i < kAutoFieldCount; ++i)
        Sources[static_cast<std::size_t>(i)] = readText(kAutoFillKeys[i]);
}

void TAutoFillSetup::Save(const std::filesystem::path& path)
{
    for (int i = 0; i < kAutoFieldCount; ++i)
        writeText(kAutoFillKeys[i], Sources[static_cast<std::size_t>(i)]);
    TCustomSetup::Save(path);
}

bool TAutoFillSetup::Apply(TKMJSONObject& order, int index, ITextField& field)
{
    if (index < 0 || index >= kAutoFieldCount)
        return false;
    // An empty source means the field has no auto-fill. Apply returns false and leaves the field
    // as it is.
    const std::string& key = Sources[static_cast<std::size_t>(index)];
    if (key.empty())
        return false;
    // Example: index 8 with Sources[8] = "mail" reads (*order.Adress())["mail"]; index 2 reads the
    // same key of order.Order().
    TJSONValue* container = isAddressSourced(index) ? order.Adress() : order.Order();
    // Without a loaded order the source reads as empty text, like a missing key.
    const std::string value = container ? (*container)[key].asText() : std::string();
    // A field that already holds text is kept unless OverwriteFilled is set. The result is still
    // true, because a source is set.
    if (field.text().empty() || OverwriteFilled)
        field.setText(value);
    return true;
}

int TAutoFillSetup::CountAssigned()
{
    int count = 0;
    // The count comes from the document, not from Sources. Edits to Sources are counted only after
    // Save has written them into the document.
    for (const char* key : kAutoFillKeys) {
        if (!readText(key).empty())
            ++count;
    }
    return count;
}

// ---- TSelfEMailSetup

void TSelfEMailSetup::Load(const std::filesystem::path& path)
{
    TCustomSetup::Load(path);
    AccountName = readText("AccountName");
}

void TSelfEMailSetup::Save(const std::filesystem::path& path)
{
    writeText("AccountName", AccountName);
    TCustomSetup::Save(path);
}

// ---- TCustomerEMailSetup

void TCustomerEMailSetup::Load(const std::filesystem::path& path)
{
    TCustomSetup::Load(path);
    Email = readText("Email");
    // A missing or empty "LastDateTime" is the zero date.
    const std::string text = readText("LastDateTime");
    if (text.empty()) {
        LastDateTime = 0;
        return;
    }
    const std::optional<TDateTime> value = tryIsoTextToDate(text);
    // When the text cannot be read as a date, Email is already set and LastDateTime keeps its
    // previous value.
    if (!value)
        throw EJSONError("Der Wert \"LastDateTime\" (Text \"" + text + "\") kann nicht als Datum gelesen werden.");
    LastDateTime = *value;
}

void TCustomerEMailSetup::Save(const std::filesystem::path& path)
{
    // Save always stamps the current local time, so a value the caller put in LastDateTime is
    // replaced.
    LastDateTime = nowLocal();
    writeText("LastDateTime", dateToIsoText(LastDateTime));
    writeText("Email", Email);
    TCustomSetup::Save(path);
}
