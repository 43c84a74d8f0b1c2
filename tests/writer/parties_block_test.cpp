/*
 * Tests the functions that write the seller, buyer, delivery and payee-account parts of the
 * invoice XML into an XmlLines buffer. They use the seller setup, customer setup and order
 * prepared by FrameFixture. Each function checks its fields through the shared XMLExceptionChecks
 * table, and a failed check throws with a slot and a message, verified with EXPECT_FIELD_THROW.
 * Some tax codes make a function use a stricter row for a slot. The tests check that the table's
 * rows are back to their standard state afterwards, so later calls see the usual checks. The
 * expected lines also show how values are trimmed, stripped of blanks, upper-cased and escaped.
 */
#include "writer/parties_block.h"

#include <gtest/gtest.h>

#include <functional>

#include "rules/code_tables.h"
#include "writer/frame_fixture.h"

namespace {

// A default-constructed tax code stands for an ordinary taxed invoice and is the default argument
// of the helpers.
const TTaxCode kTaxed{};

// The first entry of TaxCodes(), taken unchanged. With it, the buyer block demands the buyer's VAT
// identifier.
TTaxCode reverseCharge()
{
    return TaxCodes()[0];
}

// A copy of the second entry with Index and Active set to 1. With these values the buyer block
// requires the seller's VAT identifier, and the delivery block requires delivery data.
TTaxCode intraCommunitySupply()
{
    TTaxCode code = TaxCodes()[1];
    code.Index = 1;
    code.Active = 1;
    return code;
}

class PartiesBlockTest : public FrameFixture
{
protected:
    // Each helper writes into a fresh XmlLines, so output from an earlier call never mixes in.
    std::vector<std::string> seller()
    {
        XmlLines lines;
        appendSellerParty(lines, m_seller, m_customer);
        return lines.toVector();
    }
    std::vector<std::string> buyer(const TTaxCode& taxCode = kTaxed)
    {
        XmlLines lines;
        appendBuyerParty(lines, m_order, m_seller, m_customer, taxCode);
        return lines.toVector();
    }
    std::vector<std::string> delivery(const TTaxCode& taxCode = kTaxed)
    {
        XmlLines lines;
        appendDelivery(lines, m_order, m_customer, taxCode);
        return lines.toVector();
    }
    // Needs the whole line to match exactly, leading blanks and embedded CRLFs included.
    static bool contains(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// The identification " K-4711 " comes out trimmed, and the sharp s in the street is written as the
// character reference &#223;. The e-mail address doubles as the EndpointID with scheme EM. The VAT
// scheme comes before the FC scheme, and the single leading blanks on some lines are part of the
// expected text.
TEST_F(PartiesBlockTest, SellerBlockOfACompleteRecord)
{
    m_customer.SellerIdenfication = " K-4711 ";
    m_seller.AdressAdditionalStreetName = "Hinterhaus";
    EXPECT_EQ(seller(), (std::vector<std::string>{
                            R"(<cbc:EndpointID schemeID="EM">rechnung@musterbau.example</cbc:EndpointID>)",
                            "<cac:PartyIdentification>",
                            "<cbc:ID>K-4711</cbc:ID>",
                            "</cac:PartyIdentification>",
                            " <cac:PostalAddress>",
                            "<cbc:StreetName>Hauptstra&#223;e 5</cbc:StreetName>",
                            "<cbc:AdditionalStreetName>Hinterhaus</cbc:AdditionalStreetName>",
                            "<cbc:CityName>Berlin</cbc:CityName>",
                            "<cbc:PostalZone>10115</cbc:PostalZone>",
                            " <cac:Country>",
                            "<cbc:IdentificationCode>DE</cbc:IdentificationCode>",
                            " </cac:Country>",
                            " </cac:PostalAddress>",
                            " <cac:PartyTaxScheme>",
                            "<cbc:CompanyID>DE123456789</cbc:CompanyID>",
                            " <cac:TaxScheme>",
                            " <cbc:ID>VAT</cbc:ID>",
                            " </cac:TaxScheme>",
                            " </cac:PartyTaxScheme>",
                            " <cac:PartyTaxScheme>",
                            "<cbc:CompanyID>12/345/67890</cbc:CompanyID>",
                            " <cac:TaxScheme>",
                            " <cbc:ID>FC</cbc:ID>",
                            " </cac:TaxScheme>",
                            " </cac:PartyTaxScheme>",
                            " <cac:PartyLegalEntity>",
                            " <cbc:RegistrationName>Muster Bau GmbH</cbc:RegistrationName>",
                            " </cac:PartyLegalEntity>",
                            " <cac:Contact>",
                            "<cbc:Name>Erika Mustermann</cbc:Name>",
                            "<cbc:Telephone>030-1234567</cbc:Telephone>",
                            "<cbc:ElectronicMail>rechnung@musterbau.example</cbc:ElectronicMail>",
                            " </cac:Contact>",
                        }));
}

// Blanks are removed from the postal code and the VAT identifier, and the identifier is
// upper-cased, so "de 123 456 789" becomes DE123456789.
TEST_F(PartiesBlockTest, SellerPostalCodeAndVatIdentifierLoseTheirBlanks)
{
    m_seller.AdressPostalZone = "101 15";
    m_seller.AdressCompanyID = "de 123 456 789";
    const auto lines = seller();
    EXPECT_TRUE(contains(lines, "<cbc:PostalZone>10115</cbc:PostalZone>"));
    EXPECT_TRUE(contains(lines, "<cbc:CompanyID>DE123456789</cbc:CompanyID>"));
}

// Each PartyTaxScheme is written only when its own field is filled: VAT for AdressCompanyID, FC
// for AdressCompanyIDTax.
TEST_F(PartiesBlockTest, OnlyTheTaxSchemesThatAreFilledAreWritten)
{
    m_seller.AdressCompanyIDTax.clear();
    auto lines = seller();
    EXPECT_TRUE(contains(lines, " <cbc:ID>VAT</cbc:ID>"));
    EXPECT_FALSE(contains(lines, " <cbc:ID>FC</cbc:ID>"));

    m_seller.AdressCompanyIDTax = "12/345/67890";
    m_seller.AdressCompanyID.clear();
    m_customer.SellerIdenfication = "K-1"; // without a VAT identifier the seller needs an identification
    lines = seller();
    EXPECT_FALSE(contains(lines, " <cbc:ID>VAT</cbc:ID>"));
    EXPECT_TRUE(contains(lines, " <cbc:ID>FC</cbc:ID>"));
}

// A street addition of only blanks counts as empty. Without an identification, no
// PartyIdentification block appears. An empty country falls back to DE, and a country name in
// 8-bit text maps to its two-letter code.
TEST_F(PartiesBlockTest, OptionalSellerLinesAreLeftOutAndTheCountryDefaultsToGermany)
{
    m_seller.AdressAdditionalStreetName = "  ";
    m_seller.AdressIdentificationCode = "";
    const auto lines = seller();
    EXPECT_EQ(indexOf(lines, "<cbc:AdditionalStreetName>"), -1);
    EXPECT_EQ(indexOf(lines, "<cac:PartyIdentification>"), -1);
    EXPECT_TRUE(contains(lines, "<cbc:IdentificationCode>DE</cbc:IdentificationCode>"));

    m_seller.AdressIdentificationCode = "\xd6sterreich";
    EXPECT_TRUE(contains(seller(), "<cbc:IdentificationCode>AT</cbc:IdentificationCode>"));
}

struct RefusedFieldCase
{
    const char* name;
    // Breaks one field of the seller setup or the customer setup; slot and message are what the
    // resulting exception must carry.
    std::function<void(TSelfSetup&, TCustomerSetup&)> change;
    int slot;
    const char* message;
};
void PrintTo(const RefusedFieldCase& c, std::ostream* os)
{
    *os << c.name;
}

// Some inputs fail even after cleaning: "1 0 1" still fails as a postal code and "keine" fails as
// a telephone number. E-mail addresses without an @ or with a non-ASCII letter fail. The case with
// neither tax number sets an identification, so the failure lands on the VAT slot with a special
// message rather than on the identification slot.
const RefusedFieldCase kSellerRefusals[] = {
    {"Street", [](TSelfSetup& s, TCustomerSetup&) { s.AdressStreetName = " "; }, kSlotOwnStreet,
     "Ihre Stra\xdf"
     "e fehlt."},
    {"City", [](TSelfSetup& s, TCustomerSetup&) { s.AdressCityName.clear(); }, kSlotOwnCity, "Ihr Ort fehlt."},
    {"PostalCode", [](TSelfSetup& s, TCustomerSetup&) { s.AdressPostalZone = "1 0 1"; }, kSlotOwnPostalCode,
     "Ihre Postleitzahl fehlt."},
    {"NoVatIdentifierAndNoTaxNumber",
     [](TSelfSetup& s, TCustomerSetup& c) {
         s.AdressCompanyID.clear();
         s.AdressCompanyIDTax.clear();
         c.SellerIdenfication = "K-1";
     },
     kSlotOwnVatId, "Eines der beiden Felder Umsatzsteuer ID oder Steuernummer muss ausgef\xfcllt werden."},
    {"VatIdentifierStartingWithADigit", [](TSelfSetup& s, TCustomerSetup&) { s.AdressCompanyID = "123456789"; },
     kSlotOwnVatId, "Ihre Umsatzsteuer ID scheint falsch zu sein."},
    {"NoIdentificationAndNoVatIdentifier", [](TSelfSetup& s, TCustomerSetup&) { s.AdressCompanyID.clear(); },
     kSlotSellerIdentification,
     "Wenn Sie keine Kennung angeben, muss Ihre UmsatzsteuerID angegeben werden (Seite Ihre Daten)."},
    {"CompanyName", [](TSelfSetup& s, TCustomerSetup&) { s.AdressRegistrationName.clear(); }, kSlotOwnCompanyName,
     "Ihr Firmenname fehlt."},
    {"ContactName", [](TSelfSetup& s, TCustomerSetup&) { s.AdressName.clear(); }, kSlotOwnContactName,
     "Ihr Name fehlt."},
    {"Telephone", [](TSelfSetup& s, TCustomerSetup&) { s.AdressTelephone = "keine"; }, kSlotOwnTelephone,
     "Ihre Telefonnummer fehlt."},
    {"EMail", [](TSelfSetup& s, TCustomerSetup&) { s.AdressElectronicMail = "rechnung.musterbau.example"; },
     kSlotOwnEMail, "Ihre Email fehlt."},
    {"EMailWithUmlaut", [](TSelfSetup& s, TCustomerSetup&) { s.AdressElectronicMail = "m\xfcller@musterbau.example"; },
     kSlotOwnEMail, "Ihre Email fehlt."},
};

class SellerRefusalTest : public PartiesBlockTest, public testing::WithParamInterface<RefusedFieldCase>
{
};

TEST_P(SellerRefusalTest, NamesTheSellerField)
{
    // The change is applied before the seller block is built, so only the broken field can cause
    // the throw.
    GetParam().change(m_seller, m_customer);
    EXPECT_FIELD_THROW((void)seller(), GetParam().slot, GetParam().message);
    // The check table is back in its first state, messages of rows 22 and 23 included.
    EXPECT_EQ(XMLExceptionChecks()[kSlotOwnVatId].Msg, standardXMLExceptionChecks()[kSlotOwnVatId].Msg);
    EXPECT_EQ(XMLExceptionChecks()[kSlotOwnTaxNumber].Msg, standardXMLExceptionChecks()[kSlotOwnTaxNumber].Msg);
}

INSTANTIATE_TEST_SUITE_P(All, SellerRefusalTest, testing::ValuesIn(kSellerRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// The buyer address comes from the loaded order. With no customer VAT identifier no PartyTaxScheme
// is written, and the order's company name fills both the registration name and the contact name.
TEST_F(PartiesBlockTest, BuyerBlockOfATaxedInvoiceWithoutVatIdentifier)
{
    loadOrder();
    EXPECT_EQ(buyer(), (std::vector<std::string>{
                           R"(<cbc:EndpointID schemeID="EM">einkauf@musterstadt.example</cbc:EndpointID>)",
                           " <cac:PostalAddress>",
                           "<cbc:StreetName>Rathausplatz 1</cbc:StreetName>",
                           "<cbc:CityName>Musterstadt</cbc:CityName>",
                           "<cbc:PostalZone>12345</cbc:PostalZone>",
                           " <cac:Country>",
                           "<cbc:IdentificationCode>DE</cbc:IdentificationCode>",
                           " </cac:Country>",
                           " </cac:PostalAddress>",
                           " <cac:PartyLegalEntity>",
                           "<cbc:RegistrationName>Stadt Musterstadt</cbc:RegistrationName>",
                           " </cac:PartyLegalEntity>",
                           " <cac:Contact>",
                           "<cbc:Name>Stadt Musterstadt</cbc:Name>",
                           "<cbc:Telephone>0711-555123</cbc:Telephone>",
                           "<cbc:ElectronicMail>einkauf@musterstadt.example</cbc:ElectronicMail>",
                           " </cac:Contact>",
                       }));
}

// The tax scheme is a single vector entry of six CRLF-joined lines with its own indentation. It
// sits at index 9, right after the nine lines that end with the closing PostalAddress. The VAT
// identifier is trimmed and upper-cased.
TEST_F(PartiesBlockTest, BuyerVatIdentifierIsOneSixLineEntry)
{
    loadOrder();
    m_customer.CompanyID = " de123456789 ";
    const auto lines = buyer();
    EXPECT_TRUE(contains(lines, "         <cac:PartyTaxScheme>\r\n"
                                "            <cbc:CompanyID>DE123456789</cbc:CompanyID>\r\n"
                                "            <cac:TaxScheme>\r\n"
                                "               <cbc:ID>VAT</cbc:ID>\r\n"
                                "            </cac:TaxScheme>\r\n"
                                "         </cac:PartyTaxScheme>"));
    EXPECT_EQ(indexOf(lines, "<cac:PartyTaxScheme>"), 9);
}

struct CountryCase
{
    const char* name;
    const char* country;
    const char* code;
};
void PrintTo(const CountryCase& c, std::ostream* os)
{
    *os << c.name;
}

// The first country uses a JSON escape inside the order text. Lower-case codes are upper-cased and
// a fragment of a name is enough to find a code. Unknown or empty names give DE, and surrounding
// blanks are ignored.
const CountryCase kCountryCases[] = {
    {"GermanName", "\\u00d6sterreich", "AT"},
    {"CodeInLowerCase", "at", "AT"},
    {"PartOfAName", "Nieder", "NL"},
    {"UnknownName", "Bundesrepublik", "DE"},
    {"Empty", "", "DE"},
    {"Blanks", "  Frankreich ", "FR"},
};

class BuyerCountryTest : public PartiesBlockTest, public testing::WithParamInterface<CountryCase>
{
};

TEST_P(BuyerCountryTest, BecomesATwoLetterCode)
{
    // Appends a Country key to a minimal address, so only the country varies between cases.
    loadOrder(kOrderKeys, std::string(R"("Company":"K","Street":"S","Town":"T","ZipCode":"1","Country":")") +
                              GetParam().country + "\"");
    EXPECT_TRUE(
        contains(buyer(), std::string("<cbc:IdentificationCode>") + GetParam().code + "</cbc:IdentificationCode>"));
}

INSTANTIATE_TEST_SUITE_P(All, BuyerCountryTest, testing::ValuesIn(kCountryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A list of two addresses is refused, as is a telephone of only "-". "DE12345678" fails because it
// has one digit fewer than the identifier accepted elsewhere. The telephone message starts with a
// blank, and that blank is part of the expected text.
const RefusedFieldCase kBuyerRefusals[] = {
    {"EMail", [](TSelfSetup&, TCustomerSetup& c) { c.AdressElectronicMail.clear(); }, kSlotCustomerEMail,
     "Kunde Email ist falsch."},
    {"EMailWithUmlaut", [](TSelfSetup&, TCustomerSetup& c) { c.AdressElectronicMail = "m\xfcller@stadt.example"; },
     kSlotCustomerEMail, "Kunde Email ist falsch."},
    {"TwoEMails", [](TSelfSetup&, TCustomerSetup& c) { c.AdressElectronicMail = "a@x.de, b@y.de"; }, kSlotCustomerEMail,
     "Kunde Email ist falsch."},
    {"Telephone", [](TSelfSetup&, TCustomerSetup& c) { c.AdressTelephone = "-"; }, kSlotCustomerTelephone,
     " Kunde Telefonnummer ist falsch."},
    {"VatIdentifier", [](TSelfSetup&, TCustomerSetup& c) { c.CompanyID = "DE12345678"; }, kSlotCustomerVatId,
     "Kunde UID(Steuernummer) fehlt, oder ist falsch."},
};

class BuyerRefusalTest : public PartiesBlockTest, public testing::WithParamInterface<RefusedFieldCase>
{
};

TEST_P(BuyerRefusalTest, NamesTheBuyerField)
{
    // The order is loaded first, so the customer field changed afterwards is the only faulty
    // input.
    loadOrder();
    GetParam().change(m_seller, m_customer);
    EXPECT_FIELD_THROW((void)buyer(), GetParam().slot, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(All, BuyerRefusalTest, testing::ValuesIn(kBuyerRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

struct OrderAddressCase
{
    const char* name;
    const char* addressKeys;
    int slot;
    const char* message;
};
void PrintTo(const OrderAddressCase& c, std::ostream* os)
{
    *os << c.name;
}

// The City case leaves the Town key out entirely, and the Company case gives only a blank. Both
// count as missing.
const OrderAddressCase kOrderAddressRefusals[] = {
    {"Company", R"("Company":" ","Street":"S","Town":"T","ZipCode":"1")", kSlotBuyerCompany,
     "Kunde Name der Firma fehlt."},
    {"Street", R"("Company":"K","Street":"","Town":"T","ZipCode":"1")", kSlotBuyerStreet,
     "Kunde Stra\xdf"
     "e fehlt."},
    {"City", R"("Company":"K","Street":"S","ZipCode":"1")", kSlotBuyerCity, "Kunde Ort fehlt."},
    {"PostalCode", R"("Company":"K","Street":"S","Town":"T","ZipCode":"")", kSlotBuyerPostalCode,
     "Kunde Postleitzahl fehlt."},
};

class OrderAddressRefusalTest : public PartiesBlockTest, public testing::WithParamInterface<OrderAddressCase>
{
};

TEST_P(OrderAddressRefusalTest, NamesTheSlotOfTheOrdersAddress)
{
    loadOrder(kOrderKeys, GetParam().addressKeys);
    EXPECT_FIELD_THROW((void)buyer(), GetParam().slot, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(All, OrderAddressRefusalTest, testing::ValuesIn(kOrderAddressRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

// Under reverse charge a missing buyer VAT identifier throws with a stricter message. Afterwards
// the row has its usual message again, and its lenient check accepts an empty value. A foreign
// identifier is then written as the six-line entry.
TEST_F(PartiesBlockTest, ATaxFreeInvoiceNeedsTheBuyersVatIdentifier)
{
    loadOrder();
    m_customer.CompanyID.clear();
    EXPECT_FIELD_THROW((void)buyer(reverseCharge()), kSlotCustomerVatId,
                       "Umsatzsteuer ID des Kunden sollte hinterlegt werden, da anscheinend keine Steuer berechnet "
                       "wurde.");
    EXPECT_EQ(XMLExceptionChecks()[kSlotCustomerVatId].Msg, "Kunde UID(Steuernummer) fehlt, oder ist falsch.");
    std::string cleaned;
    // Check takes the raw value and fills cleaned, returning whether the value passes.
    EXPECT_TRUE(XMLExceptionChecks()[kSlotCustomerVatId].Check("", cleaned)); // the lenient check is back

    m_customer.CompanyID = "ATU12345678";
    EXPECT_TRUE(contains(buyer(reverseCharge()), "         <cac:PartyTaxScheme>\r\n"
                                                 "            <cbc:CompanyID>ATU12345678</cbc:CompanyID>\r\n"
                                                 "            <cac:TaxScheme>\r\n"
                                                 "               <cbc:ID>VAT</cbc:ID>\r\n"
                                                 "            </cac:TaxScheme>\r\n"
                                                 "         </cac:PartyTaxScheme>"));
}

// An intra-community supply needs the seller's VAT identifier. The row's message is restored after
// the throw, and blanks are removed before the check, so a grouped identifier passes.
TEST_F(PartiesBlockTest, AnIntraCommunitySupplyNeedsTheSellersVatIdentifier)
{
    loadOrder();
    m_customer.CompanyID = "ATU12345678";
    m_seller.AdressCompanyID.clear();
    EXPECT_FIELD_THROW((void)buyer(intraCommunitySupply()), kSlotOwnVatId,
                       "Sie m\xfcssen bei einer EU-Lieferung Ihre eigene Umsatzsteuer ID hinterlegen.");
    EXPECT_EQ(XMLExceptionChecks()[kSlotOwnVatId].Msg, standardXMLExceptionChecks()[kSlotOwnVatId].Msg);

    // Typed in groups, the identifier passes as the seller block writes it.
    m_seller.AdressCompanyID = "DE 123 456 789";
    EXPECT_NO_THROW((void)buyer(intraCommunitySupply()));
    // Reverse charge does not ask for the seller's identifier.
    m_seller.AdressCompanyID.clear();
    EXPECT_NO_THROW((void)buyer(reverseCharge()));
}

// Under the ordinary tax code, with the switch left off by the fixture, appendDelivery writes
// nothing.
TEST_F(PartiesBlockTest, NoDeliveryBlockWithoutSwitchOrRequirement)
{
    loadOrder();
    EXPECT_TRUE(delivery().empty());
}

// This refusal is a plain EKMError, not a field exception, and the buffer stays empty.
TEST_F(PartiesBlockTest, AnIntraCommunitySupplyWithTheSwitchOffIsRefused)
{
    loadOrder();
    XmlLines lines;
    EXPECT_THROW_MSG(appendDelivery(lines, m_order, m_customer, intraCommunitySupply()), EKMError,
                     "Sie haben Innergemeinschaftliche Lieferung gew\xe4hlt, in dem Fall m\xfcssen Sie "
                     "Lieferangaben machen.");
    EXPECT_TRUE(lines.empty());
}

TEST_F(PartiesBlockTest, TheCustomersCompleteDeliveryDataIsOneTwelveLineEntry)
{
    loadOrder();
    // The values read as date, country, city, postal code and the switch. The date is cut to the
    // day, the postal code trimmed and the country mapped, and the whole block forms one vector
    // entry.
    m_customer.Delivery = {"2024-04-30T00:00:00.000Z", "\xd6sterreich", "Wien", " 1220 ", true};
    EXPECT_EQ(delivery(intraCommunitySupply()),
              std::vector<std::string>{" <cac:Delivery>\r\n"
                                       "        <cbc:ActualDeliveryDate>2024-04-30</cbc:ActualDeliveryDate>\r\n"
                                       "        <cac:DeliveryLocation>\r\n"
                                       "            <cac:Address>\r\n"
                                       "            <cbc:CityName>Wien</cbc:CityName>\r\n"
                                       "            <cbc:PostalZone>1220</cbc:PostalZone>\r\n"
                                       "                <cac:Country>\r\n"
                                       "                    <cbc:IdentificationCode>AT</cbc:IdentificationCode>\r\n"
                                       "                </cac:Country>\r\n"
                                       "            </cac:Address>\r\n"
                                       "        </cac:DeliveryLocation>\r\n"
                                       "    </cac:Delivery>"});
}

TEST_F(PartiesBlockTest, IncompleteDeliveryDataFallsBackToTheOrder)
{
    loadOrder();
    // The empty postal code makes the customer's data incomplete. All four values then come from
    // the order, even the date and city the customer did give.
    m_customer.Delivery = {"2024-04-30T00:00:00.000Z", "AT", "Wien", "", true};
    const auto lines = delivery();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("<cbc:ActualDeliveryDate>2024-03-01</cbc:ActualDeliveryDate>"), std::string::npos);
    EXPECT_NE(lines[0].find("<cbc:CityName>Paris</cbc:CityName>"), std::string::npos);
    EXPECT_NE(lines[0].find("<cbc:PostalZone>75001</cbc:PostalZone>"), std::string::npos);
    EXPECT_NE(lines[0].find("<cbc:IdentificationCode>FR</cbc:IdentificationCode>"), std::string::npos);
}

struct DeliveryRefusalCase
{
    const char* name;
    const char* orderKeys;
    const char* addressKeys;
    const char* message;
};
void PrintTo(const DeliveryRefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// With the switch on, each case leaves exactly one of the order's date, delivery city or delivery
// postal code empty, blank or absent.
const DeliveryRefusalCase kDeliveryRefusals[] = {
    {"NoDate", R"("ReferenzDate":"")", R"("DeliverTown":"Paris","DeliverZipCode":"75001")",
     "Ein Lieferdatum muss angegeben werden. Kalmora Auftrag Referenzdatum"},
    {"NoCity", R"("ReferenzDate":"2024-03-01T00:00:00.000")", R"("DeliverTown":" ","DeliverZipCode":"75001")",
     "Lieferland Ort muss angegeben werden. Kalmora Adresse, Lieferanschrift"},
    {"NoPostalCode", R"("ReferenzDate":"2024-03-01T00:00:00.000")", R"("DeliverTown":"Paris")",
     "Lieferland Postleitzahl muss angegeben werden. Kalmora Adresse, Lieferanschrift"},
};

class DeliveryRefusalTest : public PartiesBlockTest, public testing::WithParamInterface<DeliveryRefusalCase>
{
};

TEST_P(DeliveryRefusalTest, NamesTheDeliverySlotAndRestoresItsRow)
{
    loadOrder(GetParam().orderKeys, GetParam().addressKeys);
    // Turns the switch on, so the order's delivery data must be checked.
    m_customer.Delivery.EnabledDeliver = true;
    XmlLines lines;
    EXPECT_FIELD_THROW(appendDelivery(lines, m_order, m_customer, kTaxed), kSlotDelivery, GetParam().message);
    // After the throw nothing has been written, and the delivery row is empty again: no check and
    // no message.
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(XMLExceptionChecks()[kSlotDelivery].Check);
    EXPECT_TRUE(XMLExceptionChecks()[kSlotDelivery].Msg.empty());
}

INSTANTIATE_TEST_SUITE_P(All, DeliveryRefusalTest, testing::ValuesIn(kDeliveryRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PartiesBlockTest, AnEmptyDeliveryCountryIsGermany)
{
    // The order has no delivery country key, so the country code falls back to DE.
    loadOrder(R"("ReferenzDate":"2024-03-01T00:00:00.000")", R"("DeliverTown":"Bonn","DeliverZipCode":"53111")");
    m_customer.Delivery.EnabledDeliver = true;
    const auto lines = delivery();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("<cbc:IdentificationCode>DE</cbc:IdentificationCode>"), std::string::npos);
}

struct DeliveryDateCase
{
    const char* value;
    bool accepted;
    const char* cleaned;
};

// A time part is cut off at the T. An impossible calendar day such as February 30 is refused, and
// so is a dotted date. A refused value is left in cleaned unchanged.
const DeliveryDateCase kDeliveryDates[] = {
    {"2024-04-30T00:00:00.000Z", true, "2024-04-30"},
    {"2024-04-30T13:45:10.500", true, "2024-04-30"},
    {"2024-04-30", true, "2024-04-30"},
    {"2024-02-30", false, "2024-02-30"},
    {"30.04.2024", false, "30.04.2024"},
    {"", false, ""},
};

TEST(CheckDeliveryDate, AcceptsIsoDatesOnly)
{
    for (const auto& c : kDeliveryDates) {
        // A fresh string for each case, so output from an earlier case cannot carry over.
        std::string cleaned;
        EXPECT_EQ(CheckDeliveryDate(c.value, cleaned), c.accepted) << c.value;
        EXPECT_EQ(cleaned, c.cleaned) << c.value;
    }
}

TEST_F(PartiesBlockTest, PayeeAccountIsCleanedAndChecked)
{
    // The IBAN and BIC lose their blanks and are upper-cased, and the & in the holder's name is
    // escaped as &amp;. The account writes two lines and the branch one.
    m_seller.IBAN = "de89 3704 0044 0532 0130 00";
    m_seller.KontoName = "Muster & Sohn";
    m_seller.BIC = "cobade ffxxx";
    XmlLines lines;
    appendPayeeAccount(lines, m_seller);
    appendPayeeBranch(lines, m_seller);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"<cbc:ID>DE89370400440532013000</cbc:ID>",
                                        "<cbc:Name>Muster &amp; Sohn</cbc:Name>", "<cbc:ID>COBADEFFXXX</cbc:ID>"}));
}

// The IBAN differs from the accepted one only in its last digit, so its check digits no longer
// fit. A BIC containing a hyphen is refused.
const RefusedFieldCase kAccountRefusals[] = {
    {"IBAN", [](TSelfSetup& s, TCustomerSetup&) { s.IBAN = "DE89370400440532013001"; }, kSlotIBAN,
     "Ihre IBAN ist falsch."},
    {"AccountHolder", [](TSelfSetup& s, TCustomerSetup&) { s.KontoName = ""; }, kSlotAccountHolder,
     "Kontoinhaber fehlt."},
    {"BIC", [](TSelfSetup& s, TCustomerSetup&) { s.BIC = "COBA-DEFF"; }, kSlotBIC, "Ihre BIC ist falsch."},
};

class AccountRefusalTest : public PartiesBlockTest, public testing::WithParamInterface<RefusedFieldCase>
{
};

TEST_P(AccountRefusalTest, NamesTheAccountField)
{
    GetParam().change(m_seller, m_customer);
    XmlLines lines;
    // Both calls run in one block, so the expected exception may come from either of them.
    EXPECT_FIELD_THROW(
        {
            appendPayeeAccount(lines, m_seller);
            appendPayeeBranch(lines, m_seller);
        },
        GetParam().slot, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(All, AccountRefusalTest, testing::ValuesIn(kAccountRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
