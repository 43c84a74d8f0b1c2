/*
 * Renders an invoice model to PDF/A-1b bytes in two passes over a PageFlow. First, Printout
 * measures the first page's head to find where the subject line and body start. build then adds
 * the positions table, the VAT breakdown, the totals and the text sections as pairs of a height
 * and a drawing lambda, and paginate splits them into pages. Only after that does invoicePrintout
 * open a painter, draw each page's head, let the flow draw that page's parts and add the footer
 * with the page count. All measuring and drawing use the writer as font device at the same
 * resolution, so heights measured early match what is drawn later.
 */
#include "printout/invoice_printout.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <array>
#include <vector>

#include "common/error.h"
#include "preview/preview_codes.h"
#include "printout/page_flow.h"
#include "printout/printout_text.h"

namespace {

// invoicePrintout sets the writer to this resolution, so device units are dots and mm() converts
// millimetres into them.
constexpr int kResolution = 600; // dots per inch of the drawing surface
// The page in millimetres: the margins of DIN 5008, the address field of form B, the body between head and foot.
constexpr qreal kLeft = 25.0, kRight = 190.0, kPageHeight = 297.0;
constexpr qreal kAddressTop = 45.0, kAddressLeft = 25.0, kAddressWidth = 80.0;
constexpr qreal kFactsLeft = 120.0, kFactsTop = 50.0, kFactsLabelWidth = 25.0;
// The highest the subject line can stand. subjectTop moves it further down when the address or the
// facts run longer.
constexpr qreal kSubjectTop = 103.4;
// The body's top applies to pages after the first, and its bottom to every page. The footer rule
// stands at kFooterTop, 5 mm below the body's bottom.
constexpr qreal kBodyTop = 24.0, kBodyBottom = 266.0, kFooterTop = 271.0;
// Padding inside every table cell, on each side, in millimetres.
constexpr qreal kCellPadding = 0.7;
// The tallest piece of a long text on one page; a longer text continues in further pieces.
constexpr qreal kLongestPiece = 80.0;

const QColor kText(0x1a, 0x1a, 0x1a);
const QColor kQuiet(0x55, 0x55, 0x55);
const QColor kRule(0x99, 0x99, 0x99);
const QColor kShade(0xe6, 0xea, 0xf0);

qreal mm(qreal millimetres)
{
    // Converts millimetres to device dots at kResolution: 25.4 mm gives 600 dots, and the 25 mm
    // left margin about 590.6.
    return millimetres * kResolution / 25.4;
}

QString qs(const std::string& utf8)
{
    // Converts a UTF-8 model string using its explicit length.
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// One column of the positions table. Number columns are right-aligned in both the header and the
// rows.
struct Column
{
    const char* title;
    qreal width; // millimetres
    bool number;
};
// The positions table: its columns fill the 165 mm between the margins.
constexpr std::array<Column, 7> kColumns{{{"Pos.", 11.0, false},
                                          {"Bezeichnung", 63.0, false},
                                          {"Menge", 16.0, true},
                                          {"Einheit", 17.0, false},
                                          {"Einzelpreis", 22.0, true},
                                          {"Betrag", 24.0, true},
                                          {"USt.", 12.0, true}}};

// The invoice drawn on the pages of one writer: measures every part when it is added to the flow and draws it
// when its page comes.
class Printout
{
public:
    // Every other font is copied from m_body, so all share its families and differ only in size
    // and weight.
    Printout(const Invoice& invoice, QPdfWriter& writer) : m_invoice(invoice), m_device(writer)
    {
        // DejaVu Sans where it is installed (Linux); Tahoma on Windows and under Wine.
        const QStringList families{QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma"), QStringLiteral("Arial")};
        m_body.setFamilies(families);
        m_body.setPointSizeF(8.5);
        m_small = m_body;
        m_small.setPointSizeF(7.0);
        m_tiny = m_body;
        m_tiny.setPointSizeF(6.5);
        m_bold = m_body;
        m_bold.setBold(true);
        m_smallBold = m_small;
        m_smallBold.setBold(true);
        m_title = m_bold;
        m_title.setPointSizeF(13.0);
        m_seller = m_bold;
        m_seller.setPointSizeF(15.0);
    }

    // Where the subject line stands on the first page: below the address field and the facts beside it.
    qreal subjectTop() const
    {
        // The facts are measured at the same value width that drawFirstPageHead wraps them to (190
        // - 120 - 25 = 45 mm), so the subject line clears them.
        qreal factsBottom = mm(kFactsTop);
        for (const auto& [label, value] : invoiceFacts(m_invoice))
            factsBottom += textHeight(m_body, mm(kRight - kFactsLeft - kFactsLabelWidth), qs(value));
        // The buyer's lines start 17.7 mm below the address field's top, as in drawFirstPageHead.
        // Three lines end at 62.7 mm plus three line heights.
        const qreal addressBottom =
            mm(kAddressTop + 17.7) + static_cast<qreal>(addressLines(m_invoice.buyer).size()) * lineHeight(m_body);
        // The lowest of the three candidates wins, keeping 6 mm clear below the facts and the
        // address.
        return std::max({mm(kSubjectTop), factsBottom + mm(6.0), addressBottom + mm(6.0)});
    }

    // Where the first page's body begins below the subject line.
    qreal firstBodyTop(qreal subjectTop) const { return subjectTop + lineHeight(m_title) + mm(5.0); }

    // Adds the parts in reading order. The flow keeps this order, so moving a call moves that part
    // on the page. Must run before paginate.
    void build(PageFlow& flow) const
    {
        positions(flow);
        flow.space(mm(4.0));
        taxBreakdown(flow);
        flow.space(mm(3.0));
        totals(flow);
        const auto payment = paymentParagraphs(m_invoice);
        // section adds nothing for an empty list, so sections without content leave no heading.
        section(flow, "Zahlung", payment);
        section(flow, "Bemerkungen", noteParagraphs(m_invoice));
        for (const auto& [heading, text] : furtherSections(m_invoice))
            section(flow, heading, {text});
    }

    // Drawn only on the first page. subjectTop must be the same value that the flow's first body
    // top was derived from, or the title and the body overlap.
    void drawFirstPageHead(QPainter& painter, qreal subjectTop) const
    {
        const InvoiceParty& seller = m_invoice.seller;
        painter.setPen(kText);
        painter.setFont(m_seller);
        // The trading name stands in when the seller has no name.
        const QString sellerName = qs(seller.name.empty() ? seller.tradingName : seller.name);
        painter.drawText(QRectF(mm(kLeft), mm(15.0), mm(kRight - kLeft), lineHeight(m_seller)),
                         Qt::AlignLeft | Qt::AlignTop, sellerName);
        painter.setFont(m_small);
        painter.setPen(kQuiet);
        QStringList contact;
        // Empty parts are dropped, so the separator never appears doubled or at either end.
        for (const std::string& part :
             {oneLineAddress(seller.address), seller.telephone.empty() ? "" : "Telefon " + seller.telephone,
              seller.email.empty() ? "" : "E-Mail " + seller.email})
            if (!part.empty())
                contact << qs(part);
        painter.drawText(QRectF(mm(kLeft), mm(15.0) + lineHeight(m_seller), mm(kRight - kLeft), lineHeight(m_small)),
                         Qt::AlignLeft | Qt::AlignTop, contact.join(QStringLiteral(" \u00b7 ")));

        // The address field: the return address on its rule, then the buyer.
        painter.setFont(m_tiny);
        const qreal returnTop = mm(kAddressTop + 12.0);
        // The return address is cut to the 80 mm field with an ellipsis rather than wrapped,
        // keeping it on the single line above the rule.
        const QString back =
            QFontMetricsF(m_tiny, &m_device).elidedText(qs(returnAddress(seller)), Qt::ElideRight, mm(kAddressWidth));
        painter.drawText(QRectF(mm(kAddressLeft), returnTop, mm(kAddressWidth), lineHeight(m_tiny)),
                         Qt::AlignLeft | Qt::AlignTop, back);
        painter.setPen(QPen(kRule, mm(0.15)));
        painter.drawLine(QPointF(mm(kAddressLeft), returnTop + lineHeight(m_tiny)),
                         QPointF(mm(kAddressLeft + kAddressWidth), returnTop + lineHeight(m_tiny)));
        painter.setPen(kText);
        painter.setFont(m_body);
        qreal y = mm(kAddressTop + 17.7);
        // Each buyer line is elided to one line, which matches the line count that subjectTop
        // reserves.
        for (const std::string& line : addressLines(m_invoice.buyer)) {
            const QString text =
                QFontMetricsF(m_body, &m_device).elidedText(qs(line), Qt::ElideRight, mm(kAddressWidth));
            painter.drawText(QRectF(mm(kAddressLeft), y, mm(kAddressWidth), lineHeight(m_body)),
                             Qt::AlignLeft | Qt::AlignTop, text);
            y += lineHeight(m_body);
        }

        // The facts beside it: label and value, the value wrapped.
        y = mm(kFactsTop);
        const qreal valueLeft = mm(kFactsLeft + kFactsLabelWidth);
        const qreal valueWidth = mm(kRight) - valueLeft;
        // The label is centred in one body line. The value is wrapped, and y advances by the
        // value's measured height.
        for (const auto& [label, value] : invoiceFacts(m_invoice)) {
            const qreal height = textHeight(m_body, valueWidth, qs(value));
            painter.setFont(m_small);
            painter.setPen(kQuiet);
            painter.drawText(QRectF(mm(kFactsLeft), y, mm(kFactsLabelWidth), lineHeight(m_body)),
                             Qt::AlignLeft | Qt::AlignVCenter, qs(label));
            painter.setFont(m_body);
            painter.setPen(kText);
            painter.drawText(QRectF(valueLeft, y, valueWidth, height), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             qs(value));
            y += height;
        }

        painter.setFont(m_title);
        painter.drawText(QRectF(mm(kLeft), subjectTop, mm(kRight - kLeft), lineHeight(m_title)),
                         Qt::AlignLeft | Qt::AlignTop, qs(printoutTitle(m_invoice)));
    }

    // Used on every page after the first. It stands at 12 mm, above the 24 mm body top.
    void drawRunningHead(QPainter& painter) const
    {
        const InvoiceParty& seller = m_invoice.seller;
        const QRectF line(mm(kLeft), mm(12.0), mm(kRight - kLeft), lineHeight(m_small));
        painter.setFont(m_smallBold);
        painter.setPen(kText);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignTop,
                         qs(seller.name.empty() ? seller.tradingName : seller.name));
        painter.setFont(m_small);
        painter.drawText(line, Qt::AlignRight | Qt::AlignTop, qs(printoutTitle(m_invoice)));
        painter.setPen(QPen(kRule, mm(0.15)));
        painter.drawLine(QPointF(mm(kLeft), line.bottom() + mm(1.0)), QPointF(mm(kRight), line.bottom() + mm(1.0)));
    }

    // page is 1-based here. pages is the total returned by paginate.
    void drawFooter(QPainter& painter, int page, int pages) const
    {
        painter.setFont(m_small);
        painter.setPen(kText);
        painter.drawText(
            QRectF(mm(kLeft), mm(kFooterTop) - lineHeight(m_small) - mm(1.0), mm(kRight - kLeft), lineHeight(m_small)),
            Qt::AlignRight | Qt::AlignTop, QStringLiteral("Seite %1 von %2").arg(page).arg(pages));
        painter.setPen(QPen(kRule, mm(0.15)));
        painter.drawLine(QPointF(mm(kLeft), mm(kFooterTop)), QPointF(mm(kRight), mm(kFooterTop)));
        painter.setFont(m_tiny);
        painter.setPen(kQuiet);
        const QFontMetricsF metrics(m_tiny, &m_device);
        const auto columns = footerColumns(m_invoice);
        // The footer width is split evenly among the columns: three columns get 55 mm each, less a
        // 2 mm gap. Longer lines are elided, not wrapped.
        const qreal width = mm(kRight - kLeft) / static_cast<qreal>(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            qreal y = mm(kFooterTop + 1.5);
            for (const std::string& line : columns[c]) {
                const qreal left = mm(kLeft) + static_cast<qreal>(c) * width;
                painter.drawText(QRectF(left, y, width - mm(2.0), lineHeight(m_tiny)), Qt::AlignLeft | Qt::AlignTop,
                                 metrics.elidedText(qs(line), Qt::ElideRight, width - mm(2.0)));
                y += lineHeight(m_tiny);
            }
        }
    }

private:
    // Measured on the writer, so the spacing is in device dots.
    qreal lineHeight(const QFont& font) const { return QFontMetricsF(font, &m_device).lineSpacing(); }

    // The height of a text broken into lines of width (at word boundaries; with wrap, anywhere as well).
    qreal textHeight(const QFont& font, qreal width, const QString& text, int wrap = Qt::TextWordWrap) const
    {
        // An empty text takes no height, so empty details add nothing to a row.
        if (text.isEmpty())
            return 0.0;
        const QFontMetricsF metrics(font, &m_device);
        // Most texts of an invoice fit on one line: measured without the line breaking, which costs more.
        if (!text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= width)
            return metrics.lineSpacing();
        // The very tall rectangle leaves the height unbounded, so the result is the height of all
        // the wrapped lines.
        return metrics.boundingRect(QRectF(0, 0, width, 1e9), wrap, text).height();
    }

    // A text broken into pieces no taller than kLongestPiece, each starting at the beginning of a line, so that a
    // long description or note continues on the next page instead of running off the page.
    std::vector<QString> pieces(const QFont& font, qreal width, const QString& text) const
    {
        // A text that fits within 80 mm stays in one piece.
        if (textHeight(font, width, text) <= mm(kLongestPiece))
            return {text};
        std::vector<QString> result;
        QString piece;
        qreal height = 0.0;
        const QFontMetricsF metrics(font, &m_device);
        // Each paragraph is laid out with the given width and cut line by line. A line that would
        // push the current piece past 80 mm starts a new piece.
        for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
            QTextLayout layout(paragraph, font, &m_device);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            layout.setTextOption(option);
            layout.beginLayout();
            bool first = true;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                line.setLineWidth(width);
                // The non-empty test means a piece is never pushed while empty, even if one line
                // alone exceeds the limit.
                if (height + metrics.lineSpacing() > mm(kLongestPiece) && !piece.isEmpty()) {
                    result.push_back(piece);
                    piece.clear();
                    height = 0.0;
                    first = true;
                }
                if (!piece.isEmpty())
                    piece += first ? QLatin1Char('\n') : QChar(QChar::LineSeparator);
                // Each laid-out line's text is trimmed, so whitespace at a break is dropped.
                piece += paragraph.mid(line.textStart(), line.textLength()).trimmed();
                height += metrics.lineSpacing();
                first = false;
            }
            layout.endLayout();
            if (paragraph.isEmpty()) {
                piece += QLatin1Char('\n');
                height += metrics.lineSpacing();
            }
        }
        if (!piece.isEmpty())
            result.push_back(piece);
        return result;
    }

