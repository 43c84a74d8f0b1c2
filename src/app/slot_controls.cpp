#include "app/slot_controls.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>

#include "session/slot_table.h"
#include "ui/window_font.h"

namespace {

// The frame colour of the edits and the two looks of a field in one style sheet, set once; the look follows the
// field's "fieldMarked" property. A changed mark restyles the field alone, where a new style sheet would also
// be parsed again and lay the window out on every keystroke.
QString fieldStyle(const QString& type)
{
    return QStringLiteral("%1{border:1px solid #F0CAA6;background:#FFFFFF;color:#000000}"
                          "%1[fieldMarked=\"true\"]{background:#FF0000;color:#FFFFFF}")
        .arg(type);
}

const char* kMarkedProperty = "fieldMarked";

} // namespace

QString slotControlName(int slot)
{
    const std::string_view name = slotControlRow(slot).objectName;
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

bool slotIsMultiLine(int slot)
{
    return slotControlRow(slot).multiLine;
}

bool slotTakesDroppedText(int slot)
{
    return slotControlRow(slot).takesDroppedText;
}

void styleSlotEdit(QLineEdit* edit)
{
    edit->setFont(windowFont(12, true));
    setFieldMarked(edit, false);
}

void setFieldMarked(QWidget* field, bool marked)
{
    // Restyled only when the look really changes.
    const QVariant current = field->property(kMarkedProperty);
    if (current.isValid() && current.toBool() == marked)
        return;
    field->setProperty(kMarkedProperty, marked);
    if (!current.isValid()) {
        field->setStyleSheet(fieldStyle(qobject_cast<QPlainTextEdit*>(field) ? QStringLiteral("QPlainTextEdit")
                                                                             : QStringLiteral("QLineEdit")));
        return;
    }
    // Polishing again recomputes the field's rules for the new property value; an unpolish first would only
    // take apart what the polish sets up again.
    field->style()->polish(field);
    field->update();
}

bool isFieldMarked(const QWidget* field)
{
    return field->property(kMarkedProperty).toBool();
}
