/*
 * A fixed-size dialog for overriding the delivery date, country, town and postal code with values
 * of its own. Its DeliveryForm member holds the record and the order. load fills the fields from
 * the form and shows the host's values as links on the right, and a double click on one of them
 * adopts it through the form. Every edit re-checks all four fields and colours the faulty ones.
 * Leaving through reject is refused while a field has a problem or the form finds the set
 * incomplete. The clear link empties the fields and then takes the same closing path.
 */
#include "app/delivery_ex_frm.h"

#include <QAction>
#include <QCalendarWidget>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <cmath>

#include "app/slot_controls.h"
#include "session/link_anchors.h"
#include "ui/dialog_look.h"
#include "ui/html_label.h"
#include "ui/message_boxes.h"
#include "ui/text_codec.h"
#include "ui/text_menu.h"
#include "ui/window_font.h"

namespace {

// The client size is fixed, so the dialog cannot be resized.
constexpr int kClientWidth = 605;
constexpr int kClientHeight = 198;
// The width of each value label on the right, and also the basis of the eliding width used in
// load.
constexpr int kValueWidth = 220;

// The header with its link %1 ("Alles löschen").
const char* const kHeader =
    "Wenn die Lieferangaben <B>nicht </B>aus der Adresse oder dem Auftrag genommen werden sollen, können Sie hier "
    "spezielle Angaben machen. Sie müssen dann<B> aber alle Felder hier</b> ausfüllen! <A href=\"%1\">Alles "
    "löschen</A>";
const char* const kValuesTitle = "<FONT color=\"#0080FF\">Werte aus<B> Kalmora</B>:</FONT> (Doppelklick übernimmt)";

QLineEdit* field(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    return edit;
}

} // namespace

TDeliveryExFrm::TDeliveryExFrm(TDeliveryEx& record, TKMJSONObject& order, QWidget* parent)
    : QDialog(parent), m_form(record, order)
{
    setObjectName(QStringLiteral("TDeliveryExFrm"));
    setWindowTitle(QStringLiteral("Lieferung"));
    applyDialogLook(*this);
    setFont(windowFont(12));
    setFixedSize(kClientWidth, kClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 10);
    // The header's link carries the open anchor, but any anchor clicked on the header clears
    // everything, whatever its target.
    m_header = new HtmlLabel(QString::fromUtf8(kHeader).arg(QLatin1StringView(kAnchorOpen)), this);
    m_header->setObjectName(QStringLiteral("HLHeader"));
    m_header->setWordWrap(true);
    layout->addWidget(m_header);
    connect(m_header, &HtmlLabel::anchorClicked, this, &TDeliveryExFrm::clearAll);

    auto* columns = new QHBoxLayout;
    auto* left = new QGridLayout;
    left->setVerticalSpacing(4);
    m_date = field(this, "EDeliverReferenzDate");
    m_date->setPlaceholderText(QStringLiteral("TT.MM.JJJJ"));
    // A trailing action inside the line edit serves as the calendar's drop-down button.
    QAction* dropDown = m_date->addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    dropDown->setObjectName(QStringLiteral("ACalendar"));
    dropDown->setToolTip(QStringLiteral("Kalender"));
    connect(dropDown, &QAction::triggered, this, &TDeliveryExFrm::openCalendar);
    // The drop-down calendar: a chosen day is the field's date.
    m_calendar = new QCalendarWidget(this);
    m_calendar->setObjectName(QStringLiteral("CDeliverReferenzDate"));
    // As a popup the calendar is its own top-level window, so openCalendar positions it in global
    // coordinates.
    m_calendar->setWindowFlags(Qt::Popup);
    m_calendar->setLocale(QLocale(QLocale::German, QLocale::Germany));
    m_calendar->setGridVisible(true);
    m_calendar->hide();
    // The filter lets Esc close only the calendar; see eventFilter.
    m_calendar->installEventFilter(this);
    connect(m_calendar, &QCalendarWidget::clicked, this, [this](QDate date) {
        // TDateTime counts days from 30 Dec 1899, so daysTo gives the value; for example, 1 Jan
        // 1900 becomes 2.
        m_date->setText(qStringFromCp1252(deliveryDateText(static_cast<TDateTime>(QDate(1899, 12, 30).daysTo(date)))));
        m_calendar->hide();
        m_date->setFocus(Qt::PopupFocusReason);
    });
    m_country = field(this, "EDeliverCountry");
    m_country->setPlaceholderText(QStringLiteral("DE"));
    m_town = field(this, "EDeliverTown");
    m_zipCode = field(this, "EDeliverZipCode");
    const char* const labels[] = {"Lieferdatum:", "Land:", "Ort:", "Postleitzahl:"};
    QWidget* const fields[] = {m_date, m_country, m_town, m_zipCode};
    for (int row = 0; row < 4; ++row) {
        auto* label = new QLabel(QString::fromLatin1(labels[row]), this);
        label->setTextFormat(Qt::PlainText);
        left->addWidget(label, row + 1, 0);
        left->addWidget(fields[row], row + 1, 1);
    }
    // Row 0 stays empty with a minimum height, so the fields in rows 1 to 4 line up with the value
    // labels under the title on the right.
    left->setRowMinimumHeight(0, 20);
    columns->addLayout(left, 1);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    columns->addWidget(line);

    auto* right = new QGridLayout;
    right->setVerticalSpacing(4);
    auto* title = new HtmlLabel(QString::fromUtf8(kValuesTitle), this);
    title->setObjectName(QStringLiteral("HLKalmora"));
    right->addWidget(title, 0, 0);
    const char* const names[] = {"HLDate", "HLCountry", "HLTown", "HLZipCode"};
    for (int row = 0; row < 4; ++row) {
        auto* value = new HtmlLabel(this);
        value->setObjectName(QString::fromLatin1(names[row]));
        value->setFixedWidth(kValueWidth);
        // Each value label is as tall as its field, so the two columns line up row by row.
        value->setMinimumHeight(fields[row]->sizeHint().height());
        // Filtered for double clicks, which adopt the value into the field.
        value->installEventFilter(this);
        m_values[static_cast<std::size_t>(row)] = value;
        right->addWidget(value, row + 1, 0);
    }
    columns->addLayout(right);
    layout->addLayout(columns);
    layout->addStretch();

    for (QLineEdit* edit : {m_date, m_country, m_town, m_zipCode}) {
        // The window's field look, so that a faulty field turns red as the window's do.
        setFieldMarked(edit, false);
        // A change in any field re-checks and re-marks all four.
        connect(edit, &QLineEdit::textChanged, this, &TDeliveryExFrm::markFields);
    }

    // Centred on the primary screen's available area; without a primary screen the default
    // position stays.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_date->setFocus(Qt::OtherFocusReason);
    installTextMenus(this);
}

