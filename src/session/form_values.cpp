/*
 * Copies one order's editor values between the plain FormValues and two settings records: the
 * order's TCustomerSetup and the seller's TSelfSetup. Two tables of slot and member-pointer pairs
 * drive both directions, so fill and store always touch the same members for the same slots. The
 * auto sources reach the slots through SlotField, which lets TAutoFillSetup::Apply edit a slot's
 * string in place. The seller page is either stored whole or merged field by field against what
 * this window last saw.
 */
#include "session/form_values.h"

#include <algorithm>
#include <utility>

#include "common/encoding.h"
#include "common/text_scan.h"
#include "model/kmjson_object.h"
#include "model/settings.h"
#include "rules/code_tables.h"
#include "rules/field_validators.h"
#include "writer/attachments_block.h"

namespace {

// The field slot of each auto field index.
constexpr std::array<int, kAutoFieldCount> kAutoFieldSlots = {
    kSlotSellerIdentification, kSlotInvoicePeriod,    kSlotOrderReference, kSlotOriginatorReference,
    kSlotContractReference,    kSlotProjectReference, kSlotBuyerReference, kSlotCustomerTelephone,
    kSlotCustomerEMail,        kSlotCustomerVatId,    kSlotSalesOrderID};

// The texts of the order record and of the seller's record that a slot control shows, both ways.
using RecordField = std::pair<int, std::string TCustomerSetup::*>;
// Its eleven slots are the same as those of kAutoFieldSlots, so every auto field writes into a
// slot that storeFormIntoRecord carries into the order record.
const std::array<RecordField, 11> kRecordFields = {{
    {kSlotContractReference, &TCustomerSetup::ContractDocumentReference},
    {kSlotOriginatorReference, &TCustomerSetup::OriginatorDocumentReference},
    {kSlotProjectReference, &TCustomerSetup::ProjectReference},
    {kSlotBuyerReference, &TCustomerSetup::BuyerReference},
    {kSlotOrderReference, &TCustomerSetup::OrderReference},
    {kSlotSellerIdentification, &TCustomerSetup::SellerIdenfication},
    {kSlotCustomerVatId, &TCustomerSetup::CompanyID},
    {kSlotInvoicePeriod, &TCustomerSetup::InvoicePeriod},
    {kSlotCustomerTelephone, &TCustomerSetup::AdressTelephone},
    {kSlotCustomerEMail, &TCustomerSetup::AdressElectronicMail},
    {kSlotSalesOrderID, &TCustomerSetup::SalesOrderID},
}};
using SellerField = std::pair<int, std::string TSelfSetup::*>;
// These are the seller page's slots; the seller functions read and write only these, and every
// other slot is left as it is.
const std::array<SellerField, 14> kSellerFields = {{
    {kSlotIBAN, &TSelfSetup::IBAN},
    {kSlotAccountHolder, &TSelfSetup::KontoName},
    {kSlotBIC, &TSelfSetup::BIC},
    {kSlotOwnStreet, &TSelfSetup::AdressStreetName},
    {kSlotOwnAdditionalStreet, &TSelfSetup::AdressAdditionalStreetName},
    {kSlotOwnPostalCode, &TSelfSetup::AdressPostalZone},
    {kSlotOwnCity, &TSelfSetup::AdressCityName},
    {kSlotOwnCountryCode, &TSelfSetup::AdressIdentificationCode},
    {kSlotOwnVatId, &TSelfSetup::AdressCompanyID},
    {kSlotOwnTaxNumber, &TSelfSetup::AdressCompanyIDTax},
    {kSlotOwnTelephone, &TSelfSetup::AdressTelephone},
    {kSlotOwnEMail, &TSelfSetup::AdressElectronicMail},
    {kSlotOwnCompanyName, &TSelfSetup::AdressRegistrationName},
    {kSlotOwnContactName, &TSelfSetup::AdressName},
}};

// The order in which the load applies the auto sources.
constexpr std::array<int, kAutoFieldCount> kAutoApplyOrder = {4, 3, 5, 6, 7, 8, 2, 9, 1, 0, 10};

// One slot of the form seen as an editor field, for TAutoFillSetup::Apply.
class SlotField : public ITextField
{
public:
    explicit SlotField(std::string& text) : m_text(text) {}
    [[nodiscard]] std::string text() const override { return m_text; }
    void setText(const std::string& text) override { m_text = text; }

private:
    // This is a reference into FormValues::slots, so the form must outlive the field, and each
    // setText changes the form at once.
    std::string& m_text;
};

bool isForbiddenInFolderName(unsigned char c)
{
    // Bytes 1 to 31, the blank and the nine listed characters count as forbidden; for example,
    // "a/b c" keeps only a, b and c.
    return (c >= 1 && c <= 31) || c == ' ' ||
           std::string_view("\\?|><:/*\"").find(static_cast<char>(c)) != std::string_view::npos;
}

} // namespace

