/*
 * Builds the invoice header page of the editor window in two equal columns: on the left the header
 * text, the auto-labelled field edits, the telephone and e-mail pair, the invoice period, the VAT
 * identifier with the delivery controls and the tax-exemption list; on the right the attachment
 * list with its buttons and the notes. Edits take their object names from slotControlName, so they
 * can be found by name; the labels, check box, buttons, list, notes and combo box are kept in
 * members.
 */
#include "app/invoice_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <cmath>

#include "app/slot_controls.h"
#include "rules/xml_exception.h"
#include "session/link_anchors.h"
#include "ui/html_label.h"
#include "ui/window_font.h"

namespace {

// The auto labels by auto field index: the field's name (link "hlp"), the text after it, the link "Auto".
struct AutoLabel
{
    int slot;
    const char* name;
    const char* after;
};
// The order of this table is the auto field index: autoLabels[i] is built from entry i, so the
// indices used below (6 for the Leitweg-ID, 8 for Email, 9 for the VAT identifier) depend on it.
const AutoLabel kAutoLabels[] = {
    {kSlotSellerIdentification, "Kennung:", " "},
    {kSlotInvoicePeriod, "Abrechnungszeitraum", ": (<FONT color=\"#0080FF\">1 oder 2 Werte oder leer</FONT>)  "},
    {kSlotOrderReference, "Bestellnummer:", " "},
    {kSlotOriginatorReference, "Vergabenummer", ": "},
    {kSlotContractReference, "Vertragsnummer", ": "},
    {kSlotProjectReference, "Projektnummer:", " "},
    {kSlotBuyerReference, "Leitweg-ID", ": "},
    {kSlotCustomerTelephone, "Telefonummer:", " "},
    {kSlotCustomerEMail, "Email", ": "},
    {kSlotCustomerVatId, "Umsatzsteuer ID: ", ""},
    {kSlotSalesOrderID, "Auftragsnummer", ": "},
};

// The room between a label's last link and the edit beside it.
constexpr int kLinkRoom = 6;

// The header with its links %1 (refill), %2 (copy) and %3 (paste).
const char* const kHeader =
    "Kopfdaten der Rechnung<br></b>Den Inhalt der Felder entnehmen Sie Ihrem Vertrag. <b>Leitweg-ID</b>, "
    "<b>Telefon </b>&& <b>Email </b>werden mindestens benötigt. Mit <FONT color=\"#0000FF\">Auto </FONT>"
    "können Sie die Daten aus Kalmora holen lassen, wenn das Feld leer ist. <A href=\"%1\">Erweitert</A>."
    "<br>Relevante Daten <A href=\"%2\">Kopieren</A> oder <A href=\"%3\">Einfügen</A>";

// Every field edit is made here, so each carries its slot's object name and the common look from
// styleSlotEdit.
QLineEdit* slotEdit(int slot, QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(slotControlName(slot));
    styleSlotEdit(edit);
    return edit;
}

QPushButton* flatButton(const QString& caption, const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

InvoicePage::InvoicePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TSXRechnung"));
    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(8, 4, 8, 4);
    columns->setSpacing(12);

    // Left half: header, then one row per field.
    auto* left = new QVBoxLayout;
    // kHeader is UTF-8 text with umlauts; its three placeholders become the refill, copy and paste
    // anchors in that order.
    header =
        new HtmlLabel(QString::fromUtf8(kHeader).arg(QLatin1StringView(kAnchorRefill), QLatin1StringView(kAnchorCopy),
                                                     QLatin1StringView(kAnchorPaste)),
                      this, true);
    header->setObjectName(QStringLiteral("HLHeader"));
    header->setWordWrap(true);
    left->addWidget(header);

    for (const AutoLabel& entry : kAutoLabels) {
        // Each label is the name linked to the help anchor, the text after it, and "Auto" linked
        // to the source menu; entry 0 gives the link "Kennung:", a space, then the link "Auto".
        auto* label = new HtmlLabel(QStringLiteral("<A href=\"%1\">%2</A>%3<A href=\"%4\">Auto</A>")
                                        .arg(QLatin1StringView(kAnchorHelp), QString::fromUtf8(entry.name),
                                             QString::fromUtf8(entry.after), QLatin1StringView(kAnchorSourceMenu)),
                                    this);
        // Names run HLAuto0 to HLAuto10, matching the table index, because the size is read before
        // the append.
        label->setObjectName(QStringLiteral("HLAuto%1").arg(autoLabels.size()));
        autoLabels.append(label);
    }
    auto* fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(3);
    int row = 0;
    // Grid rows 0 to 6 hold, in this order, Leitweg-ID, Vertragsnummer, Projektnummer,
    // Bestellnummer, Auftragsnummer, Vergabenummer and Kennung; row ends at 7.
    for (int autoIndex : {6, 4, 5, 2, 10, 3, 0}) {
        fields->addWidget(autoLabels[autoIndex], row, 0);
        fields->addWidget(slotEdit(kAutoLabels[autoIndex].slot, this), row++, 1);
    }
    // Found by the object name slotEdit gave it, since the edit was created inline in the loop.
    findChild<QLineEdit*>(slotControlName(kSlotOriginatorReference))
        ->setToolTip(QStringLiteral("OriginatorDocumentReference BT-17"));
    // Telephone and e-mail side by side.
    auto* contact = new QHBoxLayout;
    // The stretch factors 2 and 3 split spare width between the telephone and e-mail edits two to
    // three.
    contact->addWidget(slotEdit(kSlotCustomerTelephone, this), 2);
    // The label keeps its width and some room before the e-mail edit, whose frame would otherwise touch or,
    // with the wider text of Windows, cover the label's "Auto" link.
    autoLabels[8]->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    contact->addSpacing(4);
    contact->addWidget(autoLabels[8]);
    contact->addSpacing(kLinkRoom);
    contact->addWidget(slotEdit(kSlotCustomerEMail, this), 3);
    // Row 7: the telephone label in column 0, the contact layout in column 1.
    fields->addWidget(autoLabels[7], row, 0);
    fields->addLayout(contact, row++, 1);
    // The period label carries a long hint, so it and its edit each span both columns, on rows 8
    // and 9.
    fields->addWidget(autoLabels[1], row++, 0, 1, 2);
    QLineEdit* period = slotEdit(kSlotInvoicePeriod, this);
    period->setToolTip(QStringLiteral("Beispiel : 1.1.20 12.5.2020"));
    fields->addWidget(period, row++, 0, 1, 2);
    // The customer's VAT identifier with the delivery data.
    auto* delivery = new QHBoxLayout;
    delivery->addWidget(slotEdit(kSlotCustomerVatId, this), 2);
    deliverySwitch = new QCheckBox(QStringLiteral("Lieferangaben benutzen"), this);
    deliverySwitch->setObjectName(QStringLiteral("CBDeliver"));
    deliverySwitch->setStyleSheet(QStringLiteral("QCheckBox{color:#0000FF}"));
    deliveryEdit = flatButton(QStringLiteral("Bearbeiten"), QStringLiteral("FDeliver"), this);
    deliveryEdit->setEnabled(false);
    deliveryHelp = new HtmlLabel(QStringLiteral("<A href=\"%1\">Hillfe</A>").arg(QLatin1StringView(kAnchorHelp)), this);
    deliveryHelp->setObjectName(QStringLiteral("HLDeliverHelp"));
    delivery->addWidget(deliverySwitch);
    delivery->addWidget(deliveryEdit);
    delivery->addWidget(deliveryHelp);
    fields->addWidget(autoLabels[9], row, 0);
    fields->addLayout(delivery, row++, 1);
    // Row 11 stays empty as a gap at least 6 px high before the tax-exemption label and list on
    // rows 12 and 13.
    fields->setRowMinimumHeight(row++, 6);
    taxExemptionLabel = new QLabel(QStringLiteral("Möglicher Grund einer Steuerbefreiung:"), this);
    taxExemptionLabel->setObjectName(QStringLiteral("LTax0Code"));
    taxExemptionLabel->setTextFormat(Qt::PlainText);
    fields->addWidget(taxExemptionLabel, row++, 0, 1, 2);
    taxExemption = new QComboBox(this);
    taxExemption->setObjectName(QStringLiteral("CBTax0Code"));
    taxExemption->setEditable(false);
    fields->addWidget(taxExemption, row++, 0, 1, 2);
    // Column 1 takes all spare width, so the edits grow and the labels keep their size.
    fields->setColumnStretch(1, 1);
    left->addLayout(fields);
    left->addStretch();
    // Both halves get stretch 1 and share the page width equally.
    columns->addLayout(left, 1);

    // Right half: attachments and notes.
    auto* right = new QVBoxLayout;
    // The header on a row of its own: with the count, the size and the allowed kinds it is a long line.
    attachmentHeader = new HtmlLabel(QStringLiteral("Anhänge:"), this);
    attachmentHeader->setObjectName(QStringLiteral("HLAttachments"));
    attachmentHeader->setWordWrap(true);
    right->addWidget(attachmentHeader);
    auto* attachmentRow = new QHBoxLayout;
    attachmentRow->addStretch(1);
    QPushButton* remove = flatButton(QStringLiteral("Entfernen"), QStringLiteral("FDelete"), this);
    remove->setToolTip(QStringLiteral("Löschen"));
    QPushButton* add = flatButton(QStringLiteral("Dazu"), QStringLiteral("FAdd"), this);
    add->setToolTip(QStringLiteral("Einfügen"));
    QPushButton* url = flatButton(QStringLiteral("+Url"), QStringLiteral("FURL"), this);
    url->setStyleSheet(QStringLiteral("QPushButton{color:#0000FF}"));
    for (QPushButton* button : {remove, add, url})
        attachmentRow->addWidget(button);
    right->addLayout(attachmentRow);
    attachments = new QListWidget(this);
    attachments->setObjectName(QStringLiteral("LBAttachments"));
    attachments->setSelectionMode(QAbstractItemView::ExtendedSelection);
    attachments->setFont(windowFont(13, true));
    // The list gets three and the notes two parts of the right column's spare height.
    right->addWidget(attachments, 3);
    auto* notesLabel = new QLabel(QStringLiteral("Anmerkungen:"), this);
    notesLabel->setTextFormat(Qt::PlainText);
    right->addWidget(notesLabel);
    notes = new QPlainTextEdit(this);
    notes->setObjectName(QStringLiteral("ENotes"));
    notes->setPlaceholderText(QStringLiteral("Hier können Sie eigene Bemerkungen zu dieser Rechnung eingeben.."));
    right->addWidget(notes, 2);
    columns->addLayout(right, 1);
}

void InvoicePage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The open list is half as wide again as the closed one, so long reasons can be read.
    taxExemption->view()->setMinimumWidth(static_cast<int>(std::lround(1.5 * taxExemption->width())));
}