QLineEdit* TDeliveryExFrm::rowField(int row) const
{
    // The row index is also cast to DeliveryRow elsewhere, so this order and that enum's order
    // must stay in step.
    QLineEdit* const rows[] = {m_date, m_country, m_town, m_zipCode};
    return rows[row];
}

QString TDeliveryExFrm::fieldProblem(int row) const
{
    const QString text = rowField(row)->text();
    // Such a character would reach the record as "?".
    if (const QString outside = charactersOutsideCp1252(text); !outside.isEmpty())
        return QStringLiteral("Dieses Zeichen ist in einer XRechnung nicht möglich: ") + outside;
    // Only text that converts losslessly reaches the form's own rule check.
    return qStringFromCp1252(deliveryFieldProblem(static_cast<DeliveryRow>(row), cp1252FromQString(text)));
}

void TDeliveryExFrm::markFields()
{
    for (int row = 0; row < 4; ++row) {
        const QString problem = fieldProblem(row);
        setFieldMarked(rowField(row), !problem.isEmpty());
        // The tooltip carries the problem and becomes empty when the field is fine.
        rowField(row)->setToolTip(problem);
    }
}

void TDeliveryExFrm::openCalendar()
{
    const std::optional<TDateTime> date = readDeliveryDate(cp1252FromQString(m_date->text()));
    // An empty field opens its calendar at this month.
    const QDate shown =
        date && *date != 0 ? QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(*date))) : QDate::currentDate();
    m_calendar->setSelectedDate(shown);
    m_calendar->setCurrentPage(shown.year(), shown.month());
    m_calendar->adjustSize();
    // Placed right under the date field in global coordinates, because the popup is a top-level
    // window.
    m_calendar->move(m_date->mapToGlobal(QPoint(0, m_date->height())));
    m_calendar->show();
    m_calendar->setFocus(Qt::PopupFocusReason);
}

void TDeliveryExFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // showEvent runs on every show; the flag makes the load happen only once.
    if (m_loadPosted)
        return;
    m_loadPosted = true;
    // Loaded once the dialog is visible, as the system's windows load.
    QMetaObject::invokeMethod(this, &TDeliveryExFrm::load, Qt::QueuedConnection);
}

void TDeliveryExFrm::load()
{
    showFields(m_form.load());
    for (int row = 0; row < 4; ++row) {
        HtmlLabel* label = m_values[static_cast<std::size_t>(row)];
        const auto deliveryRow = static_cast<DeliveryRow>(row);
        const QString text = qStringFromCp1252(m_form.kalmoraText(deliveryRow)).trimmed();
        // Without a host value the form supplies the label's markup, which is shown without the
        // link.
        if (text.isEmpty()) {
            label->setMarkup(qStringFromCp1252(m_form.kalmoraMarkup(deliveryRow)));
            continue;
        }
        // Cut with an ellipsis where the label is too narrow for the value.
        const QString shown = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, kValueWidth - 4);
        // The elided value goes inside a link, cut to 216 pixels, 4 less than the label's width.
        // The full text stays available in the tooltip.
        label->setMarkup(QStringLiteral("<A href=\"%1\">").arg(QLatin1StringView(kAnchorOpen)) + shown +
                         QStringLiteral("</A>"));
        label->setToolTip(text);
    }
    m_loaded = true;
}

void TDeliveryExFrm::showFields(const DeliveryFields& fields)
{
    m_date->setText(qStringFromCp1252(deliveryDateText(fields.date)));
    m_country->setText(qStringFromCp1252(fields.country));
    m_town->setText(qStringFromCp1252(fields.town));
    m_zipCode->setText(qStringFromCp1252(fields.zipCode));
}

DeliveryFields TDeliveryExFrm::fields() const
{
    DeliveryFields fields;
    // An unreadable date is stored as 0.
    fields.date = readDeliveryDate(cp1252FromQString(m_date->text())).value_or(0);
    fields.country = cp1252FromQString(m_country->text());
    fields.town = cp1252FromQString(m_town->text());
    fields.zipCode = cp1252FromQString(m_zipCode->text());
    return fields;
}

void TDeliveryExFrm::clearAll()
{
    // Leaves through reject, so the empty set must still pass the field checks and the form's
    // completeness rule before the dialog closes.
    showFields({});
    reject();
}

void TDeliveryExFrm::reject()
{
    // What cannot be taken as typed is not replaced by something else: the field stays red and the dialog open.
    for (int row = 0; row < 4; ++row) {
        // Only the first faulty row is reported and focused; later rows wait for the next attempt
        // to close.
        const QString problem = fieldProblem(row);
        if (problem.isEmpty())
            continue;
        ShowHtmlMessage(problem.toHtmlEscaped(), true);
        rowField(row)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The form decides whether the set may be kept; a refusal shows the incomplete message and
    // keeps the dialog open.
    if (!m_form.close(fields())) {
        ShowHtmlMessage(qStringFromCp1252(DeliveryForm::kIncompleteMessage), true);
        return;
    }
    // Reached only when every field passes. This is the path that Esc and the close button take
    // too.
    QDialog::reject();
}

bool TDeliveryExFrm::eventFilter(QObject* watched, QEvent* event)
{
    // A double click on a value label asks the form to adopt that row into a copy of the current
    // fields. The fields are redrawn only when the form adopted it, and the click is consumed
    // either way.
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int row = 0; row < 4; ++row) {
            if (watched != m_values[static_cast<std::size_t>(row)])
                continue;
            DeliveryFields current = fields();
            if (m_form.adopt(static_cast<DeliveryRow>(row), current))
                showFields(current);
            return true;
        }
    }
    if (watched == m_calendar && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Esc closes the open calendar, not the dialog.
        m_calendar->hide();
        m_date->setFocus(Qt::PopupFocusReason);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ShowDeliveryDialog(TDeliveryEx& record, TKMJSONObject& order, QWidget* parent)
{
    // A stack dialog: it exists only for the duration of this call.
    TDeliveryExFrm dialog(record, order, parent);
    ShowModalDimmed(dialog);
}
