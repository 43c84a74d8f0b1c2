#include "preview/preview_pdf.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include "common/error.h"
#include "preview/preview_html.h"

namespace {

constexpr int kResolution = 300; // dots per inch of the PDF's drawing surface

// The positions table is the table whose first header cell reads "Pos.": its header row repeats. The page's
// <thead> gives it that already; this holds it whatever the reader made of the header. The cell's text is read
// from its block, not through a cursor: placing a cursor lays the document out up to that place.
void repeatPositionsHeader(QTextDocument& document)
{
    for (QTextFrame* frame : document.rootFrame()->childFrames()) {
        auto* table = qobject_cast<QTextTable*>(frame);
        if (table == nullptr || table->rows() < 1 || table->columns() < 1)
            continue;
        const QTextBlock first = document.findBlock(table->cellAt(0, 0).firstPosition());
        QTextTableFormat format = table->format();
        if (first.text().trimmed() == u"Pos." && format.headerRowCount() != 1) {
            format.setHeaderRowCount(1);
            table->setFormat(format);
        }
    }
}

} // namespace

std::string previewPdf(const Invoice& invoice, const PreviewPdfOptions& options)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setResolution(kResolution);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(15.0, 12.0, 15.0, 12.0), QPageLayout::Millimeter));
        const QString title =
            QString::fromStdString((invoice.creditNote ? "Gutschrift " : "Rechnung ") + invoice.number);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("XRechnung-Vorschau"));

        // The page size and the fonts are set before the page is read, so the document is laid out once.
        const QRectF paper = writer.pageLayout().paintRectPixels(kResolution);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(9.0);
        QFont footerFont(font);
        footerFont.setPointSizeF(7.5);
        const QFontMetricsF footerMetrics(footerFont, &writer);
        const qreal footerHeight = footerMetrics.height() * 2.0;
        const QSizeF body(paper.width(), paper.height() - footerHeight);

        // The page is read and set up with the layout switched off, so that it is laid out once, for the PDF's
        // page size and resolution.
        QTextDocument document;
        document.setLayoutEnabled(false);
        document.documentLayout()->setPaintDevice(&writer);
        document.setDefaultFont(font);
        document.setPageSize(body);
        document.setHtml(QString::fromStdString(previewHtml(invoice)));
        repeatPositionsHeader(document);
        // Each block keeps the glyphs of its layout, so drawing the pages does not shape the text a second time.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
            block.layout()->setCacheEnabled(true);
        document.setLayoutEnabled(true);
        const int pages = document.pageCount();

        const QString footerLeft = QString::fromStdString(options.invoiceFileName) +
                                   QStringLiteral(" \u00b7 Vorschau vom ") +
                                   QString::fromStdString(options.previewDate);
        QPainter painter;
        if (!painter.begin(&writer))
            throw EKMError("Die PDF-Datei der Vorschau kann nicht erzeugt werden.");
        for (int page = 0; page < pages; ++page) {
            if (page > 0)
                writer.newPage();
            painter.save();
            painter.translate(0, -page * body.height());
            QAbstractTextDocumentLayout::PaintContext context;
            context.clip = QRectF(0, page * body.height(), body.width(), body.height());
            document.documentLayout()->draw(&painter, context);
            painter.restore();

            painter.setFont(footerFont);
            painter.setPen(QColor(0x4a, 0x4a, 0x4a));
            const QRectF footer(0, body.height() + footerMetrics.height() * 0.5, body.width(), footerMetrics.height());
            painter.drawLine(QPointF(0, footer.top() - footerMetrics.height() * 0.25),
                             QPointF(body.width(), footer.top() - footerMetrics.height() * 0.25));
            painter.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, footerLeft);
            painter.drawText(footer, Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("Seite %1 von %2").arg(page + 1).arg(pages));
        }
        painter.end();
    }
    buffer.close();
    if (bytes.isEmpty())
        throw EKMError("Die PDF-Datei der Vorschau kann nicht erzeugt werden.");
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}
