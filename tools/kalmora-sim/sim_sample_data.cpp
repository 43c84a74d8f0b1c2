#include "sim_sample_data.h"
#include "sim_mail.h"

#include <cstdio>

namespace {

std::string shortName(const std::string& name)
{
    // One length byte, then the characters. For "Info1" that is the byte 5 followed by the five
    // letters.
    return std::string(1, static_cast<char>(name.size())) + name;
}

std::string shortText(const std::string& text)
{
    // A tag byte, a length byte, then the text. Every text written here is shorter than 256 bytes.
    return std::string(1, '\x06') + static_cast<char>(text.size()) + text;
}

std::string smallInteger(std::int32_t value)
{
    // 8-bit when it fits, else 32-bit little-endian, as Kalmora's component writer does.
    if (value >= -128 && value <= 127)
        return std::string(1, '\x02') + static_cast<char>(value);
    // Example: 17 fits in one byte and is written as the tag byte followed by 0x11, while 300 is
    // written as the other tag byte followed by 2C 01 00 00.
    std::string bytes(1, '\x04');
    for (int i = 0; i < 4; ++i)
        bytes += static_cast<char>((static_cast<std::uint32_t>(value) >> (8 * i)) & 0xFF);
    return bytes;
}

struct Position
{
    const char* position;
    const char* unit;
    double quantity;
    double price;
    double total;
    double taxRate;
    const char* name;
    const char* longText;
    const char* number;
};

std::string number(double value)
{
    char buffer[64];
    // %.15g writes whole amounts without a fraction, so 1500 becomes "1500", and keeps up to 15
    // significant digits.
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return buffer;
}

std::string partsJson(const std::vector<Position>& positions)
{
    std::string json = "[";
    bool first = true;
    for (const Position& p : positions) {
        // Positions are separated by commas, and the closing text line is always appended after
        // them.
        if (!first)
            json += ",";
        first = false;
        json += "{\"TypLine\":\"\",\"Position\":" + jsonString(p.position) + ",\"Unit\":" + jsonString(p.unit) +
                ",\"Quantity\":" + number(p.quantity) + ",\"Price\":" + number(p.price) +
                ",\"Rabatt\":0,\"Total\":" + number(p.total) + ",\"TaxRate\":" + number(p.taxRate) +
                ",\"Description1\":" + jsonString(p.name) + ",\"LongText\":" + jsonString(p.longText) +
                ",\"Number\":" + jsonString(p.number) + ",\"L2\":\"\"}";
    }
    // A heading and a text line of Kalmora's layout: no invoice lines.
    json += ",{\"TypLine\":\"t\",\"Description1\":\"Vielen Dank f\xfcr Ihren Auftrag\",\"Total\":0}]";
    return json;
}

struct OrderSample
{
    std::int64_t id;
    const char* luid;
    const char* printName;
    const char* uid;
    const char* date;
    double akontoGross;
    double akontoNet;
    std::string infoLines;
    std::vector<Position> positions;
};

std::string orderJson(const OrderSample& o)
{
    // NettoPrices appears both at the top level and inside the order. The Order array holds
    // exactly one order.
    std::string json = "{\"NettoPrices\":true,\"Order\":[{";
    json += "\"ID\":" + std::to_string(o.id);
    json += ",\"LUID\":" + jsonString(o.luid);
    json += ",\"PrintName\":" + jsonString(o.printName);
    json += ",\"PrintUID\":" + jsonString(o.uid);
    // The invoice number fills both PrintUID and UID, and the date fills both Date and
    // ReferenzDate.
    json += ",\"UID\":" + jsonString(o.uid);
    json += ",\"Date\":" + jsonString(o.date);
    json += ",\"zz.days\":30";
    json += ",\"HeaderText\":" + jsonString("Bauvorhaben Rathaus Musterhausen, Fenstererneuerung");
    json += ",\"FooterText\":\"\"";
    json += ",\"ReferenzDate\":" + jsonString(o.date);
    json += ",\"NettoPrices\":true,\"Setup.TaxH\":19,\"Setup.TaxL\":7";
    // The advance amount is given gross and net. The sample values differ by the 19% rate: 1500 ×
    // 1.19 = 1785.
    json += ",\"Akonto.Value\":" + number(o.akontoGross) + ",\"Akonto.Value.Netto\":" + number(o.akontoNet);
    json += ",\"Skonto.Proz\":0,\"Skonto.Date\":\"\"";
    json += ",\"InfoLines\":" + jsonString(o.infoLines);
    json += ",\"Info1\":\"B-2024-17\",\"Info2\":\"\"";
    json += ",\"Adress\":[{\"adresssmart\":" + jsonString("Stadt Musterhausen, Musterhausen") +
            ",\"Company\":" + jsonString("Stadt Musterhausen Bauamt") + ",\"Street\":" + jsonString("Rathausplatz 1") +
            ",\"Town\":\"Musterhausen\",\"ZipCode\":\"12345\",\"Country\":\"DE\",\"DeliverCountry\":\"DE\"" +
            ",\"DeliverTown\":\"Musterhausen\",\"DeliverZipCode\":\"12345\",\"R1\":\"\",\"L1\":\"\"}]";
    json += ",\"Parts\":" + partsJson(o.positions);
    json += "}]}";
    return json;
}

const char* kSelfSetup =
    "{\"AdressStreetName\":\"Handwerkerweg 5\",\"AdressAdditionalStreetName\":\"\",\"AdressCityName\":"
    "\"Musterstadt\",\"AdressPostalZone\":\"54321\",\"AdressIdentificationCode\":\"DE\",\"AdressCompanyID\":"
    "\"DE123456789\",\"AdressCompanyIDTax\":\"12/345/67890\",\"AdressRegistrationName\":\"Musterbau GmbH\","
    "\"AdressName\":\"Max Muster\",\"AdressTelephone\":\"030-1234567\",\"AdressElectronicMail\":"
    "\"info@musterbau.example\",\"IBAN\":\"DE02120300000000202051\",\"KontoName\":\"Musterbau GmbH\","
    "\"BIC\":\"BYLADEM1001\"}";

std::string customerSetup(const char* orderReference)
{
    return std::string("{\"SellerIdenfication\":\"\",\"OrderReference\":") + jsonString(orderReference) +
           ",\"OriginatorDocumentReference\":\"\",\"ContractDocumentReference\":\"\",\"ProjectReference\":\"\","
           "\"BuyerReference\":\"04011000-1234512345-06\",\"AdressTelephone\":\"030-7654321\","
           "\"AdressElectronicMail\":\"bauamt@musterhausen.example\",\"Attachments\":\"\",\"CompanyID\":\"\","
           "\"Tax0CodeID\":\"\",\"InvoicePeriod\":\"\",\"Mail\":false,\"SalesOrderID\":\"\","
           "\"DeliverReferenzDate\":\"\",\"DeliverCountry\":\"\",\"DeliverTown\":\"\",\"DeliverZipCode\":\"\","
           "\"EnabledDeliver\":false}";
}

const std::vector<Position> kFinalPositions = {
    {"1", "Stunde", 10, 150, 1500, 19, "Montagearbeiten", "Montage der Fenster im Erdgeschoss", "M-100"},
    {"2",
     "St\xfc"
     "ck",
     2, 250, 500, 19, "Fensterbank Granit", "", "FB-20"},
};

} // namespace

