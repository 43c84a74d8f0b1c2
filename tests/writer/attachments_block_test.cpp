/*
 * Tests for the attachment writer. Its free functions check a file's kind by extension, sanitize
 * names, assign ids, encode addresses, validate web addresses, Base64-encode and split the list
 * text. appendAttachmentBlocks and SyncAttachmentFolder take the customer's CR/LF attachment list
 * by reference and rewrite it in place. They may also delete unlisted files from the attachment
 * folder unless AttachmentTidy::KeepUnlisted is passed. Any refusal throws EKMError with a German
 * message, leaves the output lines empty and leaves the list untouched. Fixture tests write files
 * with writeAttachment, set m_customer.Attachments, then check the returned blocks, the rewritten
 * list and what is left on disk.
 */
#include "writer/attachments_block.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "testkit/system_env.h"
#include "writer/frame_fixture.h"

namespace {

namespace fs = std::filesystem;

class AttachmentsBlockTest : public FrameFixture
{
protected:
    // Appends into a fresh XmlLines each time. The call may rewrite m_customer.Attachments and
    // tidy the folder, so tests read the list again after calling this.
    std::vector<std::string> blocks()
    {
        XmlLines lines;
        appendAttachmentBlocks(lines, m_customer.Attachments, m_attachmentFolder);
        return lines.toVector();
    }
    // Looks at the attachments subfolder directly, not through the writer's own name matching, so
    // it reports the exact spelling present on disk.
    bool inFolder(const std::string& name) const { return fs::exists(m_folder.path() / "attachments" / name); }
    // Plain string concatenation, so m_attachmentFolder must already end in a separator; the
    // folder strings built later end in "/" for the same reason.
    std::string path(const std::string& name) const { return m_attachmentFolder + name; }
};

// One row per path: the expected answers of IsAcceptedFile and IsUrlFile and the MIME code, where
// nullptr means MimeTypeOf must throw.
struct KindCase
{
    const char* path;
    bool accepted;
    bool url;
    const char* mime;
};

// Extensions match regardless of letter case ("Plan.PDF", "Link.URL"), but ".jpeg" is refused
// while ".JPG" is accepted. Only the last path element counts, so "ordner.pdf/datei" has no
// extension, just like "ohne".
const KindCase kKinds[] = {
    {"a/Plan.pdf", true, false, "application/pdf"},
    {"Plan.PDF", true, false, "application/pdf"},
    {"Bild.png", true, false, "image/png"},
    {"Plan.JPG", true, false, "image/jpeg"},
    {"Plan.jpeg", false, false, nullptr},
    {"Liste.csv", true, false, "text/csv"},
    {"Tabelle.xlsx", true, false, "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"Tabelle.ods", true, false, "application/vnd.oasis.opendocument.spreadsheet"},
    {"Link.URL", true, true, "InternetShortcut"},
    {"Brief.docx", false, false, nullptr},
    {"Scan.tif", false, false, nullptr},
    {"ohne", false, false, nullptr},
    {"ordner.pdf/datei", false, false, nullptr},
};

TEST(AttachmentKinds, OnlyTheListedExtensionsAreAccepted)
{
    for (const auto& c : kKinds) {
        EXPECT_EQ(IsAcceptedFile(c.path), c.accepted) << c.path;
        EXPECT_EQ(IsUrlFile(c.path), c.url) << c.path;
        // A refused path has no MIME code at all; MimeTypeOf throws instead of returning an empty
        // one.
        if (c.mime != nullptr)
            EXPECT_EQ(MimeTypeOf(c.path).MimeCode, c.mime) << c.path;
        else
            EXPECT_THROW_MSG((void)MimeTypeOf(c.path), EKMError, "Falscher MIME Typ");
    }
}

TEST(AttachmentNames, SafeFileNameReplacesOnlyInTheFileName)
{
    // Spaces and both parentheses each become '-', giving "Angebot--1-.pdf"; the dot before the
    // extension stays.
    EXPECT_EQ(SafeFileName("Angebot (1).pdf"), "Angebot--1-.pdf");
    // Only the part after the last separator is rewritten; the blank in "Daten x" survives, while
    // the one in "Preis liste" becomes '-'.
    EXPECT_EQ(SafeFileName("C:\\Daten x\\Preis liste.pdf"), "C:\\Daten x\\Preis-liste.pdf");
    // Underscore and digits are kept, and the single byte above ASCII is replaced by one '-', with
    // forward slashes also treated as separators.
    EXPECT_EQ(SafeFileName("/tmp/a b/M\xfcller_2024.csv"), "/tmp/a b/M-ller_2024.csv");
    EXPECT_EQ(SafeFileName(""), "");
}

TEST(AttachmentNames, PlainNamesOnly)
{
    // A leading dot and a double dot inside the name are still plain names; only path structure,
    // drive prefixes and control bytes are refused below.
    for (const char* name : {"Plan.pdf", "Angebot (1).pdf", ".versteckt.csv", "a..b.pdf"})
        EXPECT_TRUE(isPlainAttachmentName(name)) << name;
    for (const char* name : {"", ".", "..", "../Plan.pdf", "sub/Plan.pdf", "sub\\Plan.pdf", "/etc/passwd", "C:Plan.pdf",
                             "C:\\Plan.pdf", "Plan\x01.pdf"})
        EXPECT_FALSE(isPlainAttachmentName(name)) << name;
}

TEST(AttachmentIds, SafeNamesAreNumberedWhenTheyRepeat)
{
    // Ids are the sanitized file names without their folders. A repeat, compared regardless of
    // letter case, gets "n." in front, counting repeats: "Preis liste.pdf" and "Preis-liste.pdf"
    // both sanitize to "Preis-liste.pdf", so the second becomes "1.Preis-liste.pdf".
    // "preis-LISTE.pdf" differs only in case, so it becomes "2.preis-LISTE.pdf".
    EXPECT_EQ(AssignAttachmentIds({"/x/Preis liste.pdf", "/x/Preis-liste.pdf", "/x/preis-LISTE.pdf", "/y/Plan.pdf"}),
              (std::vector<std::string>{"Preis-liste.pdf", "1.Preis-liste.pdf", "2.preis-LISTE.pdf", "Plan.pdf"}));
    EXPECT_EQ(AssignAttachmentIds({"/x/A&B.pdf"}), std::vector<std::string>{"A-B.pdf"});
}

// The input holds Windows-1252 bytes; the expected URI is percent-encoded UTF-8.
struct UriCase
{
    const char* name;
    std::string cp1252;
    std::string uri;
};

// Bytes above ASCII are first converted to UTF-8 and then escaped byte by byte. A valid %XX escape
// is left as is, while a '%' not followed by two hex digits becomes %25. Only the first '#' opens
// the fragment, and square brackets are kept only inside the host.
const UriCase kUriCases[] = {
    {"PlainStaysAsItIs", "https://example.org/a/b?c=d&e=f#g", "https://example.org/a/b?c=d&e=f#g"},
    {"UmlautAndBlankAsUtf8",
     "https://example.com/Pr\xfc"
     "f bericht",
     "https://example.com/Pr%C3%BCf%20bericht"},
    {"EuroSignOfWindows1252", "https://example.com/\x80", "https://example.com/%E2%82%AC"},
    {"SubDelimitersStay", "ftp://example.org/a+b*c!$'(),;=:@~", "ftp://example.org/a+b*c!$'(),;=:@~"},
    {"EscapesStayAndLonePercentIsEncoded", "https://example.org/a%20b%zz%4", "https://example.org/a%20b%25zz%254"},
    {"UnsafeAsciiIsEncoded", "https://example.org/<a>\"{b}|c\\d^e`f",
     "https://example.org/%3Ca%3E%22%7Bb%7D%7Cc%5Cd%5Ee%60f"},
    {"SecondHashIsEncoded", "https://example.org/a#b#c", "https://example.org/a#b%23c"},
    {"BracketsOnlyInTheHost", "http://[::1]:8080/a[1]", "http://[::1]:8080/a%5B1%5D"},
    {"ControlsAreEncoded", "https://example.org/a\tb\x7f", "https://example.org/a%09b%7F"},
};

class UriEncodingTest : public testing::TestWithParam<UriCase>
{
};

TEST_P(UriEncodingTest, EncodesAsUtf8Bytes)
{
    EXPECT_EQ(UrlEncode(GetParam().cp1252), GetParam().uri);
}

// Each case is reported under its name field, so the names must be unique and consist only of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, UriEncodingTest, testing::ValuesIn(kUriCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AttachmentLinks, OnlyAbsoluteHttpHttpsAndFtpAddressesAreWebAddresses)
{
    // The scheme is matched regardless of case, and a blank in the path is still accepted. User
    // info, a port, an IPv6 host and bytes above ASCII in host and path all pass.
    for (const char* link : {"https://example.org", "HTTP://example.org/a b", "ftp://user:pw@files.example.org:21/x",
                             "https://example.org:8443/?q", "http://[2001:db8::1]/",
                             "https://b\xfc"
                             "cher.example/\xfc"})
        EXPECT_TRUE(IsWebAddress(link)) << link;
    // Refused cases: a missing "//", an empty host, a non-numeric port, a blank in the host, CR/LF
    // anywhere, schemes other than http, https and ftp, and an unclosed IPv6 bracket.
    for (const char* link :
         {"", "kein url", "www.example.org", "example.org/x", "mailto:a@example.org", "file:///C:/x.pdf",
          "https:/example.org", "https://", "https:///pfad", "https://:80/", "https://example.org:8o/",
          "https://exa mple.org/", "https://example.org/a\r\nb", "javascript://example.org/", "http://[::1/"})
        EXPECT_FALSE(IsWebAddress(link)) << link;
}

TEST(AttachmentEncoding, Base64OfTheRfcVectors)
{
    // The last vector checks the high alphabet characters: bytes 00 ff fe split into the 6-bit
    // groups 0, 15, 63 and 62, which are "A", "P", "/" and "+".
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\x00\xff\xfe", 3), "AP/+"},
    };
    for (const auto& [in, out] : vectors)
        EXPECT_EQ(base64Encode(in), out) << in;
}

TEST(AttachmentList, SplitsAtEveryKindOfLineBreak)
{
    // CRLF, LF and a lone CR each end one entry, and CRLF counts as a single break, not two.
    EXPECT_EQ(splitAttachmentList("a.pdf\r\nb.pdf\nc.pdf\rd.pdf"),
              (std::vector<std::string>{"a.pdf", "b.pdf", "c.pdf", "d.pdf"}));
    // A final break adds no empty entry, but a blank line between breaks does, giving {"a.pdf",
    // ""}.
    EXPECT_EQ(splitAttachmentList("a.pdf\r\n\r\n"), (std::vector<std::string>{"a.pdf", ""}));
    EXPECT_TRUE(splitAttachmentList("").empty());
}

TEST_F(AttachmentsBlockTest, AnEmptyFileIsRefusedNotWrittenAsAnEmptyElement)
{
    writeAttachment("Plan.pdf", "%PDF");
    writeAttachment("Leer.csv", "");
    m_customer.Attachments = "Plan.pdf\r\nLeer.csv\r\n";
    XmlLines lines;
    // Plan.pdf comes first and is valid, yet nothing is appended: the whole call fails before any
    // block is written.
    EXPECT_THROW_MSG(appendAttachmentBlocks(lines, m_customer.Attachments, m_attachmentFolder), EKMError,
                     "Der Anhang Leer.csv ist leer und kann nicht in die XRechnung eingebettet werden.");
    EXPECT_TRUE(lines.empty());
    // A refused file is not deleted from the folder.
    EXPECT_TRUE(inFolder("Leer.csv"));
}

TEST_F(AttachmentsBlockTest, AVanishedFileIsRefusedAndStaysListed)
{
    writeAttachment("Plan.pdf", "%PDF");
    writeAttachment("Notiz.docx", "x");
    // Weg.docx is missing too, but it is not an accepted kind, so the error names plain.PDF, the
    // missing file of an accepted kind.
    m_customer.Attachments = "Plan.pdf\r\nWeg.docx\r\nplain.PDF\r\n";
    XmlLines lines;
    EXPECT_THROW_MSG(appendAttachmentBlocks(lines, m_customer.Attachments, m_attachmentFolder), EKMError,
                     "Die Datei des Anhangs plain.PDF ist nicht mehr im Ordner der Anh\xe4nge. Entfernen Sie den "
                     "Anhang aus der Liste oder f\xfcgen Sie die Datei erneut hinzu.");
    EXPECT_TRUE(lines.empty());
    // On failure the list stays exactly as given, including the line for the vanished .docx, and
    // unlisted files such as Notiz.docx are not tidied away.
    EXPECT_EQ(m_customer.Attachments, "Plan.pdf\r\nWeg.docx\r\nplain.PDF\r\n");
    EXPECT_TRUE(inFolder("Notiz.docx"));

    // Back in the folder (in another letter case), it is embedded.
    writeAttachment("PLAIN.pdf", "%PDF-zurueck");
    const auto written = blocks();
    // All blocks come back as a single element. Here it still holds Plan.pdf, plus plain.PDF now
    // matched to "PLAIN.pdf" regardless of letter case.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_NE(written[0].find(base64Encode("%PDF-zurueck")), std::string::npos);
}

TEST_F(AttachmentsBlockTest, AFileTooLargeToEmbedIsRefused)
{
    // The size limit is inclusive: a file of exactly kMaxEmbeddedFileBytes is embedded, and one
    // byte more is refused.
    writeAttachment("Grenze.pdf", std::string(kMaxEmbeddedFileBytes, 'x'));
    m_customer.Attachments = "Grenze.pdf\r\n";
    EXPECT_EQ(blocks().size(), 1u);
    writeAttachment("Scan gross.pdf", std::string(kMaxEmbeddedFileBytes + 1, 'x'));
    m_customer.Attachments = "Grenze.pdf\r\nScan gross.pdf\r\n";
    XmlLines lines;
    EXPECT_THROW_MSG(appendAttachmentBlocks(lines, m_customer.Attachments, m_attachmentFolder), EKMError,
                     "Der Anhang Scan gross.pdf ist gr\xf6\xdf"
                     "er als 7 MB und kann nicht in die XRechnung eingebettet werden. Legen Sie das Dokument im Netz "
                     "ab und geben Sie mit \"+Url\" die Adresse an, unter der es zu finden ist.");
    EXPECT_TRUE(lines.empty());
}

TEST_F(AttachmentsBlockTest, ALinkFileWithoutAWebAddressIsRefused)
{
    writeAttachment("Gut.url", "[InternetShortcut]\r\nURL=https://example.org/gut\r\n");
    writeAttachment("kein-url.url", "[InternetShortcut]\r\nURL=kein url\r\n");
    m_customer.Attachments = "Gut.url\r\nkein-url.url\r\n";
    XmlLines lines;
    // Unlike an empty or headerless .url file, which is skipped, an address that was read but
    // fails IsWebAddress throws, naming both the file and the address.
    EXPECT_THROW_MSG(appendAttachmentBlocks(lines, m_customer.Attachments, m_attachmentFolder), EKMError,
                     "Die Link-Datei kein-url.url enth\xe4lt keine g\xfcltige Adresse: kein url. Eine Adresse muss "
                     "vollst\xe4ndig sein und mit http://, https:// oder ftp:// beginnen. \xc4ndern Sie den Link mit "
                     "einem Doppelklick in der Liste der Anh\xe4nge, oder entfernen Sie ihn.");
    EXPECT_TRUE(lines.empty());
}

TEST_F(AttachmentsBlockTest, SyncDropsVanishedLinesAndDeletesUnlistedFiles)
{
    writeAttachment("Plan.pdf", "p");
    writeAttachment("Alt.pdf", "a");
    writeAttachment("BILD.png", "b");
    fs::create_directories(m_folder.path() / "attachments" / "Unterordner");
    m_customer.Attachments = "Weg.pdf\r\nWeg.docx\r\nPlan.pdf\r\n\r\nbild.PNG";
    // Drops list lines whose file has vanished unless they are of an accepted kind, drops blank
    // lines and ends the list with CRLF. It keeps the listed spelling and deletes unlisted files
    // but not subdirectories.
    SyncAttachmentFolder(m_customer.Attachments, m_attachmentFolder);
    // "bild.PNG" finds "BILD.png" as Windows would, also where the file system tells letter case apart. The
    // vanished PDF stays listed (the writer refuses it); the vanished file of another kind goes.
    EXPECT_EQ(m_customer.Attachments, "Weg.pdf\r\nPlan.pdf\r\nbild.PNG\r\n");
    EXPECT_TRUE(inFolder("BILD.png"));
    EXPECT_TRUE(inFolder("Plan.pdf"));
    EXPECT_FALSE(inFolder("Alt.pdf"));
    EXPECT_TRUE(fs::is_directory(m_folder.path() / "attachments" / "Unterordner"));
}

// A list that may not be complete drops its vanished lines but deletes nothing.
TEST_F(AttachmentsBlockTest, SyncWithAnIncompleteListKeepsUnlistedFiles)
{
    writeAttachment("Plan.pdf", "p");
    writeAttachment("Alt.pdf", "a");
    m_customer.Attachments = "Weg.docx\r\nPlan.pdf\r\n";
    SyncAttachmentFolder(m_customer.Attachments, m_attachmentFolder, AttachmentTidy::KeepUnlisted);
    EXPECT_EQ(m_customer.Attachments, "Plan.pdf\r\n");
    EXPECT_TRUE(inFolder("Plan.pdf"));
    EXPECT_TRUE(inFolder("Alt.pdf"));

    // The flag reaches appendAttachmentBlocks as well: with an empty list, Plan.pdf and Alt.pdf
    // are both unlisted, yet neither is deleted.
    m_customer.Attachments.clear();
    XmlLines lines;
    appendAttachmentBlocks(lines, m_customer.Attachments, m_attachmentFolder, AttachmentTidy::KeepUnlisted);
    EXPECT_TRUE(lines.toVector().empty());
    EXPECT_TRUE(inFolder("Plan.pdf"));
    EXPECT_TRUE(inFolder("Alt.pdf"));
}

TEST_F(AttachmentsBlockTest, ListLinesWithAFolderPartNeverReachOutsideTheAttachmentFolder)
{
    // A file beside the attachment folder and one in a subfolder of it.
    std::ofstream(m_folder.path() / "geheim.pdf") << "secret";
    fs::create_directories(m_folder.path() / "attachments" / "sub");
    std::ofstream(m_folder.path() / "attachments" / "sub" / "x.pdf") << "x";
    writeAttachment("Plan.pdf", "%PDF");
    // Holds a relative escape, an absolute path to the same file, subfolder paths with either
    // separator, and the "." and ".." entries; only the plain name survives.
    m_customer.Attachments = "../geheim.pdf\r\n" + (m_folder.path() / "geheim.pdf").string() +
                             "\r\nsub/x.pdf\r\nsub\\x.pdf\r\n.\r\n..\r\nPlan.pdf\r\n";
    const auto lines = blocks();
    EXPECT_EQ(m_customer.Attachments, "Plan.pdf\r\n");
    ASSERT_EQ(lines.size(), 1u);
    // The file beside the folder is neither embedded nor deleted, and neither is the one in the
    // subfolder.
    EXPECT_EQ(lines[0].find(base64Encode("secret")), std::string::npos);
    EXPECT_TRUE(fs::exists(m_folder.path() / "geheim.pdf"));
    EXPECT_TRUE(fs::exists(m_folder.path() / "attachments" / "sub" / "x.pdf"));
}

TEST_F(AttachmentsBlockTest, ASymbolicLinkInTheFolderIsNoAttachment)
{
    if (onWindows())
        GTEST_SKIP() << "symbolic links need a privilege on Windows";
    std::ofstream(m_folder.path() / "geheim.csv") << "secret";
    // A link inside the attachment folder pointing at a file outside it.
    fs::create_symlink(m_folder.path() / "geheim.csv", m_folder.path() / "attachments" / "link.csv");
    m_customer.Attachments = "link.csv\r\n";
    // The link is not read. Its list line is dropped, and the link itself is removed while its
    // target stays.
    EXPECT_TRUE(blocks().empty());
    EXPECT_EQ(m_customer.Attachments, "");
    // symlink_status makes exists test the link itself, not the file it points to.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_folder.path() / "attachments" / "link.csv")));
    EXPECT_TRUE(fs::exists(m_folder.path() / "geheim.csv"));
}

struct CaseCase
{
    const char* listed;
    const char* onDisk; // Windows-1252
};

// Each pair differs only in letter case. The third pair also differs in bytes above ASCII, so
// matching must fold case for Windows-1252 letters and not just for ASCII.
const CaseCase kCaseCases[] = {
    {"LEISTUNGSNACHWEIS.PDF", "Leistungsnachweis.pdf"},
    {"leistungsnachweis.pdf", "LEISTUNGSNACHWEIS.PDF"},
    {"\xdc"
     "BERSICHT-\x8a"
     "KODA.PDF",
     "\xfc"
     "bersicht-\x9a"
     "koda.pdf"}, // Windows-1252 letters beyond ASCII
};

TEST_F(AttachmentsBlockTest, AListedNameFindsItsFileWhateverTheLetterCase)
{
    for (const auto& c : kCaseCases) {
        SCOPED_TRACE(c.listed);
        // The folder is rebuilt empty for each case so that a file from an earlier case cannot be
        // the one matched.
        fs::remove_all(m_folder.path() / "attachments");
        fs::create_directories(m_folder.path() / "attachments");
        // pathFromCp1252 turns the Windows-1252 name into a file system path, so the file on disk
        // carries the intended letters.
        std::ofstream(pathFromCp1252(m_attachmentFolder + c.onDisk), std::ios::binary) << "%PDF-inhalt";
        m_customer.Attachments = std::string(c.listed) + "\r\n";
        const auto lines = blocks();
        // The list keeps its own spelling, and the file is neither renamed nor deleted as
        // unlisted.
        EXPECT_EQ(m_customer.Attachments, std::string(c.listed) + "\r\n");
        EXPECT_TRUE(fs::exists(pathFromCp1252(m_attachmentFolder + c.onDisk)));
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(base64Encode("%PDF-inhalt")), std::string::npos);
    }
}

