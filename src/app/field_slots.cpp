/*
 * Maps field slots to the object names of their editor controls and keeps the red faulty look of a
 * field as a style sheet plus a dynamic property, which setFieldMarked writes and isFieldMarked
 * reads back.
 */
#include "app/field_slots.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <array>

#include "ui/window_font.h"
#include "writer/xml_exception.h"

namespace {

// Indexed by slot number; an empty string stands for a slot without a control, so slotControlName
// returns an empty name for it.
constexpr std::array<const char*, kFieldSlotCount> kControlNames = {
    "ESellerIdenfication",
    "EOrderReference",
    "EOriginatorDocumentReference",
    "EContractDocumentReference",
    "EProjectReference",
    "EBuyerReference",
    "EInvoicePeriod",
    "",
    "",
    "",
    "",
    "ECustomerAdressTelephone",
    "ECustomerAdressElectronicMail",
    "ECustomerAdressCompanyID",
    "EIBAN",
    "EKontoName",
    "EBIC",
    "ESelfAdressStreetName",
    "ESelfAdressAdditionalStreetName",
    "ESelfAdressPostalZone",
    "ESelfAdressCityName",
    "ESelfAdressIdentificationCode",
    "ESelfAdressCompanyID",
    "ESelfAdressCompanyIDTax",
    "ESelfAdressTelephone",
    "ESelfAdressElectronicMail",
    "ESelfAdressRegistrationName",
    "ESelfAdressName",
    "",
    "",
    "ESalesOrderID",
};

// The frame colour of the edits and the two looks of a field, as one style sheet each, so that the marking
// never fights a palette.
QString fieldStyle(const QString& type, bool marked)
{
    // For example fieldStyle("QLineEdit", true) gives "QLineEdit{border:1px solid
    // #F0CAA6;background:#FF0000;color:#FFFFFF}".
    return QStringLiteral("%1{border:1px solid #F0CAA6;background:%2;color:%3}")
        .arg(type, marked ? QStringLiteral("#FF0000") : QStringLiteral("#FFFFFF"),
             marked ? QStringLiteral("#FFFFFF") : QStringLiteral("#000000"));
}

const char* kMarkedProperty = "fieldMarked";

} // namespace

QString slotControlName(int slot)
{
    if (slot < 0 || slot >= static_cast<int>(kFieldSlotCount))
        return {};
    return QString::fromLatin1(kControlNames[static_cast<std::size_t>(slot)]);
}

bool slotIsMultiLine(int slot)
{
    return slot == kSlotOwnCompanyName || slot == kSlotOwnContactName;
}

void styleSlotEdit(QLineEdit* edit)
{
    edit->setFont(windowFont(12, true));
    setFieldMarked(edit, false);
}

void setFieldMarked(QWidget* field, bool marked)
{
    // A new style sheet restyles the widget: only when the look really changes.
    const QVariant current = field->property(kMarkedProperty);
    // On a widget never marked the property is invalid, so the first call always installs a sheet;
    // this is how styleSlotEdit gives a new edit its normal look.
    if (current.isValid() && current.toBool() == marked)
        return;
    field->setProperty(kMarkedProperty, marked);
    field->setStyleSheet(fieldStyle(
        qobject_cast<QPlainTextEdit*>(field) ? QStringLiteral("QPlainTextEdit") : QStringLiteral("QLineEdit"), marked));
}

bool isFieldMarked(const QWidget* field)
{
    // A widget never passed to setFieldMarked has no such property and counts as unmarked.
    return field->property(kMarkedProperty).toBool();
}
