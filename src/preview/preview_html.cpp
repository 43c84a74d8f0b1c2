/*
 * Renders an invoice as one German HTML page. previewHtml writes the doctype, the inline style
 * sheet and the title, then passes a Page writer to overview, details, additions and attachments
 * in that order. Page appends everything to a single caller-owned string and escapes model values
 * through htmlEscape. Its one piece of state is the current label/value block, so each beginBlock
 * must be closed by endBlock before other markup follows. Values pass through the german* and
 * *Text formatters of preview_codes.h before they reach the page.
 */
#include "preview/preview_html.h"

#include <iterator>
#include <string_view>

#include "preview/preview_codes.h"

namespace {

// The cells are told apart by their shading and a gap of one pixel between them, not by cell borders: Qt draws
// a table with borders several times slower, which the PDF of a long invoice would feel.
constexpr std::string_view kStyle =
    "body{font-family:'DejaVu Sans',Arial,sans-serif;font-size:9pt;color:#1a1a1a;margin:12px}"
    "h1{font-size:15pt;margin:0 0 6px 0;color:#143c6e}"
    "h2{font-size:12pt;margin:16px 0 4px 0;padding:3px 6px;background-color:#143c6e;color:#ffffff}"
    "h3{font-size:10pt;margin:10px 0 3px 0;color:#143c6e;border-bottom:1px solid #143c6e}"
    "table{border-collapse:separate;margin:0 0 6px 0}"
    "table.grid{width:100%}"
    "th{background-color:#d5e0ed;text-align:left;font-weight:bold;padding:2px 4px}"
    "td{padding:2px 4px;vertical-align:top}"
    "table.grid td{background-color:#f6f8fb}"
    "table.grid td.label{width:32%;color:#4a4a4a;background-color:#e8edf4}"
    "td.num,th.num{text-align:right;white-space:nowrap}"
    "tr.total td{font-weight:bold}"
    "p.damaged{color:#b00000;font-weight:bold}"
    "span.damaged{color:#b00000;font-weight:bold}"
    "td.party{width:50%;padding:0 6px 0 0}"
    "table.joined{margin:0}";

// Returns the value alone when either part is empty, so an id with only a scheme gives "" and its
// row is dropped; {"4711", "EM"} gives "4711 (Schema EM)".
std::string idText(const InvoiceId& id)
{
    if (id.value.empty() || id.scheme.empty())
        return id.value;
    return id.value + " (Schema " + id.scheme + ")";
}

// An empty percentage stays empty so that Page::row skips it; otherwise germanNumber is called
// with no minimum decimals, so "19" gives "19 %" and "7.5" gives "7,5 %".
std::string percentText(const std::string& percent)
{
    return percent.empty() ? std::string() : germanNumber(percent, 0) + " %";
}

// Drops the row only when both ends are empty. A period with one end still yields a row, with the
// missing side left as germanDate renders an empty text.
std::string periodText(const InvoicePeriod& period)
{
    if (period.start.empty() && period.end.empty())
        return {};
    return germanDate(period.start) + " bis " + germanDate(period.end);
}

// Builds the page; rows with an empty value are left out.
class Page
{
public:
    // Keeps a reference, so the string must outlive the Page; every method only appends to it.
    explicit Page(std::string& out) : m_out(out) {}

