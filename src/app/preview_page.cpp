/*
 * Shows an invoice's preview page in a text browser or the writer's refusal, saves the shown
 * invoice as PDF and opens its embedded attachments. showInvoice builds the page itself,
 * showPrepared takes one set up elsewhere; both keep the invoice and file name for savePdf and
 * openAttachment. showRefusal empties the invoice, disables the PDF button and keeps the slot for
 * the link "Zum Feld". Browser links of the form "anlage:" plus an index lead to openAttachment.
 */
#include "app/preview_page.h"

#include <QDate>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>

#include "app/preview_preparation.h"
#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "preview/preview_pdf.h"
#include "session/link_anchors.h"
#include "ui/desktop_seams.h"
#include "ui/html_label.h"
#include "ui/message_boxes.h"
#include "ui/text_codec.h"

namespace {

// Shared by every page; empty until setPdfFileChooser installs one, so savePdf falls back to the
// system's save dialog.
PreviewPage::PdfFileChooser& pdfFileChooser()
{
    static PreviewPage::PdfFileChooser chooser;
    return chooser;
}

// A file name from the invoice that cannot leave its folder: path separators and reserved characters become
// "_"; an empty or dot-only name becomes "anlage".
QString safeFileName(const std::string& utf8, int index)
{
    // Example: "../a:b" becomes ".._a_b", and control characters below 0x20 become "_" as well.
    QString name = QString::fromStdString(utf8);
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' ||
            c == u'|' || c.unicode() < 0x20)
            c = u'_';
    name = name.trimmed();
    // Checked after trimming: "..." or a name of spaces gives "anlage-3" for index 2.
    bool onlyDots = true;
    for (const QChar c : name)
        onlyDots = onlyDots && c == u'.';
    if (name.isEmpty() || onlyDots)
        name = QStringLiteral("anlage-%1").arg(index + 1);
    return name;
}

// Built from UTF-16 so characters outside the local code page survive in the path.
std::filesystem::path fromQString(const QString& text)
{
    return std::filesystem::path(text.toStdU16String());
}

} // namespace

PreviewPage::PreviewPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PreviewPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    auto* bar = new QHBoxLayout;
    refusal = new HtmlLabel(this);
    refusal->setObjectName(QStringLiteral("HLPreviewRefusal"));
    refusal->setWordWrap(true);
    // Hidden until showRefusal has a message to show.
    refusal->hide();
    bar->addWidget(refusal, 1);
    bar->addStretch();
    savePdfButton = new QPushButton(QStringLiteral("Als PDF speichern …"), this);
    savePdfButton->setObjectName(QStringLiteral("FPreviewPdf"));
    // Enabled only while an invoice is shown; savePdf reads this state to know whether there is
    // one.
    savePdfButton->setEnabled(false);
    bar->addWidget(savePdfButton);
    layout->addLayout(bar);
    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("PreviewBrowser"));
    // Clicks on links do not navigate the browser; they arrive only through anchorClicked.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    // The page gets its width before it is laid out: a scroll bar that came only with the layout would leave it
    // a bar's width too wide.
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The page is as wide as the browser (its text wraps anywhere if it must), but a table of 100 % comes out a
    // pixel wider at times: no reason for a scroll bar.
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(browser, 1);

    connect(savePdfButton, &QPushButton::clicked, this, [this] { (void)savePdf(); });
    connect(refusal, &HtmlLabel::anchorClicked, this, [this](const QString& anchor) {
        // m_slot is at least zero only after a refusal that named a field; showPrepared resets it
        // to -1.
        if (anchor == QLatin1StringView(kAnchorToField) && m_slot >= 0)
            Q_EMIT fieldRequested(m_slot);
    });
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString link = url.toString();
        // Example: "anlage:3" loses its 7-character prefix and opens attachment 3.
        if (link.startsWith(QLatin1StringView(kPreviewAttachmentLink)))
            (void)openAttachment(
                link.mid(static_cast<qsizetype>(std::char_traits<char>::length(kPreviewAttachmentLink))).toInt());
    });
}

void PreviewPage::showInvoice(Invoice invoice, const QString& fileName)
{
    PreparedPreview prepared;
    // Set up in the browser's font, so the page matches what the browser would lay out.
    prepared.page = previewDocument(invoice, browser->font());
    prepared.invoice = std::move(invoice);
    showPrepared(std::move(prepared), fileName);
}

