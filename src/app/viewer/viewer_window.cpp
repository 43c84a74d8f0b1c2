/*
 * Implements the viewer window for received invoices. openFile reads a file on a worker thread
 * into a shared Reading (the parsed invoice, its view of checks and attachments, a preview page),
 * and showReading moves the result into the window on the window's thread. savePdf likewise makes
 * a PDF on a second thread while a progress dialog polls shared counters. m_reader and m_pdfMaker
 * are non-null only while their thread runs, and updateButtons derives the buttons' states from
 * them and from m_view. Every file question goes through askFile, whose replaceable chooser lets
 * tests answer instead of a file dialog.
 */
#include "app/viewer/viewer_window.h"

#include <QDate>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QTextBrowser>
#include <QTextDocument>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <filesystem>

#include "app/preview_preparation.h"
#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "preview/preview_pdf.h"
#include "ui/desktop_seams.h"
#include "ui/text_codec.h"

namespace {

// Process-wide chooser, empty by default, which makes askFile fall back to QFileDialog.
ViewerWindow::FileChooser& fileChooser()
{
    static ViewerWindow::FileChooser chooser;
    return chooser;
}

// An empty result means the question was cancelled; every caller checks for it. The return after
// the switch covers values outside the enum.
QString askFile(QWidget* parent, ViewerWindow::FileQuestion question, const QString& suggested)
{
    if (fileChooser())
        return fileChooser()(parent, question, suggested);
    switch (question) {
    case ViewerWindow::FileQuestion::Open:
        // For Open, suggested is a folder (see chooseFile); for the save questions it is a file
        // name.
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Rechnung öffnen"), suggested,
                                            QStringLiteral("E-Rechnungen (*.xml *.pdf);;Alle Dateien (*)"));
    case ViewerWindow::FileQuestion::SaveAttachment:
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Anlage speichern unter"), suggested);
    case ViewerWindow::FileQuestion::SaveXml:
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Rechnungsdaten speichern"), suggested,
                                            QStringLiteral("XML-Dateien (*.xml)"));
    case ViewerWindow::FileQuestion::SavePdf:
        return QFileDialog::getSaveFileName(parent, QStringLiteral("Als PDF speichern"), suggested,
                                            QStringLiteral("PDF-Dateien (*.pdf)"));
    }
    return {};
}

// Both conversions go through UTF-16, so non-ASCII characters in paths are carried over unchanged.
std::filesystem::path pathOf(const QString& text)
{
    return std::filesystem::path(text.toStdU16String());
}

QString qPath(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

// Texts from the invoice model are UTF-8 here, while notices, check texts and error messages are
// Windows-1252 and go through qStringFromCp1252 instead.
QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// The checks as the label shows them: findings in red, then notes; a notice of the PDF first.
QString checksMarkup(const ReceivedView& view)
{
    QString markup;
    if (!view.notice.empty())
        markup += QStringLiteral("<p>Hinweis: %1</p>").arg(qStringFromCp1252(view.notice).toHtmlEscaped());
    // Only findings are counted; notes are not. For example, three checks with two findings give
    // "2 Befunde", one finding gives "1 Befund", and checks that are all notes give "Keine
    // Befunde.".
    std::size_t findings = 0;
    for (const auto& check : view.checks)
        findings += check.finding ? 1 : 0;
    markup += findings == 0
                  ? QStringLiteral("<p><b>Keine Befunde.</b></p>")
                  : QStringLiteral("<p><b><font color=\"#c00000\">%1</font></b></p>")
                        .arg(findings == 1 ? QStringLiteral("1 Befund") : QStringLiteral("%1 Befunde").arg(findings));
    if (!view.checks.empty()) {
        markup += QStringLiteral("<ul>");
        for (const auto& check : view.checks) {
            // The rule in brackets unless the text names it already.
            const QString text = qStringFromCp1252(check.text);
            const QString rule = utf8(check.rule);
            // Findings are wrapped in red. For example, the text "Summe falsch" with the rule
            // "BR-CO-10" becomes "Summe falsch (BR-CO-10)", while a text that already contains
            // "BR-CO-10" stays as it is.
            markup += QStringLiteral("<li>%1%2%3%4</li>")
                          .arg(check.finding ? QStringLiteral("<font color=\"#c00000\">Befund: ")
                                             : QStringLiteral("Hinweis: "),
                               text.toHtmlEscaped(),
                               text.contains(rule) ? QString() : QStringLiteral(" (%1)").arg(rule.toHtmlEscaped()),
                               check.finding ? QStringLiteral("</font>") : QString());
        }
        markup += QStringLiteral("</ul>");
    }
    return markup;
}

} // namespace