TEST_F(AttachmentsBlockTest, AFileWhoseNameWindows1252CannotHoldIsLeftAlone)
{
    // Greek and CJK letters have no Windows-1252 byte; such a file is not the system's to delete.
    const fs::path foreign = m_folder.path() / "attachments" / fs::path(u8"\u03a9-Plan-\u6587.pdf");
    std::ofstream(foreign) << "fremd";
    writeAttachment("Plan.pdf", "%PDF");
    writeAttachment("Alt.pdf", "alt");
    m_customer.Attachments = "Plan.pdf\r\n";
    // The file whose name has no Windows-1252 form is skipped by the tidy, while the unlisted
    // Alt.pdf is still deleted.
    SyncAttachmentFolder(m_customer.Attachments, m_attachmentFolder);
    EXPECT_EQ(m_customer.Attachments, "Plan.pdf\r\n");
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_FALSE(inFolder("Alt.pdf"));
}

TEST_F(AttachmentsBlockTest, AFolderReachedThroughALinkIsNeverTidied)
{
    if (onWindows())
        GTEST_SKIP() << "symbolic links need a privilege on Windows";
    // The attachment folder itself a link, and a link on the way to it.
    const fs::path elsewhere = m_folder.path() / "anderswo";
    const fs::path realParent = m_folder.path() / "echt";
    struct Layout
    {
        const char* name;
        fs::path files;     // where the files really are
        std::string folder; // the attachment folder as the writer gets it
    };
    fs::create_directories(elsewhere);
    fs::create_directories(realParent / "anhang");
    fs::create_directory_symlink(elsewhere, m_folder.path() / "verlinkt");
    fs::create_directory_symlink(realParent, m_folder.path() / "umweg");
    // Both folder strings end in "/" because the writer appends file names directly to the folder
    // text.
    const Layout layouts[] = {
        {"linked folder", elsewhere, (m_folder.path() / "verlinkt").string() + "/"},
        {"link on the way", realParent / "anhang", (m_folder.path() / "umweg" / "anhang").string() + "/"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.name);
        std::ofstream(layout.files / "Fremd.pdf") << "fremd";
        std::ofstream(layout.files / "Plan.pdf") << "%PDF-plan";
        m_customer.Attachments = "Plan.pdf\r\nWeg.docx\r\n";
        XmlLines lines;
        // Tidying is skipped whenever the folder or a folder on the way to it is a link. Reading
        // and trimming the list still work.
        appendAttachmentBlocks(lines, m_customer.Attachments, layout.folder);
        EXPECT_TRUE(fs::exists(layout.files / "Fremd.pdf"));
        EXPECT_TRUE(fs::exists(layout.files / "Plan.pdf"));
        // The listed file that is there is still embedded; the vanished line goes.
        EXPECT_EQ(m_customer.Attachments, "Plan.pdf\r\n");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(base64Encode("%PDF-plan")), std::string::npos);
    }
}

