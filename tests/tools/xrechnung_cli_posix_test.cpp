// xrechnung-cli run as a process: arguments, refusals with the editor's messages, and the files it leaves.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "support/file_text.h"
#include "support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Outcome of one process run: exitCode stays -1 when the process did not end normally, else it
// holds the exit status; out and err are the captured streams.
struct RunResult
{
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Single-quotes text for the POSIX shell; each embedded quote becomes '\'' so the argument reaches
// the CLI unchanged.
std::string quoted(const std::string& text)
{
    std::string result = "'";
    for (const char c : text)
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

class XRechnungCliTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own recursive copy of the example database, because successful runs
        // write the invoice, companions and records into it.
        fs::copy(fs::path(XR_SOURCE_DIR) / "examples" / "database", database(), fs::copy_options::recursive);
    }

    fs::path database() const { return m_folder.path() / "db"; }
    static fs::path sampleOrder(int id)
    {
        // Sample orders are read straight from the source tree; tests that edit an order write a
        // copy with writeOrder.
        return fs::path(XR_SOURCE_DIR) / "examples" / "orders" / ("order-" + std::to_string(id) + ".json");
    }

    RunResult run(const std::vector<std::string>& arguments)
    {
        std::string command = quoted(XR_CLI_PATH);
        for (const auto& argument : arguments)
            command += " " + quoted(argument);
        // Both streams go to fixed files in the scratch folder and are overwritten on each run;
        // standard input is /dev/null so the CLI cannot wait for input.
        const fs::path out = m_folder.path() / "stdout.txt";
        const fs::path err = m_folder.path() / "stderr.txt";
        command += " > " + quoted(out.string()) + " 2> " + quoted(err.string()) + " < /dev/null";
        const int status = std::system(command.c_str());
        RunResult result;
        // WIFEXITED is false when a signal ended the process, and -1 keeps that apart from any
        // exit status.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = fileText(out);
        result.err = fileText(err);
        return result;
    }

    // The arguments of the road without Kalmora, with the sample database and a prefix length of 0.
    std::vector<std::string> dbRoad(const fs::path& order) const
    {
        return {"--db", database().string(), "--order", order.string(), "--prefix-length", "0"};
    }

    // Writes the text in binary, so no line ends change, into the scratch folder, replacing any
    // earlier file of that name; returns its path.
    fs::path writeOrder(const std::string& name, const std::string& json)
    {
        const fs::path path = m_folder.path() / name;
        std::ofstream(path, std::ios::binary) << json;
        return path;
    }

    ScratchFolder m_folder;
};

TEST_F(XRechnungCliTest, WritesTheInvoiceAndItsCompanionsIntoTheOrderFolder)
{
    // Without --out the run writes into the order's folder below XRE.Files in the copied database.
    const RunResult result = run(dbRoad(sampleOrder(1001)));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // A successful run leaves standard error empty.
    EXPECT_TRUE(result.err.empty()) << result.err;

    const fs::path folder = database() / "XRE.Files" / "1001";
    const fs::path invoice = folder / "xrechnung-rechnung-r2024-0101-stadtverwaltung-musterstadt--musterstadt.xml";
    // Standard output holds only the invoice path and a newline.
    EXPECT_EQ(result.out, invoice.string() + "\n");
    // The invoice must match the golden file byte for byte, so any change in the writer's output
    // shows up here.
    EXPECT_EQ(fileText(invoice),
              fileText(fs::path(XR_SOURCE_DIR) / "tests" / "session" / "data" / "golden" / "order-1001.xml"));
    // The companion text is compared as exact bytes: it starts with an empty line, uses CRLF line
    // ends and names the invoice file.
    EXPECT_EQ(fileText(folder / "lesen!.txt"),
              "\r\nDie Datei xrechnung-rechnung-r2024-0101-stadtverwaltung-musterstadt--musterstadt.xml "
              "enth\xe4lt die XRechnung.\r\n\xdc"
              "bermitteln Sie diese Datei dem Auftraggeber.\r\n\r\nBeachten Sie, das diese Daten unter die "
              "gesetzliche Aufbewahrungsfrist fallen.\r\n");

    // The order copy is formatted JSON with its twin; the order was normalized by the writer.
    const std::string source = fileText(folder / "kalmora" / "source.json");
    EXPECT_NE(source.find('\n'), std::string::npos);
    EXPECT_NE(source.find("\"PartsIsNormalized\""), std::string::npos);
    // The twin is a byte-identical copy of the saved order.
    EXPECT_EQ(fileText(folder / "kalmora" / "source.~json"), source);

    // Both records are saved again, each with its twin.
    EXPECT_TRUE(fs::exists(folder / "setup" / "setup.~json"));
    EXPECT_TRUE(fs::exists(database() / "XRE.Files" / "self.setup.~json"));
    // The seller record is saved as compact JSON, so the key and value are matched without spaces.
    EXPECT_NE(fileText(database() / "XRE.Files" / "self.setup.json").find("\"AdressName\":\"Erika Mustermann\""),
              std::string::npos);
}

