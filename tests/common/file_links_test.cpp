/*
 * Tests the text menu flags and the file link helpers built on TInternalRootClass. That class
 * reads a root folder from an alias file below a documents folder and rewrites paths under it to a
 * "[SERVER]" placeholder, with spaces written as '*'. The fixture lays out real files in a scratch
 * folder and writes the alias file before any roots object is made, so the constructor sees it.
 * The same roots object then drives linkForm, resolveLink, linkedFiles and collectPastedFiles.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/file_links.h"
#include "common/file_routines.h"
#include "common/folder_end.h"
#include "common/text_menu_state.h"
#include "support/scratch_folder.h"
#include "testkit/system_env.h"

namespace fs = std::filesystem;

namespace {

// Makes the parent folders first, since std::ofstream does not create them, and writes one byte so
// the file exists.
void touch(const fs::path& file)
{
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << "x";
}

// Gives the path as the byte string that the link functions take and return, so expected values
// compare like with like.
std::string text(const fs::path& path)
{
    return cp1252FromPath(path);
}

// The link form of the plan below the server root, with this system's folder separator.
std::string planLink()
{
    // Example: the server root plus "Akte 1/Plan A.pdf" becomes "[SERVER]Akte*1", then the
    // separator, then "Plan*A.pdf".
    return std::string("[SERVER]Akte*1") + static_cast<char>(fs::path::preferred_separator) + "Plan*A.pdf";
}

// The alias file of the global root "" below a common documents folder.
fs::path aliasFileBelow(const fs::path& base)
{
    return base / "KM-ClientRoot" / "default" / "Kalmora.Network.Alias.Docs.v2" / "-alias.txt";
}

TEST(TextMenuStateTest, EnabledItems)
{
    struct Case
    {
        bool hasProperty, readOnly, selection;
        bool cut, copy, paste, symbol;
    };
    // The rows show the rule. Cut needs a property, write access and a selection. Copy needs only
    // a selection. Paste and insert symbol need a property that is not read-only. Select all is on
    // in every row.
    const Case cases[] = {
        {true, false, true, true, true, true, true},     {true, false, false, false, false, true, true},
        {true, true, true, false, true, false, false},   {true, true, false, false, false, false, false},
        {false, false, true, false, true, false, false}, {false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const TextMenuState state = textMenuState(c.hasProperty, c.readOnly, c.selection);
        EXPECT_EQ(state.cut, c.cut);
        EXPECT_EQ(state.copy, c.copy);
        EXPECT_EQ(state.paste, c.paste);
        EXPECT_EQ(state.insertSymbol, c.symbol);
        EXPECT_TRUE(state.selectAll);
    }
}

TEST(AliasFileTest, ReadAndWrittenBack)
{
    ScratchFolder folder;
    const fs::path alias = aliasFileBelow(folder.path());
    touch(alias);
    // Writes the root with spaces around it and a second line after it, to check that only the
    // first line is kept, trimmed.
    std::ofstream(alias, std::ios::binary | std::ios::trunc)
        << "  " << text(folder.path() / "server") << "  \r\nzweite";
    TInternalRootClass roots(folder.path());
    EXPECT_EQ(roots.aliasFile(), alias);
    EXPECT_EQ(roots.root(0), withFolderEnd(text(folder.path() / "server")));
    EXPECT_EQ(roots.root(1), "");
    std::ifstream in(alias, std::ios::binary);
    // The file is rewritten to just the trimmed root with its folder end, dropping the spaces and
    // the second line.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), withFolderEnd(text(folder.path() / "server")));
}

TEST(AliasFileTest, MissingGivesAnEmptyRootAndIsWritten)
{
    ScratchFolder folder;
    // The second argument names the root. In its alias file name each '/' and ':' becomes '_', so
    // "//nas/db:x" gives "__nas_db_x-alias.txt".
    TInternalRootClass roots(folder.path(), "//nas/db:x");
    EXPECT_EQ(roots.root(0), "");
    EXPECT_EQ(roots.aliasFile().filename(), "__nas_db_x-alias.txt");
    EXPECT_TRUE(fs::exists(roots.aliasFile()));
    // A missing alias file is created empty rather than left absent.
    EXPECT_EQ(fs::file_size(roots.aliasFile()), 0u);
}

class FileLinkTest : public testing::Test
{
protected:
    void SetUp() override
    {
        touch(m_folder.path() / "server" / "Akte 1" / "Plan A.pdf");
        touch(m_folder.path() / "elsewhere" / "b.txt");
        touch(aliasFileBelow(m_folder.path() / "docs"));
        // The alias file names the server folder, so files below it get the placeholder form.
        std::ofstream(aliasFileBelow(m_folder.path() / "docs"), std::ios::binary) << text(m_folder.path() / "server");
    }
    [[nodiscard]] std::string plan() const { return text(m_folder.path() / "server" / "Akte 1" / "Plan A.pdf"); }
    [[nodiscard]] std::string other() const { return text(m_folder.path() / "elsewhere" / "b.txt"); }
    ScratchFolder m_folder;
};

TEST_F(FileLinkTest, LinkFormUsesThePlaceholderAndStars)
{
    TInternalRootClass roots(m_folder.path() / "docs");
    EXPECT_EQ(roots.linkForm(plan()), "file://" + planLink() + "\r\n");
    EXPECT_EQ(roots.linkForm(other()), "file://" + other() + "\r\n");
    EXPECT_EQ(roots.resolveLink("file://[SERVER]Akte*1/Plan*A.pdf"), plan());
    // The scheme is matched without regard to case.
    EXPECT_EQ(roots.resolveLink("FILE://" + other()), other());
    // A link written with "/" names the file by its path in this system's form.
    std::string forwardSlashes = other();
    std::replace(forwardSlashes.begin(), forwardSlashes.end(), '\\', '/');
    EXPECT_EQ(roots.resolveLink("file://" + forwardSlashes), other());
}

TEST_F(FileLinkTest, WhatNeverResolves)
{
    TInternalRootClass roots(m_folder.path() / "docs");
    for (const std::string& link :
         {std::string("https://example.org/a.pdf"), std::string("www.example.org"), std::string("mailto:a@b.de"),
          std::string("a@b.de"), std::string("/dev/null"), std::string("Akte*1/Plan*A.pdf"),
          text(m_folder.path() / "server"), std::string("file://[DB]b.txt"), std::string("")})
        EXPECT_EQ(roots.resolveLink(link), "") << link;
}

TEST_F(FileLinkTest, LinkedFilesOfASelection)
{
    TInternalRootClass roots(m_folder.path() / "docs");
    const std::string selection = "  Siehe file://[SERVER]Akte*1/Plan*A.pdf\r\nfile://" + other() +
                                  "\r\nund file:///gibt/es/nicht.pdf www.example.org  ";
    // Links are split at spaces and line breaks. The link to a file that does not exist and the
    // web address drop out, and the order of the text is kept.
    EXPECT_EQ(linkedFiles(selection, roots), (std::vector<std::string>{plan(), other()}));
    EXPECT_TRUE(linkedFiles("nur Text", roots).empty());
}

TEST_F(FileLinkTest, PasteTakesLinesUntilOneDoesNotResolve)
{
    TInternalRootClass roots(m_folder.path() / "docs");
    PastedFiles files = collectPastedFiles(plan() + "\r\n" + other() + "\r\n", {}, roots);
    EXPECT_EQ(files.links, (std::vector<std::string>{planLink(), other()}));
    // A line that is no file ends the collection; the dropped files are then not looked at.
    files = collectPastedFiles(plan() + "\r\nText\r\n" + other(), {other()}, roots);
    EXPECT_EQ(files.links, (std::vector<std::string>{planLink()}));
    files = collectPastedFiles("Text", {other()}, roots);
    EXPECT_TRUE(files.links.empty());
}

TEST_F(FileLinkTest, DroppedFoldersRecursivelyWithoutTwinsAndWithALimit)
{
    TInternalRootClass roots(m_folder.path() / "docs");
    touch(m_folder.path() / "server" / "z.txt");
    const std::string server = text(m_folder.path() / "server");
    // The server folder expands to both files below it, Plan*A.pdf before z.txt. The plan, dropped
    // again right after, is not repeated.
    PastedFiles files = collectPastedFiles("", {server, plan(), other()}, roots);
    EXPECT_EQ(files.links, (std::vector<std::string>{planLink(), "[SERVER]z.txt", other()}));
    EXPECT_FALSE(files.leftOut);
    // With a limit of 2, three candidate files are cut to two, and leftOut reports the cut.
    files = collectPastedFiles("", {server, other()}, roots, 2);
    EXPECT_EQ(files.links.size(), 2u);
    EXPECT_TRUE(files.leftOut);
}

TEST(TextLinksTest, FindsWebAndFileLinks)
{
    const std::string notes = "Siehe https://example.org/x und\r\nfile:///tmp/a*b.pdf, www.test.de\nkeine@mail";
    const std::vector<TextLink> links = findTextLinks(notes);
    ASSERT_EQ(links.size(), 3u);
    // Each link is given as a start and a length into the original text. The file link keeps its
    // trailing comma while the web link stops at the space, and "keine@mail" is not a link.
    EXPECT_EQ(notes.substr(links[0].start, links[0].length), "https://example.org/x");
    EXPECT_EQ(notes.substr(links[1].start, links[1].length), "file:///tmp/a*b.pdf,");
    EXPECT_EQ(notes.substr(links[2].start, links[2].length), "www.test.de");
}

} // namespace