TEST_F(AttachmentsBlockTest, AnEmptyFolderTextTouchesNoFiles)
{
    writeAttachment("Plan.pdf", "%PDF");
    m_customer.Attachments = "Plan.pdf\r\n";
    XmlLines lines;
    // An empty folder string makes the call write no blocks and clear the list, with no file read
    // or deleted.
    appendAttachmentBlocks(lines, m_customer.Attachments, "");
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(m_customer.Attachments, "");
    EXPECT_TRUE(inFolder("Plan.pdf"));
}

TEST_F(AttachmentsBlockTest, AnEmbeddedFileIsOneBlockWithItsBase64)
{
    writeAttachment("Angebot (1).pdf", "%PDF-1.4 x");
    m_customer.Attachments = "Angebot (1).pdf\r\n";
    // ID, description and filename all carry the sanitized name, the mime code comes from the
    // extension, and the ten bytes of "%PDF-1.4 x" end in "==" padding.
    EXPECT_EQ(blocks(), std::vector<std::string>{
                            "<cac:AdditionalDocumentReference>\r\n"
                            "      <cbc:ID>Angebot--1-.pdf</cbc:ID>\r\n"
                            "      <cbc:DocumentDescription>Angebot--1-.pdf</cbc:DocumentDescription>\r\n"
                            "      <cac:Attachment>\r\n"
                            "         <cbc:EmbeddedDocumentBinaryObject mimeCode=\"application/pdf\" "
                            "filename=\"Angebot--1-.pdf\">JVBERi0xLjQgeA==</cbc:EmbeddedDocumentBinaryObject>\r\n"
                            "      </cac:Attachment>\r\n"
                            "   </cac:AdditionalDocumentReference>\r\n"});
}

