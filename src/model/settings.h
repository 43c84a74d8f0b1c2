#pragma once

#include <array>
#include <filesystem>
#include <string>

#include "common/date_value.h"
#include "model/json_value.h"

class TKMJSONObject;

// Base of every settings record: owns the JSON document of its file, so unknown keys survive.
class TCustomSetup
{
public:
    virtual ~TCustomSetup() = default;
    // Empties the document and reads the file (".~json" twin allowed). Read failures leave it empty;
    // a root that is an array raises EJSONError from the first lookup of a descendant.
    virtual void Load(const std::filesystem::path& path);
    // Writes the document compactly (folders created), then copies it to the ".~json" twin. Silent.
    virtual void Save(const std::filesystem::path& path);
    [[nodiscard]] TJSONValue& Document() { return m_document; }
    // Whether the last Load found the file but could read neither it nor its twin: the record then reads as
    // empty although the file holds something, which callers must not take for an empty record.
    [[nodiscard]] bool loadFailed() const { return m_loadFailed; }

protected:
    [[nodiscard]] std::string readText(std::string_view key);
    [[nodiscard]] bool readBoolean(std::string_view key);
    void writeText(std::string_view key, const std::string& value);
    void writeBoolean(std::string_view key, bool value);

    TJSONValue m_document;
    bool m_loadFailed = false;
};

// The seller's own data ("self.setup.json").
class TSelfSetup : public TCustomSetup
{
public:
    void Load(const std::filesystem::path& path) override;
    void Save(const std::filesystem::path& path) override;

    std::string AdressStreetName, AdressAdditionalStreetName, AdressCityName, AdressPostalZone,
        AdressIdentificationCode, AdressCompanyID, AdressCompanyIDTax, AdressRegistrationName, AdressName,
        AdressTelephone, AdressElectronicMail, IBAN, KontoName, BIC;
};

// Separate delivery data of one order.
struct TDeliveryEx
{
    std::string DeliverReferenzDate, DeliverCountry, DeliverTown, DeliverZipCode;
    bool EnabledDeliver = false;
};
// 1 all four texts set, 2 some, 0 none.
[[nodiscard]] int DeliveryFillState(const TDeliveryEx& delivery);
[[nodiscard]] bool SameDelivery(const TDeliveryEx& a, const TDeliveryEx& b);

// The invoice data of one order ("setup.json").
class TCustomerSetup : public TCustomSetup
{
public:
    void Load(const std::filesystem::path& path) override;
    void Save(const std::filesystem::path& path) override;

    std::string OrderReference, OriginatorDocumentReference, ContractDocumentReference, ProjectReference,
        SellerIdenfication, BuyerReference, AdressTelephone, AdressElectronicMail, Attachments, CompanyID, Tax0CodeID,
        InvoicePeriod, SalesOrderID;
    bool Mail = false;
    TDeliveryEx Delivery;
};

// An editor field that an auto-fill source can fill.
class ITextField
{
public:
    virtual ~ITextField() = default;
    [[nodiscard]] virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
};

inline constexpr int kAutoFieldCount = 11;
using TStrAutoFillIndex = std::array<std::string, kAutoFieldCount>;

// Auto-fill sources ("auto.json").
class TAutoFillSetup : public TCustomSetup
{
public:
    void Load(const std::filesystem::path& path) override;
    void Save(const std::filesystem::path& path) override;
    // Fills the field from its source key in the order document; returns whether a source is set.
    bool Apply(TKMJSONObject& order, int index, ITextField& field);
    // Number of the eleven keys in the document whose text is not empty.
    [[nodiscard]] int CountAssigned();
    [[nodiscard]] static const char* keyOf(int index);

    TStrAutoFillIndex Sources;
    bool OverwriteFilled = false;
};

// The mail account last chosen ("self.email.json").
class TSelfEMailSetup : public TCustomSetup
{
public:
    void Load(const std::filesystem::path& path) override;
    void Save(const std::filesystem::path& path) override;
    std::string AccountName;
};

// Recipient and the moment of the last save ("email.json"). Load raises EKMError for a malformed
// "LastDateTime".
class TCustomerEMailSetup : public TCustomSetup
{
public:
    void Load(const std::filesystem::path& path) override;
    void Save(const std::filesystem::path& path) override;
    std::string Email;
    TDateTime LastDateTime = 0;
};