    // Returns millimetres. For example, column 2 starts at 25 + 11 + 63 = 99.
    static qreal columnLeft(std::size_t column)
    {
        qreal left = kLeft;
        for (std::size_t c = 0; c < column; ++c)
            left += kColumns[c].width;
        return left;
    }

    void positions(PageFlow& flow) const
    {
        const qreal headerHeight = lineHeight(m_smallBold) + 2 * mm(kCellPadding);
        // The header lambda draws the shaded title row. The returned handle ties the rows added
        // below to this table.
        const int table = flow.addTable(headerHeight, [this, headerHeight](QPainter& painter, qreal top) {
            painter.fillRect(QRectF(mm(kLeft), top, mm(kRight - kLeft), headerHeight), kShade);
            painter.setFont(m_smallBold);
            painter.setPen(kText);
            for (std::size_t c = 0; c < kColumns.size(); ++c) {
                const QRectF cell(mm(columnLeft(c) + kCellPadding), top + mm(kCellPadding),
                                  mm(kColumns[c].width - 2 * kCellPadding), lineHeight(m_smallBold));
                painter.drawText(cell, (kColumns[c].number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                                 QString::fromLatin1(kColumns[c].title));
            }
        });
        const qreal nameWidth = mm(kColumns[1].width - 2 * kCellPadding);
        const std::string& currency = m_invoice.currency;
        for (const InvoiceLine& line : m_invoice.lines) {
            // Nested positions are indented 2 mm per level in the number and name columns. At
            // level 2, both move 4 mm right and narrow by as much.
            const qreal indent = mm(2.0 * line.level);
            const QString name = qs(line.itemName);
            // At least one body line, so a position without a name still gets a full row.
            const qreal nameHeight = std::max(textHeight(m_body, nameWidth - indent, name), lineHeight(m_body));
            // The details go through pieces, and only the first piece shares the position's row.
            std::vector<QString> details = pieces(m_small, nameWidth - indent, qs(positionDetails(line, currency)));
            const QString firstDetails = details.empty() ? QString() : details.front();
            const qreal detailsHeight = textHeight(m_small, nameWidth - indent, firstDetails);
            // A position's number is short as a rule; a long one breaks anywhere within its column.
            const qreal numberHeight = textHeight(m_body, mm(kColumns[0].width - 2 * kCellPadding) - indent,
                                                  qs(line.id), Qt::TextWrapAnywhere);
            // Name and first details stack in column 1. The row is as tall as that stack or the
            // wrapped number, whichever is taller, plus padding above and below.
            const qreal rowHeight = std::max(nameHeight + detailsHeight, numberHeight) + 2 * mm(kCellPadding);
            // Values are formatted here and captured by value, since the lambda runs only when its
            // page is drawn.
            std::array<QString, 7> cells{qs(line.id),
                                         name,
                                         qs(germanNumber(line.quantity, 0)),
                                         qs(unitName(line.unitCode)),
                                         qs(line.price.empty() ? "" : germanNumber(line.price, 2)),
                                         qs(line.netAmount.empty() ? "" : germanNumber(line.netAmount, 2)),
                                         qs(percentText(line.taxPercent))};
            // The lambdas capture this, so the Printout must outlive the flow's drawing.
            // invoicePrintout keeps both in one scope.
            flow.add(
                rowHeight,
                [this, cells, indent, nameHeight, numberHeight, detailsHeight, firstDetails,
                 rowHeight](QPainter& painter, qreal top) {
                    painter.setPen(kText);
                    painter.setFont(m_body);
                    for (std::size_t c = 0; c < kColumns.size(); ++c) {
                        const qreal left = mm(columnLeft(c) + kCellPadding) + (c <= 1 ? indent : 0.0);
                        const qreal width = mm(kColumns[c].width - 2 * kCellPadding) - (c <= 1 ? indent : 0.0);
                        // Only the number and the name may wrap; every other cell gets one line.
                        const qreal height = c == 0 ? numberHeight : c == 1 ? nameHeight : lineHeight(m_body);
                        const int wrap = c == 0 ? Qt::TextWrapAnywhere : c == 1 ? Qt::TextWordWrap : 0;
                        painter.drawText(QRectF(left, top + mm(kCellPadding), width, height),
                                         (kColumns[c].number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop | wrap,
                                         cells[c]);
                    }
                    if (!firstDetails.isEmpty()) {
                        painter.setFont(m_small);
                        painter.setPen(kQuiet);
                        painter.drawText(QRectF(mm(columnLeft(1) + kCellPadding) + indent,
                                                top + mm(kCellPadding) + nameHeight,
                                                mm(kColumns[1].width - 2 * kCellPadding) - indent, detailsHeight),
                                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, firstDetails);
                    }
                    painter.setPen(QPen(kRule, mm(0.1)));
                    // The rule closes the row at its bottom edge.
                    painter.drawLine(QPointF(mm(kLeft), top + rowHeight), QPointF(mm(kRight), top + rowHeight));
                },
                table);
            // The rest of a long description follows in rows of its own.
            for (std::size_t i = 1; i < details.size(); ++i) {
                const QString text = details[i];
                // Each further piece becomes its own row in the same table, so it can move to the
                // next page.
                const qreal height = textHeight(m_small, nameWidth - indent, text) + 2 * mm(kCellPadding);
                flow.add(
                    height,
                    [this, text, indent, height](QPainter& painter, qreal top) {
                        painter.setFont(m_small);
                        painter.setPen(kQuiet);
                        painter.drawText(QRectF(mm(columnLeft(1) + kCellPadding) + indent, top + mm(kCellPadding),
                                                mm(kColumns[1].width - 2 * kCellPadding) - indent,
                                                height - 2 * mm(kCellPadding)),
                                         Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text);
                        painter.setPen(QPen(kRule, mm(0.1)));
                        painter.drawLine(QPointF(mm(kLeft), top + height), QPointF(mm(kRight), top + height));
                    },
                    table);
            }
        }
    }

    void taxBreakdown(PageFlow& flow) const
    {
        // When the invoice has no subtotals, the whole VAT table is left out, header included.
        if (m_invoice.taxSubtotals.empty())
            return;
        struct TaxColumn
        {
            const char* title;
            qreal left, width; // millimetres from the left margin
            bool number;
        };
        // The left offsets run 0, 85, 105 and 135 mm, and together the columns fill the 165 mm
        // body width.
        static constexpr std::array<TaxColumn, 4> kTax{{{"Umsatzsteuer", 0.0, 85.0, false},
                                                        {"Satz", 85.0, 20.0, true},
                                                        {"Nettobetrag", 105.0, 30.0, true},
                                                        {"Steuerbetrag", 135.0, 30.0, true}}};
        const qreal headerHeight = lineHeight(m_smallBold) + 2 * mm(kCellPadding);
        const int table = flow.addTable(headerHeight, [this, headerHeight](QPainter& painter, qreal top) {
            painter.fillRect(QRectF(mm(kLeft), top, mm(kRight - kLeft), headerHeight), kShade);
            painter.setFont(m_smallBold);
            painter.setPen(kText);
            for (const TaxColumn& column : kTax)
                painter.drawText(QRectF(mm(kLeft + column.left + kCellPadding), top + mm(kCellPadding),
                                        mm(column.width - 2 * kCellPadding), lineHeight(m_smallBold)),
                                 (column.number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                                 QString::fromLatin1(column.title));
        });
        const std::string& currency = m_invoice.currency;
        for (const InvoiceTaxSubtotal& subtotal : m_invoice.taxSubtotals) {
            std::string category = taxCategoryText(subtotal.category);
            std::string reason = subtotal.exemptionReason;
            // A reason R with code C reads "R (C)"; a code alone reads "(C)".
            if (!subtotal.exemptionCode.empty())
                reason += (reason.empty() ? "" : " ") + std::string("(") + subtotal.exemptionCode + ")";
            if (!reason.empty())
                category += "\n" + reason;
            const std::array<QString, 4> cells{qs(category), qs(percentText(subtotal.percent)),
                                               qs(germanAmount(subtotal.taxableAmount, currency)),
                                               qs(germanAmount(subtotal.taxAmount, currency))};
            const qreal textWidth = mm(kTax[0].width - 2 * kCellPadding);
            const qreal height = textHeight(m_body, textWidth, cells[0]) + 2 * mm(kCellPadding);
            flow.add(
                height,
                [this, cells, height](QPainter& painter, qreal top) {
                    painter.setFont(m_body);
                    painter.setPen(kText);
                    for (std::size_t c = 0; c < kTax.size(); ++c)
                        painter.drawText(QRectF(mm(kLeft + kTax[c].left + kCellPadding), top + mm(kCellPadding),
                                                mm(kTax[c].width - 2 * kCellPadding), height - 2 * mm(kCellPadding)),
                                         (kTax[c].number ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop |
                                             Qt::TextWordWrap,
                                         cells[c]);
                    painter.setPen(QPen(kRule, mm(0.1)));
                    painter.drawLine(QPointF(mm(kLeft), top + height), QPointF(mm(kRight), top + height));
                },
                table);
        }
    }

    // The totals as label and amount at the right, kept together; the amount due in bold under a rule.
    void totals(PageFlow& flow) const
    {
        const auto rows = totalRows(m_invoice);
        constexpr qreal kLabelLeft = 85.0, kAmountWidth = 30.0;
        // The label runs from 85 mm and is 190 - 85 - 30 - 0.7 = 74.3 mm wide. The amount takes
        // the last 30 mm and never wraps.
        const qreal labelWidth = mm(kRight - kLabelLeft - kAmountWidth - kCellPadding);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const bool last = i + 1 == rows.size();
            const QString label = qs(rows[i].first);
            const QString amount = qs(rows[i].second);
            const QFont& font = last ? m_bold : m_body;
            // These rows use reduced padding, 0.42 mm above and below.
            const qreal height = textHeight(font, labelWidth, label) + 2 * mm(kCellPadding * 0.6);
            // -1 puts these rows in no table. Passing !last to every row but the final one keeps
            // the totals together.
            flow.add(
                height,
                [this, label, amount, last, height, labelWidth](QPainter& painter, qreal top) {
                    if (last) {
                        painter.setPen(QPen(kText, mm(0.25)));
                        painter.drawLine(QPointF(mm(kLabelLeft), top), QPointF(mm(kRight), top));
                    }
                    painter.setFont(last ? m_bold : m_body);
                    painter.setPen(kText);
                    const qreal inner = top + mm(kCellPadding * 0.6);
                    painter.drawText(QRectF(mm(kLabelLeft), inner, labelWidth, height),
                                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, label);
                    painter.drawText(QRectF(mm(kRight - kAmountWidth), inner, mm(kAmountWidth), height),
                                     Qt::AlignRight | Qt::AlignTop, amount);
                },
                -1, !last);
        }
    }

    // A heading and its paragraphs, the heading kept with the first of them.
    void section(PageFlow& flow, const std::string& heading, const std::vector<std::string>& paragraphs) const
    {
        // Nothing is added for an empty section, not even spacing.
        if (paragraphs.empty())
            return;
        flow.space(mm(4.0));
        const QString title = qs(heading);
        // The true flag keeps the heading with the first piece that follows.
        flow.add(
            lineHeight(m_bold) + mm(0.5),
            [this, title](QPainter& painter, qreal top) {
                painter.setFont(m_bold);
                painter.setPen(kText);
                painter.drawText(QRectF(mm(kLeft), top, mm(kRight - kLeft), lineHeight(m_bold)),
                                 Qt::AlignLeft | Qt::AlignTop, title);
            },
            -1, true);
        const qreal width = mm(kRight - kLeft);
        for (std::size_t p = 0; p < paragraphs.size(); ++p) {
            // Paragraphs taller than 80 mm are split into pieces so they can continue on the next
            // page. Each piece is added 1 mm taller for spacing.
            for (const QString& piece : pieces(m_body, width, qs(paragraphs[p]))) {
                const qreal height = textHeight(m_body, width, piece) + mm(1.0);
                flow.add(height, [this, piece, width, height](QPainter& painter, qreal top) {
                    painter.setFont(m_body);
                    painter.setPen(kText);
                    painter.drawText(QRectF(mm(kLeft), top, width, height),
                                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, piece);
                });
            }
        }
    }

    // These are references: the invoice and the writer must outlive the Printout and every lambda
    // the flow holds.
    const Invoice& m_invoice;
    QPdfWriter& m_device;
    QFont m_body, m_small, m_tiny, m_bold, m_smallBold, m_title, m_seller;
};

} // namespace

std::string printoutTitle(const Invoice& invoice)
{
    // The credit-note flag or type code "381" gives "Gutschrift". The number follows after a space
    // when there is one.
    std::string title = invoice.creditNote || invoice.typeCode == "381" ? "Gutschrift" : "Rechnung";
    if (!invoice.number.empty())
        title += " " + invoice.number;
    return title;
}

std::string invoicePrintout(const Invoice& invoice)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        // Must match kResolution, which mm() and every measurement rely on.
        writer.setResolution(kResolution);
        // Zero margins make page coordinates start at the paper's edge, matching the millimetre
        // constants.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                         QPageLayout::Millimeter));
        writer.setTitle(qs(printoutTitle(invoice)));
        writer.setCreator(QStringLiteral("XRechnung"));

        const Printout printout(invoice, writer);
        // Computed once and given both to the flow and to drawFirstPageHead, so the first page's
        // head and body line up.
        const qreal subjectTop = printout.subjectTop();
        // The body starts lower on the first page than on later ones, and the bottom is the same
        // on every page.
        PageFlow flow(printout.firstBodyTop(subjectTop), mm(kBodyTop), mm(kBodyBottom));
        printout.build(flow);
        // paginate must run before any drawing, because every footer needs the page count.
        const int pages = flow.paginate();

        QPainter painter;
        if (!painter.begin(&writer))
            throw EKMError("Die PDF-Datei der Rechnung kann nicht erzeugt werden.");
        for (int page = 0; page < pages; ++page) {
            // A new page is started only between pages, never before the first.
            if (page > 0)
                writer.newPage();
            if (page == 0)
                printout.drawFirstPageHead(painter, subjectTop);
            else
                printout.drawRunningHead(painter);
            flow.drawPage(painter, page);
            printout.drawFooter(painter, page + 1, pages);
        }
        painter.end();
    }
    buffer.close();
    // An empty buffer means the writer produced nothing.
    if (bytes.isEmpty())
        throw EKMError("Die PDF-Datei der Rechnung kann nicht erzeugt werden.");
    // The PDF is binary, so it is copied with its explicit length.
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