TEST_F(XRechnungCliTest, WithOutWritesOnlyTheInvoiceFile)
{
    // The folder ausgabe does not exist yet; the run must create it to write the file.
    const fs::path out = m_folder.path() / "ausgabe" / "rechnung.xml";
    std::vector<std::string> arguments = dbRoad(sampleOrder(1003));
    arguments.insert(arguments.end(), {"--out", out.string()});
    const RunResult result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, out.string() + "\n");
    EXPECT_EQ(fileText(out),
              fileText(fs::path(XR_SOURCE_DIR) / "tests" / "session" / "data" / "golden" / "order-1003.xml"));
    // With --out none of the companions appear: no companion text, no order copy and no new twin
    // of the seller record.
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "1003" / "lesen!.txt"));
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "1003" / "kalmora"));
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "self.setup.~json"));
}

TEST_F(XRechnungCliTest, ADatabaseFolderWithAnUmlautIsFound)
{
    const fs::path folder = m_folder.path() / "Datenbank M\xc3\xbcller";
    // The whole copied database moves to a folder whose name has non-ASCII bytes; the run must
    // find it and write the invoice below the new name.
    fs::rename(database(), folder);
    const RunResult result =
        run({"--db", folder.string(), "--order", sampleOrder(1005).string(), "--prefix-length", "0"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path invoice = folder / "XRE.Files" / "1005" /
                             "xrechnung-1.-abschlagsrechnung-r2024-0105-stadtverwaltung-musterstadt--musterstadt.xml";
    // The printed path must be the one below the renamed folder.
    EXPECT_EQ(result.out, invoice.string() + "\n");
    EXPECT_TRUE(fs::exists(invoice));
}

TEST_F(XRechnungCliTest, ABrokenOrderFileFallsBackToItsTwin)
{
    // order.json holds broken JSON, while order.~json beside it is a valid copy of sample order
    // 1005.
    const fs::path order = writeOrder("order.json", "{kaputt");
    fs::copy_file(sampleOrder(1005), m_folder.path() / "order.~json");
    const fs::path out = m_folder.path() / "r.xml";
    std::vector<std::string> arguments = dbRoad(order);
    arguments.insert(arguments.end(), {"--out", out.string()});
    const RunResult result = run(arguments);
    // Success and the written file show that the twin was read in place of the broken order.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(out));
}

// Every refusal of the road without Kalmora, in one table. The order is a written JSON text, or sample order
// 1005 with one edit; the output path is chosen per case. In the expected message, {order}, {out} and {db}
// stand for the paths of the run. Nothing is written and the order file is unchanged after any refusal.
enum class Out
{
    Plain,       // a new file beside the order
    OrderFile,   // the order file itself
    OrderTwin,   // the order file's ".~json" twin
    SelfSetup,   // the seller's settings file
    OrderSetup,  // the order's settings file
    Folder,      // an existing folder
    BelowAFile,  // a path below an existing file
    LinkToOrder, // a symbolic link to the order file
};

struct RefusalCase
{
    const char* name;
    std::string json; // the order file's text; empty: sample order 1005 with the edit below
    std::string from; // in sample order 1005, this text ...
    std::string to;   // ... becomes this
    // Picks the output path through outForCase.
    Out out;
    std::string message; // standard error, UTF-8
};
// gtest prints a failing parameter with this, so a failure shows only the case name and not a byte
// dump of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// Closes an order object, its Order array and the root: a UID, a date, one address and no parts.
// Rows built with it differ only in the fields placed before it.
constexpr const char* kOrderTail = R"(,"UID":"R1","Date":"2024-01-02T00:00:00.000","Adress":[{"adresssmart":"K"}],)"
                                   R"("Parts":[]}]})";
// {order} is replaced by the run's order path before the comparison.
const std::string kUnreadable = "Die Auftragsdatei {order} enth\xc3\xa4lt keinen lesbaren Auftrag von Kalmora.\n";
const std::string kNoDate =
    "Der Auftrag hat kein Rechnungsdatum. Geben Sie in Kalmora ein Datum ein und speichern Sie den Auftrag.\n";
// The date line exactly as sample order 1005 has it, with a space after the colon; NoDate replaces
// it with nothing, so the Date key is gone.
const std::string kDateLine = R"("Date": "2024-05-31T00:00:00.000",)";
// Every output refusal starts with this and goes on with its reason.
const std::string kOutRefusal = "Die Ausgabedatei {out} ";

// The first seven rows give the whole order text. The next seven edit sample 1005, and the rest
// keep it unchanged and vary only the output path.
const RefusalCase kRefusals[] = {
    {"NotJson", "kein JSON", "", "", Out::Plain, kUnreadable},
    {"NoOrder", R"({"NettoPrices":true})", "", "", Out::Plain, kUnreadable},
    {"RootIsAnArray", "[1,2]", "", "", Out::Plain, kUnreadable},
    {"OrderWithoutId", std::string(R"({"NettoPrices":true,"Order":[{"PrintUID":"7")") + kOrderTail, "", "", Out::Plain,
     "Speichern Sie erst in Kalmora den Auftrag\n"},
    {"IdZero", std::string(R"({"NettoPrices":true,"Order":[{"ID":0,"PrintUID":"7")") + kOrderTail, "", "", Out::Plain,
     "Speichern Sie erst in Kalmora den Auftrag\n"},
    {"NeverSaved", std::string(R"({"NettoPrices":true,"Order":[{"ID":"12","PrintUID":"-1")") + kOrderTail, "", "",
     Out::Plain, "Speichern Sie vorher den Auftrag in Kalmora.\n"},
    {"GrossPrices", std::string(R"({"NettoPrices":false,"Order":[{"ID":12,"PrintUID":"7")") + kOrderTail, "", "",
     Out::Plain, "Es werden nur Auftr\xc3\xa4ge in Netto unterst\xc3\xbctzt.\n"},
    {"NoDate", "", kDateLine, "", Out::Plain, kNoDate},
    {"EmptyDate", "", kDateLine, R"("Date": "",)", Out::Plain, kNoDate},
    {"WordForADate", "", kDateLine, R"("Date": "gestern",)", Out::Plain,
     "Das Rechnungsdatum \"gestern\" des Auftrags ist kein g\xc3\xbcltiges Datum. Geben Sie in Kalmora ein Datum "
     "ein und speichern Sie den Auftrag.\n"},
    {"ThirtiethOfFebruary", "", kDateLine, R"("Date": "2024-02-30T00:00:00.000",)", Out::Plain,
     "Das Rechnungsdatum \"2024-02-30T00:00:00.000\" des Auftrags ist kein g\xc3\xbcltiges Datum. Geben Sie in "
     "Kalmora ein Datum ein und speichern Sie den Auftrag.\n"},
    // Without positions the invoice is tax-free and would first ask for the buyer's VAT identifier.
    {"OnlyATextLine", "", R"("TypLine": "",)", R"("TypLine": "t",)", Out::Plain,
     "Es wurde \xc3\xbc"
     "berhaupt keine Position berechnet.\n"},
    {"HugeAmount", "", R"("Total": 1000.0,)", R"("Total": 1e299,)", Out::Plain,
     "Betrag zu gro\xc3\x9f f\xc3\xbcr eine XRechnung: 100000000000000... (300 Stellen vor dem Komma)\n"},
    // Which of the named orders are issued advance invoices, and their numbers and dates, only Kalmora knows.
    {"FinalInvoiceNamingEarlierOrders", "", R"("InfoLines": "",)",
     R"("InfoLines": "Info1,Abschlagsrechnungen\r\nInfo2,2\r\nL1,23,\"Auftrag 23\",,,,,,,,0\r\nL2,17,\"Auftrag 17\",,,,,,,,0\r\n",)",
     Out::Plain,
     "Der Auftrag verweist in seinen Info-Zeilen auf die Auftr\xc3\xa4ge 17,23; welche davon als fr\xc3\xbchere "
     "Rechnungen abgezogen werden, wei\xc3\x9f nur Kalmora. Erzeugen Sie diese Rechnung mit --host aus Kalmora "
     "heraus.\n"},
    {"OutIsTheOrderFile", "", "", "", Out::OrderFile,
     kOutRefusal + "ist die Auftragsdatei. Geben Sie eine andere Datei an, sonst ginge der Auftrag verloren.\n"},
    {"OutIsTheOrdersTwin", "", "", "", Out::OrderTwin,
     kOutRefusal + "ist die Auftragsdatei. Geben Sie eine andere Datei an, sonst ginge der Auftrag verloren.\n"},
    {"OutIsALinkToTheOrderFile", "", "", "", Out::LinkToOrder,
     kOutRefusal + "ist die Auftragsdatei. Geben Sie eine andere Datei an, sonst ginge der Auftrag verloren.\n"},
    {"OutIsTheSellersSettings", "", "", "", Out::SelfSetup,
     kOutRefusal + "liegt im Ordner {db}/XRE.Files, der die Einstellungen, Notizen und Anh\xc3\xa4nge h\xc3\xa4lt. "
                   "Geben Sie eine Datei au\xc3\x9f"
                   "erhalb dieses Ordners an.\n"},
    {"OutIsTheOrdersSettings", "", "", "", Out::OrderSetup,
     kOutRefusal + "liegt im Ordner {db}/XRE.Files, der die Einstellungen, Notizen und Anh\xc3\xa4nge h\xc3\xa4lt. "
                   "Geben Sie eine Datei au\xc3\x9f"
                   "erhalb dieses Ordners an.\n"},
    {"OutIsAFolder", "", "", "", Out::Folder, kOutRefusal + "ist ein Ordner. Geben Sie einen Dateinamen an.\n"},
    {"OutBelowAFile", "", "", "", Out::BelowAFile,
     kOutRefusal + "kann nicht angelegt werden: {folder}/datei.txt ist kein Ordner.\n"},
};

class CliRefusalTest : public XRechnungCliTest, public testing::WithParamInterface<RefusalCase>
{
protected:
    // Always writes order.json in the scratch folder: the row's json if it has one, else sample
    // 1005 with the first occurrence of from replaced by to. A from text that is missing fails the
    // case, but the unedited sample is still written.
    fs::path orderForCase()
    {
        const RefusalCase& c = GetParam();
        if (!c.json.empty())
            return writeOrder("order.json", c.json);
        std::string json = fileText(sampleOrder(1005));
        if (!c.from.empty()) {
            const auto at = json.find(c.from);
            EXPECT_NE(at, std::string::npos) << c.from;
            if (at != std::string::npos)
                json.replace(at, c.from.size(), c.to);
        }
        return writeOrder("order.json", json);
    }

    // Returns the output path the row names, first creating what that case needs: a twin copy, a
    // folder, a file to lie below, or a symbolic link.
    fs::path outForCase(const fs::path& order)
    {
        switch (GetParam().out) {
        case Out::Plain:
            return m_folder.path() / "r.xml";
        case Out::OrderFile:
            return order;
        case Out::OrderTwin:
            // The twin is a real copy of the order, so any overwrite would show when the test
            // compares the output after the run.
            fs::copy_file(order, m_folder.path() / "order.~json");
            return m_folder.path() / "order.~json";
        case Out::SelfSetup:
            return database() / "XRE.Files" / "self.setup.json";
        case Out::OrderSetup:
            // Order 1005's settings file in the copied database; it exists, so its content is
            // snapshotted like any other output.
            return database() / "XRE.Files" / "1005" / "setup" / "setup.json";
        case Out::Folder:
            fs::create_directory(m_folder.path() / "ausgabe");
            return m_folder.path() / "ausgabe";
        case Out::BelowAFile:
            // The content does not matter; datei.txt only has to be a regular file so that r.xml
            // below it cannot be created.
            std::ofstream(m_folder.path() / "datei.txt") << "x";
            return m_folder.path() / "datei.txt" / "r.xml";
        case Out::LinkToOrder:
            fs::create_symlink(order, m_folder.path() / "verweis.json");
            return m_folder.path() / "verweis.json";
        }
        // Reached only for a value outside the enumerators.
        return {};
    }
};

// Replaces every occurrence of name by value. The search resumes after the inserted value, so a
// value that contains name is not expanded again; "a {out} b {out}" with "/x" gives "a /x b /x".
std::string replaced(std::string text, const std::string& name, const std::string& value)
{
    for (auto at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size()))
        text.replace(at, name.size(), value);
    return text;
}

