/*
 * Builds and runs the modal send dialog: an advice label on top, boxes for the mail account and
 * the recipient, and a grey bar that holds the last attempt's markup and one button. All data goes
 * through the SendForm the dialog owns. After the first show, fill reads the accounts and the
 * stored recipient from it. send stores the choice and runs handOff on a worker thread, and
 * endHandOff, queued back to the dialog's thread, restores the controls and decides whether the
 * dialog closes. The flags m_sending and m_cancelling turn the one button into a cancel button and
 * keep Esc and closing from ending the dialog while a hand-off runs.
 */
#include "ui/setup_mail.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <utility>

#include "ui/dialog_look.h"
#include "ui/html_label.h"
#include "ui/message_boxes.h"
#include "ui/text_codec.h"
#include "ui/text_menu.h"
#include "ui/window_font.h"

namespace {

// Client area 554 x 192: 48 pixels for the advice and 53 for the bottom bar, which leaves 91
// pixels for the two fields between them.
constexpr int kClientWidth = 554;
constexpr int kClientHeight = 192;
constexpr int kAdviceHeight = 48;
constexpr int kBottomBarHeight = 53;

// Label markup whose escapes are UTF-8 bytes, which is why it is read with QString::fromUtf8.
const char* const kAdvice =
    "Benutzen Sie die <B><FONT color=\"#FF0000\">spezielle Emailadresse</FONT>, </B>die Ihnen der Auftraggeber "
    "mitgeteilt hat. Die XRechnung sollte dann in das entsprechendes Webportal \xc3\xbc"
    "bertragen werden. <FONT color=\"#0000FF\">Die Funktion sollte nur benutzt werden, wenn der Aufraggeber keine "
    "<B>weitere Vorgaben</B> macht.</FONT>";

// Shown while the hand-off waits for Kalmora's mail service, and after the user cancelled the wait.
const char* const kWaiting = "</b>Warte auf den Maildienst von Kalmora \xe2\x80\xa6";
const char* const kCancelling = "</b>Das Senden wird abgebrochen \xe2\x80\xa6";
// The two captions of the one button: send swaps in the cancel caption while the hand-off runs,
// and endHandOff puts the send caption back.
const char* const kSendCaption = "XRechnung senden";
const char* const kCancelCaption = "Abbrechen";

// A function-local static, so the test hook exists before its first use; while it is empty,
// ShowSendDialog shows the real dialog.
std::function<bool(const SendDialogValues&)>& testAnswer()
{
    static std::function<bool(const SendDialogValues&)> answer;
    return answer;
}

// Both boxes share size and font: 460 x 22 at the given position in the middle panel. Only the
// address box is editable.
QComboBox* comboBox(QWidget* parent, const char* name, int x, int y, bool editable)
{
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setEditable(editable);
    // The address box keeps its list empty: Enter never adds the typed text to it.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setGeometry(x, y, 460, 22);
    box->setFont(windowFont(12, true));
    return box;
}

} // namespace

