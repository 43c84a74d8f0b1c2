#pragma once

#include <QWidget>
#include <functional>

#include "invoice/invoice_model.h"

class HtmlLabel;
struct PreparedPreview;
class QPushButton;
class QTextBrowser;

// The page "Vorschau" of the editor window: the invoice the generate step would write now, as the preview
// page, with "Als PDF speichern …"; or the writer's refusal with a link to the faulty field. A click on an
// embedded attachment opens it (decoded into the program temporary folder).
class PreviewPage : public QWidget
{
    Q_OBJECT
public:
    // Asks where to save the PDF (suggested: a file name); empty for cancelled. The system's save dialog
    // unless a test installs another.
    using PdfFileChooser = std::function<QString(QWidget* parent, const QString& suggested)>;

    explicit PreviewPage(QWidget* parent = nullptr);

    // Shows an invoice read from the writer's text; fileName is the invoice file's name (for the PDF footer).
    void showInvoice(Invoice invoice, const QString& fileName);
    // Shows an invoice whose page was set up beforehand (see PreviewPreparation).
    void showPrepared(PreparedPreview prepared, const QString& fileName);
    // Shows the writer's refusal; a field slot >= 0 gets a link that asks for the field.
    void showRefusal(const QString& message, int slot);

    // Saves the shown invoice as PDF where the chooser says; false when cancelled or failed (with a message).
    bool savePdf();
    // Opens the embedded attachment of this index with the desktop; false when it cannot be.
    bool openAttachment(int index);

    static void setPdfFileChooser(PdfFileChooser chooser);

    HtmlLabel* refusal;    // the writer's message and the link "Zum Feld"
    QTextBrowser* browser; // the preview page
    QPushButton* savePdfButton;

Q_SIGNALS:
    // The link of a refusal: the window shows the field of this slot.
    void fieldRequested(int slot);

private:
    Invoice m_invoice;
    QString m_fileName;
    int m_slot = -1;
};