TEST_P(CliRefusalTest, PrintsTheMessageInUtf8AndWritesNothing)
{
    const fs::path order = orderForCase();
    // The output is prepared after the order exists, because OrderTwin copies it and LinkToOrder
    // links to it.
    const fs::path out = outForCase(order);
    // Snapshots are taken before the run: the order text, the output text if it is a regular file
    // (else empty) and the seller record.
    const std::string orderBefore = fileText(order);
    const std::string outBefore = fs::is_regular_file(out) ? fileText(out) : std::string();
    const std::string selfSetupBefore = fileText(database() / "XRE.Files" / "self.setup.json");
    std::vector<std::string> arguments = dbRoad(order);
    arguments.insert(arguments.end(), {"--out", out.string()});

    const RunResult result = run(arguments);
    // Every refusal in this table exits with 1.
    EXPECT_EQ(result.exitCode, 1);
    // Placeholders are filled in with this run's paths; {folder} appears only in the BelowAFile
    // message.
    std::string message = replaced(GetParam().message, "{order}", order.string());
    message = replaced(message, "{out}", out.string());
    message = replaced(message, "{db}", database().string());
    message = replaced(message, "{folder}", m_folder.path().string());
    EXPECT_EQ(result.err, message);
    // A refusal prints nothing on standard output, not even a path.
    EXPECT_TRUE(result.out.empty());
    EXPECT_EQ(fileText(order), orderBefore);
    // When the output is a folder or did not exist, both sides are empty, so this passes only if
    // no regular file appeared there.
    EXPECT_EQ(fs::is_regular_file(out) ? fileText(out) : std::string(), outBefore);
    EXPECT_EQ(fileText(database() / "XRE.Files" / "self.setup.json"), selfSetupBefore);
    // No twin of the seller record may appear, which shows the record was not saved again.
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "self.setup.~json"));
}