TSetupMail::TSetupMail(SendDialogValues values, QWidget* parent) : QDialog(parent), m_form(std::move(values))
{
    setObjectName(QStringLiteral("TSetupMail"));
    setWindowTitle(QStringLiteral("XRechnung per Email versenden"));
    applyDialogLook(*this);
    setFixedSize(kClientWidth, kClientHeight);

    m_advice = new HtmlLabel(QString::fromUtf8(kAdvice), this);
    m_advice->setObjectName(QStringLiteral("HTMLabelWeb"));
    m_advice->setWordWrap(true);
    m_advice->setMargin(6);
    m_advice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // 48 pixels high, or higher where its text needs more: the label sizes itself to its text. It lies beneath
    // the fields, which paint no background, so its last line shows through their empty top.
    m_advice->setGeometry(0, 0, kClientWidth, std::max(kAdviceHeight, m_advice->heightForWidth(kClientWidth)));

    // The middle panel starts at y 48 whatever height the advice took, and is 192 - 48 - 53 = 91
    // pixels high.
    auto* middle = new QWidget(this);
    middle->setGeometry(0, kAdviceHeight, kClientWidth, kClientHeight - kAdviceHeight - kBottomBarHeight);
    auto* accountLabel = new HtmlLabel(QStringLiteral("Account:"), middle);
    accountLabel->setObjectName(QStringLiteral("HTMLabel2"));
    accountLabel->move(12, 25);
    m_accounts = comboBox(middle, "DCComboBoxAccounts", 72, 23, false);
    auto* addressLabel = new HtmlLabel(QStringLiteral("Email:"), middle);
    addressLabel->setObjectName(QStringLiteral("HTMLabelURL"));
    addressLabel->move(23, 54);
    // Both boxes start at x 72, to the right of their labels; adjustSize below gives each label
    // the width of its text.
    m_address = comboBox(middle, "DCMAIL", 72, 53, true);
    for (HtmlLabel* label : {accountLabel, addressLabel})
        label->adjustSize();

    auto* bottomBar = new QWidget(this);
    bottomBar->setObjectName(QStringLiteral("Panel1"));
    bottomBar->setGeometry(0, kClientHeight - kBottomBarHeight, kClientWidth, kBottomBarHeight);
    bottomBar->setAutoFillBackground(true);
    QPalette grey = bottomBar->palette();
    grey.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
    bottomBar->setPalette(grey);
    // Stays empty until fill or send sets the attempt's markup.
    m_last = new HtmlLabel(bottomBar);
    m_last->setObjectName(QStringLiteral("HLLAST"));
    m_last->move(12, 21);
    m_send = new QPushButton(QStringLiteral("XRechnung senden"), bottomBar);
    m_send->setObjectName(QStringLiteral("FOK"));
    m_send->setFont(windowFont(12, true));
    m_send->setGeometry(385, 8, 143, 33);
    applyButtonLook(*m_send);

    // Both boxes re-check the button on every change, so it is enabled only while
    // SendForm::canSend accepts the current account and address.
    connect(m_send, &QPushButton::clicked, this, &TSetupMail::send);
    connect(m_accounts, &QComboBox::currentIndexChanged, this, &TSetupMail::updateSendButton);
    connect(m_address, &QComboBox::editTextChanged, this, &TSetupMail::updateSendButton);
    // Enter is caught in the account box, in the address box, in the address box's line edit
    // (which gets the keys while the user types) and on the button; see eventFilter.
    for (QWidget* watched : {static_cast<QWidget*>(m_accounts), static_cast<QWidget*>(m_address),
                             static_cast<QWidget*>(m_address->lineEdit()), static_cast<QWidget*>(m_send)})
        watched->installEventFilter(this);
    // The recipient's edit offers the text menu of every edit of the system.
    installTextMenus(this);

    // Centred on the available area: an area of 1920 x 1040 at the origin gives x = (1920 - 554) /
    // 2 = 683 and y = (1040 - 192) / 2 = 424. Without a screen the position is left as it is.
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - kClientWidth) / 2, area.top() + (area.height() - kClientHeight) / 2);
    }
}

TSetupMail::~TSetupMail()
{
    // A running hand-off is asked to stop and is waited for, because the thread uses m_form and
    // this dialog. Destroying a std::thread that is still joinable would terminate the program.
    if (m_worker.joinable()) {
        m_stop.request_stop();
        m_worker.join();
    }
}

void TSetupMail::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Filled once the window is on the screen, so that it shows while the account list is read.
    if (!m_fillPosted) {
        m_fillPosted = true;
        // A zero timeout runs fill from the event loop after the show has been processed;
        // m_fillPosted limits this to the first show.
        QTimer::singleShot(0, this, &TSetupMail::fill);
    }
}

