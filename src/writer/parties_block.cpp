/*
 * Builds the XML line blocks for the seller and buyer parties, the delivery and the payee account,
 * and appends them to the caller's XmlLines in a fixed element order. Each value taken from the
 * setups or the order document goes through CheckField under its slot and, for text nodes, through
 * XMLText. Optional elements are left out when their checked value is empty. Where a slot needs
 * another rule, CheckField runs while a TCheckRowSwap holding that rule and its message is alive.
 * Multi-line blocks come from templates whose bracketed placeholders replaceFirst fills.
 */
#include "writer/parties_block.h"

#include <algorithm>

#include "common/cp1252_literal.h"
#include "model/kmjson_object.h"
#include "model/settings.h"
#include "rules/check_table.h"
#include "rules/code_tables.h"
#include "rules/field_validators.h"
#include "rules/text_rules.h"
#include "rules/xml_exception.h"
#include "writer/header_block.h"

namespace {

// Removes only plain blanks, not tabs: "DE 123 456 789" becomes "DE123456789".
std::string withoutBlanks(std::string text)
{
    std::erase(text, ' ');
    return text;
}

// The checked and escaped value of a field.
std::string checkedText(const std::string& value, int slot)
{
    // Checks the raw value and escapes the result afterwards, so the rule never sees entities such
    // as "&amp;".
    return XMLText(CheckField(value, slot));
}

// Only the first occurrence is replaced, and a missing placeholder leaves the text as it is; the
// value goes in unescaped, so callers escape it first.
void replaceFirst(std::string& text, std::string_view placeholder, const std::string& value)
{
    const auto pos = text.find(placeholder);
    if (pos != std::string::npos)
        text.replace(pos, placeholder.size(), value);
}

void appendEndpoint(XmlLines& lines, const std::string& email, int slot)
{
    const std::string value = checkedText(email, slot);
    // An empty address writes no EndpointID element at all.
    if (!value.empty())
        lines.push_back("<cbc:EndpointID schemeID=\"EM\">" + value + "</cbc:EndpointID>");
}

void appendSellerTaxScheme(XmlLines& lines, const std::string& rawValue, int slot, const char* scheme)
{
    // Escaped first, then without blanks: identifiers are often typed in groups.
    const std::string value = CheckField(withoutBlanks(XMLText(rawValue)), slot);
    // An empty identifier leaves out the whole PartyTaxScheme, so the VAT and FC blocks each
    // appear only when their own value is set.
    if (value.empty())
        return;
    lines.push_back(" <cac:PartyTaxScheme>");
    lines.push_back("<cbc:CompanyID>" + value + "</cbc:CompanyID>");
    lines.push_back(" <cac:TaxScheme>");
    lines.push_back(std::string(" <cbc:ID>") + scheme + "</cbc:ID>");
    lines.push_back(" </cac:TaxScheme>");
    lines.push_back(" </cac:PartyTaxScheme>");
}

// One entry holding several CR LF separated lines; appendBuyerParty fills [Value] once.
constexpr const char* kBuyerVatTemplate = "         <cac:PartyTaxScheme>\r\n"
                                          "            <cbc:CompanyID>[Value]</cbc:CompanyID>\r\n"
                                          "            <cac:TaxScheme>\r\n"
                                          "               <cbc:ID>VAT</cbc:ID>\r\n"
                                          "            </cac:TaxScheme>\r\n"
                                          "         </cac:PartyTaxScheme>";

// Filled by appendDelivery, which replaces each of the four placeholders once.
constexpr const char* kDeliveryTemplate =
    " <cac:Delivery>\r\n"
    "        <cbc:ActualDeliveryDate>[DATE]</cbc:ActualDeliveryDate>\r\n"
    "        <cac:DeliveryLocation>\r\n"
    "            <cac:Address>\r\n"
    "            <cbc:CityName>[CityName]</cbc:CityName>\r\n"
    "            <cbc:PostalZone>[PostalZone]</cbc:PostalZone>\r\n"
    "                <cac:Country>\r\n"
    "                    <cbc:IdentificationCode>[IdentificationCode]</cbc:IdentificationCode>\r\n"
    "                </cac:Country>\r\n"
    "            </cac:Address>\r\n"
    "        </cac:DeliveryLocation>\r\n"
    "    </cac:Delivery>";

// All four delivery values share kSlotDelivery; each call checks its value while a TCheckRowSwap
// carrying that value's own rule and message is alive.
std::string checkedDeliveryValue(const std::string& value, TXMLCheck check, const char* message)
{
    const TCheckRowSwap swap(kSlotDelivery, std::move(check), message);
    return CheckField(value, kSlotDelivery);
}

} // namespace

