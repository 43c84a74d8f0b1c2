/*
 * These tests run AttachmentListForm against a real scratch folder on a POSIX system. They check
 * which files addFile copies into the attachment folder and how it asks before overwriting a
 * listed name. They also cover how removeRows picks the next row, how headerText counts and sizes
 * the files, and how files above kMaxEmbeddedFileBytes are refused. Finally, they check how .url
 * link files are written, read back and rewritten. Each test gets a fresh fixture: SetUp points
 * TMPDIR at the scratch folder and gives the form the attachment folder with a trailing slash, and
 * TearDown restores TMPDIR.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "common/error.h"
#include "common/file_routines.h"
#include "session/attachment_list_form.h"
#include "support/expect_throw.h"
#include "support/file_text.h"
#include "support/scratch_folder.h"
#include "writer/attachment_folder.h"

namespace {

namespace fs = std::filesystem;

// An attachment folder and a source folder in a scratch folder that is also TMPDIR (for new link files).
class AttachmentListFormTest : public testing::Test
{
protected:
    // The earlier TMPDIR is saved first, because setenv with overwrite 1 replaces it for the whole
    // process.
    void SetUp() override
    {
        if (const char* previous = std::getenv("TMPDIR"))
            m_previousTmp = previous;
        ::setenv("TMPDIR", m_scratch.path().c_str(), 1);
        m_folder = m_scratch.path() / "1001" / "attachments";
        fs::create_directories(m_folder);
        m_source = m_scratch.path() / "quelle";
        fs::create_directories(m_source);
        m_form.setFolder(m_folder.string() + "/");
    }
    // TMPDIR is restored, or unset if it had no value before, so later tests in the process do not
    // still see this test's scratch path.
    void TearDown() override
    {
        if (m_previousTmp)
            ::setenv("TMPDIR", m_previousTmp->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // Every question addFile asks is recorded in m_questions and answered with the fixed answer.
    // With the default true, overwriting is accepted.
    bool add(const fs::path& file, bool answer = true)
    {
        return m_form.addFile(file, [&](const std::string& text) {
            m_questions.push_back(text);
            return answer;
        });
    }

    // This member is declared first, so the scratch folder is created before, and destroyed after,
    // the form and paths that use it.
    ScratchFolder m_scratch;
    // The optional tells an unset TMPDIR apart from one that was set to an empty string.
    std::optional<std::string> m_previousTmp;
    fs::path m_folder;
    fs::path m_source;
    AttachmentListForm m_form;
    std::vector<std::string> m_questions;
};

struct KindCase
{
    const char* name;
    const char* file;
    bool added;
};

class AttachmentKinds : public AttachmentListFormTest, public testing::WithParamInterface<KindCase>
{
};

TEST_P(AttachmentKinds, OnlyAcceptedRegularFilesAreAdded)
{
    const fs::path file = m_source / GetParam().file;
    // The "folder" case makes a directory named Ordner.pdf, so an accepted extension alone is
    // shown not to be enough.
    if (std::string(GetParam().name) == "folder")
        fs::create_directories(file);
    else
        writeFile(file, "inhalt");
    // The return value, the listed names and the copy in the folder must all agree on whether the
    // file was added.
    EXPECT_EQ(add(file), GetParam().added);
    EXPECT_EQ(m_form.names.size(), GetParam().added ? 1u : 0u);
    EXPECT_EQ(fs::exists(m_folder / GetParam().file), GetParam().added);
}

INSTANTIATE_TEST_SUITE_P(All, AttachmentKinds,
                         testing::Values(KindCase{"pdf", "Lieferschein.pdf", true},
                                         KindCase{"capitalPdf", "SCAN.PDF", true},
                                         KindCase{"xlsx", "Stunden.xlsx", true}, KindCase{"jpeg", "Foto.jpeg", false},
                                         KindCase{"txt", "Notiz.txt", false}, KindCase{"folder", "Ordner.pdf", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each source here has a .pdf name but is refused: a symbolic link to a real PDF, a FIFO, a name
// with a character outside the single-byte set, and a ".." path to a file that does not exist.
// Nothing is listed or copied.
TEST_F(AttachmentListFormTest, UnsafeSourcesAreIgnored)
{
    writeFile(m_source / "echt.pdf", "geheim");
    fs::create_symlink(m_source / "echt.pdf", m_source / "verweis.pdf");
    ASSERT_EQ(::mkfifo((m_source / "rohr.pdf").c_str(), 0600), 0);
    writeFile(m_source / "Gr\xc3\xb6\xc3\x9f"
                         "e\xe2\x82\xac\xe2\x9c\x93.pdf",
              "x"); // a check mark has no byte
    EXPECT_FALSE(add(m_source / "verweis.pdf"));
    EXPECT_FALSE(add(m_source / "rohr.pdf"));
    EXPECT_FALSE(add(m_source / "Gr\xc3\xb6\xc3\x9f"
                                "e\xe2\x82\xac\xe2\x9c\x93.pdf"));
    EXPECT_FALSE(add(m_source / ".." / "quelle" / "fehlt.pdf"));
    EXPECT_TRUE(m_form.names.empty());
    EXPECT_TRUE(fs::is_empty(m_folder));
    // Without a folder (no order loaded) nothing is added at all.
    AttachmentListForm unloaded;
    // A form never given a folder refuses even a regular PDF, called here with an empty question
    // callback.
    EXPECT_FALSE(unloaded.addFile(m_source / "echt.pdf", {}));
}

// Listed names are matched without regard to case, so plan.PDF meets Plan.pdf. The question names
// the full source path. Answering no returns false and keeps "alt". Answering yes replaces the
// content, but the listed name stays "Plan.pdf".
TEST_F(AttachmentListFormTest, AListedNameAsksBeforeOverwriting)
{
    writeFile(m_source / "a" / "Plan.pdf", "alt");
    writeFile(m_source / "b" / "plan.PDF", "neu");
    ASSERT_TRUE(add(m_source / "a" / "Plan.pdf"));
    EXPECT_FALSE(add(m_source / "b" / "plan.PDF", false));
    ASSERT_EQ(m_questions.size(), 1u);
    EXPECT_EQ(m_questions[0], (m_source / "b" / "plan.PDF").string() + " ist bereits vorhanden. \xdc"
                                                                       "berschreiben?");
    EXPECT_EQ(fileTextOrMissing(m_folder / "Plan.pdf"), "alt");
    EXPECT_TRUE(add(m_source / "b" / "plan.PDF", true));
    EXPECT_EQ(fileTextOrMissing(m_folder / "Plan.pdf"), "neu");
    EXPECT_EQ(m_form.names, std::vector<std::string>{"Plan.pdf"});
}

// Adding the very file that already sits in the folder under a listed name succeeds, leaves its
// content as it was and adds no second name.
TEST_F(AttachmentListFormTest, TheFolderOwnFileAddedAgainIsKept)
{
    writeFile(m_folder / "Plan.pdf", "einzig");
    m_form.names = {"Plan.pdf"};
    EXPECT_TRUE(add(m_folder / "Plan.pdf"));
    EXPECT_EQ(fileTextOrMissing(m_folder / "Plan.pdf"), "einzig");
    EXPECT_EQ(m_form.names.size(), 1u);
}

// selected lists the rows to remove, focused is the focused row (-1 for none), left is the
// expected remaining names, and select is the row removeRows should return (-1 for none).
struct RemoveCase
{
    const char* name;
    std::vector<int> selected;
    int focused;
    std::vector<std::string> left;
    int select;
};

class AttachmentRemoval : public AttachmentListFormTest, public testing::WithParamInterface<RemoveCase>
{
};

TEST_P(AttachmentRemoval, SelectsTheFocusedRowOrTheFirst)
{
    m_form.names = {"a.pdf", "b.pdf", "c.pdf", "d.pdf"};
    writeFile(m_folder / "b.pdf", "b");
    EXPECT_EQ(m_form.removeRows(GetParam().selected, GetParam().focused), GetParam().select);
    EXPECT_EQ(m_form.names, GetParam().left);
    EXPECT_TRUE(fs::exists(m_folder / "b.pdf")); // files stay until the next generate run
}

// The focused index is selected again if it still exists after removal, otherwise row 0, or -1
// when no row is left. "middle" keeps index 1, which is now c.pdf. In "end" index 3 is gone, so 0
// is selected. In "several" only 2 rows remain, so index 2 is gone and 0 is selected. The order of
// the selected indices does not matter.
INSTANTIATE_TEST_SUITE_P(All, AttachmentRemoval,
                         testing::Values(RemoveCase{"middle", {1}, 1, {"a.pdf", "c.pdf", "d.pdf"}, 1},
                                         RemoveCase{"end", {3}, 3, {"a.pdf", "b.pdf", "c.pdf"}, 0},
                                         RemoveCase{"several", {0, 2}, 2, {"b.pdf", "d.pdf"}, 0},
                                         RemoveCase{"all", {3, 1, 0, 2}, 0, {}, -1},
                                         RemoveCase{"noFocus", {1}, -1, {"a.pdf", "c.pdf", "d.pdf"}, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each entry in files is written into the folder with the given byte count and listed. extraNames
// adds listed .txt names that have no file.
struct HeaderCase
{
    const char* name;
    std::vector<std::pair<std::string, std::size_t>> files;
    std::size_t extraNames;
    std::string header;
};

class AttachmentHeader : public AttachmentListFormTest, public testing::WithParamInterface<HeaderCase>
{
};

TEST_P(AttachmentHeader, CountsAndSizesInGermanFormat)
{
    for (const auto& [name, size] : GetParam().files) {
        writeFile(m_folder / name, std::string(size, 'x'));
        m_form.names.push_back(name);
    }
    for (std::size_t i = 0; i < GetParam().extraNames; ++i)
        m_form.names.push_back("nicht erlaubt " + std::to_string(i) + ".txt");
    // Every header ends with the list of allowed extensions.
    EXPECT_EQ(m_form.headerText(), GetParam().header + " [ Erlaubte Anh\xe4nge: pdf,png,jpg,csv,xlsx,ods ]");
}

// Sizes are byte sums / 1024 with German separators. 1000 + 536 = 1536 bytes gives "1,50 KB". 1536
// * 1024 + 5 bytes gives "1.536,00 KB". The 1233 extra .txt names have no file yet raise no error,
// and they still raise the count to 1.234.
INSTANTIATE_TEST_SUITE_P(
    All, AttachmentHeader,
    testing::Values(
        HeaderCase{"none", {}, 0, "<b>Keine</b> Anh\xe4nge"},
        HeaderCase{"one", {{"a.pdf", 2048}}, 0, "<b>1</b> Anh\xe4nge <b>2,00 KB</b>"},
        HeaderCase{"two", {{"a.pdf", 1000}, {"b.PNG", 536}}, 0, "<b>2</b> Anh\xe4nge <b>1,50 KB</b>"},
        HeaderCase{"manyItems", {{"gross.pdf", 1536 * 1024 + 5}}, 1233, "<b>1.234</b> Anh\xe4nge <b>1.536,00 KB</b>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AttachmentListFormTest, AVanishedFileIsAnOSError)
{
    m_form.names = {"weg.pdf"};
    // A listed allowed name whose file is missing from a loaded folder raises EKMError with the
    // text "OSError".
    EXPECT_THROW_MSG((void)m_form.headerText(), EKMError, "OSError");
    // Without a folder there are no sizes and nothing to miss.
    AttachmentListForm unloaded;
    unloaded.names = {"weg.pdf"};
    EXPECT_EQ(unloaded.headerText(), "<b>1</b> Anh\xe4nge [ Erlaubte Anh\xe4nge: pdf,png,jpg,csv,xlsx,ods ]");
}

// Exactly kMaxEmbeddedFileBytes is accepted, while one byte more is refused and not copied. The
// refusal text waits in the form until takeRefusals returns it, and a second call then finds none.
TEST_F(AttachmentListFormTest, AFileTooLargeToEmbedIsRefusedAndNamed)
{
    writeFile(m_source / "Scan gross.pdf", std::string(kMaxEmbeddedFileBytes + 1, 'x'));
    writeFile(m_source / "Grenze.pdf", std::string(kMaxEmbeddedFileBytes, 'x'));
    EXPECT_FALSE(add(m_source / "Scan gross.pdf"));
    EXPECT_TRUE(add(m_source / "Grenze.pdf"));
    EXPECT_EQ(m_form.names, std::vector<std::string>{"Grenze.pdf"});
    EXPECT_FALSE(fs::exists(m_folder / "Scan gross.pdf"));
    EXPECT_EQ(m_form.takeRefusals(),
              std::vector<std::string>{"Die Datei Scan gross.pdf ist gr\xf6\xdf"
                                       "er als 7 MB und kann nicht in die XRechnung eingebettet werden. Legen Sie das "
                                       "Dokument im Netz ab und geben Sie mit \"+Url\" die Adresse an, unter der es "
                                       "zu finden ist."});
    EXPECT_TRUE(m_form.takeRefusals().empty());
}

// takeCountChange starts false. It reports a change of names once, including a direct assignment,
// and reports false again until the next change.
TEST_F(AttachmentListFormTest, CountChangesAreTakenOnce)
{
    EXPECT_FALSE(m_form.takeCountChange());
    m_form.names = {"a.pdf"};
    EXPECT_TRUE(m_form.takeCountChange());
    EXPECT_FALSE(m_form.takeCountChange());
}

TEST_F(AttachmentListFormTest, ALinkTypedTwiceGetsTwoFilesAndCanBeEdited)
{
    ASSERT_TRUE(m_form.addLink("https://www.example.org/gross", {}));
    ASSERT_TRUE(m_form.addLink("https://www.example.org/gross", {}));
    EXPECT_EQ(m_form.names, (std::vector<std::string>{"example.orggross.url", "example.orggross.1.url"}));
    EXPECT_EQ(fileTextOrMissing(m_folder / "example.orggross.1.url"),
              "[InternetShortcut]\r\nURL=https://www.example.org/gross\r\n");
    EXPECT_EQ(m_form.linkAddress(1), "https://www.example.org/gross");
    m_form.setLinkAddress(1, "https://example.org/neu");
    EXPECT_EQ(m_form.linkAddress(1), "https://example.org/neu");
    EXPECT_FALSE(m_form.addLink("", {}));
}

// linkAddress yields no value in each of these cases: a file without the [InternetShortcut]
// header, a symbolic link to a link file outside the folder, a PDF, and a name that leads out of
// the folder through "..".
TEST_F(AttachmentListFormTest, LinkFilesWithoutHeaderOrOutsideTheFolderHaveNoAddress)
{
    writeFile(m_folder / "kaputt.url", "URL=https://example.org\r\n");
    writeFile(m_source / "draussen.url", "[InternetShortcut]\r\nURL=https://example.org\r\n");
    fs::create_symlink(m_source / "draussen.url", m_folder / "verweis.url");
    writeFile(m_folder / "a.pdf", "x");
    m_form.names = {"kaputt.url", "verweis.url", "a.pdf", "../quelle/draussen.url"};
    for (int row = 0; row < 4; ++row)
        EXPECT_FALSE(m_form.linkAddress(row)) << row;
    // Rewriting a link file in the folder replaces a symbolic link there instead of writing through it.
    m_form.setLinkAddress(1, "https://example.org/neu");
    // The file outside the folder keeps its old address.
    EXPECT_EQ(fileTextOrMissing(m_source / "draussen.url"), "[InternetShortcut]\r\nURL=https://example.org\r\n");
}

TEST(AttachmentDialogFilter, NamesEveryKind)
{
    EXPECT_EQ(AttachmentListForm::dialogFilterDescription(),
              "Unterst\xfctzte Dateien PDF Dateien(.pdf) PNG Dateien(.png) JPG Dateien(.jpg) CSV Dateien(.csv) "
              "Excel Tabellen(.xlsx) Openoffice Tabellen(.ods) ExternalReference(.url)");
    EXPECT_EQ(AttachmentListForm::dialogFilterPatterns(), "*.pdf;*.png;*.jpg;*.csv;*.xlsx;*.ods;*.url");
    // The folder key joins a fixed prefix with the given number, while the filter index key is
    // fixed.
    EXPECT_EQ(AttachmentListForm::dialogFolderKey("1001"), "OSOpenSaveFile.XRechnung.Path.1001");
    EXPECT_EQ(AttachmentListForm::dialogFilterIndexKey(), "OSOpenSaveFile.XRechnung.FI");
}

} // namespace
