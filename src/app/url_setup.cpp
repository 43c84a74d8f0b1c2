/*
 * Builds and runs the link dialog: a header, one address edit and the "Weiter" button. Each change
 * of the text re-checks the edit through addressAccepted, which sets the fieldMarked property that
 * the edit's style sheet paints red and sets the tooltip; accept refuses the same addresses with a
 * message box. The dialog's event filter takes over the edit's double-clicks and drops.
 * AskUrlSetup shows the dialog modally unless a test function has been set, which then answers in
 * its place.
 */
#include "app/url_setup.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>

#include "app/dropped_items.h"
#include "ui/desktop_seams.h"
#include "ui/dialog_look.h"
#include "ui/html_label.h"
#include "ui/label_markup.h"
#include "ui/message_boxes.h"
#include "ui/text_menu.h"
#include "ui/window_font.h"
#include "writer/attachments_block.h"

namespace {

// Client size in pixels; setFixedSize below makes the dialog non-resizable at exactly this size.
constexpr int kClientWidth = 786;
constexpr int kClientHeight = 160;

// HTML for the HtmlLabel; the source is UTF-8 and is read with QString::fromUtf8.
const char* const kHeader =
    "Wenn Sie Anhänge übermitteln müssen, die größer als 10 mB sind, dürfen diese nicht direkt in der XRechung "
    "verbaut werden. In diesem Fall können Sie hier eine <B>URL </B>angeben, an der die großen Dokumente zu "
    "finden sind.<br><br>";

// The address as bytes for the link rules: the text's UTF-8 form.
std::string addressBytes(const QString& text)
{
    // Trimmed first, so surrounding spaces neither refuse an address nor reach the confirmed
    // result; a text of only spaces gives no bytes and is therefore accepted as empty.
    const QByteArray utf8 = text.trimmed().toUtf8();
    return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

// Process-wide test answer held in a function-local static; it starts empty, which lets
// AskUrlSetup show the real dialog.
std::function<std::optional<QString>(const QString&)>& testAnswer()
{
    static std::function<std::optional<QString>(const QString&)> answer;
    return answer;
}

} // namespace

// Used both as HTML in the refusal box and, converted to plain text, as the tooltip of a refused
// edit.
const char* const TURLSetup::kInvalidAddressMessage =
    "</b>Geben Sie eine <b>vollständige Adresse</b> an, die mit <b>http://</b>, <b>https://</b> oder "
    "<b>ftp://</b> beginnt, zum Beispiel https://www.example.org/dokumente/plan.pdf.";

TURLSetup::TURLSetup(const QString& address, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TURLSetup"));
    setWindowTitle(QStringLiteral("Externe Anhänge"));
    applyDialogLook(*this);
    setFixedSize(kClientWidth, kClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 12);
    m_header = new HtmlLabel(QString::fromUtf8(kHeader), this);
    m_header->setObjectName(QStringLiteral("HLHeader"));
    m_header->setWordWrap(true);
    m_header->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Stretch factor 1 gives the header the spare height, so the address row stays at the bottom.
    layout->addWidget(m_header, 1);

    auto* row = new QHBoxLayout;
    m_address = new QLineEdit(address, this);
    m_address->setObjectName(QStringLiteral("EURL"));
    m_address->setFont(windowFont(13, true));
    // Blue; red with white text while the address is refused (the look of a faulty field of the window).
    m_address->setStyleSheet(
        QStringLiteral("QLineEdit{color:#0000FF}QLineEdit[fieldMarked=\"true\"]{background:#FF0000;color:#FFFFFF}"));
    m_address->setCursor(Qt::PointingHandCursor);
    // Together with the filter installed next, drag and drop on the edit is handled by this
    // dialog's eventFilter instead of QLineEdit's own insertion.
    m_address->setAcceptDrops(true);
    m_address->installEventFilter(this);
    row->addWidget(m_address, 1);
    m_next = new QPushButton(QStringLiteral("Weiter"), this);
    m_next->setObjectName(QStringLiteral("FOK"));
    m_next->setFont(windowFont(12, true));
    applyButtonLook(*m_next);
    // Enter in the address or on the button confirms.
    m_next->setDefault(true);
    m_next->setAutoDefault(true);
    m_next->setMinimumHeight(28);
    row->addWidget(m_next);
    layout->addLayout(row);
    // The click goes to the overridden accept, so the button and the Enter key run the same check;
    // Esc goes to reject and never checks.
    connect(m_next, &QPushButton::clicked, this, &TURLSetup::accept);
    connect(m_address, &QLineEdit::textChanged, this, &TURLSetup::markAddress);
    // Called once so that an address passed in already refused is red from the start.
    markAddress();

    // Centres on the primary screen's available area; for example, 0,0 1920×1040 has centre
    // 959,519, and the 786×160 rect has centre 392,79, so the top-left lands at 567,440. Without a
    // primary screen the position stays as Qt chooses.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    m_address->setFocus(Qt::OtherFocusReason);
    installTextMenus(this);
}

QString TURLSetup::address() const
{
    // The trimmed UTF-8 bytes go through encodeUriBytes, and each resulting byte is read as one
    // Latin-1 character.
    return QString::fromLatin1(encodeUriBytes(addressBytes(m_address->text())));
}

bool TURLSetup::addressAccepted() const
{
    const std::string bytes = addressBytes(m_address->text());
    // An empty address counts as accepted so that the link can be cleared; anything else must pass
    // IsWebAddress.
    return bytes.empty() || IsWebAddress(bytes);
}

void TURLSetup::markAddress()
{
    const bool accepted = addressAccepted();
    // Restyles only when the marked state flips; Qt does not re-evaluate property selectors of a
    // style sheet on setProperty alone, hence polish and update.
    if (m_address->property("fieldMarked").toBool() != !accepted) {
        m_address->setProperty("fieldMarked", !accepted);
        m_address->style()->polish(m_address);
        m_address->update();
    }
    m_address->setToolTip(accepted ? QString() : labelMarkupToPlainText(QString::fromUtf8(kInvalidAddressMessage)));
}

void TURLSetup::accept()
{
    if (addressAccepted()) {
        QDialog::accept();
        return;
    }
    // The dialog stays open and the focus goes back to the edit so that the address can be
    // corrected at once.
    ShowHtmlMessage(QString::fromUtf8(kInvalidAddressMessage), true);
    m_address->setFocus(Qt::OtherFocusReason);
}

bool TURLSetup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_address)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonDblClick: {
        const QString text = m_address->text().trimmed();
        if (!text.isEmpty())
            shell().openUrl(QUrl::fromUserInput(text));
        return true;
    }
    // Drag events are always consumed after acceptItemDrag has judged them, so QLineEdit's own
    // drop position handling never runs.
    case QEvent::DragEnter:
    case QEvent::DragMove:
        acceptItemDrag(static_cast<QDropEvent*>(event), false);
        return true;
    case QEvent::Drop: {
        // Only a web link from the drop is used; every other kind of dropped item is ignored.
        const DroppedItems items = takeItemDrop(static_cast<QDropEvent*>(event));
        if (!items.webLink.isEmpty()) {
            // The text is set later through handOverLater; the QPointer skips the write if the
            // edit is gone by then. setText fires textChanged, so markAddress re-checks the new
            // link.
            QPointer<QLineEdit> edit = m_address;
            handOverLater(this, [edit, link = items.webLink] {
                if (edit)
                    edit->setText(link);
            });
        }
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

std::optional<QString> AskUrlSetup(const QString& address, QWidget* parent)
{
    // With a test answer the dialog is never built; the answer is only trimmed, not URI-encoded as
    // address() does.
    if (testAnswer()) {
        std::optional<QString> answer = testAnswer()(address);
        if (answer)
            *answer = answer->trimmed();
        return answer;
    }
    TURLSetup dialog(address, parent);
    // Any result other than Accepted (Esc, the close button) gives nullopt.
    if (ShowModalDimmed(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.address();
}

void setUrlSetupForTesting(std::function<std::optional<QString>(const QString&)> answer)
{
    // Assigning an empty function makes AskUrlSetup show the dialog again.
    testAnswer() = std::move(answer);
}