TEST_F(AttachmentsBlockTest, LinksAreNumberedFrom10001InListOrder)
{
    // The URL holds a blank and a byte above ASCII, both percent-encoded in the output (%20 and
    // %C3%BC).
    writeAttachment("Erster.url", "[InternetShortcut]\r\nURL=https://example.org/a b/\xfc\r\n");
    writeAttachment("Plan.pdf", "%PDF");
    // Leer.url (empty address) and Kaputt.url (no section header) yield no link. They are skipped
    // without an error and take no number.
    writeAttachment("Leer.url", "[InternetShortcut]\r\nURL=\r\n");
    writeAttachment("Kaputt.url", "URL=https://example.org/x\r\n");
    // LF-only line breaks and a missing final break are still read.
    writeAttachment("Zweiter.url", "[InternetShortcut]\nURL=https://example.org/?a=1&b=2");
    writeAttachment("Notiz.docx", "x");
    m_customer.Attachments = "Erster.url\r\nPlan.pdf\r\nLeer.url\r\nKaputt.url\r\nZweiter.url\r\nNotiz.docx\r\n";
    const auto lines = blocks();
    ASSERT_EQ(lines.size(), 1u);
    const std::string& text = lines[0];
    const auto first = text.find("<cbc:ID>10001</cbc:ID>");
    const auto pdf = text.find("<cbc:ID>Plan.pdf</cbc:ID>");
    const auto second = text.find("<cbc:ID>10002</cbc:ID>");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(pdf, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, pdf);
    EXPECT_LT(pdf, second);
    // Only two links produced an address, so numbering stops at 10002.
    EXPECT_EQ(text.find("10003"), std::string::npos);
    EXPECT_NE(text.find("            <cbc:URI>https://example.org/a%20b/%C3%BC</cbc:URI>\r\n"), std::string::npos);
    // The '&' of the query is left unencoded in the URI and escaped as &amp; for XML.
    EXPECT_NE(text.find("<cbc:URI>https://example.org/?a=1&amp;b=2</cbc:URI>"), std::string::npos);
    EXPECT_EQ(text.find("Notiz"), std::string::npos);
    // 38 characters: two spaces, the 33-character start tag, CRLF, and the first space of the next
    // line's indent.
    EXPECT_EQ(text.substr(0, 38), "  <cac:AdditionalDocumentReference>\r\n ");
}