    void raw(std::string_view html) { m_out += html; }
    // Model values go through here; raw is left for fixed markup and labels.
    void text(const std::string& value) { m_out += htmlEscape(value); }
    void heading(std::string_view tag, const std::string& title)
    {
        // The tag is written unescaped and the title escaped, so only fixed tag names may be
        // passed.
        m_out += "<";
        m_out += tag;
        m_out += ">";
        text(title);
        m_out += "</";
        m_out += tag;
        m_out += ">\n";
    }
    // A table of label/value rows, opened on the first row so that an empty block leaves no trace.
    void beginBlock(std::string title)
    {
        // No closing tag is written here, so a block that has rows must be closed with endBlock
        // before the next one begins.
        m_blockTitle = std::move(title);
        m_blockOpen = false;
    }
    void row(std::string_view label, const std::string& value)
    {
        // An empty value writes nothing at all, which is how absent fields vanish from the page.
        if (value.empty())
            return;
        // The title and the table are written only with the first non-empty row, so a block whose
        // rows are all empty leaves neither heading nor table.
        if (!m_blockOpen) {
            if (!m_blockTitle.empty())
                heading("h3", m_blockTitle);
            m_out += "<table class=\"grid\" width=\"100%\" cellspacing=\"1\" cellpadding=\"3\">\n";
            m_blockOpen = true;
        }
        m_out += "<tr><td class=\"label\">";
        // Labels are appended unescaped; callers pass only fixed text.
        m_out += label;
        m_out += "</td><td>";
        text(value);
        m_out += "</td></tr>\n";
    }
    void endBlock()
    {
        if (m_blockOpen)
            m_out += "</table>\n";
        // Reset even when nothing was open, so the next beginBlock starts clean.
        m_blockOpen = false;
    }
    // Used by the hand-built tax table, whose empty cells must still appear to keep the columns
    // aligned; number selects the right-aligned td.num style.
    void cell(const std::string& value, bool number = false)
    {
        m_out += number ? "<td class=\"num\">" : "<td>";
        text(value);
        m_out += "</td>";
    }

private:
    std::string& m_out;
    std::string m_blockTitle;
    bool m_blockOpen = false;
};

// Adds rows to whatever block the caller has open; it neither begins nor ends one.
void addressRows(Page& page, const InvoiceAddress& address)
{
    page.row("Straße", address.street);
    page.row("Adresszusatz", address.additionalStreet);
    page.row("Weitere Adresszeile", address.line);
    page.row("PLZ", address.postalZone);
    page.row("Ort", address.city);
    page.row("Bundesland/Region", address.subdivision);
    page.row("Land", address.country);
}

// One block per party, so a party with no values at all (for example a missing payee) produces
// nothing. Every identifier becomes its own "Kennung" row, in model order.
void partyBlock(Page& page, const std::string& title, const InvoiceParty& party)
{
    page.beginBlock(title);
    page.row("Name", party.name);
    page.row("Handelsname", party.tradingName);
    for (const InvoiceId& id : party.identifiers)
        page.row("Kennung", idText(id));
    page.row("Elektronische Adresse", idText(party.endpoint));
    addressRows(page, party.address);
    page.row("Umsatzsteuer-ID", party.vatId);
    page.row("Steuernummer", party.taxNumber);
    page.row("Registernummer", idText(party.legalId));
    page.row("Rechtliche Informationen", party.legalForm);
    page.row("Kontakt", party.contactName);
    page.row("Telefon", party.telephone);
    page.row("E-Mail", party.email);
    page.endBlock();
}

void allowanceChargeRows(Page& page, const InvoiceAllowanceCharge& entry, const std::string& currency)
{
    // This row is never empty, so any allowance or charge makes its block appear even when every
    // other field is missing.
    page.row("Art", entry.charge ? "Zuschlag" : "Nachlass");
    page.row("Betrag", germanAmount(entry.amount, currency));
    page.row("Grundbetrag", germanAmount(entry.baseAmount, currency));
    page.row("Prozentsatz", percentText(entry.percent));
    page.row("Grund", entry.reason);
    page.row("Code des Grundes", entry.reasonCode);
    page.row("Umsatzsteuerkategorie", taxCategoryText(entry.taxCategory));
    page.row("Umsatzsteuersatz", percentText(entry.taxPercent));
}

std::string documentTitle(const Invoice& invoice)
{
    // A non-credit note with number "R-17" gives "Rechnung R-17"; with an empty number only
    // "Rechnung" is returned.
    std::string title = invoice.creditNote ? "Gutschrift" : "Rechnung";
    if (!invoice.number.empty())
        title += " " + invoice.number;
    return title;
}

std::string positionNumber(const InvoiceLine& line)
{
    // Indents two spaces per level and marks sub-lines with an arrow; level 2 with id "1.2.1"
    // gives four spaces, then "↳ 1.2.1".
    return std::string(static_cast<std::size_t>(line.level) * 2, ' ') + (line.level > 0 ? "↳ " : "") + line.id;
}

// The positions table; its header row repeats on every page of the PDF. Split into tables of rowsPerTable rows
// (0: one table), the columns have fixed widths, and only the last table keeps the space below.
void positions(Page& page, const Invoice& inv, const std::string& cur, std::size_t rowsPerTable)
{
    // Ends with ">" and closes the tag that openTable starts.
    constexpr std::string_view kTableAttributes = " width=\"100%\" cellspacing=\"1\" cellpadding=\"3\">";
    struct Column
    {
        std::string_view title;
        std::string_view width;
        bool number;
    };
    // The widths add up to 100%. The order must match texts[] below, because the cells are matched
    // by index.
    constexpr Column kColumns[] = {
        {"Pos.", "7%", false},  {"Bezeichnung", "37%", false}, {"Menge", "10%", true}, {"Einheit", "12%", false},
        {"Preis", "12%", true}, {"Nettobetrag", "14%", true},  {"USt.", "8%", true}};
    const bool split = rowsPerTable > 0;
    // A cell's opening tag; with the column's width where a table is split.
    const auto open = [&](std::string_view tag, const Column& column, bool withWidth) {
        page.raw("<");
        page.raw(tag);
        if (column.number)
            page.raw(" class=\"num\"");
        if (withWidth) {
            page.raw(" width=\"");
            page.raw(column.width);
            page.raw("\"");
        }
        page.raw(">");
    };
    // Only the first table gets the class "positions", which marks the positions table. Every
    // table but the last gets "joined", whose zero margin lets the pieces touch; the last keeps
    // the 6px space below.
    const auto openTable = [&](bool first, bool last) {
        page.raw(first ? "<table class=\"grid positions" : "<table class=\"grid");
        page.raw(last ? "\"" : " joined\"");
        page.raw(kTableAttributes);
    };

    // The first table is also the last when nothing is split or all lines fit; 40 lines with
    // rowsPerTable 50 give one table.
    openTable(true, !split || inv.lines.size() <= rowsPerTable);
    page.raw("<thead><tr>");
    for (const Column& column : kColumns) {
        // The header cells carry widths only when split, since then every piece must line up with
        // the others.
        open("th", column, split);
        page.raw(column.title);
        page.raw("</th>");
    }
    page.raw("</tr></thead>\n");
    for (std::size_t i = 0; i < inv.lines.size(); ++i) {
        const InvoiceLine& line = inv.lines[i];
        // A table without the header row takes the column widths from its first row.
        const bool widths = split && i > 0 && i % rowsPerTable == 0;
        // With rowsPerTable 50 and 120 lines, new tables start at i=50 (100 < 120, so joined) and
        // at i=100 (150 >= 120, so last).
        if (widths) {
            page.raw("</table>\n");
            openTable(false, i + rowsPerTable >= inv.lines.size());
            page.raw("\n");
        }
        const std::string texts[] = {positionNumber(line),           line.itemName,
                                     germanNumber(line.quantity, 0), unitText(line.unitCode),
                                     germanAmount(line.price, cur),  germanAmount(line.netAmount, cur),
                                     percentText(line.taxPercent)};
        page.raw("<tr>");
        for (std::size_t c = 0; c < std::size(kColumns); ++c) {
            open("td", kColumns[c], widths);
            page.text(texts[c]);
            page.raw("</td>");
        }
        page.raw("</tr>\n");
    }
    // Closes the last or only table; an invoice without lines leaves a table holding just the
    // header row.
    page.raw("</table>\n");
}

void overview(Page& page, const Invoice& inv, const std::string& cur, const PreviewHtmlOptions& options)
{
    page.heading("h2", "Übersicht");
    // An outer layout table places buyer and seller side by side, each in a td.party cell of 50%
    // width.
    page.raw("<table width=\"100%\" cellspacing=\"0\" cellpadding=\"0\"><tr><td class=\"party\">\n");
    partyBlock(page, "Käufer", inv.buyer);
    page.raw("</td><td class=\"party\">\n");
    partyBlock(page, "Verkäufer", inv.seller);
    page.raw("</td></tr></table>\n");

    page.beginBlock("Rechnungsdaten");
    page.row("Rechnungsnummer", inv.number);
    page.row("Rechnungsdatum", germanDate(inv.issueDate));
    page.row("Rechnungsart", invoiceTypeText(inv.typeCode));
    page.row("Währung", inv.currency);
    page.row("Steuerwährung", inv.taxCurrency);
    page.row("Fälligkeitsdatum", germanDate(inv.dueDate));
    page.row("Abrechnungszeitraum", periodText(inv.period));
    page.row("Steuerdatum", germanDate(inv.taxPointDate));
    page.row("Leitweg-ID", inv.buyerReference);
    page.row("Buchungsreferenz", inv.accountingCost);
    page.row("Bestellnummer", inv.orderReference);
    page.row("Auftragsnummer", inv.salesOrderReference);
    page.row("Vertragsnummer", inv.contractReference);
    page.row("Projektnummer", inv.projectReference);
    page.row("Vergabenummer", inv.tenderReference);
    page.row("Wareneingangsmeldung", inv.receivingAdviceReference);
    page.row("Versandanzeige", inv.despatchAdviceReference);
    page.row("Objektkennung", idText(inv.invoicedObject));
    for (const auto& preceding : inv.precedingInvoices)
        page.row("Vorausgegangene Rechnung",
                 preceding.date.empty() ? preceding.id : preceding.id + " vom " + germanDate(preceding.date));
    for (const auto& note : inv.notes)
        page.row("Bemerkung", note);
    page.endBlock();

    page.beginBlock("Rechnungsbeträge");
    const InvoiceTotals& t = inv.totals;
    page.row("Summe aller Positionen (netto)", germanAmount(t.lineTotal, cur));
    page.row("Summe der Nachlässe", germanAmount(t.allowanceTotal, cur));
    page.row("Summe der Zuschläge", germanAmount(t.chargeTotal, cur));
    page.row("Gesamtsumme netto", germanAmount(t.taxExclusive, cur));
    page.row("Summe Umsatzsteuer", germanAmount(t.taxTotal, cur));
    // Uses the tax currency, not the document currency, because this total is stated in that
    // currency.
    page.row("Summe Umsatzsteuer in Steuerwährung", germanAmount(t.taxTotalTaxCurrency, inv.taxCurrency));
    page.row("Gesamtsumme brutto", germanAmount(t.taxInclusive, cur));
    page.row("Gezahlter Betrag", germanAmount(t.prepaid, cur));
    page.row("Rundungsbetrag", germanAmount(t.rounding, cur));
    page.row("Zahlbetrag", germanAmount(t.payable, cur));
    page.endBlock();

    // Written as a table of its own rather than through row, so the header appears only when there
    // are subtotals and empty cells keep their columns.
    if (!inv.taxSubtotals.empty()) {
        page.heading("h3", "Aufschlüsselung der Umsatzsteuer");
        page.raw(
            "<table class=\"grid\" width=\"100%\" cellspacing=\"1\" cellpadding=\"3\"><thead><tr><th>Kategorie</th>"
            "<th class=\"num\">Satz</th><th class=\"num\">Nettobetrag</th><th class=\"num\">Steuerbetrag</th>"
            "<th>Befreiungsgrund</th></tr></thead>\n");
        for (const auto& subtotal : inv.taxSubtotals) {
            page.raw("<tr>");
            page.cell(taxCategoryText(subtotal.category));
            page.cell(percentText(subtotal.percent), true);
            page.cell(germanAmount(subtotal.taxableAmount, cur), true);
            page.cell(germanAmount(subtotal.taxAmount, cur), true);
            std::string reason = subtotal.exemptionReason;
            if (!subtotal.exemptionCode.empty())
                reason += (reason.empty() ? "" : " ") + std::string("(") + subtotal.exemptionCode + ")";
            page.cell(reason);
            page.raw("</tr>\n");
        }
        page.raw("</table>\n");
    }

    for (std::size_t i = 0; i < inv.allowancesCharges.size(); ++i) {
        const auto& entry = inv.allowancesCharges[i];
        // Numbered from 1 in model order; the title says whether the entry is a charge or an
        // allowance.
        page.beginBlock((entry.charge ? "Zuschlag auf Dokumentebene " : "Nachlass auf Dokumentebene ") +
                        std::to_string(i + 1));
        allowanceChargeRows(page, entry, cur);
        page.endBlock();
    }

    for (const auto& payment : inv.prepaidPayments) {
        page.beginBlock("Vorauszahlung");
        page.row("Kennung", payment.id);
        page.row("Betrag", germanAmount(payment.amount, cur));
        page.row("Zahlungsanweisung", payment.instruction);
        page.endBlock();
    }

    // This block holds only the terms; each payment means below gets a block of its own, repeated
    // per entry.
    page.beginBlock("Zahlungsdaten");
    page.row("Zahlungsbedingungen", inv.paymentTerms);
    page.endBlock();
    for (const auto& means : inv.paymentMeans) {
        page.beginBlock("Zahlungsart");
        page.row("Zahlungsart", paymentMeansText(means.code));
        page.row("Bezeichnung der Zahlungsart", means.codeName);
        page.row("Verwendungszweck", means.paymentId);
        page.row("IBAN bzw. Kontonummer", means.iban);
        page.row("Kontoinhaber", means.accountName);
        page.row("BIC", means.bic);
        page.row("Kartennummer", means.cardNumber);
        page.row("Karteninhaber", means.cardHolder);
        page.row("Mandatsreferenz", means.mandate);
        page.row("Belastetes Konto", means.debitedAccount);
        page.endBlock();
    }

    page.heading("h3", "Positionen");
    // The positions come last in the overview, so they form the first table carrying the
    // "positions" class.
    positions(page, inv, cur, options.positionRowsPerTable);
}

void details(Page& page, const Invoice& inv, const std::string& cur)
{
    page.heading("h2", "Details");
    for (const auto& line : inv.lines) {
        // A sub-line with id "2.1" and name "Schraube" gets the title "Unterposition 2.1:
        // Schraube"; without a name the colon part is dropped.
        page.beginBlock((line.level > 0 ? "Unterposition " : "Position ") + line.id +
                        (line.itemName.empty() ? "" : ": " + line.itemName));
        page.row("Positionsnummer", line.id);
        page.row("Bezeichnung", line.itemName);
        page.row("Beschreibung", line.description);
        page.row("Bemerkung", line.note);
        page.row("Objektkennung", idText(line.objectId));
        page.row("Menge", germanNumber(line.quantity, 0));
        page.row("Einheit", unitText(line.unitCode));
        page.row("Preis (netto)", germanAmount(line.price, cur));
        // Base quantity "10" with unit "H87" gives "10 Stück (H87)"; a unit without a quantity
        // gives no row.
        page.row("Basismenge",
                 line.baseQuantity.empty()
                     ? std::string()
                     : germanNumber(line.baseQuantity, 0) +
                           (line.baseUnitCode.empty() ? std::string() : " " + unitText(line.baseUnitCode)));
        page.row("Nachlass auf den Preis", germanAmount(line.priceDiscount, cur));
        page.row("Listenpreis (brutto)", germanAmount(line.grossPrice, cur));
        page.row("Nettobetrag", germanAmount(line.netAmount, cur));
        page.row("Umsatzsteuerkategorie", taxCategoryText(line.taxCategory));
        page.row("Umsatzsteuersatz", percentText(line.taxPercent));
        page.row("Abrechnungszeitraum", periodText(line.period));
        page.row("Bestellposition", line.orderLineReference);
        page.row("Buchungsreferenz", line.accountingCost);
        page.row("Artikelnummer des Verkäufers", line.sellerItemId);
        page.row("Artikelnummer des Käufers", line.buyerItemId);
        page.row("Artikelkennung", idText(line.standardItemId));
        for (const auto& classification : line.classifications)
            page.row("Klassifizierung", idText(classification));
        page.row("Herkunftsland", line.originCountry);
        for (const auto& attribute : line.attributes)
            page.row("Eigenschaft", attribute.name + ": " + attribute.value);
        for (const auto& entry : line.allowancesCharges)
            page.row(entry.charge ? "Zuschlag" : "Nachlass",
                     germanAmount(entry.amount, cur) +
                         (entry.percent.empty() ? ""
                                                : " (" + percentText(entry.percent) + " von " +
                                                      germanAmount(entry.baseAmount, cur) + ")") +
                         (entry.percent.empty() && !entry.baseAmount.empty()
                              ? " (Grundbetrag " + germanAmount(entry.baseAmount, cur) + ")"
                              : "") +
                         (entry.reason.empty() ? "" : ", " + entry.reason) +
                         (entry.reasonCode.empty() ? "" : " [" + entry.reasonCode + "]"));
        page.endBlock();
    }
}

void additions(Page& page, const Invoice& inv)
{
    page.heading("h2", "Zusätze");
    // The tax representative, payee and delivery blocks disappear entirely when the invoice has
    // none of their values.
    partyBlock(page, "Steuervertreter des Verkäufers", inv.taxRepresentative);
    partyBlock(page, "Zahlungsempfänger", inv.payee);
    page.beginBlock("Lieferung");
    page.row("Lieferdatum", germanDate(inv.delivery.date));
    page.row("Empfänger", inv.delivery.recipientName);
    page.row("Kennung des Lieferorts", idText(inv.delivery.locationId));
    addressRows(page, inv.delivery.address);
    page.endBlock();
    page.beginBlock("Prozess");
    page.row("Spezifikation", inv.customizationId);
    page.row("Geschäftsprozess", inv.profileId);
    page.endBlock();
}

std::string sizeText(std::size_t bytes)
{
    // Picks the unit by size and rounds to one decimal: 1023 gives "1023 Byte", 1536 gives "1,5
    // KB", and 1048576 gives tenths 10240, which moves to MB as "1,0 MB".
    if (bytes < 1024)
        return std::to_string(bytes) + " Byte";
    // Adding 512 before dividing by 1024 rounds to the nearest tenth, half up.
    const std::size_t tenths = (bytes * 10 + 512) / 1024;
    if (tenths < 10240)
        return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " KB";
    const std::size_t mbTenths = (bytes * 10 + 512 * 1024) / (1024 * 1024);
    return std::to_string(mbTenths / 10) + "," + std::to_string(mbTenths % 10) + " MB";
}

void attachments(Page& page, const Invoice& inv, const PreviewHtmlOptions& options)
{
    page.heading("h2", "Anlagen");
    // The section heading is always written, followed by a sentence when there are no attachments.
    if (inv.attachments.empty()) {
        page.raw("<p>Die Rechnung hat keine Anlagen.</p>\n");
        return;
    }
    for (std::size_t i = 0; i < inv.attachments.size(); ++i) {
        const auto& attachment = inv.attachments[i];
        page.beginBlock("Anlage " + std::to_string(i + 1));
        page.row("Kennung", attachment.id);
        page.row("Beschreibung", attachment.description);
        page.row("Dokumentart", attachment.typeCode);
        page.row("Dateiname", attachment.fileName);
        page.row("Dateityp", attachment.mimeCode);
        // Only embedded attachments have a size; external ones show their address in the row
        // below.
        if (attachment.embedded)
            page.row("Größe", attachment.damaged ? std::string("beschädigt (kein gültiges Base64)")
                                                 : sizeText(attachment.data.size()));
        page.row("Externe Adresse", attachment.uri);
        page.endBlock();
        // The link index is the position in inv.attachments. Prefix and index are escaped because
        // they sit inside the href attribute. A damaged attachment gets a warning instead, and an
        // intact one without a prefix gets no link.
        if (attachment.embedded && !attachment.damaged && !options.attachmentLinkPrefix.empty()) {
            page.raw("<p><a href=\"");
            page.text(options.attachmentLinkPrefix + std::to_string(i));
            page.raw("\">");
            page.text(attachment.fileName.empty() ? "Anlage öffnen" : attachment.fileName + " öffnen");
            page.raw("</a></p>\n");
        } else if (attachment.damaged) {
            page.raw("<p class=\"damaged\">Der Inhalt dieser Anlage ist beschädigt und kann nicht geöffnet "
                     "werden.</p>\n");
        }
    }
}

} // namespace