// Filled on the reader thread and read on the window thread only after that thread has finished;
// the shared_ptr captured by both lambdas keeps it alive between them. A non-empty error means the
// other fields must not be used.
struct ViewerWindow::Reading
{
    QString file;
    ReceivedInvoice received;
    ReceivedView view;
    // Created on the reader thread; it must be moved to the window's thread there, since only the
    // owning thread may call moveToThread.
    std::unique_ptr<QTextDocument> page;
    std::string error; // Windows-1252
};

ViewerWindow::ViewerWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ViewerWindow"));
    setWindowTitle(QStringLiteral("E-Rechnung ansehen"));
    setAcceptDrops(true);
    resize(900, 800);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    openButton = new QPushButton(QStringLiteral("Öffnen …"), this);
    openButton->setObjectName(QStringLiteral("FViewerOpen"));
    openPdfButton = new QPushButton(QStringLiteral("PDF öffnen"), this);
    openPdfButton->setObjectName(QStringLiteral("FViewerOpenPdf"));
    saveXmlButton = new QPushButton(QStringLiteral("Rechnungsdaten speichern …"), this);
    saveXmlButton->setObjectName(QStringLiteral("FViewerSaveXml"));
    savePdfButton = new QPushButton(QStringLiteral("Als PDF speichern …"), this);
    savePdfButton->setObjectName(QStringLiteral("FViewerSavePdf"));
    bar->addWidget(openButton);
    bar->addWidget(openPdfButton);
    bar->addWidget(saveXmlButton);
    bar->addStretch();
    bar->addWidget(savePdfButton);
    layout->addLayout(bar);

    status = new QLabel(QStringLiteral("Ziehen Sie eine E-Rechnung (XML oder PDF) auf dieses Fenster oder wählen "
                                       "Sie „Öffnen …“."),
                        this);
    status->setObjectName(QStringLiteral("ViewerStatus"));
    status->setWordWrap(true);
    layout->addWidget(status);
    checks = new QLabel(this);
    checks->setObjectName(QStringLiteral("HLViewerChecks"));
    checks->setWordWrap(true);
    checks->setTextFormat(Qt::RichText);
    checks->setTextInteractionFlags(Qt::TextSelectableByMouse);
    checks->hide();
    layout->addWidget(checks);

    auto* attachmentRow = new QHBoxLayout;
    attachments = new QListWidget(this);
    attachments->setObjectName(QStringLiteral("ViewerAttachments"));
    attachments->setMaximumHeight(90);
    attachmentRow->addWidget(attachments, 1);
    auto* attachmentButtons = new QVBoxLayout;
    openAttachmentButton = new QPushButton(QStringLiteral("Öffnen"), this);
    openAttachmentButton->setObjectName(QStringLiteral("FAttachmentOpen"));
    saveAttachmentButton = new QPushButton(QStringLiteral("Speichern unter …"), this);
    saveAttachmentButton->setObjectName(QStringLiteral("FAttachmentSave"));
    attachmentButtons->addWidget(openAttachmentButton);
    attachmentButtons->addWidget(saveAttachmentButton);
    attachmentButtons->addStretch();
    attachmentRow->addLayout(attachmentButtons);
    layout->addLayout(attachmentRow);
    // The attachment list and its buttons stay hidden until showReading finds attachments.
    for (QWidget* widget : {static_cast<QWidget*>(attachments), static_cast<QWidget*>(openAttachmentButton),
                            static_cast<QWidget*>(saveAttachmentButton)})
        widget->hide();

    browser = new QTextBrowser(this);
    browser->setObjectName(QStringLiteral("ViewerBrowser"));
    // The browser never follows links itself; anchorClicked below decides what a click does.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    browser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(browser, 1);

    connect(openButton, &QPushButton::clicked, this, [this] { chooseFile(); });
    connect(openPdfButton, &QPushButton::clicked, this, [this] { (void)openSourcePdf(); });
    connect(saveXmlButton, &QPushButton::clicked, this, [this] { (void)saveInvoiceData(); });
    connect(savePdfButton, &QPushButton::clicked, this, [this] { savePdf(); });
    connect(openAttachmentButton, &QPushButton::clicked, this,
            [this] { (void)openAttachment(attachments->currentRow()); });
    connect(saveAttachmentButton, &QPushButton::clicked, this,
            [this] { (void)saveAttachment(attachments->currentRow()); });
    connect(attachments, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    connect(browser, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        const QString link = url.toString();
        // The rest of such a link is read as the attachment's row; openAttachment refuses rows out
        // of range.
        if (link.startsWith(QLatin1StringView(kPreviewAttachmentLink)))
            (void)openAttachment(
                link.mid(static_cast<qsizetype>(std::char_traits<char>::length(kPreviewAttachmentLink))).toInt());
    });
    // No invoice is shown yet, so only "Öffnen …" is enabled.
    updateButtons();
}