TEST_F(AttachmentsBlockTest, NoAcceptedEntryWritesNothing)
{
    writeAttachment("Notiz.docx", "x");
    m_customer.Attachments = "Notiz.docx\r\n";
    EXPECT_TRUE(blocks().empty());
    // Nothing is written, and the refused kind stays on the list; it is neither dropped nor
    // deleted.
    EXPECT_EQ(m_customer.Attachments, "Notiz.docx\r\n");
}

TEST_F(AttachmentsBlockTest, MoreThan200AcceptedFilesAreRefused)
{
    // 201 accepted files of one byte each: the count limit is hit long before the size limit.
    for (int i = 0; i < 201; ++i) {
        writeAttachment("f" + std::to_string(i) + ".csv", "1");
        m_customer.Attachments += "f" + std::to_string(i) + ".csv\r\n";
    }
    EXPECT_THROW_MSG((void)blocks(), EKMError,
                     "Zuviele Anh\xe4nge,oder die Gesamtgr\xf6\xdf"
                     "e \xfc"
                     "berschreitet 20 MB. Es sind 201 Anh\xe4nge, 1 mehr als die erlaubten 200.");
}

TEST_F(AttachmentsBlockTest, TwoHundredFilesAndTwoHundredOthersPass)
{
    // The 200 .jpeg files are not an accepted kind, so they count toward neither limit.
    for (int i = 0; i < 200; ++i) {
        writeAttachment("f" + std::to_string(i) + ".csv", "1");
        writeAttachment("g" + std::to_string(i) + ".jpeg", "1");
        m_customer.Attachments += "f" + std::to_string(i) + ".csv\r\ng" + std::to_string(i) + ".jpeg\r\n";
    }
    EXPECT_EQ(blocks().size(), 1u);
}