void PreviewPage::showPrepared(PreparedPreview prepared, const QString& fileName)
{
    m_invoice = std::move(prepared.invoice);
    m_fileName = fileName;
    m_slot = -1;
    refusal->hide();
    savePdfButton->setEnabled(true);
    // The page comes with its layout switched off: the browser lays out at its own width what it shows first,
    // and the rest a piece at a time afterwards.
    QTextDocument* const page = prepared.page.release();
    // This page owns the document from now on; the unique_ptr no longer deletes it.
    page->setParent(this);
    // The browser deletes its own first document itself; a page shown before is this page's to delete.
    QTextDocument* const shownPage = browser->document()->parent() == this ? browser->document() : nullptr;
    browser->setDocument(page);
    page->setLayoutEnabled(true);
    if (shownPage)
        shownPage->deleteLater();
    browser->setEnabled(true);
}

void PreviewPage::showRefusal(const QString& message, int slot)
{
    // An empty invoice has no attachments, so openAttachment refuses every index until the next
    // invoice is shown.
    m_invoice = Invoice{};
    m_slot = slot;
    // Escaped so the writer's message shows as text, never as markup.
    QString markup = QStringLiteral("<FONT color=\"#FF0000\">") + message.toHtmlEscaped() + QStringLiteral("</FONT>");
    if (slot >= 0)
        markup += QStringLiteral(" <A href=\"%1\">Zum Feld</A>").arg(QLatin1StringView(kAnchorToField));
    refusal->setMarkup(markup);
    refusal->show();
    savePdfButton->setEnabled(false);
    browser->clear();
    browser->setEnabled(false);
}

bool PreviewPage::savePdf()
{
    // After a refusal or before the first invoice this returns false at once, also when called
    // directly.
    if (!savePdfButton->isEnabled())
        return false;
    QString suggested = m_fileName;
    // Example: "rechnung.XML" becomes "rechnung.pdf"; a name without ".xml" only gains ".pdf".
    if (suggested.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
        suggested.chop(4);
    suggested += QStringLiteral(".pdf");
    const QString target = pdfFileChooser()
                               ? pdfFileChooser()(this, suggested)
                               : QFileDialog::getSaveFileName(this, QStringLiteral("Als PDF speichern"), suggested,
                                                              QStringLiteral("PDF-Dateien (*.pdf)"));
    if (target.isEmpty())
        return false;
    try {
        // The footer gets the invoice file's name and today's date as two-digit day and month and
        // four-digit year.
        const std::string bytes = previewPdf(
            m_invoice, PreviewPdfOptions{m_fileName.toStdString(),
                                         QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString()});
        if (saveFileBytes(fromQString(target), bytes))
            return true;
        // Reached only when writing failed; the target is escaped because the message is shown as
        // HTML.
        ShowHtmlMessage(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(target.toHtmlEscaped()),
                        true);
    } catch (const std::exception& error) {
        // The exception texts are read as Windows-1252, the encoding the preview errors use, then
        // escaped for the HTML message.
        ShowHtmlMessage(qStringFromCp1252(error.what()).toHtmlEscaped(), true);
    }
    return false;
}

bool PreviewPage::openAttachment(int index)
{
    // An index outside the attachments, negative included, opens nothing.
    if (index < 0 || static_cast<std::size_t>(index) >= m_invoice.attachments.size())
        return false;
    const InvoiceAttachment& attachment = m_invoice.attachments[static_cast<std::size_t>(index)];
    // An attachment only referred to, or whose data is damaged, has nothing to write out.
    if (!attachment.embedded || attachment.damaged)
        return false;
    try {
        const std::filesystem::path file =
            programTempFolder() / "Vorschau" / fromQString(safeFileName(attachment.fileName, index));
        if (!saveFileBytes(file, attachment.data)) {
            ShowHtmlMessage(QStringLiteral("Die Anlage kann nicht im temporären Ordner abgelegt werden."), true);
            return false;
        }
        // The result is the desktop's answer whether it could open the file.
        return shell().openUrl(QUrl::fromLocalFile(QString::fromStdU16String(file.u16string())));
    } catch (const std::exception& error) {
        ShowHtmlMessage(qStringFromCp1252(error.what()).toHtmlEscaped(), true);
    }
    return false;
}

// Replaces the chooser for every preview page at once, since it is a single static.
void PreviewPage::setPdfFileChooser(PdfFileChooser chooser)
{
    pdfFileChooser() = std::move(chooser);
}