INSTANTIATE_TEST_SUITE_P(All, CliRefusalTest, testing::ValuesIn(kRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XRechnungCliTest, AFieldErrorNamesItsSlot)
{
    // Order 1002's record without Leitweg-ID.
    const fs::path setup = database() / "XRE.Files" / "1002" / "setup" / "setup.json";
    std::string record = fileText(setup);
    const std::string leitweg = "\"BuyerReference\":\"991-33333TEST-33\"";
    ASSERT_NE(record.find(leitweg), std::string::npos);
    // Empties the Leitweg-ID in order 1002's record; the record is compact JSON, so the key is
    // matched without spaces.
    record.replace(record.find(leitweg), leitweg.size(), "\"BuyerReference\":\"\"");
    std::ofstream(setup, std::ios::binary) << record;

    const RunResult result = run(dbRoad(sampleOrder(1002)));
    EXPECT_EQ(result.exitCode, 1);
    // The message ends with the form field's slot in brackets.
    EXPECT_EQ(result.err, "Leitweg-ID ist falsch. Beispiel f\xc3\xbcr eine korrekte Leitweg-ID: "
                          "04011000-1234512345-06 . [Feld 5]\n");
    // No companion text: the refusal comes before anything is written to the order folder.
    EXPECT_FALSE(fs::exists(database() / "XRE.Files" / "1002" / "lesen!.txt"));
}

// What the writer refuses in the records and the attachment folder of order 1001, whatever road they came by.
// Each case changes the order folder; the message is standard error (UTF-8), and nothing is written.
struct WriterRefusalCase
{
    const char* name;
    // Edits order 1001's folder in the copied database before the run.
    std::function<void(const fs::path& orderFolder)> change;
    std::string message;
};
// Lets gtest print just the case name of a failing parameter.
void PrintTo(const WriterRefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// Replaces only the first occurrence. A failing ASSERT_NE inside this void helper returns from the
// helper, not from the test, so the caller goes on with the file unchanged.
void replaceInFile(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = fileText(file);
    const auto at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

const WriterRefusalCase kWriterRefusals[] = {
    {"VanishedAttachment", [](const fs::path& folder) { fs::remove(folder / "attachments" / "Stundenliste.csv"); },
     "Die Datei des Anhangs Stundenliste.csv ist nicht mehr im Ordner der Anh\xc3\xa4nge. Entfernen Sie den Anhang "
     "aus der Liste oder f\xc3\xbcgen Sie die Datei erneut hinzu.\n"},
    {"AttachmentTooLargeToEmbed",
     [](const fs::path& folder) {
         // One byte more than 7 MiB (7 * 1024 * 1024 + 1 = 7340033 bytes), overwriting the
         // existing attachment.
         std::ofstream(folder / "attachments" / "Leistungsnachweis.pdf", std::ios::binary | std::ios::trunc)
             << std::string(7 * 1024 * 1024 + 1, 'x');
     },
     "Der Anhang Leistungsnachweis.pdf ist gr\xc3\xb6\xc3\x9f"
     "er als 7 MB und kann nicht in die XRechnung eingebettet werden. Legen Sie das Dokument im Netz ab und geben "
     "Sie mit \"+Url\" die Adresse an, unter der es zu finden ist.\n"},
    {"TooManyAttachments",
     [](const fs::path& folder) {
         // Creates 205 one-byte files and puts their names at the front of the Attachments list.
         // The list separates names with CRLF, written as escaped \r\n inside the JSON string, and
         // with the attachments already listed the message counts 209.
         std::string list;
         for (int i = 0; i < 205; ++i) {
             const std::string name = "z" + std::to_string(i) + ".csv";
             std::ofstream(folder / "attachments" / name, std::ios::binary) << "1";
             list += name + "\\r\\n";
         }
         replaceInFile(folder / "setup" / "setup.json", "\"Attachments\":\"", "\"Attachments\":\"" + list);
     },
     "Zuviele Anh\xc3\xa4nge,oder die Gesamtgr\xc3\xb6\xc3\x9f"
     "e \xc3\xbc"
     "berschreitet 20 MB. Es sind 209 Anh\xc3\xa4nge, 9 mehr als die erlaubten 200.\n"},
    {"LinkThatIsNoWebAddress",
     [](const fs::path& folder) {
         // A .url file in shortcut form whose URL line holds no web address.
         std::ofstream(folder / "attachments" / "example.org-leistungsverzeichnis.url",
                       std::ios::binary | std::ios::trunc)
             << "[InternetShortcut]\r\nURL=kein url\r\n";
     },
     "Die Link-Datei example.org-leistungsverzeichnis.url enth\xc3\xa4lt keine g\xc3\xbcltige Adresse: kein url. "
     "Eine Adresse muss vollst\xc3\xa4ndig sein und mit http://, https:// oder ftp:// beginnen. \xc3\x84ndern Sie den "
     "Link mit einem Doppelklick in der Liste der Anh\xc3\xa4nge, oder entfernen Sie ihn.\n"},
    {"LineBreakInAOneLineTerm",
     [](const fs::path& folder) {
         // Puts an escaped CRLF and a tab into the seller identifier, a term that must stay on one
         // line.
         replaceInFile(folder / "setup" / "setup.json", "\"SellerIdenfication\":\"K-4711\"",
                       "\"SellerIdenfication\":\"K-4711\\r\\n\\tK-4712\"");
     },
     "Hier ist nur eine Zeile Text m\xc3\xb6glich: Das Feld enth\xc3\xa4lt einen Zeilenumbruch, einen Tabulator oder "
     "ein anderes Steuerzeichen. [Feld 0]\n"},
};

class CliWriterRefusalTest : public XRechnungCliTest, public testing::WithParamInterface<WriterRefusalCase>
{
};

TEST_P(CliWriterRefusalTest, PrintsTheMessageAndKeepsTheList)
{
    const fs::path folder = database() / "XRE.Files" / "1001";
    // The change comes before listBefore is read, so the snapshot already includes the list edit
    // of TooManyAttachments.
    GetParam().change(folder);
    const std::string listBefore = fileText(folder / "setup" / "setup.json");
    const RunResult result = run(dbRoad(sampleOrder(1001)));
    EXPECT_EQ(result.exitCode, 1);
    // The whole of standard error must equal the message.
    EXPECT_EQ(result.err, GetParam().message);
    EXPECT_TRUE(result.out.empty());
    EXPECT_FALSE(fs::exists(folder / "lesen!.txt"));
    // The saved list keeps every line, the vanished file's included.
    const auto attachments = [](const std::string& json) {
        const auto from = json.find("\"Attachments\":\"");
        return from == std::string::npos ? std::string() : json.substr(from, json.find("\",", from) - from);
    };
    EXPECT_EQ(attachments(fileText(folder / "setup" / "setup.json")), attachments(listBefore));
    // Every case relies on the sample list naming Stundenliste.csv; VanishedAttachment removes
    // that listed file.
    EXPECT_NE(attachments(listBefore).find("Stundenliste.csv"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(All, CliWriterRefusalTest, testing::ValuesIn(kWriterRefusals),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XRechnungCliTest, ALinkWithUmlautsIsWrittenAsUtf8)
{
    const RunResult result = run(dbRoad(sampleOrder(1001)));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string invoice = fileText(database() / "XRE.Files" / "1001" /
                                         "xrechnung-rechnung-r2024-0101-stadtverwaltung-musterstadt--musterstadt.xml");
    // In the URI, spaces appear as %20 and the non-ASCII letter appears as its percent-encoded
    // UTF-8 bytes.
    EXPECT_NE(invoice.find("<cbc:URI>https://www.example.org/ausschreibung/Leistungsverzeichnis%202024%20%C3%9C"
                           "bersicht.pdf</cbc:URI>"),
              std::string::npos);
}

struct LoadPathCase
{
    const char* name;
    bool folder; // the order path names a folder; else nothing
    const char* message;
};
void PrintTo(const LoadPathCase& c, std::ostream* os)
{
    *os << c.name;
}

const LoadPathCase kLoadPathCases[] = {
    {"MissingOrderFile", false, "Die Auftragsdatei {order} fehlt.\n"},
    {"OrderPathIsAFolder", true, "Die Auftragsdatei {order} ist ein Ordner und keine Datei.\n"},
};

class CliOrderPathTest : public XRechnungCliTest, public testing::WithParamInterface<LoadPathCase>
{
};

TEST_P(CliOrderPathTest, SaysWhatIsWrongWithThePath)
{
    const fs::path order = m_folder.path() / "auftrag.json";
    // For the missing case nothing is created at auftrag.json.
    if (GetParam().folder)
        fs::create_directory(order);
    const RunResult result = run(dbRoad(order));
    // A bad order path is a refusal with exit code 1, not a usage error with 2.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, replaced(GetParam().message, "{order}", order.string()));
}

INSTANTIATE_TEST_SUITE_P(All, CliOrderPathTest, testing::ValuesIn(kLoadPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Kalmora's prefix length, given as an argument, shortens the invoice number as on the road with Kalmora.
TEST_F(XRechnungCliTest, ThePrefixLengthShortensTheInvoiceNumber)
{
    const fs::path out = m_folder.path() / "r.xml";
    // Prefix length 1 cuts one character off the front of the invoice number, so R2024-0105
    // becomes 2024-0105.
    const RunResult result = run({"--db", database().string(), "--order", sampleOrder(1005).string(), "--prefix-length",
                                  "1", "--out", out.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string invoice = fileText(out);
    // The shortened number appears both as the invoice ID and at the start of the payment
    // reference.
    EXPECT_NE(invoice.find("<cbc:ID>2024-0105</cbc:ID>"), std::string::npos);
    EXPECT_NE(invoice.find("<cbc:PaymentID>RE 2024-0105 vom 31.05.2024 "), std::string::npos);
    // No trace of the full number may remain in the file.
    EXPECT_EQ(invoice.find("R2024-0105"), std::string::npos);
}

// A Leitweg-ID that only the order carries reaches the file through the auto sources, with and without
// --out; --out leaves the records as they were.
class CliAutoSourceTest : public XRechnungCliTest, public testing::WithParamInterface<bool>
{
};

TEST_P(CliAutoSourceTest, TheFormWithItsAutoSourcesGoesIntoTheInvoice)
{
    // true runs with --out, and false writes into the order folder.
    const bool withOut = GetParam();
    std::string json = fileText(sampleOrder(1005));
    const std::string info = R"("InfoLines": "",)";
    ASSERT_NE(json.find(info), std::string::npos);
    // Adds an Info2 field holding a Leitweg-ID right after InfoLines in a copy of sample order
    // 1005.
    json.replace(json.find(info), info.size(), std::string(info) + R"( "Info2": "04011000-1234512345-06",)");
    const fs::path order = writeOrder("order.json", json);
    const fs::path setup = database() / "XRE.Files" / "1005" / "setup" / "setup.json";
    std::string record = fileText(setup);
    const std::string leitweg = "\"BuyerReference\":\"";
    const auto at = record.find(leitweg);
    ASSERT_NE(at, std::string::npos);
    // Erases the value of BuyerReference in order 1005's record, leaving "" so the record itself
    // has no Leitweg-ID.
    record.erase(at + leitweg.size(), record.find('"', at + leitweg.size()) - (at + leitweg.size()));
    std::ofstream(setup, std::ios::binary) << record;
    // auto.json names the order's Info2 field as the source of BuyerReference.
    std::ofstream(database() / "XRE.Files" / "auto.json", std::ios::binary) << R"({"BuyerReference":"Info2"})";

    std::vector<std::string> arguments = dbRoad(order);
    const fs::path out = m_folder.path() / "r.xml";
    if (withOut)
        arguments.insert(arguments.end(), {"--out", out.string()});
    const RunResult result = run(arguments);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    std::string written = result.out;
    // Standard output is the written path plus a newline; dropping the newline gives the file's
    // path on either road.
    written.pop_back();
    // The Leitweg-ID from the order must reach the invoice.
    EXPECT_NE(fileText(written).find("<cbc:BuyerReference>04011000-1234512345-06</cbc:BuyerReference>"),
              std::string::npos);
    // Without --out the generate step saves the record with the Leitweg-ID; --out saves no record.
    EXPECT_EQ(fileText(setup).find("04011000-1234512345-06") == std::string::npos, withOut);
}

INSTANTIATE_TEST_SUITE_P(All, CliAutoSourceTest, testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "WithOut" : "IntoTheOrderFolder"); });

struct UsageCase
{
    const char* name;
    std::vector<std::string> arguments; // "{folder}" stands for the scratch folder
    std::string message;                // the first line of standard error, UTF-8
};
void PrintTo(const UsageCase& c, std::ostream* os)
{
    *os << c.name;
}

// Used by two rows, with and without --out.
const std::string kNoPrefixLength =
    "--prefix-length fehlt: wie viele Zeichen Kalmora vorn von den Rechnungsnummern abschneidet (Einstellung "
    "15004), wei\xc3\x9f nur Kalmora. Geben Sie die Zahl an (0 f\xc3\xbcr keine) oder erzeugen Sie die Rechnung mit "
    "--host aus Kalmora heraus.";

// Rows cover missing options, missing and empty values, unknown and repeated arguments, prefix
// length rules, --host conflicts and a database name outside Windows-1252.
const UsageCase kUsageCases[] = {
    {"None", {}, "Geben Sie --db und --order an, oder --host."},
    {"OnlyDatabase", {"--db", "x", "--prefix-length", "0"}, "Geben Sie --db und --order an, oder --host."},
    {"OnlyOrder", {"--order", "x", "--prefix-length", "0"}, "Geben Sie --db und --order an, oder --host."},
    {"MissingValue", {"--db", "x", "--order"}, "--order braucht einen Wert."},
    {"EmptyValue", {"--db", "", "--order", "x"}, "--db braucht einen Wert."},
    {"UnknownOption", {"--db", "x", "--order", "y", "--mail", "z"}, "Unbekanntes Argument --mail."},
    {"Repeated", {"--db", "x", "--db", "y", "--order", "z"}, "--db ist mehrfach angegeben."},
    {"StrayArgument", {"order.json"}, "Unbekanntes Argument order.json."},
    {"NoPrefixLength", {"--db", "x", "--order", "y"}, kNoPrefixLength},
    {"NoPrefixLengthWithOut", {"--db", "x", "--order", "y", "--out", "z"}, kNoPrefixLength},
    {"PrefixLengthNotANumber",
     {"--db", "x", "--order", "y", "--prefix-length", "drei"},
     "--prefix-length drei ist keine ganze Zahl ab 0."},
    {"NegativePrefixLength",
     {"--db", "x", "--order", "y", "--prefix-length", "-1"},
     "--prefix-length -1 ist keine ganze Zahl ab 0."},
    {"HostWithDatabase", {"--host", "--db", "x"}, "--db geht nicht mit --host: Kalmora nennt das selbst."},
    {"HostWithPrefixLength",
     {"--host", "--prefix-length", "3"},
     "--prefix-length geht nicht mit --host: Kalmora nennt das selbst."},
    {"HostNotFirst",
     {"--out", "x", "--host"},
     "--host geht nur als erstes Argument und nicht mit --db, --order oder --prefix-length."},
    // Greek capital omega: no Windows-1252 character, so the core would look for "?mega".
    {"DatabaseNameOutsideWindows1252",
     {"--db", "{folder}/\xce\xa9mega", "--order", "y", "--prefix-length", "0"},
     "Der Datenbankordner {folder}/?mega kann nicht benutzt werden: sein Name enth\xc3\xa4lt Zeichen au\xc3\x9f"
     "erhalb von Windows-1252 (hier als ? gezeigt). Benennen Sie den Ordner um."},
};

class CliUsageTest : public XRechnungCliTest, public testing::WithParamInterface<UsageCase>
{
};

TEST_P(CliUsageTest, SaysWhatIsWrongThenPrintsTheUsageAndExitsWithTwo)
{
    std::vector<std::string> arguments = GetParam().arguments;
    // {folder} is filled in both the arguments and the message; only the last row uses it.
    for (auto& argument : arguments)
        argument = replaced(argument, "{folder}", m_folder.path().string());
    const RunResult result = run(arguments);
    // Every usage error exits with 2.
    EXPECT_EQ(result.exitCode, 2);
    // The expected text is the message, a newline and the usage line; only that prefix of standard
    // error is compared.
    const std::string expected = replaced(GetParam().message, "{folder}", m_folder.path().string()) +
                                 "\nUsage: xrechnung-cli --db <database folder> --order <order file> "
                                 "--prefix-length <n> [--out <file>]\n";
    EXPECT_EQ(result.err.substr(0, expected.size()), expected);
    // Usage errors print nothing on standard output.
    EXPECT_TRUE(result.out.empty());
}

INSTANTIATE_TEST_SUITE_P(All, CliUsageTest, testing::ValuesIn(kUsageCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XRechnungCliTest, HelpGoesToStandardOutput)
{
    const RunResult result = run({"--help"});
    EXPECT_EQ(result.exitCode, 0);
    // rfind from position 0 only tests whether standard output starts with the usage line.
    EXPECT_EQ(result.out.rfind("Usage: xrechnung-cli", 0), 0u);
}

} // namespace