void appendSellerParty(XmlLines& lines, const TSelfSetup& seller, const TCustomerSetup& customer)
{
    appendEndpoint(lines, seller.AdressElectronicMail, kSlotOwnEMail);

    // The seller's identification is taken from the customer setup, so it can differ from one
    // customer to the next.
    const std::string identification = checkedText(customer.SellerIdenfication, kSlotSellerIdentification);
    if (!identification.empty()) {
        lines.push_back("<cac:PartyIdentification>");
        lines.push_back("<cbc:ID>" + identification + "</cbc:ID>");
        lines.push_back("</cac:PartyIdentification>");
    }

    lines.push_back(" <cac:PostalAddress>");
    lines.push_back("<cbc:StreetName>" + checkedText(seller.AdressStreetName, kSlotOwnStreet) + "</cbc:StreetName>");
    const std::string additional = checkedText(seller.AdressAdditionalStreetName, kSlotOwnAdditionalStreet);
    if (!additional.empty())
        lines.push_back("<cbc:AdditionalStreetName>" + additional + "</cbc:AdditionalStreetName>");
    const std::string city = checkedText(seller.AdressCityName, kSlotOwnCity);
    if (!city.empty())
        lines.push_back("<cbc:CityName>" + city + "</cbc:CityName>");
    // Blanks are dropped before the check: "10 115" is checked and written as "10115".
    const std::string postalCode = checkedText(withoutBlanks(seller.AdressPostalZone), kSlotOwnPostalCode);
    if (!postalCode.empty())
        lines.push_back("<cbc:PostalZone>" + postalCode + "</cbc:PostalZone>");
    lines.push_back(" <cac:Country>");
    std::string country = checkedText(seller.AdressIdentificationCode, kSlotOwnCountryCode);
    // An empty checked country falls back to "DE"; the element is always written.
    if (country.empty())
        country = "DE";
    lines.push_back("<cbc:IdentificationCode>" + country + "</cbc:IdentificationCode>");
    lines.push_back(" </cac:Country>");
    lines.push_back(" </cac:PostalAddress>");

    appendSellerTaxScheme(lines, seller.AdressCompanyID, kSlotOwnVatId, "VAT");
    appendSellerTaxScheme(lines, seller.AdressCompanyIDTax, kSlotOwnTaxNumber, "FC");

    lines.push_back(" <cac:PartyLegalEntity>");
    lines.push_back(" <cbc:RegistrationName>" + checkedText(seller.AdressRegistrationName, kSlotOwnCompanyName) +
                    "</cbc:RegistrationName>");
    lines.push_back(" </cac:PartyLegalEntity>");

    lines.push_back(" <cac:Contact>");
    lines.push_back("<cbc:Name>" + checkedText(seller.AdressName, kSlotOwnContactName) + "</cbc:Name>");
    const std::string telephone = checkedText(seller.AdressTelephone, kSlotOwnTelephone);
    if (!telephone.empty())
        lines.push_back("<cbc:Telephone>" + telephone + "</cbc:Telephone>");
    // The seller's mail is checked a second time under the same slot for the contact element,
    // which is written even when it is empty.
    lines.push_back("<cbc:ElectronicMail>" + checkedText(seller.AdressElectronicMail, kSlotOwnEMail) +
                    "</cbc:ElectronicMail>");
    lines.push_back(" </cac:Contact>");
}