std::string jsonString(const std::string& cp1252)
{
    std::string json = "\"";
    for (const char ch : cp1252) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            json += "\\\"";
            break;
        case '\\':
            json += "\\\\";
            break;
        case '/':
            json += "\\/";
            break;
        case '\b':
            json += "\\b";
            break;
        case '\t':
            json += "\\t";
            break;
        case '\n':
            json += "\\n";
            break;
        case '\f':
            json += "\\f";
            break;
        case '\r':
            json += "\\r";
            break;
        default:
            if (c == 0x80) {
                json += "\\u20ac";
            } else if (c < 0x20 || c >= 0x80) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u00%02x", c);
                json += buffer;
            } else {
                json += ch;
            }
        }
    }
    return json + "\"";
}

std::string infoLinesComponentStream(const std::vector<std::int32_t>& orgIds)
{
    // The stream is built in a fixed order: a four-byte signature, the class name, an empty
    // component name, then Info1, Info2 holding the number of ids, and the AddInfoLines collection
    // with one item per id.
    std::string s = "TPF0";
    s += shortName("TAddInfoLinesWrapper");
    s += shortName(""); // no component name
    s += shortName("Info1") + shortText("Abschlagsrechnungen");
    s += shortName("Info2") + smallInteger(static_cast<std::int32_t>(orgIds.size()));
    s += shortName("AddInfoLines") + '\x0E';
    for (const std::int32_t id : orgIds) {
        // Each item holds ORG_ID, the text "Auftrag <id>" in _1 and a Forcedelete value, and ends
        // with a zero byte.
        s += '\x01';
        s += shortName("ORG_ID") + smallInteger(id);
        s += shortName("_1") + shortText("Auftrag " + std::to_string(id));
        s += shortName("Forcedelete") + '\x08';
        s += '\x00';
    }
    s += '\x00'; // end of collection
    s += '\x00'; // end of properties
    s += '\x00'; // no child components
    return s;
}

std::string infoLinesRows(const std::vector<std::int32_t>& orgIds)
{
    // The same references as plain rows. For ids 23, 17, 31 and 35 this gives "Info2,4" and lines
    // numbered from 1 in list order, such as L1,23,"Auftrag 23",,,,,,,,0.
    std::string s = "Info1,Abschlagsrechnungen\r\nInfo2," + std::to_string(orgIds.size()) + "\r\n";
    int line = 0;
    for (const std::int32_t id : orgIds)
        s += "L" + std::to_string(++line) + "," + std::to_string(id) + ",\"Auftrag " + std::to_string(id) +
             "\",,,,,,,,0\r\n";
    return s;
}

