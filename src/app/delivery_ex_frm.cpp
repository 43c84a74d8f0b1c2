#include "app/delivery_ex_frm.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScreen>
#include <cmath>

#include "session/link_anchors.h"
#include "ui/dialog_look.h"
#include "ui/html_label.h"
#include "ui/message_boxes.h"
#include "ui/text_codec.h"
#include "ui/text_menu.h"
#include "ui/window_font.h"

namespace {

constexpr int kClientWidth = 605;
constexpr int kClientHeight = 198;
constexpr int kValueWidth = 220;

// The header with its link %1 ("Alles löschen").
const char* const kHeader =
    "Wenn die Lieferangaben <B>nicht </B>aus der Adresse oder dem Auftrag genommen werden sollen, können Sie hier "
    "spezielle Angaben machen. Sie müssen dann<B> aber alle Felder hier</b> ausfüllen! <A href=\"%1\">Alles "
    "löschen</A>";
const char* const kValuesTitle = "<FONT color=\"#0080FF\">Werte aus<B> Kalmora</B>:</FONT> (Doppelklick übernimmt)";

// Date value 0 (30 December 1899) is the empty date field: the field's minimum, shown as a blank.
const QDate kEmptyDate(1899, 12, 30);

QDate qDateOf(TDateTime value)
{
    return value == 0 ? kEmptyDate : kEmptyDate.addDays(static_cast<qint64>(std::floor(value)));
}

TDateTime dateValueOf(const QDate& date)
{
    return !date.isValid() || date <= kEmptyDate ? 0 : static_cast<TDateTime>(kEmptyDate.daysTo(date));
}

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
    m_header = new HtmlLabel(QString::fromUtf8(kHeader).arg(QLatin1StringView(kAnchorOpen)), this);
    m_header->setObjectName(QStringLiteral("HLHeader"));
    m_header->setWordWrap(true);
    layout->addWidget(m_header);
    connect(m_header, &HtmlLabel::anchorClicked, this, &TDeliveryExFrm::clearAll);

    auto* columns = new QHBoxLayout;
    auto* left = new QGridLayout;
    left->setVerticalSpacing(4);
    m_date = new QDateEdit(this);
    m_date->setObjectName(QStringLiteral("EDeliverReferenzDate"));
    m_date->setCalendarPopup(true);
    m_date->setLocale(QLocale(QLocale::German, QLocale::Germany));
    m_date->setDisplayFormat(QStringLiteral("ddd dd.MM.yyyy"));
    m_date->setMinimumDate(kEmptyDate);
    m_date->setSpecialValueText(QStringLiteral(" "));
    m_date->setDate(kEmptyDate);
    // The calendar is made on first use; made here, before the field is watched, its making sends no events
    // through the filter.
    m_calendar = m_date->calendarWidget();
    m_calendar->installEventFilter(this);
    m_date->installEventFilter(this);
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
        value->setMinimumHeight(fields[row]->sizeHint().height());
        value->installEventFilter(this);
        m_values[static_cast<std::size_t>(row)] = value;
        right->addWidget(value, row + 1, 0);
    }
    columns->addLayout(right);
    layout->addLayout(columns);
    layout->addStretch();

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_date->setFocus(Qt::OtherFocusReason);
    installTextMenus(this);
}

void TDeliveryExFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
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
        if (text.isEmpty()) {
            label->setMarkup(qStringFromCp1252(m_form.kalmoraMarkup(deliveryRow)));
            continue;
        }
        // Cut with an ellipsis where the label is too narrow for the value.
        const QString shown = QFontMetrics(label->font()).elidedText(text, Qt::ElideRight, kValueWidth - 4);
        label->setMarkup(QStringLiteral("<A href=\"%1\">").arg(QLatin1StringView(kAnchorOpen)) + shown +
                         QStringLiteral("</A>"));
        label->setToolTip(text);
    }
    m_loaded = true;
}

void TDeliveryExFrm::showFields(const DeliveryFields& fields)
{
    m_date->setDate(qDateOf(fields.date));
    m_country->setText(qStringFromCp1252(fields.country));
    m_town->setText(qStringFromCp1252(fields.town));
    m_zipCode->setText(qStringFromCp1252(fields.zipCode));
}

DeliveryFields TDeliveryExFrm::fields() const
{
    DeliveryFields fields;
    fields.date = dateValueOf(m_date->date());
    fields.country = cp1252FromQString(m_country->text());
    fields.town = cp1252FromQString(m_town->text());
    fields.zipCode = cp1252FromQString(m_zipCode->text());
    return fields;
}

void TDeliveryExFrm::clearAll()
{
    showFields({});
    reject();
}

void TDeliveryExFrm::reject()
{
    if (!m_form.close(fields())) {
        ShowHtmlMessage(qStringFromCp1252(DeliveryForm::kIncompleteMessage), true);
        return;
    }
    QDialog::reject();
}

bool TDeliveryExFrm::eventFilter(QObject* watched, QEvent* event)
{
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
    if (watched == m_date && event->type() == QEvent::KeyPress) {
        // Delete or backspace over the whole date empties the field.
        const int key = static_cast<QKeyEvent*>(event)->key();
        auto* edit = m_date->findChild<QLineEdit*>();
        if ((key == Qt::Key_Delete || key == Qt::Key_Backspace) && edit &&
            (edit->selectedText() == edit->text() || m_date->date() == kEmptyDate)) {
            m_date->setDate(kEmptyDate);
            return true;
        }
    }
    if (watched == m_calendar && event->type() == QEvent::Show && m_date->date() == kEmptyDate) {
        // An empty field opens its calendar at this month, not in 1899.
        const QDate today = QDate::currentDate();
        m_calendar->setCurrentPage(today.year(), today.month());
    }
    return QDialog::eventFilter(watched, event);
}

void ShowDeliveryDialog(TDeliveryEx& record, TKMJSONObject& order, QWidget* parent)
{
    TDeliveryExFrm dialog(record, order, parent);
    ShowModalDimmed(dialog);
}
