#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// File links in text fields: "file://" followed by a path whose blanks are written as "*", optionally starting
// with a root placeholder ("[SERVER]", "[DB]") so that a link written on one computer resolves on another that
// reaches the same files under another drive or share. Paths are Windows-1252 text.

// The two file roots. Root 0 ("[SERVER]") is the first line of the alias file, root 1 ("[DB]") the global root
// in its universal form (empty in this system).
class TInternalRootClass
{
public:
    using UniversalName = std::function<std::string(std::string_view)>;

    // Reads the alias file below aliasBase (the common documents folder; empty: no alias file, root 0 empty) and
    // writes the root back as its only line (folders created; failures ignored). universal gives the universal
    // form of a path (none: the path itself).
    TInternalRootClass(const std::filesystem::path& aliasBase, std::string globalRoot = {},
                       UniversalName universal = {});

    // The root folder of index 0 or 1, with its folder end; empty when unknown.
    [[nodiscard]] const std::string& root(int index) const { return m_roots[static_cast<std::size_t>(index & 1)]; }
    // The alias file: aliasBase + "KM-ClientRoot/default/Kalmora.Network.Alias.Docs.v2/" + the global root with
    // "/", "\" and ":" made "_" + "-alias.txt"; empty without an aliasBase.
    [[nodiscard]] const std::filesystem::path& aliasFile() const { return m_aliasFile; }

    // The existing file a link text names (with or without "file://", "*" for blanks, placeholders replaced by
    // their roots) with this system's folder separators; empty for a web or mail address, a relative path and
    // anything that is not a regular file.
    [[nodiscard]] std::string resolveLink(std::string_view linkText) const;
    // The link text of a path: a root in it made its placeholder when the result resolves, blanks made "*",
    // "file://" in front, CR LF at the end.
    [[nodiscard]] std::string linkForm(std::string_view path) const;

private:
    std::array<std::string, 2> m_roots;
    std::filesystem::path m_aliasFile;
    UniversalName m_universal;
};

// The placeholder of root 0 or 1.
[[nodiscard]] const char* rootPlaceholder(int index);
// Whether a text is a web or mail address (begins with a scheme such as "http:", "mailto:" or with "www.",
// "ftp.", letter case ignored; or holds "@" but not ":\").
[[nodiscard]] bool isWebOrMailAddress(std::string_view text);

// The files that the "file://" links of a selected text resolve to, in their order: each link runs from
// "file://" (letter case ignored) to the next blank, line end or the end; links that do not resolve are left out.
[[nodiscard]] std::vector<std::string> linkedFiles(std::string_view selectedText, const TInternalRootClass& roots);

// The files a paste brings into a text field, each held as its link form without "file://" and CR LF.
struct PastedFiles
{
    std::vector<std::string> links;
    bool leftOut = false; // the limit was reached: files of dropped folders were left out
};
// Collects the files of a paste: first every line of text, trimmed, that resolves (stopping at the first that does
// not, and then looking at nothing else); when all lines resolved, each dropped file and every file below each
// dropped folder (subfolders first, by name; links to folders are not followed). No file twice (letter case
// ignored); at most limit files.
[[nodiscard]] PastedFiles collectPastedFiles(std::string_view text, const std::vector<std::string>& dropped,
                                             const TInternalRootClass& roots, std::size_t limit = 1000);

// Where a text holds web or file links, for underlining: "http://", "https://", "ftp://", "file://", "mailto:" and
// "www." up to the next blank or line end.
struct TextLink
{
    std::size_t start;
    std::size_t length;
};
[[nodiscard]] std::vector<TextLink> findTextLinks(std::string_view text);