void TSetupMail::fill()
{
    // fill reports an error as text rather than throwing. The controls are still filled from what
    // the form holds, and the error is shown last, once the dialog can be used.
    const std::string error = m_form.fill();
    m_accounts->clear();
    for (const std::string& name : m_form.accountNames())
        m_accounts->addItem(qStringFromCp1252(name));
    m_accounts->setCurrentIndex(m_form.initialAccount());
    m_address->setEditText(qStringFromCp1252(m_form.storedRecipient()));
    m_last->setMarkup(qStringFromCp1252(m_form.lastAttemptMarkup()));
    m_last->adjustSize();
    updateSendButton();
    // The recipient box gets the focus, so typing goes straight to the address.
    m_address->setFocus(Qt::OtherFocusReason);
    // isFilled turns true only here, once every control holds the form's values.
    m_filled = true;
    if (!error.empty())
        ShowHtmlMessage(qStringFromCp1252(error), true);
}

void TSetupMail::updateSendButton()
{
    // While the hand-off waits, the button cancels it.
    if (m_sending) {
        m_send->setEnabled(!m_cancelling);
        return;
    }
    // The texts reach the form in Windows-1252, the encoding it stores; characters the code page
    // lacks arrive as '?'.
    m_send->setEnabled(
        SendForm::canSend(cp1252FromQString(m_accounts->currentText()), cp1252FromQString(m_address->currentText())));
}

void TSetupMail::setEditable(bool editable)
{
    // setEditable ends in updateSendButton, so the button follows the new state.
    m_accounts->setEnabled(editable);
    m_address->setEnabled(editable);
    updateSendButton();
}

void TSetupMail::send()
{
    // While a hand-off runs, a click or Enter cancels it instead of sending.
    if (m_sending) {
        cancelHandOff();
        return;
    }
    // Enter also calls send, so a disabled button must still block the call here.
    if (!m_send->isEnabled())
        return;
    // With no account selected, the account is passed as an empty string.
    const std::string account = m_accounts->currentIndex() >= 0 ? cp1252FromQString(m_accounts->currentText()) : "";
    try {
        // storeChoice may throw; its message is then shown and nothing is started. On success it
        // returns the address as stored, which replaces the typed text.
        const std::string address = m_form.storeChoice(account, cp1252FromQString(m_address->currentText()));
        m_address->setEditText(qStringFromCp1252(address));
    } catch (const std::exception& error) {
        ShowHtmlMessage(qStringFromCp1252(error.what()), true);
        return;
    }
    m_sending = true;
    m_cancelling = false;
    // A stop_source stays stopped once a stop is requested, so each hand-off gets a fresh one;
    // reusing the old source would cancel the new hand-off at once.
    m_stop = std::stop_source();
    m_send->setText(QString::fromLatin1(kCancelCaption));
    setEditable(false);
    m_last->setMarkup(QString::fromUtf8(kWaiting));
    m_last->adjustSize();
    // The override cursor is set once per hand-off and restored once in endHandOff.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QPointer<TSetupMail> self(this);
    // The worker only calls m_form.handOff and then posts endHandOff to the dialog's thread. An
    // exception becomes the error text, and a fixed message is used when what() is empty.
    m_worker = std::thread([this, self, stop = m_stop.get_token()] {
        bool taken = false;
        QString error;
        try {
            taken = m_form.handOff(stop);
        } catch (const std::exception& e) {
            error = qStringFromCp1252(e.what());
            if (error.isEmpty())
                error = QString::fromUtf8("Die XRechnung konnte nicht \xc3\xbc"
                                          "bergeben werden.");
        }
        // The dialog waits for this thread before it goes, so it is still there.
        QMetaObject::invokeMethod(
            this, [this, taken, error] { endHandOff(taken, error); }, Qt::QueuedConnection);
    });
}

