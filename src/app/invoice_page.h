#pragma once

#include <QWidget>

class HtmlLabel;
class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The page "XRechnung" of the editor window: the header with the copy and paste links, the reference and
// contact fields with their auto labels, the delivery switch, the tax exemption list, the attachments and
// the notes. Its controls carry the object names of the field slots; the window wires them.
class InvoicePage : public QWidget
{
    Q_OBJECT
public:
    explicit InvoicePage(QWidget* parent = nullptr);

    HtmlLabel* header;            // "Kopfdaten der Rechnung" with the links kAnchorRefill, kAnchorCopy and kAnchorPaste
    QList<HtmlLabel*> autoLabels; // by auto field index, links kAnchorHelp and kAnchorSourceMenu
    QCheckBox* deliverySwitch;    // "Lieferangaben benutzen"
    QPushButton* deliveryEdit;    // "Bearbeiten"
    HtmlLabel* deliveryHelp;      // "Hillfe"
    QLabel* taxExemptionLabel;    // "Möglicher Grund einer Steuerbefreiung:"
    QComboBox* taxExemption;      // the tax exemption list
    HtmlLabel* attachmentHeader;  // "Anhänge:"
    QListWidget* attachments;     // the attachment list
    QPlainTextEdit* notes;        // "Anmerkungen:"

protected:
    void resizeEvent(QResizeEvent* event) override;
};
