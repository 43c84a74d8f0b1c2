/*
 * Builds the page of the seller's own data: a word-wrapped header, a grid of labelled slot fields
 * in two label-and-field column pairs, and a red warning below. Each field carries the object name
 * of its slot from slotControlName, which is how the window and this constructor find it again.
 * Multi-line slots get a fixed-height plain text edit and the others a styled line edit. The
 * country field starts with "DE".
 */
#include "app/own_data_page.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "app/slot_controls.h"
#include "rules/xml_exception.h"
#include "ui/html_label.h"
#include "ui/window_font.h"

namespace {

// One grid row: the field slot whose control is made and the German caption of its label, UTF-8 in
// the source.
struct Row
{
    int slot;
    const char* label;
};
// Two columns: the address on the left, tax, contact and bank data on the right.
const Row kLeftRows[] = {{kSlotOwnCompanyName, "Firmenname:"}, {kSlotOwnContactName, "Ihr Name:"},
                         {kSlotOwnStreet, "Straße:"},          {kSlotOwnAdditionalStreet, "Straße 2:"},
                         {kSlotOwnPostalCode, "PLZ:"},         {kSlotOwnCity, "Ort:"},
                         {kSlotOwnCountryCode, "Land: (DE)"}};
// Seven rows like the left list, so row i of both lists shares grid row i; for example IBAN, entry
// 4, sits in row 4 beside "PLZ:".
const Row kRightRows[] = {{kSlotOwnVatId, "Umsatzsteuer ID:"},
                          {kSlotOwnTaxNumber, "Steuernummer:"},
                          {kSlotOwnTelephone, "Telefon:"},
                          {kSlotOwnEMail, "Email:"},
                          {kSlotIBAN, "IBAN:"},
                          {kSlotAccountHolder, "Kontoinhaber:"},
                          {kSlotBIC, "BIC:"}};

const char* const kHeader = "Ihre Daten</b>: Füllen Sie alle Felder aus! <B>Steuernummer </B>(Inland) und "
                            "<B>Umsatzsteuer ID</B> (EU) sind optional";
const char* const kWarning =
    "<FONT color=\"#FF0000\"><B>Achtung!</B> </FONT>Wenn Sie <B>keine Kennung</B> auf der Seite <B>XRechnung "
    "</B>angeben, sollten Sie <B>Umsatzsteuer ID</B> <FONT color=\"#FF0000\">und </FONT><B>Steuernummer "
    "</B>angeben! Eines der beiden Felder sollte gefüllt werden.";

// Makes the edit of a slot, named after it so the window can find it by name.
QWidget* slotField(int slot, QWidget* parent)
{
    if (slotIsMultiLine(slot)) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setObjectName(slotControlName(slot));
        edit->setFont(windowFont(12, true));
        // A multi-line field keeps a fixed 44 px height in the grid; longer text scrolls
        // vertically instead of growing the row.
        edit->setFixedHeight(44);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // The first call installs the field's style sheet, since the property is not set yet;
        // without it the edit would lack the frame and colours of the others.
        setFieldMarked(edit, false);
        return edit;
    }
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(slotControlName(slot));
    styleSlotEdit(edit);
    return edit;
}

// Puts entry i of rows into grid row i, its label at column and its field at column + 1.
void addRows(QGridLayout* grid, const Row* rows, std::size_t count, int column, QWidget* parent)
{
    for (std::size_t i = 0; i < count; ++i) {
        auto* label = new QLabel(QString::fromUtf8(rows[i].label), parent);
        label->setTextFormat(Qt::PlainText);
        QWidget* field = slotField(rows[i].slot, parent);
        grid->addWidget(label, static_cast<int>(i), column,
                        slotIsMultiLine(rows[i].slot) ? Qt::AlignTop : Qt::Alignment());
        grid->addWidget(field, static_cast<int>(i), column + 1);
    }
}

} // namespace

OwnDataPage::OwnDataPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TSSelf"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    header = new HtmlLabel(QString::fromUtf8(kHeader), this, true);
    header->setObjectName(QStringLiteral("HLSelfHeader"));
    header->setWordWrap(true);
    layout->addWidget(header);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(4);
    addRows(grid, kLeftRows, std::size(kLeftRows), 0, this);
    addRows(grid, kRightRows, std::size(kRightRows), 2, this);
    // Only the field columns 1 and 3 grow with the page; the label columns keep their text width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    layout->addLayout(grid);
    // The field is looked up by the object name slotField gave it, so this needs the country slot
    // to be single-line; the text matches the label "Land: (DE)".
    findChild<QLineEdit*>(slotControlName(kSlotOwnCountryCode))->setText(QStringLiteral("DE"));

    warning = new HtmlLabel(QString::fromUtf8(kWarning), this);
    warning->setObjectName(QStringLiteral("HLSelfWarning"));
    warning->setWordWrap(true);
    layout->addSpacing(12);
    layout->addWidget(warning);
    // Keeps the rows at the top when the page is taller than its content.
    layout->addStretch();
}