TEST_F(AttachmentsBlockTest, MoreThan20MegabytesAreRefused)
{
    writeAttachment("a.pdf", std::string(kMaxEmbeddedFileBytes, 'x'));
    writeAttachment("b.pdf", std::string(kMaxEmbeddedFileBytes, 'x'));
    // With E for kMaxEmbeddedFileBytes and T for kMaxAttachmentBytes, the three PDFs total T - 9.
    // The 10-byte CSV then gives T + 1, one byte over, as the message states.
    writeAttachment("c.pdf", std::string(kMaxAttachmentBytes - 2 * kMaxEmbeddedFileBytes - 9, 'x'));
    writeAttachment("klein.csv", std::string(10, 'y'));
    m_customer.Attachments = "a.pdf\r\nb.pdf\r\nc.pdf\r\nklein.csv\r\n";
    EXPECT_THROW_MSG((void)blocks(), EKMError,
                     "Zuviele Anh\xe4nge,oder die Gesamtgr\xf6\xdf"
                     "e \xfc"
                     "berschreitet 20 MB. Die Anh\xe4nge sind zusammen 20.971.521 Bytes gro\xdf, 1 Byte mehr als "
                     "die erlaubten 20.971.520 Bytes.");
    // Without the CSV the total is T - 9, under the limit, so it passes.
    m_customer.Attachments = "a.pdf\r\nb.pdf\r\nc.pdf\r\n";
    EXPECT_EQ(blocks().size(), 1u);
}