std::string sampleDatabaseSql()
{
    // Dates are ISO text; the stand-in turns DATETIME columns into date values for the companion.
    return "CREATE TABLE Setup (Ident INTEGER PRIMARY KEY, StringItem VARCHAR(255), IntItem INTEGER);\n"
           "INSERT INTO Setup VALUES (15001, 'Musterbau GmbH', NULL);\n"
           "INSERT INTO Setup VALUES (15004, '3', NULL);\n"
           "CREATE TABLE Auftraege (ID INTEGER PRIMARY KEY, ID_ORDER VARCHAR(40), Date DATETIME, Status INTEGER,"
           " POT INTEGER, WW_NETTO CURRENCY, WW_BRUTTO CURRENCY, steuer_high_set INTEGER, PrintName VARCHAR(60));\n"
           "INSERT INTO Auftraege VALUES (17, 'AR-2024-0017', '2024-02-01T00:00:00.000', 2, 1, 1000, 1190, 1,"
           " '1. Abschlagsrechnung');\n"
           "INSERT INTO Auftraege VALUES (23, 'AR-2024-0023', '2024-04-03T00:00:00.000', 4, 1, 500, 595, 1,"
           " '2. Abschlagsrechnung');\n"
           "INSERT INTO Auftraege VALUES (31, 'LS-2024-0031', '2024-05-02T00:00:00.000', 2, 0, 0, 0, 1,"
           " 'Lieferschein');\n"
           "INSERT INTO Auftraege VALUES (35, 'AR-2024-0035', '2024-05-10T00:00:00.000', 1, 1, 100, 119, 1,"
           " '3. Abschlagsrechnung');\n"
           "INSERT INTO Auftraege VALUES (42, 'SR-2024-0042', '2024-06-14T00:00:00.000', 2, 0, 2000, 2380, 1,"
           " 'Schlussrechnung');\n"
           "INSERT INTO Auftraege VALUES (43, 'RE-2024-0043', '2024-06-20T00:00:00.000', 2, 0, 500, 595, 1,"
           " 'Rechnung');\n"
           "INSERT INTO Auftraege VALUES (44, 'SR-2024-0044', '2024-06-21T00:00:00.000', 2, 0, 2000, 2380, 1,"
           " 'Schlussrechnung');\n";
}

std::vector<SampleFile> sampleFiles()
{
    // The final invoices name the advance invoices 17 and 23, the delivery note 31 and the draft 35;
    // only 17 and 23 are advance invoices that were issued (pot 1, status 2 or 4).
    const std::vector<std::int32_t> references = {23, 17, 31, 35};
    // The two final invoice orders share their positions and advance amounts and differ only in
    // identifiers, date and the form of their info lines. The plain invoice has no advance and a
    // single position of 4 × 125 = 500.
    const std::vector<OrderSample> orders = {
        {kSampleFinalInvoiceId, "{6F1D2C1E-5A47-4B7B-9C1E-2A0B42000042}", "Schlussrechnung", "SR-2024-0042",
         "2024-06-14T00:00:00.000Z", 1785, 1500, infoLinesComponentStream(references), kFinalPositions},
        {kSampleFinalInvoiceRowsId, "{6F1D2C1E-5A47-4B7B-9C1E-2A0B42000044}", "Schlussrechnung", "SR-2024-0044",
         "2024-06-21T00:00:00.000Z", 1785, 1500, infoLinesRows(references), kFinalPositions},
        {kSamplePlainInvoiceId,
         "{6F1D2C1E-5A47-4B7B-9C1E-2A0B42000043}",
         "Rechnung",
         "RE-2024-0043",
         "2024-06-20T00:00:00.000Z",
         0,
         0,
         "",
         {{"1", "Stunde", 4, 125, 500, 19, "Wartung Heizungsanlage", "", "W-1"}}},
    };

    std::vector<SampleFile> files;
    files.push_back({"XRE.Files/self.setup.json", kSelfSetup});
    // Kalmora's program folder as the programs launched by the stand-in see it (KALMORA_HOME); its version's
    // digits read as one number exceed 60012537, as the button registration wants.
    files.push_back({std::string(kSimKalmoraHome) + "/version.txt", "60.0.12.600\r\n"});
    files.push_back(sampleAccountListFile());
    // Each order gets its JSON under orders/ and a customer setup under XRE.Files/<id>/setup/.
    // Only the plain invoice gets a different order reference.
    for (const OrderSample& order : orders) {
        files.push_back({"orders/" + std::to_string(order.id) + ".json", orderJson(order)});
        files.push_back({"XRE.Files/" + std::to_string(order.id) + "/setup/setup.json",
                         customerSetup(order.id == kSamplePlainInvoiceId ? "B-2024-20" : "B-2024-17")});
    }
    return files;
}
