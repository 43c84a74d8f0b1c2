/*
 * Tests the setup records saved as JSON files. The self, customer, auto-fill and two e-mail
 * records are built through the TCustomSetup base and run together as parameter cases for
 * behaviour all of them share. Those shared cases check that unknown keys survive a round trip and
 * that Save writes a compact file plus an identical .~json twin. They also check that Save
 * replaces symbolic links instead of writing through them, that it fails without throwing, and
 * that the twin is read only when the main file is corrupt. The remaining tests pin each record's
 * defaults, key order and value conversions, and the helpers DeliveryFillState, SameDelivery and
 * TAutoFillSetup::Apply.
 */
#include "model/settings.h"

#include <functional>
#include <memory>
#include <string>

#include "common/date_value.h"
#include "common/local_clock.h"
#include "model/json_file.h"
#include "model/kmjson_object.h"
#include "model_test_support.h"
#include "support/expect_throw.h"
#include "testkit/system_env.h"

namespace {

// Adds fileText, which reads a saved file from the scratch folder as raw bytes.
class SettingsTest : public ModelFileTest
{
protected:
    [[nodiscard]] std::string fileText(const std::string& name) const { return readBytes(file(name)); }
};

// ---- TSelfSetup

struct SelfDefaultsCase
{
    const char* name;
    const char* json;
    const char* registrationName;
    const char* contactName;
    const char* country;
};

void PrintTo(const SelfDefaultsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Defaults traced from the cases: when only one of the two names is set it also fills the other,
// and a missing or empty country becomes DE.
const SelfDefaultsCase kSelfDefaults[] = {
    {"MissingFile", nullptr, "", "", "DE"},
    {"OnlyContactName", R"({"AdressName":"Anna Muster"})", "Anna Muster", "Anna Muster", "DE"},
    {"OnlyCompanyName", R"({"AdressRegistrationName":"Muster GmbH"})", "Muster GmbH", "Muster GmbH", "DE"},
    {"BothNames", R"({"AdressRegistrationName":"GmbH","AdressName":"Anna"})", "GmbH", "Anna", "DE"},
    {"CountryKept", R"({"AdressIdentificationCode":"AT"})", "", "", "AT"},
    {"EmptyCountry", R"({"AdressIdentificationCode":""})", "", "", "DE"},
};

class SelfDefaultsTest : public SettingsTest, public testing::WithParamInterface<SelfDefaultsCase>
{
};

TEST_P(SelfDefaultsTest, LoadAppliesTheDefaults)
{
    // A null json writes no file, so Load runs on a missing file.
    if (GetParam().json)
        writeBytes(file("self.setup.json"), GetParam().json);
    TSelfSetup setup;
    setup.Load(file("self.setup.json"));
    EXPECT_EQ(setup.AdressRegistrationName, GetParam().registrationName);
    EXPECT_EQ(setup.AdressName, GetParam().contactName);
    EXPECT_EQ(setup.AdressIdentificationCode, GetParam().country);
}

INSTANTIATE_TEST_SUITE_P(All, SelfDefaultsTest, testing::ValuesIn(kSelfDefaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, SelfSetupSaveWritesDEForAnEmptyCountry)
{
    TSelfSetup setup;
    setup.IBAN = "DE02120300000000202051";
    // Save writes DE into the object's own field as well, not only into the file.
    setup.Save(file("self.setup.json"));
    EXPECT_EQ(setup.AdressIdentificationCode, "DE");
    // The expected text fixes the key order, and empty fields are written as empty texts instead
    // of being left out.
    EXPECT_EQ(fileText("self.setup.json"),
              R"({"AdressStreetName":"","AdressAdditionalStreetName":"","AdressCityName":"","AdressPostalZone":"",)"
              R"("AdressIdentificationCode":"DE","AdressCompanyID":"","AdressCompanyIDTax":"",)"
              R"("AdressRegistrationName":"","AdressName":"","AdressTelephone":"","AdressElectronicMail":"",)"
              R"("IBAN":"DE02120300000000202051","KontoName":"","BIC":""})");
}

TEST_F(SettingsTest, SelfSetupRoundTripsEveryField)
{
    TSelfSetup out;
    std::string* fields[] = {&out.AdressStreetName,
                             &out.AdressAdditionalStreetName,
                             &out.AdressCityName,
                             &out.AdressPostalZone,
                             &out.AdressIdentificationCode,
                             &out.AdressCompanyID,
                             &out.AdressCompanyIDTax,
                             &out.AdressRegistrationName,
                             &out.AdressName,
                             &out.AdressTelephone,
                             &out.AdressElectronicMail,
                             &out.IBAN,
                             &out.KontoName,
                             &out.BIC};
    int n = 0;
    for (std::string* field : fields)
        *field = "v\xe4" + std::to_string(n++);
    out.Save(file("self.setup.json"));
    TSelfSetup in;
    in.Load(file("self.setup.json"));
    EXPECT_EQ(in.AdressStreetName, out.AdressStreetName);
    EXPECT_EQ(in.AdressCompanyIDTax, out.AdressCompanyIDTax);
    EXPECT_EQ(in.AdressRegistrationName, out.AdressRegistrationName);
    EXPECT_EQ(in.AdressName, out.AdressName);
    EXPECT_EQ(in.BIC, out.BIC);
    // Comparing the whole documents also catches the fields not checked one by one above.
    EXPECT_EQ(in.Document().toJSON(false), out.Document().toJSON(false));
}

// ---- Behaviour shared by every record

struct RecordCase
{
    const char* name;
    // Factory, so each test builds a fresh record of the given type through the TCustomSetup base.
    std::function<std::unique_ptr<TCustomSetup>()> make;
};

void PrintTo(const RecordCase& c, std::ostream* os)
{
    *os << c.name;
}

const RecordCase kRecords[] = {
    {"Self", [] { return std::make_unique<TSelfSetup>(); }},
    {"Customer", [] { return std::make_unique<TCustomerSetup>(); }},
    {"AutoFill", [] { return std::make_unique<TAutoFillSetup>(); }},
    {"SelfEMail", [] { return std::make_unique<TSelfEMailSetup>(); }},
    {"CustomerEMail", [] { return std::make_unique<TCustomerEMailSetup>(); }},
};

class RecordTest : public SettingsTest, public testing::WithParamInterface<RecordCase>
{
};

TEST_P(RecordTest, UnknownKeysSurviveLoadAndSave)
{
    // Neither key is known to any record. The nested object and the flag must come back unchanged
    // after Load and Save.
    writeBytes(file("r.json"), R"({"NewerVersionKey":{"nested":[1,"\u00e4"]},"Flag":true})");
    auto record = GetParam().make();
    record->Load(file("r.json"));
    record->Save(file("r.json"));
    TJSONValue saved;
    ASSERT_TRUE(loadJSONFile(file("r.json"), saved));
    // Position is checked too: after Save the unknown key is still entry 0.
    EXPECT_EQ(saved.child(0).name(), "NewerVersionKey");
    EXPECT_EQ(saved["NewerVersionKey"].toJSON(false), R"({"nested":[1,"\u00e4"]})");
    EXPECT_TRUE(saved["Flag"].asBoolean());
}

TEST_P(RecordTest, SaveWritesCompactFileAndIdenticalTwin)
{
    auto record = GetParam().make();
    // Loading from a folder that does not exist must not fail, and Save must then create the
    // folder.
    record->Load(file("sub/setup.json"));
    record->Save(file("sub/setup.json"));
    const std::string text = fileText("sub/setup.json");
    ASSERT_FALSE(text.empty());
    // No newline and no colon followed by a blank, so the file is written without pretty-printing.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
    EXPECT_EQ(fileText("sub/setup.~json"), text);
}

TEST_P(RecordTest, SaveReplacesLinksAndLeavesTheirTargetsAlone)
{
    if (onWindows())
        GTEST_SKIP() << "symbolic links need a privilege on Windows, and libstdc++ there cannot create them";
    writeBytes(file("elsewhere/a.txt"), "precious a");
    writeBytes(file("elsewhere/b.txt"), "precious b");
    std::filesystem::create_directories(file("setup"));
    // Both the file and its twin start as links to files outside the setup folder.
    std::filesystem::create_symlink(file("elsewhere/a.txt"), file("setup/setup.json"));
    std::filesystem::create_symlink(file("elsewhere/b.txt"), file("setup/setup.~json"));
    auto record = GetParam().make();
    record->Save(file("setup/setup.json"));
    EXPECT_EQ(fileText("elsewhere/a.txt"), "precious a");
    EXPECT_EQ(fileText("elsewhere/b.txt"), "precious b");
    // After Save both names are plain files and the link targets keep their text, so Save replaced
    // the links instead of writing through them.
    EXPECT_FALSE(std::filesystem::is_symlink(file("setup/setup.json")));
    EXPECT_FALSE(std::filesystem::is_symlink(file("setup/setup.~json")));
    EXPECT_EQ(fileText("setup/setup.~json"), fileText("setup/setup.json"));
    EXPECT_EQ(fileText("setup/setup.json").front(), '{');
}

TEST_P(RecordTest, TwinIsReadOnlyWhenTheFileIsUnreadable)
{
    // Only the twin exists at first, and a missing main file gives an empty record rather than the
    // twin's content.
    writeBytes(file("setup.~json"), R"({"Twin":"yes"})");
    auto missing = GetParam().make();
    missing->Load(file("setup.json"));
    EXPECT_EQ(missing->Document().find("Twin"), nullptr);

    // Truncated JSON in the main file does bring in the twin's content.
    writeBytes(file("setup.json"), "{\"Twin\":");
    auto corrupt = GetParam().make();
    corrupt->Load(file("setup.json"));
    ASSERT_NE(corrupt->Document().find("Twin"), nullptr);
    EXPECT_EQ(corrupt->Document()["Twin"].asText(), "yes");
}

TEST_P(RecordTest, RootArrayRaisesFromLoad)
{
    // A JSON array at the root raises, unlike a missing or corrupt file, which loads without an
    // error.
    writeBytes(file("r.json"), R"([{"Email":"a@b.de"}])");
    auto record = GetParam().make();
    EXPECT_THROW(record->Load(file("r.json")), EJSONError);
}

TEST_P(RecordTest, SaveFailureIsSilent)
{
    writeBytes(file("blocker"), "x");
    auto record = GetParam().make();
    EXPECT_NO_THROW(record->Save(file("blocker/setup.json")));
    // No twin appears after the failed write of the main file.
    EXPECT_FALSE(std::filesystem::exists(file("blocker/setup.~json")));
}

TEST_P(RecordTest, LoadEmptiesWhatAnEarlierLoadRead)
{
    writeBytes(file("a.json"), R"({"OnlyInA":1})");
    auto record = GetParam().make();
    record->Load(file("a.json"));
    // Loading a missing file clears the document instead of keeping the keys read from a.json.
    record->Load(file("missing.json"));
    EXPECT_EQ(record->Document().find("OnlyInA"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(All, RecordTest, testing::ValuesIn(kRecords),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- TCustomerSetup and TDeliveryEx

TEST_F(SettingsTest, CustomerSetupSavesKeysInItsOrderAndReadsThemBack)
{
    TCustomerSetup out;
    out.OrderReference = "B-1";
    out.OriginatorDocumentReference = "V-2";
    out.ContractDocumentReference = "C-3";
    out.ProjectReference = "P-4";
    out.SellerIdenfication = "K-5";
    out.BuyerReference = "04011000-1234512345-06";
    out.AdressTelephone = "030 123";
    out.AdressElectronicMail = "a@b.de";
    out.Attachments = "C:\\a.pdf\r\nC:\\b.png";
    out.CompanyID = "DE123456789";
    out.Tax0CodeID = "Steuerfrei";
    out.InvoicePeriod = "1.1.24 31.1.24";
    out.Mail = true;
    out.SalesOrderID = "A-6";
    // The delivery values in order are reference date, country, town, postal code and the enabled
    // flag, as the expected keys show.
    out.Delivery = {"2024-03-05T00:00:00.000Z", "AT", "Wien", "1010", true};
    out.Save(file("setup.json"));
    // The expected text fixes a key order that differs from the order the fields are assigned
    // above. The backslashes and CR LF in Attachments are written as JSON escapes.
    EXPECT_EQ(fileText("setup.json"),
              R"({"SellerIdenfication":"K-5","OrderReference":"B-1","OriginatorDocumentReference":"V-2",)"
              R"("ContractDocumentReference":"C-3","ProjectReference":"P-4","BuyerReference":"04011000-1234512345-06",)"
              R"("AdressTelephone":"030 123","AdressElectronicMail":"a@b.de","Attachments":"C:\\a.pdf\r\nC:\\b.png",)"
              R"("CompanyID":"DE123456789","Tax0CodeID":"Steuerfrei","InvoicePeriod":"1.1.24 31.1.24","Mail":true,)"
              R"("SalesOrderID":"A-6","DeliverReferenzDate":"2024-03-05T00:00:00.000Z","DeliverCountry":"AT",)"
              R"("DeliverTown":"Wien","DeliverZipCode":"1010","EnabledDeliver":true})");

    TCustomerSetup in;
    in.Load(file("setup.json"));
    EXPECT_EQ(in.OrderReference, "B-1");
    EXPECT_EQ(in.SellerIdenfication, "K-5");
    EXPECT_EQ(in.Attachments, "C:\\a.pdf\r\nC:\\b.png");
    EXPECT_EQ(in.SalesOrderID, "A-6");
    EXPECT_TRUE(in.Mail);
    // SameDelivery compares only the four texts, so the flag is checked separately.
    EXPECT_TRUE(SameDelivery(in.Delivery, out.Delivery));
    EXPECT_TRUE(in.Delivery.EnabledDeliver);
}

TEST_F(SettingsTest, CustomerSetupReadsBooleansByTheConversionRules)
{
    // The text TRUE and the number 1 read as true, and the number 12 reads into a text field as
    // 12.
    writeBytes(file("setup.json"), R"({"Mail":"TRUE","EnabledDeliver":1,"BuyerReference":12})");
    TCustomerSetup setup;
    setup.Load(file("setup.json"));
    EXPECT_TRUE(setup.Mail);
    EXPECT_TRUE(setup.Delivery.EnabledDeliver);
    EXPECT_EQ(setup.BuyerReference, "12");
}

TEST_F(SettingsTest, KnownKeyHoldingAnObjectRaisesFromLoad)
{
    // An object under a known text key raises an error naming the key and its kind instead of
    // being skipped.
    writeBytes(file("setup.json"), R"({"OrderReference":{"x":1}})");
    TCustomerSetup setup;
    EXPECT_THROW_MSG(setup.Load(file("setup.json")), EJSONError,
                     "Der Wert \"OrderReference\" (Objekt) kann nicht als Text gelesen werden.");
}

struct DeliveryCase
{
    const char* name;
    TDeliveryEx delivery;
    int fillState;
};

void PrintTo(const DeliveryCase& c, std::ostream* os)
{
    *os << c.name;
}

// Fill state traced from the cases: 0 when all four texts are empty, 1 when all four are set, and
// 2 when some but not all are. The enabled flag plays no part.
const DeliveryCase kDeliveries[] = {
    {"AllEmpty", {"", "", "", "", false}, 0},
    {"AllEmptyButEnabled", {"", "", "", "", true}, 0},
    {"AllFour", {"2024-01-01T00:00:00.000Z", "DE", "Berlin", "10115", false}, 1},
    {"NoPostalCode", {"2024-01-01T00:00:00.000Z", "DE", "Berlin", "", true}, 2},
    {"OnlyDate", {"2024-01-01T00:00:00.000Z", "", "", "", false}, 2},
    {"OnlyPostalCode", {"", "", "", "10115", false}, 2},
};

class DeliveryFillStateTest : public testing::TestWithParam<DeliveryCase>
{
};

TEST_P(DeliveryFillStateTest, CountsTheFourTexts)
{
    EXPECT_EQ(DeliveryFillState(GetParam().delivery), GetParam().fillState);
}

INSTANTIATE_TEST_SUITE_P(All, DeliveryFillStateTest, testing::ValuesIn(kDeliveries),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SameDeliveryTest, ComparesTheFourTextsExactly)
{
    const TDeliveryEx a{"d", "DE", "Berlin", "10115", false};
    TDeliveryEx b = a;
    b.EnabledDeliver = true;
    // A different flag keeps SameDelivery true, while a town differing only in letter case makes
    // it false, so the text comparison is case-sensitive.
    EXPECT_TRUE(SameDelivery(a, b));
    b.DeliverTown = "berlin";
    EXPECT_FALSE(SameDelivery(a, b));
    b = a;
    b.DeliverZipCode = "10116";
    EXPECT_FALSE(SameDelivery(a, b));
    b = a;
    b.DeliverReferenzDate = "";
    EXPECT_FALSE(SameDelivery(a, b));
}

// ---- TAutoFillSetup

class FakeField : public ITextField
{
public:
    explicit FakeField(std::string text) : m_text(std::move(text)) {}
    [[nodiscard]] std::string text() const override { return m_text; }
    // Each call counts as a write, even when the text is unchanged.
    void setText(const std::string& text) override
    {
        m_text = text;
        ++m_writes;
    }
    std::string m_text;
    int m_writes = 0;
};

struct ApplyCase
{
    const char* name;
    int index;
    const char* source;
    const char* fieldBefore;
    bool overwrite;
    // Apply's expected return value. Every case with a source set expects true, even when the
    // field keeps its text.
    bool assigned;
    const char* fieldAfter;
};

void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

// Traced from the cases: the source key's letter case is ignored, a filled field is kept unless
// OverwriteFilled is set, and a number is written as its text. Indexes 7 and 9 take R2 from the
// address, while index 8 finds nothing under the order key Info3. With OverwriteFilled, an empty
// result still replaces typed text.
const ApplyCase kApplyCases[] = {
    {"NoSource", 0, "", "", false, false, ""},
    {"OrderSourceFillsEmptyField", 0, "Info3", "", false, true, "Projekt Nord"},
    {"KeyLetterCaseIgnored", 1, "INFO3", "", false, true, "Projekt Nord"},
    {"FilledFieldKept", 2, "Info3", "typed", false, true, "typed"},
    {"OverwriteReplacesFilledField", 2, "Info3", "typed", true, true, "Projekt Nord"},
    {"OverwriteWithEmptyValue", 5, "Info9", "typed", true, true, ""},
    {"AddressSourceForTelephone", 7, "R2", "", false, true, "Einkauf"},
    {"AddressSourceForVatId", 9, "R2", "", false, true, "Einkauf"},
    {"OrderSourceForSalesOrder", 10, "PrintUID", "", false, true, "2024-0017"},
    {"AddressIndexDoesNotReadOrder", 8, "Info3", "", false, true, ""},
    {"NumberSourceAsText", 6, "ID", "", false, true, "17"},
};

class ApplyTest : public testing::TestWithParam<ApplyCase>
{
};

TEST_P(ApplyTest, FillsTheFieldFromItsSource)
{
    const ApplyCase& c = GetParam();
    TKMJSONObject order;
    order.Load(std::filesystem::path(XR_TEST_DATA_DIR) / "order_small.json", true);
    TAutoFillSetup setup;
    // Sources is indexed by field number. Only the tested index is set, and all others stay empty.
    setup.Sources[static_cast<std::size_t>(c.index)] = c.source;
    setup.OverwriteFilled = c.overwrite;
    FakeField field(c.fieldBefore);
    EXPECT_EQ(setup.Apply(order, c.index, field), c.assigned);
    EXPECT_EQ(field.text(), c.fieldAfter);
}

INSTANTIATE_TEST_SUITE_P(All, ApplyTest, testing::ValuesIn(kApplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AutoFillTest, KeysFollowTheFieldIndex)
{
    EXPECT_STREQ(TAutoFillSetup::keyOf(0), "SellerIdenfication");
    EXPECT_STREQ(TAutoFillSetup::keyOf(1), "InVoicePeriod");
    EXPECT_STREQ(TAutoFillSetup::keyOf(9), "AdressCompanyID");
    EXPECT_STREQ(TAutoFillSetup::keyOf(10), "SalesOrderID");
    // Index 11 is past the last key and gives an empty text instead of failing.
    EXPECT_STREQ(TAutoFillSetup::keyOf(11), "");
}

TEST_F(SettingsTest, AutoFillCountsAssignedKeysOfItsFile)
{
    TAutoFillSetup fresh;
    fresh.Load(file("auto.json"));
    // Loading a missing file leaves no source assigned.
    EXPECT_EQ(fresh.CountAssigned(), 0);

    TAutoFillSetup out;
    out.Sources[1] = "Info2";
    out.Sources[8] = "L4";
    out.Save(file("auto.json"));
    TAutoFillSetup in;
    in.Load(file("auto.json"));
    EXPECT_EQ(in.CountAssigned(), 2);
    EXPECT_EQ(in.Sources[1], "Info2");
    EXPECT_EQ(in.Sources[8], "L4");
    // Keys are written in index order with empty ones included, so index 1 is child 1.
    // CountAssigned counts only the non-empty ones, which gives 2 here.
    EXPECT_EQ(in.Document().child(1).name(), "InVoicePeriod");
}

// ---- E-mail records

TEST_F(SettingsTest, SelfEMailRoundTrip)
{
    TSelfEMailSetup out;
    out.AccountName = "B\xfcro";
    out.Save(file("self.email.json"));
    EXPECT_EQ(fileText("self.email.json"), R"({"AccountName":"B\u00fcro"})");
    TSelfEMailSetup in;
    in.Load(file("self.email.json"));
    EXPECT_EQ(in.AccountName, "B\xfcro");
}

struct LastDateCase
{
    const char* name;
    const char* json;
    bool raises;
    TDateTime value;
};

void PrintTo(const LastDateCase& c, std::ostream* os)
{
    *os << c.name;
}

// A date with or without a trailing Z reads to the same value, and a missing or empty value gives
// 0. Text that is no date, an impossible month and a plain number all raise EKMError.
const LastDateCase kLastDates[] = {
    {"Missing", R"({"Email":"a@b.de"})", false, 0},
    {"Empty", R"({"LastDateTime":""})", false, 0},
    {"WithZ", R"({"LastDateTime":"2024-03-05T14:30:15.250Z"})", false, encodeDateTime(2024, 3, 5, 14, 30, 15, 250)},
    {"WithoutZ", R"({"LastDateTime":"2024-03-05T14:30:15.250"})", false, encodeDateTime(2024, 3, 5, 14, 30, 15, 250)},
    {"Garbage", R"({"LastDateTime":"gestern"})", true, 0},
    {"ImpossibleMonth", R"({"LastDateTime":"2024-13-05T14:30:15.250Z"})", true, 0},
    {"Number", R"({"LastDateTime":45000})", true, 0},
};

class LastDateTimeTest : public SettingsTest, public testing::WithParamInterface<LastDateCase>
{
};

TEST_P(LastDateTimeTest, LoadConvertsOrRaises)
{
    writeBytes(file("email.json"), GetParam().json);
    TCustomerEMailSetup setup;
    if (GetParam().raises) {
        EXPECT_THROW(setup.Load(file("email.json")), EKMError);
    } else {
        setup.Load(file("email.json"));
        EXPECT_DOUBLE_EQ(setup.LastDateTime, GetParam().value);
    }
}

INSTANTIATE_TEST_SUITE_P(All, LastDateTimeTest, testing::ValuesIn(kLastDates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, CustomerEMailSaveStampsTheLocalTime)
{
    // Fixes the clock so the stamp is known. It is reset right after Save, so later tests see the
    // real clock.
    setClockForTesting([] { return encodeDateTime(2024, 12, 24, 9, 5, 7, 30); });
    TCustomerEMailSetup out;
    out.Email = "rechnung@amt.de";
    out.Save(file("email.json"));
    setClockForTesting(nullptr);
    EXPECT_DOUBLE_EQ(out.LastDateTime, encodeDateTime(2024, 12, 24, 9, 5, 7, 30));
    // Milliseconds are written with three digits (30 as 030), a Z is appended to the local time,
    // and LastDateTime comes before Email.
    EXPECT_EQ(fileText("email.json"), R"({"LastDateTime":"2024-12-24T09:05:07.030Z","Email":"rechnung@amt.de"})");
    TCustomerEMailSetup in;
    in.Load(file("email.json"));
    EXPECT_EQ(in.Email, "rechnung@amt.de");
    EXPECT_DOUBLE_EQ(in.LastDateTime, out.LastDateTime);
}

} // namespace