TEST_F(AttachmentsBlockTest, TotalsCountAcceptedFilesAndLinks)
{
    writeAttachment("a.pdf", "12345");
    writeAttachment("b.url", "[InternetShortcut]\r\nURL=x\r\n");
    writeAttachment("c.txt", "123");
    // Only accepted kinds count: a.pdf and b.url, not c.txt. Bytes are file sizes, so the .url
    // adds its 27 bytes (18 + 2 + 5 + 2), even though "x" is no web address.
    const auto totals = AttachmentTotals({path("a.pdf"), path("b.url"), path("c.txt")});
    EXPECT_EQ(totals.count, 2u);
    EXPECT_EQ(totals.totalBytes, 5u + 27u);
}

TEST_F(AttachmentsBlockTest, ReadUrlFileCountsOnlyFilesThatYieldALink)
{
    writeAttachment("ok.url", "[InternetShortcut]\r\nURL=https://example.org\r\n");
    writeAttachment("short.url", "[InternetShortcut]");
    // The counter is advanced only when a link is read, which is how links receive 10001, 10002 in
    // list order.
    int counter = 10000;
    std::string link;
    EXPECT_TRUE(ReadUrlFile(path("ok.url"), counter, link));
    EXPECT_EQ(link, "https://example.org");
    EXPECT_EQ(counter, 10001);
    EXPECT_FALSE(ReadUrlFile(path("short.url"), counter, link));
    // A missing file returns false instead of throwing, and the counter stays at 10001 after both
    // failures.
    EXPECT_FALSE(ReadUrlFile(path("missing.url"), counter, link));
    EXPECT_EQ(counter, 10001);
}