// Also escapes the single quote, so the result fits inside attribute values of either quote style.
std::string htmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        case '\r':
            // A CR LF pair is consumed as one break, so "a\r\nb" gives "a<br>b"; a lone CR also
            // becomes <br>.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            out += "<br>";
            break;
        case '\n':
            out += "<br>";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string previewHtml(const Invoice& invoice, const PreviewHtmlOptions& options)
{
    std::string out;
    // The reserve is only a size estimate of 8 KB plus 2 KB per line, meant to avoid repeated
    // growth on long invoices.
    out.reserve(8192 + invoice.lines.size() * 2048);
    Page page(out);
    // The title is built once and used twice, escaped in <title> and again through heading for the
    // h1.
    const std::string title = documentTitle(invoice);
    page.raw("<!DOCTYPE html>\n<html lang=\"de\"><head><meta charset=\"utf-8\"><title>");
    page.text(title);
    page.raw("</title><style>");
    page.raw(kStyle);
    page.raw("</style></head><body>\n");
    page.heading("h1", title);
    // Every amount is shown in the document currency; only the tax total in tax currency uses
    // inv.taxCurrency.
    const std::string& currency = invoice.currency;
    overview(page, invoice, currency, options);
    details(page, invoice, currency);
    additions(page, invoice);
    attachments(page, invoice, options);
    page.raw("</body></html>\n");
    return out;
}