void TSetupMail::cancelHandOff()
{
    // Runs once per hand-off: further Esc presses or clicks do nothing until endHandOff clears the
    // flags.
    if (!m_sending || m_cancelling)
        return;
    m_cancelling = true;
    // handOff sees the stop through its token. The dialog stays open until handOff returns and
    // endHandOff runs, and updateSendButton disables the button meanwhile.
    m_stop.request_stop();
    m_last->setMarkup(QString::fromUtf8(kCancelling));
    m_last->adjustSize();
    updateSendButton();
}

void TSetupMail::endHandOff(bool taken, const QString& error)
{
    // The worker posts this call as its last step, so the join returns almost at once. It must
    // happen before the next send assigns a new thread to m_worker.
    if (m_worker.joinable())
        m_worker.join();
    QApplication::restoreOverrideCursor();
    // Reads and clears m_cancelling in one step; cancelled then decides whether a message shows
    // and whether the dialog closes.
    const bool cancelled = std::exchange(m_cancelling, false);
    m_sending = false;
    m_send->setText(QString::fromLatin1(kSendCaption));
    // Examples: taken with an empty error accepts. Not taken after a cancel shows no message and
    // rejects. Not taken without a cancel shows the refusal with the file's path and keeps the
    // dialog open.
    if (taken && error.isEmpty()) {
        accept();
        Q_EMIT handOffEnded();
        return;
    }
    // Not sent: the records are saved (the attempt's moment shows), and the dialog stays open for another try
    // unless the user cancelled. Only a sent XRechnung closes it with the OK result.
    m_last->setMarkup(qStringFromCp1252(m_form.lastAttemptMarkup()));
    m_last->adjustSize();
    setEditable(true);
    // An exception's message is shown even after a cancel; the refusal message appears only when
    // the user did not cancel.
    if (!error.isEmpty())
        ShowHtmlMessage(error, true);
    else if (!cancelled)
        ShowHtmlMessage(QString::fromUtf8("Der Maildienst von Kalmora hat die XRechnung nicht angenommen.<br>"
                                          "</b>Sie wurde nicht versendet. Die Datei liegt unter ") +
                            qStringFromCp1252(m_form.values().xrechnungFile) + QStringLiteral("."),
                        true);
    // Emitted on every path that reaches this point, before the dialog closes after a cancel.
    Q_EMIT handOffEnded();
    // After a cancel, the dialog closes last, with the Cancel result.
    if (cancelled)
        QDialog::reject();
}

void TSetupMail::reject()
{
    // Esc or the close button while the hand-off waits: cancel it; the dialog closes when it has ended.
    if (m_sending) {
        cancelHandOff();
        return;
    }
    QDialog::reject();
}

void TSetupMail::closeEvent(QCloseEvent* event)
{
    // As in reject, the close is refused until the hand-off has ended.
    if (m_sending) {
        cancelHandOff();
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

bool TSetupMail::eventFilter(QObject* watched, QEvent* event)
{
    // Only Return and Enter are taken; every other key goes on to the watched widget.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return QDialog::eventFilter(watched, event);
    // A dropped-down list takes Enter itself (it only closes); here the boxes' lists are closed.
    if (m_send->isEnabled())
        send();
    // Enter is consumed even when the button is disabled, so it goes no further than this filter.
    return true;
}

bool ShowSendDialog(const std::string& databasePath, const std::filesystem::path& selfEMailFile,
                    const std::filesystem::path& customerEMailFile, const std::string& xrechnungFile,
                    const std::string& buyerReference)
{
    SendDialogValues values{databasePath, selfEMailFile, customerEMailFile, xrechnungFile, buyerReference};
    // A test function, when set, answers with the five values, and no dialog is built.
    if (testAnswer())
        return testAnswer()(values);
    TSetupMail dialog(std::move(values));
    // ShowModalDimmed returns the dialog's result, and only the accept in endHandOff gives
    // Accepted.
    return ShowModalDimmed(dialog) == QDialog::Accepted;
}

void setSendDialogForTesting(std::function<bool(const SendDialogValues&)> answer)
{
    testAnswer() = std::move(answer);
}
