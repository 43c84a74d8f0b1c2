/*
 * Shared googletest fixture for the tests of the invoice frame and its header and billing blocks.
 * SetUp resets the per-order state, fills the seller and customer records and registers providers
 * that hand out pointers to them. It also creates an attachment folder inside a scratch folder.
 * TearDown resets the state again and clears the providers, so no later test reaches this
 * fixture's records. A test builds its order with loadOrder, then calls a single block function or
 * runs the whole writer through generate(). The static helpers join and search the produced lines.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/kmjson_object.h"
#include "model/settings.h"
#include "rules/check_table.h"
#include "rules/field_validators.h"
#include "rules/xml_exception.h"
#include "support/expect_throw.h"
#include "support/order_file.h"
#include "support/scratch_folder.h"
#include "writer/billing_block.h"
#include "writer/create_xrechnung.h"
#include "writer/header_block.h"
#include "writer/per_order_state.h"

// A complete, valid order with seller and customer records for the tests of the frame and its blocks.
// Every test starts with the standard check table, an empty billing table and registered providers.
class FrameFixture : public testing::Test
{
protected:
    // Order members from which the header blocks read the invoice number (UID), the issue date and
    // the payment days (zz.days). A test that passes its own orderKeys replaces this whole string,
    // so any member it leaves out is missing from the order.
    static constexpr const char* kOrderKeys =
        R"("ID":7,"PrintName":"Rechnung","PrintUID":"2024-0001","UID":"R2024-0001",)"
        R"("Date":"2024-03-15T00:00:00.000","zz.days":30,"Setup.TaxH":19,"Setup.TaxL":7,"NettoPrices":true,)"
        R"("ReferenzDate":"2024-03-01T00:00:00.000")";
    // Address members of the order. The delivery members deliberately name another country and
    // town than the invoice address.
    static constexpr const char* kAddressKeys =
        R"("Company":"Stadt Musterstadt","Street":"Rathausplatz 1","Town":"Musterstadt","ZipCode":"12345",)"
        R"("Country":"Deutschland","adresssmart":"Stadt Musterstadt",)"
        R"("DeliverCountry":"Frankreich","DeliverTown":"Paris","DeliverZipCode":"75001")";
    // One position of 2 × 50 = 100 at a 19 % tax rate.
    static constexpr const char* kTaxedPart =
        R"({"Position":"1","Description1":"Leistung","Quantity":2,"Unit":"Stunde","Price":50,"Total":100,)"
        R"("TaxRate":19})";
    // The same position at a 0 % rate, for tax-free orders.
    static constexpr const char* kTaxFreePart =
        R"({"Position":"1","Description1":"Leistung","Quantity":2,"Unit":"Stunde","Price":50,"Total":100,)"
        R"("TaxRate":0})";

    void SetUp() override
    {
        // Reset before filling the records, so values left by an earlier test cannot leak into
        // this one.
        resetPerOrderState();
        // The literal is split because a hex escape takes every following hex digit, so the "e"
        // would otherwise be read into the escape.
        m_seller.AdressStreetName = "Hauptstra\xdf"
                                    "e 5";
        m_seller.AdressCityName = "Berlin";
        m_seller.AdressPostalZone = "10115";
        m_seller.AdressIdentificationCode = "DE";
        m_seller.AdressCompanyID = "DE123456789";
        m_seller.AdressCompanyIDTax = "12/345/67890";
        m_seller.AdressRegistrationName = "Muster Bau GmbH";
        m_seller.AdressName = "Erika Mustermann";
        m_seller.AdressTelephone = "030-1234567";
        m_seller.AdressElectronicMail = "rechnung@musterbau.example";
        m_seller.IBAN = "DE89370400440532013000";
        m_seller.KontoName = "Muster Bau GmbH";
        m_seller.BIC = "COBADEFFXXX";
        m_customer.BuyerReference = "04011000-1234512345-06";
        m_customer.AdressTelephone = "0711-555123";
        m_customer.AdressElectronicMail = "einkauf@musterstadt.example";
        // The lambdas capture this, so the providers must be cleared in TearDown before the
        // fixture goes away.
        registerSetupProviders([this] { return &m_seller; }, [this] { return &m_customer; });
        // The folder string given to the writer ends with '/' and names the same directory that
        // writeAttachment writes into.
        m_attachmentFolder = (m_folder.path() / "attachments").string() + "/";
        // Created in advance, so tests can write attachments before they call generate.
        std::filesystem::create_directories(m_folder.path() / "attachments");
    }

    void TearDown() override
    {
        resetPerOrderState();
        // Empty functions unregister both providers.
        registerSetupProviders({}, {});
    }

    // Loads {<root>,"Order":[{<orderKeys>,"Adress":[{<addressKeys>}],"Parts":[<parts>]}]}.
    void loadOrder(const std::string& orderKeys = kOrderKeys, const std::string& addressKeys = kAddressKeys,
                   const std::vector<std::string>& parts = {kTaxedPart},
                   const std::string& rootKeys = R"("NettoPrices":true)")
    {
        // With the default arguments this is the complete valid order. Any argument replaces its
        // part of the document as a whole.
        loadOrderText(m_order, m_folder.path(), m_orderCount, orderJson(rootKeys, orderKeys, addressKeys, parts));
    }

    // Runs the whole writer on the fixture's order and records.
    std::vector<std::string> generate()
    {
        XmlLines lines;
        // CreateXRechnung appends to lines; toVector gives the result as plain strings for
        // comparison.
        CreateXRechnung(m_order, m_seller, m_customer, lines, m_attachmentFolder);
        return lines.toVector();
    }

    // Writes a file into the attachment folder.
    void writeAttachment(const std::string& name, const std::string& bytes)
    {
        // Binary mode writes the bytes unchanged, with no newline translation.
        std::ofstream(m_folder.path() / "attachments" / name, std::ios::binary) << bytes;
    }

    // The text of the invoice file with these lines.
    static std::string fileText(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const auto& line : lines)
            text += line + "\r\n";
        return text;
    }

    // The lines joined by LF, for searching.
    static std::string joined(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const auto& line : lines)
            text += line + "\n";
        return text;
    }

    // Index of the first line that, without leading blanks, begins with prefix; -1 when none does.
    static long indexOf(const std::vector<std::string>& lines, const std::string& prefix)
    {
        for (std::size_t i = 0; i < lines.size(); ++i) {
            // Empty or all-blank lines give npos and are skipped, so they never match, not even an
            // empty prefix.
            const auto start = lines[i].find_first_not_of(' ');
            // Three-argument compare is 0 only if the full prefix follows the blanks; a shorter
            // remainder compares unequal.
            if (start != std::string::npos && lines[i].compare(start, prefix.size(), prefix) == 0)
                return static_cast<long>(i);
        }
        return -1;
    }

    ScratchFolder m_folder;
    TKMJSONObject m_order;
    TSelfSetup m_seller;
    TCustomerSetup m_customer;
    std::string m_attachmentFolder;
    int m_orderCount = 0;
};

// Runs statement and expects an EXMLException with exactly that slot and message.
#define EXPECT_FIELD_THROW(statement, expectedSlot, expectedMessage)                                                   \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
            ADD_FAILURE() << "no EXMLException thrown";                                                                \
        } catch (const EXMLException& e) {                                                                             \
            EXPECT_EQ(static_cast<int>(e.FieldSlot()), expectedSlot);                                                  \
            EXPECT_EQ(std::string(e.what()), std::string(expectedMessage));                                            \
        }                                                                                                              \
    } while (false)