ViewerWindow::~ViewerWindow()
{
    // Setting the flag makes the PDF thread stop at its next page callback; the reader cannot be
    // interrupted and is waited for. The finished handlers null their pointer, so only threads
    // whose handler has not run are deleted here.
    if (m_cancelPdf)
        *m_cancelPdf = true;
    for (QThread* thread : {m_reader, m_pdfMaker})
        if (thread) {
            thread->wait();
            delete thread;
        }
}

void ViewerWindow::openFile(const QString& file)
{
    // While a read runs, further files (dialog or drop) are ignored.
    if (m_reader)
        return; // one file at a time; the window shows the file under way
    m_file = file;
    status->setText(QStringLiteral("Die Datei %1 wird gelesen …").arg(QFileInfo(file).fileName()));
    status->show();
    auto reading = std::make_shared<Reading>();
    reading->file = file;
    // The window's thread and a copy of the browser's font are taken here, so the worker never
    // touches a widget.
    QThread* const home = thread();
    const QFont font = browser->font();
    m_reader = QThread::create([reading, font, home] {
        try {
            reading->received = readReceivedFile(pathOf(reading->file));
            reading->view = receivedView(reading->received, checkReceivedToday(reading->received.invoice));
            reading->page = previewDocument(reading->received.invoice, font);
            // The page must belong to the window's thread before showReading can parent it to the
            // window.
            reading->page->moveToThread(home);
        } catch (const std::exception& error) {
            reading->error = error.what();
        }
    });
    // The receiver is this window, so the handler runs on the window's thread after the thread has
    // ended. m_reader is cleared before showReading so that its updateButtons sees the read as
    // over.
    connect(m_reader, &QThread::finished, this, [this, reading] {
        m_reader->deleteLater();
        m_reader = nullptr;
        showReading(reading);
    });
    // Disables "Öffnen …" and the invoice buttons while the read runs.
    updateButtons();
    m_reader->start(QThread::LowPriority);
}

void ViewerWindow::showReading(const std::shared_ptr<Reading>& reading)
{
    // On failure the previous invoice, its page and its buttons stay; only the status shows the
    // message, escaped and in red.
    if (!reading->error.empty()) {
        const QString message = qStringFromCp1252(reading->error);
        status->setText(QStringLiteral("<font color=\"#c00000\">%1</font>").arg(message.toHtmlEscaped()));
        updateButtons();
        Q_EMIT openFailed(message);
        return;
    }
    m_received = std::move(reading->received);
    m_view = std::move(reading->view);
    setWindowTitle(utf8(m_view.title) + QStringLiteral(" – ") + QFileInfo(reading->file).fileName());
    // A plain file "a.xml" read with syntax S gives "a.xml (S)"; the same data embedded as "x.xml"
    // in "a.pdf" gives "a.pdf (S in einem PDF: x.xml)".
    status->setText(
        QStringLiteral("%1 (%2%3)")
            .arg(QFileInfo(reading->file).fileName(), utf8(m_received.syntax),
                 m_received.pdf ? QStringLiteral(" in einem PDF: ") + utf8(m_received.embeddedName) : QString()));
    checks->setText(checksMarkup(m_view));
    checks->show();
    attachments->clear();
    for (const auto& row : m_view.attachments)
        attachments->addItem(utf8(row.label));
    // The first row is selected so that the attachment buttons act at once.
    if (!m_view.attachments.empty())
        attachments->setCurrentRow(0);
    attachments->setVisible(!m_view.attachments.empty());
    openAttachmentButton->setVisible(!m_view.attachments.empty());
    saveAttachmentButton->setVisible(!m_view.attachments.empty());
    // The page leaves Reading and is owned by the window, not the browser, so setDocument never
    // deletes it. The previous page is deleted only if the window owns it; the browser's initial
    // document is left to the browser.
    QTextDocument* const page = reading->page.release();
    page->setParent(this);
    QTextDocument* const shownPage = browser->document()->parent() == this ? browser->document() : nullptr;
    browser->setDocument(page);
    page->setLayoutEnabled(true);
    if (shownPage)
        shownPage->deleteLater();
    updateButtons();
    Q_EMIT invoiceShown();
}

