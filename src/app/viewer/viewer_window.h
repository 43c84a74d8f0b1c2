#pragma once

#include <QString>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>

#include "received/received_view.h"

class QLabel;
class QListWidget;
class QPushButton;
class QTextBrowser;
class QThread;

// The viewer of e-invoices that arrived: an XRechnung in UBL or CII, or a ZUGFeRD / Factur-X PDF, opened from
// the command line, dropped on the window or chosen with "Öffnen …". Shows the German preview page, above it
// the receiver's findings and notes and the attachments ("Öffnen", "Speichern unter …"); for a PDF also "PDF
// öffnen" and "Rechnungsdaten speichern …"; and "Als PDF speichern …" with progress and cancel. Files are read
// on a thread of their own, so the window stays responsive. What it shows comes from ReceivedView.
class ViewerWindow : public QWidget
{
    Q_OBJECT
public:
    enum class FileQuestion
    {
        Open,           // a file to show
        SaveAttachment, // where an attachment goes
        SaveXml,        // where the PDF's invoice data go
        SavePdf         // where the page's PDF goes
    };
    // Asks for a file name (suggested: a name or empty); empty for cancelled. The system's file dialogs unless a
    // test installs another.
    using FileChooser = std::function<QString(QWidget* parent, FileQuestion question, const QString& suggested)>;

    explicit ViewerWindow(QWidget* parent = nullptr);
    ~ViewerWindow() override; // waits for a file being read or a PDF being made

    // Starts reading a file; the window shows it when done (invoiceShown) or names the failure (openFailed).
    void openFile(const QString& file);
    // "Öffnen …": asks for a file and opens it.
    void chooseFile();
    // Writes the attachment of this row into the program temporary folder under its cleaned name; the file, or
    // an empty path when it cannot be.
    QString decodeAttachment(int row);
    // "Öffnen" of an attachment: a document is opened with the desktop, anything else only shown in its folder.
    bool openAttachment(int row);
    // "Speichern unter …" of an attachment.
    bool saveAttachment(int row);
    // "PDF öffnen": the PDF itself with the desktop.
    bool openSourcePdf();
    // "Rechnungsdaten speichern …": the invoice XML inside the PDF, byte for byte.
    bool saveInvoiceData();
    // "Als PDF speichern …": the page as PDF on a thread, with a progress dialog that can cancel it.
    void savePdf();

    [[nodiscard]] bool isReading() const { return m_reader != nullptr; }
    [[nodiscard]] const ReceivedView& view() const { return m_view; }

    static void setFileChooser(FileChooser chooser);

    QPushButton* openButton;
    QPushButton* openPdfButton;
    QPushButton* saveXmlButton;
    QPushButton* savePdfButton;
    QLabel* status; // what is being done, or why a file cannot be shown
    QLabel* checks; // findings and notes
    QListWidget* attachments;
    QPushButton* openAttachmentButton;
    QPushButton* saveAttachmentButton;
    QTextBrowser* browser;

Q_SIGNALS:
    void invoiceShown();
    void openFailed(const QString& message);
    void pdfSaved(const QString& file); // empty when cancelled or failed

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Reading;
    void showReading(const std::shared_ptr<Reading>& reading);
    void updateButtons();

    QThread* m_reader = nullptr;
    QThread* m_pdfMaker = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancelPdf;
    QString m_file;
    ReceivedInvoice m_received;
    ReceivedView m_view;
};
