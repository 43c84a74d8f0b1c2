#include "session/form_values.h"

#include <algorithm>

#include "common/encoding.h"
#include "common/text_scan.h"
#include "model/kmjson_object.h"
#include "model/settings.h"
#include "writer/attachments_block.h"
#include "writer/code_tables.h"
#include "writer/field_validators.h"

namespace {

// The field slot of each auto field index.
constexpr std::array<int, kAutoFieldCount> kAutoFieldSlots = {
    kSlotSellerIdentification, kSlotInvoicePeriod,    kSlotOrderReference, kSlotOriginatorReference,
    kSlotContractReference,    kSlotProjectReference, kSlotBuyerReference, kSlotCustomerTelephone,
    kSlotCustomerEMail,        kSlotCustomerVatId,    kSlotSalesOrderID};

// The order in which the load applies the auto sources.
constexpr std::array<int, kAutoFieldCount> kAutoApplyOrder = {4, 3, 5, 6, 7, 8, 2, 9, 1, 0, 10};

// One slot of the form seen as an editor field, for TAutoFillSetup::Apply.
class SlotField : public ITextField
{
public:
    explicit SlotField(std::string& text) : m_text(text) {}
    [[nodiscard]] std::string Text() const override { return m_text; }
    void SetText(const std::string& text) override { m_text = text; }

private:
    std::string& m_text;
};

bool isForbiddenInFolderName(unsigned char c)
{
    return (c >= 1 && c <= 31) || c == ' ' ||
           std::string_view("\\?|><:/*\"").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

bool slotHasControl(int slot)
{
    if (slot < 0 || slot >= static_cast<int>(kFieldSlotCount))
        return false;
    return !(slot >= kSlotBuyerCompany && slot <= kSlotBuyerPostalCode) && slot != kSlotDelivery &&
           slot != kSlotAdvanceInvoices;
}

int slotOfAutoField(int autoFieldIndex)
{
    if (autoFieldIndex < 0 || autoFieldIndex >= kAutoFieldCount)
        return -1;
    return kAutoFieldSlots[static_cast<std::size_t>(autoFieldIndex)];
}

std::string exemptionItemFor(std::string_view tax0CodeId)
{
    const std::vector<std::string> items = ExemptionReasonItems();
    const std::string wanted = cp1252LowerCase(tax0CodeId);
    for (const std::string& item : items) {
        if (cp1252LowerCase(item) == wanted)
            return item;
    }
    return items.empty() ? std::string() : items.front();
}

void fillFormFromRecord(const TCustomerSetup& record, const TKMJSONObject& order, FormValues& form)
{
    form.attachments.clear();
    for (const std::string& line : splitAttachmentList(record.Attachments)) {
        if (IsAcceptedFile(line) || IsUrlFile(line))
            form.attachments.push_back(line);
    }
    auto& slots = form.slots;
    slots[kSlotContractReference] = record.ContractDocumentReference;
    slots[kSlotOriginatorReference] = record.OriginatorDocumentReference;
    slots[kSlotProjectReference] = record.ProjectReference;
    slots[kSlotBuyerReference] = record.BuyerReference;
    slots[kSlotOrderReference] = record.OrderReference;
    slots[kSlotSellerIdentification] = record.SellerIdenfication;
    slots[kSlotCustomerVatId] = record.CompanyID;
    slots[kSlotInvoicePeriod] = record.InvoicePeriod;
    form.mail = record.Mail;
    form.taxExemption = exemptionItemFor(record.Tax0CodeID);
    // The list matters only for an invoice without tax on any position.
    form.taxExemptionEnabled = order.IsValid() && ExemptionChoice(order, "").Active != 0;
    slots[kSlotCustomerTelephone] = record.AdressTelephone;
    slots[kSlotCustomerEMail] = record.AdressElectronicMail;
    slots[kSlotSalesOrderID] = record.SalesOrderID;
    form.enabledDeliver = record.Delivery.EnabledDeliver;
}

void storeFormIntoRecord(const FormValues& form, TCustomerSetup& record)
{
    const auto& slots = form.slots;
    record.CompanyID = slots[kSlotCustomerVatId];
    record.Tax0CodeID = form.taxExemption;
    record.ContractDocumentReference = slots[kSlotContractReference];
    record.OriginatorDocumentReference = slots[kSlotOriginatorReference];
    record.ProjectReference = slots[kSlotProjectReference];
    record.BuyerReference = slots[kSlotBuyerReference];
    record.OrderReference = slots[kSlotOrderReference];
    record.SellerIdenfication = slots[kSlotSellerIdentification];
    record.AdressTelephone = slots[kSlotCustomerTelephone];
    record.AdressElectronicMail = slots[kSlotCustomerEMail];
    record.Attachments.clear();
    for (const std::string& line : form.attachments)
        record.Attachments += line + "\r\n";
    record.InvoicePeriod = slots[kSlotInvoicePeriod];
    record.Mail = form.mail;
    record.Delivery.EnabledDeliver = form.enabledDeliver;
    record.SalesOrderID = slots[kSlotSalesOrderID];
    std::string cleaned;
    if (CheckInvoicePeriod(record.InvoicePeriod, cleaned))
        record.InvoicePeriod = cleaned;
}

void fillFormFromSeller(const TSelfSetup& seller, FormValues& form)
{
    auto& slots = form.slots;
    slots[kSlotIBAN] = seller.IBAN;
    slots[kSlotAccountHolder] = seller.KontoName;
    slots[kSlotBIC] = seller.BIC;
    slots[kSlotOwnStreet] = seller.AdressStreetName;
    slots[kSlotOwnAdditionalStreet] = seller.AdressAdditionalStreetName;
    slots[kSlotOwnPostalCode] = seller.AdressPostalZone;
    slots[kSlotOwnCity] = seller.AdressCityName;
    slots[kSlotOwnCountryCode] = seller.AdressIdentificationCode;
    slots[kSlotOwnVatId] = seller.AdressCompanyID;
    slots[kSlotOwnTaxNumber] = seller.AdressCompanyIDTax;
    slots[kSlotOwnTelephone] = seller.AdressTelephone;
    slots[kSlotOwnEMail] = seller.AdressElectronicMail;
    slots[kSlotOwnCompanyName] = seller.AdressRegistrationName;
    slots[kSlotOwnContactName] = seller.AdressName;
}

void storeFormIntoSeller(FormValues& form, TSelfSetup& seller)
{
    auto& slots = form.slots;
    seller.IBAN = slots[kSlotIBAN];
    seller.KontoName = slots[kSlotAccountHolder];
    seller.BIC = slots[kSlotBIC];
    seller.AdressStreetName = slots[kSlotOwnStreet];
    seller.AdressAdditionalStreetName = slots[kSlotOwnAdditionalStreet];
    seller.AdressPostalZone = slots[kSlotOwnPostalCode];
    seller.AdressCityName = slots[kSlotOwnCity];
    if (trimControls(slots[kSlotOwnCountryCode]).empty())
        slots[kSlotOwnCountryCode] = "DE";
    seller.AdressIdentificationCode = slots[kSlotOwnCountryCode];
    seller.AdressCompanyID = slots[kSlotOwnVatId];
    seller.AdressCompanyIDTax = slots[kSlotOwnTaxNumber];
    seller.AdressTelephone = slots[kSlotOwnTelephone];
    seller.AdressElectronicMail = slots[kSlotOwnEMail];
    seller.AdressRegistrationName = slots[kSlotOwnCompanyName];
    seller.AdressName = slots[kSlotOwnContactName];
}

void applyAutoSources(TAutoFillSetup& autoFill, TKMJSONObject& order, FormValues& form)
{
    for (const int index : kAutoApplyOrder) {
        SlotField field(form.slots[static_cast<std::size_t>(slotOfAutoField(index))]);
        (void)autoFill.Apply(order, index, field);
    }
}

std::string cleanedBuyerReference(std::string_view leitwegId)
{
    std::string cleaned;
    for (const char c : trimControls(leitwegId)) {
        if (!isForbiddenInFolderName(static_cast<unsigned char>(c)))
            cleaned += c;
    }
    return std::string(trimControls(cleaned));
}
