#pragma once

#include <QDialog>
#include <array>

#include "session/delivery_form.h"

class HtmlLabel;
class QDateEdit;
class QLineEdit;

// The delivery dialog "Lieferung": the order record's separate delivery date and place, Kalmora's values
// beside the fields (a double-click adopts one), "Alles löschen", and every close storing the four values,
// refused with a message while some but not all of them are given.
class TDeliveryExFrm : public QDialog
{
    Q_OBJECT
public:
    TDeliveryExFrm(TDeliveryEx& record, TKMJSONObject& order, QWidget* parent = nullptr);

    // Whether the dialog has loaded the record (after it was shown).
    [[nodiscard]] bool isLoaded() const { return m_loaded; }
    // The fields as they stand.
    [[nodiscard]] DeliveryFields fields() const;
    // Every close (Esc, the close button, "Alles löschen") runs the close rule.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void load();
    void showFields(const DeliveryFields& fields);
    void clearAll();

    DeliveryForm m_form;
    HtmlLabel* m_header;
    QDateEdit* m_date;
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
