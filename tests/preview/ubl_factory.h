/*
 * Builds a whole UBL invoice as text in memory. All amounts are kept in integer cents, so line
 * amounts, the net total, the tax and the payable total agree exactly. invoice() writes the fixed
 * header, parties, payment data and totals, then one line per position, and cents() turns each
 * cent value into a decimal string. netCents and taxCents are public, so tests can compute the
 * expected totals the same way the document does.
 */
#pragma once

// A UBL invoice of any number of positions, for the preview's tests and benchmarks. Position i (from 1) has
// the item "Artikel i", quantity i pieces at 12.34 EUR, 19 % VAT; the totals add up.

#include <cstdint>
#include <string>

namespace ublfactory {

inline std::string cents(std::int64_t value)
{
    // Whole units and a two-digit remainder, e.g. 8811 gives "88.11". Every caller in this header
    // passes a sum that is zero or more.
    std::string digits = std::to_string(value / 100);
    const std::int64_t rest = value % 100;
    // A remainder below 10 gets a leading zero, so 1405 gives "14.05" rather than "14.5".
    return digits + "." + (rest < 10 ? "0" : "") + std::to_string(rest);
}

inline std::int64_t lineCents(int position)
{
    // Position 3, for example, yields 3702 cents, which cents() turns into "37.02".
    return static_cast<std::int64_t>(position) * 1234;
}

// The sum of 1234*i for i from 1 to positions. For 10000 positions that is 61706170000 cents,
// which needs the 64-bit type.
inline std::int64_t netCents(int positions)
{
    std::int64_t net = 0;
    for (int i = 1; i <= positions; ++i)
        net += lineCents(i);
    return net;
}

inline std::int64_t taxCents(int positions)
{
    // Adding 50 before the integer division rounds half up to whole cents, e.g. a net of 7404
    // gives (140676+50)/100 = 1407.
    return (netCents(positions) * 19 + 50) / 100;
}

// number is inserted into the ID element as it stands, so callers can pass text that is already
// escaped XML.
inline std::string invoice(int positions, const std::string& number = "RE-2026-0815")
{
    // Both totals are computed before any text is built, so the tax and monetary totals at the top
    // match the lines appended later.
    const std::int64_t net = netCents(positions);
    const std::int64_t tax = taxCents(positions);
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ubl:Invoice xmlns:ubl=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
        "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\" "
        "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n"
        "<cbc:CustomizationID>urn:cen.eu:en16931:2017#compliant#urn:xeinkauf.de:kosit:xrechnung_3.0"
        "</cbc:CustomizationID>\n"
        "<cbc:ProfileID>urn:fdc:peppol.eu:2017:poacc:billing:01:1.0</cbc:ProfileID>\n"
        "<cbc:ID>" +
        number +
        "</cbc:ID>\n"
        "<cbc:IssueDate>2026-03-31</cbc:IssueDate>\n<cbc:DueDate>2026-04-30</cbc:DueDate>\n"
        "<cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>\n"
        "<cbc:DocumentCurrencyCode>EUR</cbc:DocumentCurrencyCode>\n"
        "<cbc:BuyerReference>04011000-12345-34</cbc:BuyerReference>\n"
        "<cac:OrderReference><cbc:ID>B-4711</cbc:ID></cac:OrderReference>\n"
        "<cac:AccountingSupplierParty><cac:Party>"
        "<cbc:EndpointID schemeID=\"EM\">rechnung@werkstatt.example</cbc:EndpointID>"
        "<cac:PostalAddress><cbc:StreetName>Hauptstraße 1</cbc:StreetName><cbc:CityName>Musterstadt</cbc:CityName>"
        "<cbc:PostalZone>12345</cbc:PostalZone><cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode>"
        "</cac:Country></cac:PostalAddress>"
        "<cac:PartyTaxScheme><cbc:CompanyID>DE123456789</cbc:CompanyID><cac:TaxScheme><cbc:ID>VAT</cbc:ID>"
        "</cac:TaxScheme></cac:PartyTaxScheme>"
        "<cac:PartyLegalEntity><cbc:RegistrationName>Werkstatt Müller GmbH</cbc:RegistrationName>"
        "</cac:PartyLegalEntity>"
        "<cac:Contact><cbc:Name>Anna Müller</cbc:Name><cbc:Telephone>0123 4567</cbc:Telephone>"
        "<cbc:ElectronicMail>anna@werkstatt.example</cbc:ElectronicMail></cac:Contact>"
        "</cac:Party></cac:AccountingSupplierParty>\n"
        "<cac:AccountingCustomerParty><cac:Party>"
        "<cbc:EndpointID schemeID=\"0204\">04011000-12345-34</cbc:EndpointID>"
        "<cac:PostalAddress><cbc:StreetName>Amtsweg 5</cbc:StreetName><cbc:CityName>Beamtenhausen</cbc:CityName>"
        "<cbc:PostalZone>54321</cbc:PostalZone><cac:Country><cbc:IdentificationCode>DE</cbc:IdentificationCode>"
        "</cac:Country></cac:PostalAddress>"
        "<cac:PartyLegalEntity><cbc:RegistrationName>Stadtverwaltung Beamtenhausen</cbc:RegistrationName>"
        "</cac:PartyLegalEntity></cac:Party></cac:AccountingCustomerParty>\n"
        "<cac:PaymentMeans><cbc:PaymentMeansCode>58</cbc:PaymentMeansCode>"
        "<cac:PayeeFinancialAccount><cbc:ID>DE02120300000000202051</cbc:ID><cbc:Name>Werkstatt Müller</cbc:Name>"
        "<cac:FinancialInstitutionBranch><cbc:ID>BYLADEM1001</cbc:ID></cac:FinancialInstitutionBranch>"
        "</cac:PayeeFinancialAccount></cac:PaymentMeans>\n"
        "<cac:PaymentTerms><cbc:Note>Zahlbar innerhalb von 30 Tagen</cbc:Note></cac:PaymentTerms>\n"
        "<cac:TaxTotal><cbc:TaxAmount currencyID=\"EUR\">" +
        cents(tax) +
        "</cbc:TaxAmount>"
        "<cac:TaxSubtotal><cbc:TaxableAmount currencyID=\"EUR\">" +
        cents(net) +
        "</cbc:TaxableAmount>"
        "<cbc:TaxAmount currencyID=\"EUR\">" +
        cents(tax) +
        "</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID>"
        "<cbc:Percent>19</cbc:Percent><cac:TaxScheme><cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:TaxCategory>"
        "</cac:TaxSubtotal></cac:TaxTotal>\n"
        "<cac:LegalMonetaryTotal><cbc:LineExtensionAmount currencyID=\"EUR\">" +
        cents(net) + "</cbc:LineExtensionAmount><cbc:TaxExclusiveAmount currencyID=\"EUR\">" + cents(net) +
        "</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount currencyID=\"EUR\">" + cents(net + tax) +
        "</cbc:TaxInclusiveAmount><cbc:PayableAmount currencyID=\"EUR\">" + cents(net + tax) +
        "</cbc:PayableAmount></cac:LegalMonetaryTotal>\n";
    // Lines are appended after LegalMonetaryTotal. Each has ID and quantity i with unit H87,
    // amount lineCents(i) and tax category S with VAT.
    for (int i = 1; i <= positions; ++i) {
        xml += "<cac:InvoiceLine><cbc:ID>" + std::to_string(i) + "</cbc:ID><cbc:InvoicedQuantity unitCode=\"H87\">" +
               std::to_string(i) + "</cbc:InvoicedQuantity><cbc:LineExtensionAmount currencyID=\"EUR\">" +
               cents(lineCents(i)) +
               "</cbc:LineExtensionAmount><cac:Item><cbc:Description>Beschreibung der "
               "Position " +
               std::to_string(i) + "</cbc:Description><cbc:Name>Artikel " + std::to_string(i) +
               "</cbc:Name><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>19</cbc:Percent><cac:TaxScheme>"
               "<cbc:ID>VAT</cbc:ID></cac:TaxScheme></cac:ClassifiedTaxCategory></cac:Item><cac:Price>"
               "<cbc:PriceAmount currencyID=\"EUR\">12.34</cbc:PriceAmount></cac:Price></cac:InvoiceLine>\n";
    }
    // The root is closed last, after all lines. Tests that insert or cut text rely on this layout.
    xml += "</ubl:Invoice>\n";
    return xml;
}

} // namespace ublfactory