void ViewerWindow::updateButtons()
{
    // "shown" means an invoice is on screen and no read is under way.
    const bool shown = !m_view.title.empty() && !m_reader;
    openButton->setEnabled(!m_reader);
    // The source-PDF buttons are visible only for an invoice read from a PDF.
    openPdfButton->setVisible(m_view.pdf);
    saveXmlButton->setVisible(m_view.pdf);
    openPdfButton->setEnabled(shown && m_view.pdf);
    saveXmlButton->setEnabled(shown && m_view.pdf);
    // Blocked while a PDF is being made, so at most one PDF thread runs.
    savePdfButton->setEnabled(shown && !m_pdfMaker);
    const int row = attachments->currentRow();
    // The current row is -1 when the list is empty; a row without savedName has no embedded bytes
    // to open or save.
    const bool embedded = shown && row >= 0 && static_cast<std::size_t>(row) < m_view.attachments.size() &&
                          !m_view.attachments[static_cast<std::size_t>(row)].savedName.empty();
    openAttachmentButton->setEnabled(embedded);
    saveAttachmentButton->setEnabled(embedded);
}

void ViewerWindow::chooseFile()
{
    // The folder of the last file is suggested; before any file, no folder.
    const QString file = askFile(this, FileQuestion::Open, m_file.isEmpty() ? QString() : QFileInfo(m_file).path());
    if (!file.isEmpty())
        openFile(file);
}

void ViewerWindow::dragEnterEvent(QDragEnterEvent* event)
{
    const QMimeData* data = event->mimeData();
    // Only the first URL is looked at, and it must be a local file; while a read runs the drag is
    // refused.
    if (data && data->hasUrls() && !data->urls().isEmpty() && data->urls().front().isLocalFile() && !m_reader)
        event->acceptProposedAction();
}

void ViewerWindow::dropEvent(QDropEvent* event)
{
    const QMimeData* data = event->mimeData();
    if (!data || !data->hasUrls() || data->urls().isEmpty() || !data->urls().front().isLocalFile())
        return;
    event->acceptProposedAction();
    openFile(data->urls().front().toLocalFile());
}

// Writes the attachment into the "Empfangen" folder under the temporary folder, using savedName,
// and returns that path. A row out of range, an attachment without savedName or a damaged one
// gives an empty string; a failed write or an exception also shows a message.
QString ViewerWindow::decodeAttachment(int row)
{
    if (row < 0 || static_cast<std::size_t>(row) >= m_view.attachments.size())
        return {};
    const ReceivedAttachmentRow& entry = m_view.attachments[static_cast<std::size_t>(row)];
    const InvoiceAttachment& attachment = m_received.invoice.attachments[entry.index];
    if (entry.savedName.empty() || attachment.damaged)
        return {};
    try {
        const std::filesystem::path file =
            programTempFolder() / "Empfangen" / std::filesystem::path(utf8(entry.savedName).toStdU16String());
        if (saveFileBytes(file, attachment.data))
            return qPath(file);
        status->setText(QStringLiteral("Die Anlage kann nicht im temporären Ordner abgelegt werden."));
    } catch (const std::exception& error) {
        status->setText(qStringFromCp1252(error.what()).toHtmlEscaped());
    }
    return {};
}

bool ViewerWindow::openAttachment(int row)
{
    const QString file = decodeAttachment(row);
    if (file.isEmpty())
        return false;
    // Only documents go to the desktop's default program; anything else could be a program that would run.
    if (m_view.attachments[static_cast<std::size_t>(row)].openable)
        return shell().openUrl(QUrl::fromLocalFile(file));
    return shell().showFile(file);
}

bool ViewerWindow::saveAttachment(int row)
{
    // The bytes held in memory are written, not the copy in the temporary folder.
    if (row < 0 || static_cast<std::size_t>(row) >= m_view.attachments.size() ||
        m_view.attachments[static_cast<std::size_t>(row)].savedName.empty())
        return false;
    const ReceivedAttachmentRow& entry = m_view.attachments[static_cast<std::size_t>(row)];
    const QString target = askFile(this, FileQuestion::SaveAttachment, utf8(entry.savedName));
    if (target.isEmpty())
        return false;
    if (saveFileBytes(pathOf(target), m_received.invoice.attachments[entry.index].data))
        return true;
    status->setText(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(target.toHtmlEscaped()));
    return false;
}

bool ViewerWindow::openSourcePdf()
{
    if (!m_view.pdf)
        return false;
    // Opens the file last given to openFile, which is the PDF the shown invoice came from.
    return shell().openUrl(QUrl::fromLocalFile(m_file));
}