TEST_F(AttachmentsBlockTest, CreateUrlFileNamesTheFileAfterHostAndPath)
{
    writeAttachment("example.org-Leistungen2024.url", "[InternetShortcut]\r\nURL=x\r\n");
    std::string created;
    ASSERT_TRUE(CreateUrlFile("https://www.example.org/Leistungen 2024", created, m_attachmentFolder));
    const fs::path file = pathFromCp1252(created);
    EXPECT_EQ(file.filename().string(), "example.orgLeistungen2024.url");
    // The file is made in the program's temp folder; only name collisions are checked against the
    // attachment folder.
    EXPECT_EQ(file.parent_path(), programTempFolder() / "xre.tmp");
    const auto content = readFileBytes(file);
    ASSERT_TRUE(content);
    // The address is stored as typed, without percent-encoding, in CRLF lines.
    EXPECT_EQ(*content, "[InternetShortcut]\r\nURL=https://www.example.org/Leistungen 2024\r\n");

    // A name taken in the attachment folder gets a number.
    writeAttachment("example.orgLeistungen2024.url", "x");
    writeAttachment("example.orgLeistungen2024.1.url", "x");
    ASSERT_TRUE(CreateUrlFile("http://example.org/Leistungen2024", created, m_attachmentFolder));
    EXPECT_EQ(pathFromCp1252(created).filename().string(), "example.orgLeistungen2024.2.url");
    // Both created files sit outside the fixture's folder, so the test removes them itself.
    fs::remove(file);
    fs::remove(pathFromCp1252(created));
}

} // namespace