void appendBuyerParty(XmlLines& lines, TKMJSONObject& order, const TSelfSetup& seller,
                      const TCustomerSetup& customer, const TTaxCode& taxCode)
{
    // Street, town, postal code, country and company come from the order document's address; mail
    // and telephone come from the customer setup.
    TJSONValue& address = *order.Adress();
    appendEndpoint(lines, customer.AdressElectronicMail, kSlotCustomerEMail);

    lines.push_back(" <cac:PostalAddress>");
    const std::string street = checkedText(address["Street"].asText(), kSlotBuyerStreet);
    if (!street.empty())
        lines.push_back("<cbc:StreetName>" + street + "</cbc:StreetName>");
    lines.push_back("<cbc:CityName>" + checkedText(address["Town"].asText(), kSlotBuyerCity) + "</cbc:CityName>");
    lines.push_back("<cbc:PostalZone>" + checkedText(address["ZipCode"].asText(), kSlotBuyerPostalCode) +
                    "</cbc:PostalZone>");
    lines.push_back(" <cac:Country>");
    // The country bypasses CheckField: CountryCode maps the trimmed text and only XMLText is
    // applied.
    lines.push_back("<cbc:IdentificationCode>" + XMLText(CountryCode(trimText(address["Country"].asText()))) +
                    "</cbc:IdentificationCode>");
    lines.push_back(" </cac:Country>");
    lines.push_back(" </cac:PostalAddress>");

    // Checked first under the slot's standing rule; when the tax code needs the buyer's VAT id,
    // the strict check below replaces this result.
    std::string vatId = CheckField(customer.CompanyID, kSlotCustomerVatId);
    if (taxCode.NeedsBuyerVatId) {
        {
            const TCheckRowSwap swap(kSlotCustomerVatId, CheckVatIdStrict,
                                     "Umsatzsteuer ID des Kunden sollte hinterlegt werden, da anscheinend keine "
                                     "Steuer berechnet wurde.");
            vatId = CheckField(customer.CompanyID, kSlotCustomerVatId);
        }
        // For tax code index 1 the seller's VAT id must pass the strict check as well; the result
        // is discarded, and only a rejection counts.
        if (taxCode.Index == 1) {
            const TCheckRowSwap swap(
                kSlotOwnVatId, CheckVatIdStrict,
                "Sie müssen bei einer EU-Lieferung Ihre eigene Umsatzsteuer ID hinterlegen."_cp1252);
            // Without blanks, as the seller block writes the identifier.
            (void)CheckField(withoutBlanks(seller.AdressCompanyID), kSlotOwnVatId);
        }
    }
    // An empty VAT id after the checks leaves out the buyer's PartyTaxScheme.
    if (!vatId.empty()) {
        std::string entry = kBuyerVatTemplate;
        replaceFirst(entry, "[Value]", XMLText(vatId));
        lines.push_back(std::move(entry));
    }

    // The buyer's company serves both as registration name and as contact name, each checked under
    // kSlotBuyerCompany.
    const std::string company = checkedText(address["Company"].asText(), kSlotBuyerCompany);
    lines.push_back(" <cac:PartyLegalEntity>");
    lines.push_back("<cbc:RegistrationName>" + company + "</cbc:RegistrationName>");
    lines.push_back(" </cac:PartyLegalEntity>");

    lines.push_back(" <cac:Contact>");
    lines.push_back("<cbc:Name>" + checkedText(address["Company"].asText(), kSlotBuyerCompany) + "</cbc:Name>");
    // Telephone and mail are always written, even when their checked values are empty.
    lines.push_back("<cbc:Telephone>" + checkedText(customer.AdressTelephone, kSlotCustomerTelephone) +
                    "</cbc:Telephone>");
    lines.push_back("<cbc:ElectronicMail>" + checkedText(customer.AdressElectronicMail, kSlotCustomerEMail) +
                    "</cbc:ElectronicMail>");
    lines.push_back(" </cac:Contact>");
}