bool ViewerWindow::saveInvoiceData()
{
    if (!m_view.pdf)
        return false;
    const QString target = askFile(this, FileQuestion::SaveXml, utf8(m_view.suggestedXmlName));
    if (target.isEmpty())
        return false;
    // Writes the XML taken from the PDF, under the name the view suggests.
    if (saveFileBytes(pathOf(target), m_received.xml))
        return true;
    status->setText(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(target.toHtmlEscaped()));
    return false;
}

void ViewerWindow::savePdf()
{
    if (m_pdfMaker || m_view.title.empty())
        return;
    // For example, "rechnung.pdf" suggests "rechnung-vorschau.pdf", and "a.b.pdf" suggests
    // "a.b-vorschau.pdf".
    QString suggested = QFileInfo(m_file).completeBaseName() + QStringLiteral("-vorschau.pdf");
    const QString target = askFile(this, FileQuestion::SavePdf, suggested);
    if (target.isEmpty()) {
        // A cancelled question still reports through pdfSaved, with an empty path, so listeners
        // learn each outcome.
        Q_EMIT pdfSaved(QString());
        return;
    }
    // The PDF of a long invoice takes a while: it is made on a thread; the dialog shows the pages drawn so far
    // and cancels between two pages.
    auto progress = std::make_shared<std::atomic<int>>(0);
    auto pages = std::make_shared<std::atomic<int>>(0);
    // Kept as a member so that the destructor can stop the thread too.
    m_cancelPdf = std::make_shared<std::atomic<bool>>(false);
    // The flag tells success; the string holds the PDF bytes, or the error text after an
    // exception.
    auto result = std::make_shared<std::pair<bool, std::string>>(false, std::string());
    auto* dialog =
        new QProgressDialog(QStringLiteral("Das PDF wird erstellt …"), QStringLiteral("Abbrechen"), 0, 0, this);
    dialog->setObjectName(QStringLiteral("ViewerPdfProgress"));
    dialog->setWindowTitle(QStringLiteral("Als PDF speichern"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setMinimumDuration(500);
    auto* timer = new QTimer(dialog);
    // Every 100 ms the counters are copied into the dialog; the callback's page counts from 0, so
    // page 2 of 10 shows as "Seite 3 von 10".
    connect(timer, &QTimer::timeout, dialog, [dialog, progress, pages] {
        if (*pages > 0) {
            dialog->setMaximum(*pages);
            dialog->setValue(*progress);
            dialog->setLabelText(
                QStringLiteral("Das PDF wird erstellt: Seite %1 von %2 …").arg(*progress + 1).arg(*pages));
        }
    });
    timer->start(100);
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancelPdf;
    connect(dialog, &QProgressDialog::canceled, this, [cancel] { *cancel = true; });
    // The invoice is copied so that the thread never reads the window's state, which a later read
    // can replace.
    const Invoice invoice = m_received.invoice;
    // The options carry the source file name and today's date as day.month.four-digit year.
    const PreviewPdfOptions options{QFileInfo(m_file).fileName().toStdString(),
                                    QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")).toStdString()};
    m_pdfMaker = QThread::create([invoice, options, progress, pages, cancel, result] {
        try {
            // The callback stores the counters and returns false once the flag is set, which stops
            // previewPdf between two pages; [&] refers to this lambda's own copies, alive while
            // previewPdf runs.
            result->second = previewPdf(invoice, options, [&](int page, int count) {
                *pages = count;
                *progress = page;
                return !*cancel;
            });
            // Success needs an uncancelled run and non-empty bytes.
            result->first = !*cancel && !result->second.empty();
        } catch (const std::exception& error) {
            result->second = error.what();
        }
    });
    // Runs on the window's thread after the PDF thread has ended; the file is written here. A
    // cancelled run shows no message; a failed one shows its Windows-1252 error text.
    connect(m_pdfMaker, &QThread::finished, this, [this, dialog, result, target, cancel] {
        m_pdfMaker->deleteLater();
        m_pdfMaker = nullptr;
        dialog->deleteLater();
        QString saved;
        if (result->first) {
            if (saveFileBytes(pathOf(target), result->second))
                saved = target;
            else
                status->setText(
                    QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(target.toHtmlEscaped()));
        } else if (!*cancel) {
            status->setText(qStringFromCp1252(result->second).toHtmlEscaped());
        }
        updateButtons();
        Q_EMIT pdfSaved(saved);
    });
    // Disables "Als PDF speichern …" until the thread's finished handler enables it again.
    updateButtons();
    m_pdfMaker->start(QThread::LowPriority);
}

void ViewerWindow::setFileChooser(FileChooser chooser)
{
    // An empty chooser brings back the file dialogs.
    fileChooser() = std::move(chooser);
}
