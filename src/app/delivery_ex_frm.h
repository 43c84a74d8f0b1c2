#pragma once

#include <QDialog>
#include <array>

#include "session/delivery_form.h"

class HtmlLabel;
class QLineEdit;

// The delivery dialog "Lieferung": the order record's separate delivery date and place, Kalmora's values
// beside the fields (a double-click adopts one), "Alles löschen", and every close storing the four values,
// refused with a message while some but not all of them are given. The date is typed as "dd.mm.yyyy" or chosen
// in the calendar; a field that cannot be taken as typed (a character Windows-1252 cannot hold, a date that is
// none, a country the code table does not know) turns red, and closing is refused with its message.
class TDeliveryExFrm : public QDialog
{
    Q_OBJECT
public:
    TDeliveryExFrm(TDeliveryEx& record, TKMJSONObject& order, QWidget* parent = nullptr);

    // Whether the dialog has loaded the record (after it was shown).
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    // The fields as they stand (a date that is none as 0).
    [[nodiscard]] DeliveryFields fields() const;
    // Why the field of a row cannot be taken as typed; empty when it can.
    [[nodiscard]] QString fieldProblem(int row) const;
    // Every close (Esc, the close button, "Alles löschen") runs the close rule.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void showFields(const DeliveryFields& fields);
    void clearAll();
    void markFields();
    void openCalendar();
    [[nodiscard]] QLineEdit* rowField(int row) const;

    DeliveryForm m_form;
    HtmlLabel* m_header;
    QLineEdit* m_date;
    class QCalendarWidget* m_calendar;
    QLineEdit* m_country;
    QLineEdit* m_town;
    QLineEdit* m_zipCode;
    std::array<HtmlLabel*, 4> m_values{};
    bool m_loaded = false;
    bool m_loadPosted = false;
};

// Opens the delivery dialog over the darkened editor window on the record; returns when it has closed, the
// record then holding the dialog's values.
void ShowDeliveryDialog(TDeliveryEx& record, TKMJSONObject& order, QWidget* parent);