bool CheckDeliveryDate(const std::string& value, std::string& cleaned)
{
    // isoDateOf gives 0 for text that is no ISO date; cleaned then keeps the untrimmed input and
    // the check fails.
    const TDateTime date = isoDateOf(trimText(value));
    if (date == 0) {
        cleaned = value;
        return false;
    }
    cleaned = dateToXmlText(date);
    return true;
}

void appendDelivery(XmlLines& lines, TKMJSONObject& order, const TCustomerSetup& customer,
                    const TTaxCode& taxCode)
{
    const TDeliveryEx& delivery = customer.Delivery;
    // Checked before any value is read, so a required delivery with the switch off fails before
    // the sources are consulted.
    if (taxCode.NeedsDelivery && !delivery.EnabledDeliver)
        throw EKMError("Sie haben " + taxCode.Reason +
                       " gewählt, in dem Fall müssen Sie "
                       "Lieferangaben machen."_cp1252);

    std::string date, country, city, postalCode;
    // With the switch on and DeliveryFillState giving 1, the setup's own delivery fields are used;
    // otherwise the order document's delivery address and the order's reference date are used.
    if (delivery.EnabledDeliver && DeliveryFillState(delivery) == 1) {
        date = delivery.DeliverReferenzDate;
        country = XMLText(CountryCode(trimText(delivery.DeliverCountry)));
        city = XMLText(delivery.DeliverTown);
        postalCode = XMLText(delivery.DeliverZipCode);
    } else {
        TJSONValue& address = *order.Adress();
        date = (*order.Order())["ReferenzDate"].asText();
        country = XMLText(CountryCode(trimText(address["DeliverCountry"].asText())));
        city = XMLText(address["DeliverTown"].asText());
        postalCode = XMLText(address["DeliverZipCode"].asText());
    }
    // Given the throw above, this returns exactly when the switch is off; a tax code that needs
    // delivery has already failed in that case.
    if (!taxCode.NeedsDelivery && !delivery.EnabledDeliver)
        return;

    // The date goes in unescaped, while country, city and postal code were escaped before their
    // checks.
    date = checkedDeliveryValue(date, CheckDeliveryDate,
                                "Ein Lieferdatum muss angegeben werden. Kalmora Auftrag Referenzdatum");
    country = checkedDeliveryValue(country, CheckOwnCountry,
                                   "Ein Lieferland muss angegeben werden. Kalmora Adresse, Lieferanschrift");
    city = checkedDeliveryValue(city, CheckNotEmpty,
                                "Lieferland Ort muss angegeben werden. Kalmora Adresse, Lieferanschrift");
    postalCode = checkedDeliveryValue(postalCode, CheckNotEmpty,
                                      "Lieferland Postleitzahl muss angegeben werden. Kalmora Adresse, "
                                      "Lieferanschrift");

    std::string entry = kDeliveryTemplate;
    replaceFirst(entry, "[DATE]", date);
    replaceFirst(entry, "[IdentificationCode]", country);
    replaceFirst(entry, "[CityName]", city);
    replaceFirst(entry, "[PostalZone]", postalCode);
    // The whole delivery block is pushed as one entry.
    lines.push_back(std::move(entry));
}

void appendPayeeAccount(XmlLines& lines, const TSelfSetup& seller)
{
    // IBAN and account holder are written even when empty; only CheckField can reject them.
    lines.push_back("<cbc:ID>" + checkedText(seller.IBAN, kSlotIBAN) + "</cbc:ID>");
    lines.push_back("<cbc:Name>" + checkedText(seller.KontoName, kSlotAccountHolder) + "</cbc:Name>");
}

void appendPayeeBranch(XmlLines& lines, const TSelfSetup& seller)
{
    // The BIC element is written even when its checked value is empty.
    lines.push_back("<cbc:ID>" + checkedText(seller.BIC, kSlotBIC) + "</cbc:ID>");
}