int slotOfAutoField(int autoFieldIndex)
{
    if (autoFieldIndex < 0 || autoFieldIndex >= kAutoFieldCount)
        return -1;
    return kAutoFieldSlots[static_cast<std::size_t>(autoFieldIndex)];
}

std::string exemptionItemFor(std::string_view tax0CodeId)
{
    const std::vector<std::string> items = exemptionReasonItems();
    const std::string wanted = cp1252LowerCase(tax0CodeId);
    // Both sides are lowered with cp1252LowerCase, so "abc" finds the item "ABC" and the first
    // match wins. Without a match the first item is used, and an empty list gives an empty string.
    for (const std::string& item : items) {
        if (cp1252LowerCase(item) == wanted)
            return item;
    }
    return items.empty() ? std::string() : items.front();
}

bool taxExemptionApplies(const TKMJSONObject& order)
{
    return order.IsValid() && exemptionChoice(order, "").Active != 0;
}

void fillFormFromRecord(const TCustomerSetup& record, const TKMJSONObject& order, FormValues& form)
{
    form.attachments.clear();
    for (const std::string& line : splitAttachmentList(record.Attachments)) {
        // Lines of other kinds are dropped here, so storeFormIntoRecord never writes them back.
        if (IsAcceptedFile(line) || IsUrlFile(line))
            form.attachments.push_back(line);
    }
    for (const auto& [slot, member] : kRecordFields)
        form.slots[static_cast<std::size_t>(slot)] = record.*member;
    form.mail = record.Mail;
    form.taxExemption = exemptionItemFor(record.Tax0CodeID);
    // The list matters only for an invoice without tax on any position.
    form.taxExemptionEnabled = taxExemptionApplies(order);
    form.enabledDeliver = record.Delivery.EnabledDeliver;
}

void storeFormIntoRecord(const FormValues& form, TCustomerSetup& record)
{
    for (const auto& [slot, member] : kRecordFields)
        record.*member = form.slots[static_cast<std::size_t>(slot)];
    record.Tax0CodeID = form.taxExemption;
    record.Attachments.clear();
    // Each line, the last one included, ends with CR LF; an empty list leaves Attachments empty.
    for (const std::string& line : form.attachments)
        record.Attachments += line + "\r\n";
    record.Mail = form.mail;
    record.Delivery.EnabledDeliver = form.enabledDeliver;
    std::string cleaned;
    // InvoicePeriod already holds the slot's text from the loop above. Only when
    // CheckInvoicePeriod accepts it does the cleaned form replace it; otherwise the typed text
    // stays.
    if (CheckInvoicePeriod(record.InvoicePeriod, cleaned))
        record.InvoicePeriod = cleaned;
}

void fillFormFromSeller(const TSelfSetup& seller, FormValues& form)
{
    for (const auto& [slot, member] : kSellerFields)
        form.slots[static_cast<std::size_t>(slot)] = seller.*member;
}

void storeFormIntoSeller(FormValues& form, TSelfSetup& seller)
{
    std::string& country = form.slots[kSlotOwnCountryCode];
    // Defaulting in the form first means the record and the form both end with "DE".
    if (trimControls(country).empty())
        country = "DE";
    for (const auto& [slot, member] : kSellerFields)
        seller.*member = form.slots[static_cast<std::size_t>(slot)];
}

void mergeFormIntoSeller(FormValues& form, const std::array<std::string, kFieldSlotCount>& asStored, TSelfSetup& seller)
{
    std::string& country = form.slots[kSlotOwnCountryCode];
    if (trimControls(country).empty())
        country = "DE";
    for (const auto& [slot, member] : kSellerFields) {
        const std::string& typed = form.slots[static_cast<std::size_t>(slot)];
        // Take stored IBAN A, typed A and record now B: the record keeps B, and the refill below
        // shows B; typed C would put C on the record instead. The country defaulting runs first,
        // so an empty stored code that became "DE" counts as typed.
        if (typed != asStored[static_cast<std::size_t>(slot)])
            seller.*member = typed;
    }
    fillFormFromSeller(seller, form);
}

void applyAutoSources(TAutoFillSetup& autoFill, TKMJSONObject& order, FormValues& form)
{
    for (const int index : kAutoApplyOrder) {
        // Each index of kAutoApplyOrder lies in 0 to 10, so slotOfAutoField never gives -1 here;
        // the result of Apply is not used.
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
    // The result is trimmed again after filtering; for example, " a/b c " becomes "abc".
    return std::string(trimControls(cleaned));
}
