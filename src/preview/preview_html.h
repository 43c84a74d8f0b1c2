#pragma once

#include <cstddef>
#include <string>

#include "invoice/invoice_model.h"

struct PreviewHtmlOptions
{
    // When set, an embedded attachment that is not damaged is a link to this prefix + its index in
    // Invoice::attachments (the editor opens it); otherwise the page has no links at all.
    std::string attachmentLinkPrefix;
    // 0: the positions are one table, whose header row repeats on every page of the PDF. Otherwise they are
    // tables of this many rows each, with fixed column widths so that they line up as one: a browser lays out
    // a long page a piece at a time, and a table is one piece.
    std::size_t positionRowsPerTable = 0;
};

// The invoice as one self-contained German HTML page (UTF-8; inline CSS, no script, no outside resource) in
// the sections "Übersicht", "Details", "Zusätze" and "Anlagen". Every value of the model appears on it, every
// text escaped. The positions table is the first table with the class "positions".
[[nodiscard]] std::string previewHtml(const Invoice& invoice, const PreviewHtmlOptions& options = {});

// text with &, <, >, " and ' escaped and line breaks as <br>.
[[nodiscard]] std::string htmlEscape(const std::string& text);
