#include "app/attachments_frm.h"

#include <QResizeEvent>

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSizeGrip>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTimer>
#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "app/attachment_list.h"
#include "app/auto_fields.h"
#include "app/delivery_ex_frm.h"
#include "app/file_handoff.h"
#include "app/help_bubble.h"
#include "app/invoice_page.h"
#include "app/own_data_page.h"
#include "app/preview_page.h"
#include "app/preview_preparation.h"
#include "app/record_clipboard.h"
#include "app/slot_controls.h"
#include "app/text_drop.h"
#include "common/application_title.h"
#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "common/user_mode_ini.h"
#include "model/setup_paths.h"
#include "platform/single_instance.h"
#include "rules/code_tables.h"
#include "sending/invoice_output.h"
#include "session/format_choice.h"
#include "session/link_anchors.h"
#include "session/order_session.h"
#include "ui/desktop_seams.h"
#include "ui/html_label.h"
#include "ui/message_boxes.h"
#include "ui/note_links.h"
#include "ui/setup_mail.h"
#include "ui/text_codec.h"
#include "ui/text_menu.h"
#include "ui/window_font.h"

namespace {

// The load request the window posts itself when it is first shown, so that it is visible while it loads.
const QEvent::Type kLoadRequest = static_cast<QEvent::Type>(QEvent::User + 1);

// The client size at creation; the minimum is the size of the window with its frame, 900 x 600.
constexpr int kClientWidth = 892;
constexpr int kClientHeight = 569;
constexpr int kMinimumClientWidth = 884;
constexpr int kMinimumClientHeight = 569;
constexpr int kBottomBarHeight = 41;
constexpr int kBottomRightWidth = 232;
// After a change, how long the user has to pause before the preview is set up for a click on "Vorschau".
constexpr int kPreviewPauseMs = 250;

const char* const kClipboardHint =
    "<b>Zwischenablage:</b> Nach dem Erzeugen können Sie die Datei sofort am gewünschten Ort einfügen.\r\n"
    "<b>Transport zu Ihrem Auftraggeber:</b> Es gibt kein einheitliches Vorgehen. Den genauen Ablauf muss "
    "Ihnen der Auftraggeber mitteilen.";
const char* const kTestSystem = "https://erechnungsvalidator.service-bw.de/";
// The start of the error text of notes that hold a character "note.txt" cannot hold.
const QString kNotesCharacterError =
    QStringLiteral("Dieses Zeichen kann in den Anmerkungen nicht gespeichert werden: ");

QString pathText(const std::filesystem::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

QString controlText(const QWidget* control)
{
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* edit = qobject_cast<const QPlainTextEdit*>(control))
        return edit->toPlainText();
    return {};
}

void setControlText(QWidget* control, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        if (edit->text() != text)
            edit->setText(text);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) {
        if (edit->toPlainText() != text)
            edit->setPlainText(text);
    }
}

// Field texts of the core end lines with CR LF, the widgets with LF.
QString widgetText(const std::string& cp1252)
{
    return qStringFromCp1252(cp1252).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

std::string coreText(const QString& text)
{
    return cp1252FromQString(QString(text).replace(u'\n', QStringLiteral("\r\n")));
}

// Holds one child that always fills it. Not being a layout, it keeps the child's changes of text from laying
// out the window again: the error label changes on many keystrokes.
class FillingHolder : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        for (QObject* child : children()) {
            if (auto* widget = qobject_cast<QWidget*>(child))
                widget->setGeometry(rect());
        }
    }
};

} // namespace

TAttachmentsFrm::TAttachmentsFrm(OrderSession& session, Loader loader, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_session(session), m_loader(std::move(loader))
{
    setObjectName(QStringLiteral("TAttachmentsFrm"));
    setWindowTitle(QString::fromLatin1(kApplicationTitle));
    setFont(windowFont(12));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);
    setPalette(white);
    resize(kClientWidth, kClientHeight);
    setMinimumSize(kMinimumClientWidth, kMinimumClientHeight);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTabRow(layout);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_invoicePage = new InvoicePage(m_pages);
    m_ownDataPage = new OwnDataPage(m_pages);
    m_pages->addWidget(m_invoicePage);
    m_pages->addWidget(m_ownDataPage);
    m_previewPage = new PreviewPage(m_pages);
    m_previewPreparation = new PreviewPreparation(this);
    m_previewPause = new QTimer(this);
    m_previewPause->setSingleShot(true);
    m_previewPause->setInterval(kPreviewPauseMs);
    connect(m_previewPause, &QTimer::timeout, this, &TAttachmentsFrm::preparePreviewAhead);
    m_pages->addWidget(m_previewPage);
    layout->addWidget(m_pages, 1);
    buildBottomBar(layout);

    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot)
        if (const QString name = slotControlName(slot); !name.isEmpty())
            m_slotControls[static_cast<std::size_t>(slot)] = findChild<QWidget*>(name);
    for (const std::string& item : exemptionReasonItems())
        m_invoicePage->taxExemption->addItem(qStringFromCp1252(item));
    pointUserSettingsAtProgramFolder();
    // The rich-text menu's copy remembers the folder of its save dialog in the user settings.
    setCopyFolderStore({[] { return qStringFromCp1252(userSettings().readString("XCopy_InitialDir")); },
                        [](const QString& folder) {
                            (void)userSettings().writeQuoted("XCopy_InitialDir", cp1252FromQString(folder));
                        }});
    m_attachmentList = new TAttachmentList(this, m_session);
    m_attachmentList->setWindowHooks([this] { return m_state == EditState::Loading; }, [this] { setModified(); });
    m_helpBubble = new HelpBubble(this);
    m_autoFields = new AutoFields(*this, m_session, *m_invoicePage, *m_helpBubble);
    installTextMenus(this);
    installNoteLinks(m_invoicePage->notes);
    wireControls();
}

void TAttachmentsFrm::pointUserSettingsAtProgramFolder()
{
    // The user settings live in the program temporary folder; the order's setup folder only around the
    // attachment file dialog.
    userSettings().setProgramFolder(QCoreApplication::applicationDirPath().toStdU16String());
    try {
        userSettings().pointAt(programTempFolder());
    } catch (const std::exception&) {
        // No temporary folder: the settings are not kept, nothing else depends on them.
    }
}

TAttachmentsFrm::~TAttachmentsFrm() = default;

void TAttachmentsFrm::buildTabRow(QVBoxLayout* layout)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(4, 4, 4, 0);
    row->setSpacing(2);
    m_tabInvoice = new QPushButton(QStringLiteral("XRechnung"), this);
    m_tabInvoice->setObjectName(QStringLiteral("FTabXRechnung"));
    m_tabOwnData = new QPushButton(QStringLiteral("Ihre Daten"), this);
    m_tabOwnData->setObjectName(QStringLiteral("FTabSelf"));
    m_tabPreview = new QPushButton(QStringLiteral("Vorschau"), this);
    m_tabPreview->setObjectName(QStringLiteral("FTabPreview"));
    auto* tabs = new QButtonGroup(this);
    for (QPushButton* tab : {m_tabInvoice, m_tabOwnData, m_tabPreview}) {
        tab->setCheckable(true);
        tab->setFlat(true);
        tab->setMinimumWidth(100);
        tab->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #C0C0C0;padding:4px 12px;background:#F4F4F4}"
                                          "QPushButton:checked{background:#FFFFFF;font-weight:bold;"
                                          "border-bottom-color:#FFFFFF}"));
        tabs->addButton(tab);
        row->addWidget(tab);
    }
    m_tabInvoice->setChecked(true);
    connect(m_tabInvoice, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(m_tabOwnData, &QPushButton::clicked, this, [this] { showPage(1); });
    connect(m_tabPreview, &QPushButton::clicked, this, [this] { showPage(2); });

    // The hint panel beside the tabs, 30 pixels right of the last one, to the window's right edge.
    row->addSpacing(30);
    m_hintLabel = new HtmlLabel(QString::fromLatin1(kColourHint), this);
    m_hintLabel->setObjectName(QStringLiteral("HLHint"));
    // A long order name is shortened (fitHintLabel) instead of pushing "Über" out of the window.
    m_hintLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_hintLabel->installEventFilter(this);
    m_hintLabel->setContentsMargins(0, 3, 0, 0); // the panel stands a little below the tabs' top
    row->addWidget(m_hintLabel, 1);
    m_aboutLink =
        new HtmlLabel(QString::fromUtf8("<A href=\"%1\">Über</A> ").arg(QLatin1StringView(kAnchorOpen)), this);
    m_aboutLink->setObjectName(QStringLiteral("HLAbout"));
    m_aboutLink->setContentsMargins(0, 3, 0, 0); // in line with the hint
    row->addWidget(m_aboutLink);
    layout->addLayout(row);
}

void TAttachmentsFrm::buildBottomBar(QVBoxLayout* layout)
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PBottom"));
    bar->setFixedHeight(kBottomBarHeight);
    auto* grid = new QGridLayout(bar);
    grid->setContentsMargins(8, 0, 0, 0);
    grid->setSpacing(0);
    m_fileLabel = new HtmlLabel(QStringLiteral("X-Rechnung"), bar);
    m_fileLabel->setObjectName(QStringLiteral("HLXMLFILE"));
    m_fileLabel->setStyleSheet(QStringLiteral("QLabel{color:#000080;background:#FFFFFF}"));
    m_fileLabel->setWordWrap(true);
    m_fileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_errorHolder = new FillingHolder(bar);
    m_errorHolder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_errorLabel = new QLabel(m_errorHolder);
    m_errorLabel->setObjectName(QStringLiteral("HLError"));
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setStyleSheet(QStringLiteral("QLabel{background:#FF0000;color:#FFFFFF;padding:2px 6px}"));
    m_errorLabel->setWordWrap(true);
    // Both labels share one place and stay visible: the error label comes to the front or goes behind the
    // opaque file label, which changes no size and lays nothing out again while the user types. Both are filled
    // with their background colour, so that the one behind is never painted.
    m_fileLabel->setAutoFillBackground(true);
    m_errorHolder->setAutoFillBackground(true);
    m_errorLabel->setAutoFillBackground(true);
    grid->addWidget(m_fileLabel, 0, 0);
    grid->addWidget(m_errorHolder, 0, 0);
    m_errorHolder->lower();

    auto* right = new QWidget(bar);
    right->setFixedWidth(kBottomRightWidth);
    auto* rightRow = new QHBoxLayout(right);
    rightRow->setContentsMargins(6, 4, 4, 4);
    m_mail = new QCheckBox(QStringLiteral("Email"), right);
    m_mail->setObjectName(QStringLiteral("CBEmail"));
    m_generate = new QPushButton(QStringLiteral("XRechnung erzeugen"), right);
    m_generate->setObjectName(QStringLiteral("FXML"));
    m_generate->setFont(windowFont(12, true));
    m_generate->setAutoDefault(true);
    m_generate->setMinimumHeight(31);
    rightRow->addWidget(m_mail);
    rightRow->addWidget(m_generate, 1);
    // The format of the invoice file, beside the main button.
    m_format = new QComboBox(bar);
    m_format->setObjectName(QStringLiteral("CBFormat"));
    for (const InvoiceFormat format : kInvoiceFormats)
        m_format->addItem(QString::fromUtf8(invoiceFormatCaption(format)), static_cast<int>(format));
    grid->addWidget(m_format, 0, 1);
    grid->addWidget(right, 0, 2);
    grid->addWidget(new QSizeGrip(bar), 0, 3, Qt::AlignBottom | Qt::AlignRight);
    grid->setColumnStretch(0, 1);
    layout->addWidget(bar);
}

void TAttachmentsFrm::wireControls()
{
    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot) {
        QWidget* control = m_slotControls[static_cast<std::size_t>(slot)];
        if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            connect(edit, &QLineEdit::textChanged, this, [this, slot] { checkField(slot); });
            setTextDropTarget(edit, slotTakesDroppedText(slot));
        } else if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
            connect(edit, &QPlainTextEdit::textChanged, this, [this, slot] { checkField(slot); });
    }
    connect(m_invoicePage->header, &HtmlLabel::anchorClicked, this, &TAttachmentsFrm::onHeaderAnchor);
    connect(m_fileLabel, &HtmlLabel::anchorClicked, this, &TAttachmentsFrm::onFileLabelAnchor);
    connect(m_aboutLink, &HtmlLabel::anchorClicked, this, &TAttachmentsFrm::showAbout);
    connect(m_previewPage, &PreviewPage::fieldRequested, this, &TAttachmentsFrm::showFieldOfSlot);
    connect(m_mail, &QCheckBox::toggled, this, [this](bool ticked) {
        m_generate->setText(ticked ? QStringLiteral("XRechnung senden") : QStringLiteral("XRechnung erzeugen"));
    });
    connect(m_generate, &QPushButton::clicked, this, &TAttachmentsFrm::generate);
    connect(m_format, &QComboBox::currentIndexChanged, this, &TAttachmentsFrm::applyFormat);
    QComboBox* taxExemption = m_invoicePage->taxExemption;
    connect(taxExemption, &QComboBox::currentTextChanged, this, [this, taxExemption](const QString& text) {
        taxExemption->setToolTip(text);
        setModified();
    });
    connect(m_invoicePage->notes, &QPlainTextEdit::textChanged, this, [this] {
        setModified();
        checkNotes();
    });
    connect(m_invoicePage->deliverySwitch, &QCheckBox::toggled, this, [this](bool ticked) {
        m_invoicePage->deliveryEdit->setEnabled(ticked);
        setModified();
    });
    connect(m_invoicePage->deliveryEdit, &QPushButton::clicked, this, &TAttachmentsFrm::editDelivery);
}

QWidget* TAttachmentsFrm::slotControl(int slot) const
{
    if (slot < 0 || slot >= static_cast<int>(kFieldSlotCount))
        return nullptr;
    return m_slotControls[static_cast<std::size_t>(slot)];
}

void TAttachmentsFrm::setFormValues(const FormValues& form)
{
    m_invoicePage->attachments->clear();
    for (const std::string& name : form.attachments)
        m_invoicePage->attachments->addItem(qStringFromCp1252(name));
    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot)
        if (QWidget* control = slotControl(slot))
            setControlText(control, widgetText(form.slots[static_cast<std::size_t>(slot)]));
    m_mail->setChecked(form.mail);
    QComboBox* taxExemption = m_invoicePage->taxExemption;
    const int item = taxExemption->findText(qStringFromCp1252(form.taxExemption), Qt::MatchFixedString);
    taxExemption->setCurrentIndex(item >= 0 ? item : 0);
    taxExemption->setToolTip(taxExemption->currentText());
    taxExemption->setEnabled(form.taxExemptionEnabled);
    m_invoicePage->taxExemptionLabel->setEnabled(form.taxExemptionEnabled);
    m_invoicePage->deliverySwitch->setChecked(form.enabledDeliver);
    m_invoicePage->deliveryEdit->setEnabled(form.enabledDeliver);
    QPlainTextEdit* notes = m_invoicePage->notes;
    if (notes->toPlainText() != widgetText(form.notes))
        notes->setPlainText(widgetText(form.notes));
}

void TAttachmentsFrm::storeFormValues(FormValues& form) const
{
    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot)
        if (const QWidget* control = slotControl(slot))
            form.slots[static_cast<std::size_t>(slot)] = coreText(controlText(control));
    form.taxExemption = cp1252FromQString(m_invoicePage->taxExemption->currentText());
    form.mail = m_mail->isChecked();
    form.enabledDeliver = m_invoicePage->deliverySwitch->isChecked();
    form.attachments.clear();
    for (int row = 0; row < m_invoicePage->attachments->count(); ++row)
        form.attachments.push_back(cp1252FromQString(m_invoicePage->attachments->item(row)->text()));
    form.notes = coreText(m_invoicePage->notes->toPlainText());
}

void TAttachmentsFrm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loadPosted)
        return;
    m_loadPosted = true;
    QCoreApplication::postEvent(this, new QEvent(kLoadRequest));
    bringToFront();
}

void TAttachmentsFrm::customEvent(QEvent* event)
{
    if (event->type() == kLoadRequest)
        load();
    else
        QWidget::customEvent(event);
}

void TAttachmentsFrm::load()
{
    try {
        if (m_loader)
            m_loader(m_session);
        else
            m_session.loadFromHost();
    } catch (const std::exception& error) {
        failLoad(error.what());
        return;
    }
    showOrderLabels();
    m_autoFields->createMenu();
    setFormValues(m_session.form());
    {
        const InvoiceFormat kept =
            loadFormatChoice(formatChoiceFile(m_session.databaseFolder()), formatChoiceBuyer(m_session.order()));
        const QSignalBlocker blocker(m_format);
        m_format->setCurrentIndex(m_format->findData(static_cast<int>(kept)));
    }
    applyFormat();
    // A listed file that vanished is reported, but the order still opens: the next generate drops its name.
    m_attachmentList->refreshHeaderShowingErrors();
    bringToFront();
    try {
        if (m_finalLoadStep)
            m_finalLoadStep();
    } catch (const std::exception& error) {
        failLoad(error.what());
        return;
    }
    m_state = EditState::Clean;
    m_previewPause->start();
    Q_EMIT loadFinished(true);
}

void TAttachmentsFrm::showOrderLabels()
{
    setWindowTitle(qStringFromCp1252(m_session.caption()));
    m_hintName = qStringFromCp1252(m_session.hintOrderName());
    fitHintLabel();
    m_fileLabel->setMarkup(qStringFromCp1252(m_session.fileLabel()));
}

bool TAttachmentsFrm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_hintLabel && event->type() == QEvent::Resize)
        fitHintLabel();
    return QWidget::eventFilter(watched, event);
}

void TAttachmentsFrm::fitHintLabel()
{
    if (m_hintName.isNull())
        return;
    // The colour hint always shows whole; the order name takes what room is left, shortened at its end.
    m_hintLabel->setMarkup(qStringFromCp1252(m_session.hintLabel("")));
    const int room = m_hintLabel->contentsRect().width() - m_hintLabel->sizeHint().width() - 4;
    QFont bold = m_hintLabel->font();
    bold.setBold(true);
    const QString shown = room > 0 ? QFontMetrics(bold).elidedText(m_hintName, Qt::ElideRight, room) : QString();
    m_hintLabel->setMarkup(qStringFromCp1252(m_session.hintLabel(cp1252FromQString(shown))));
}

void TAttachmentsFrm::failLoad(const char* message)
{
    // The window stays in Loading, so closing it asks nothing.
    ShowHtmlMessage(qStringFromCp1252(message), true);
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    Q_EMIT loadFinished(false);
}

void TAttachmentsFrm::setModified()
{
    if (m_state == EditState::Loading)
        return;
    m_state = EditState::Modified;
    m_previewPause->start();
}

void TAttachmentsFrm::checkField(int slot)
{
    if (m_state == EditState::Loading)
        return;
    m_errorText.clear();
    SlotTexts texts;
    for (const int checked : typedCheckSlots(slot))
        texts[static_cast<std::size_t>(checked)] = coreText(controlText(slotControl(checked)));
    const std::vector<FieldMark> marks = m_session.checkTypedSlot(slot, texts);
    // The fields that depend on the typed one are marked again, but only the typed field takes the focus: a
    // keystroke never lands in another field or on the other page. The error label speaks of the typed
    // field while it is wrong, else of the last dependent field that is.
    QString typedFieldError;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        showMark(marks[i], i == 0 || marks[i].slot == slot);
        if (i == 0)
            typedFieldError = m_errorText;
    }
    if (!typedFieldError.isEmpty())
        m_errorText = typedFieldError;
    showErrorLabel();
}

void TAttachmentsFrm::runCheck(int slot, bool takeFocus)
{
    showMark(OrderSession::checkSlot(slot, coreText(controlText(slotControl(slot)))), takeFocus);
}

void TAttachmentsFrm::showMark(const FieldMark& mark, bool takeFocus)
{
    const int slot = mark.slot;
    QWidget* control = slotControl(slot);
    const QString outside = charactersOutsideCp1252(controlText(control));
    if (!outside.isEmpty()) {
        // Such a character would reach the file as "?"; the field stays red until it is removed.
        markField(slot, {}, control, takeFocus);
        m_errorText = QStringLiteral("Dieses Zeichen ist in einer XRechnung nicht möglich: ") + outside;
        setFieldMarked(control, true);
        return;
    }
    // The check marks the field or clears its mark; a field without a check is cleared without the focus.
    markField(slot, mark.message, control, mark.checked && takeFocus);
}

void TAttachmentsFrm::markField(int, const std::string& message, QWidget* control, bool takeFocus)
{
    if (!message.empty())
        m_errorText = qStringFromCp1252(message);
    if (!control)
        return;
    setModified();
    setFieldMarked(control, !message.empty());
    if (message.empty() || !takeFocus)
        return;
    showPage(m_ownDataPage->isAncestorOf(control) ? 1 : 0);
    if (control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
}

void TAttachmentsFrm::showErrorLabel()
{
    if (m_errorLabel->text() != m_errorText)
        m_errorLabel->setText(m_errorText);
    if (m_errorText.isEmpty())
        m_errorHolder->lower();
    else
        m_errorHolder->raise();
}

void TAttachmentsFrm::showPage(int index)
{
    // The preview is made afresh whenever its page is shown, once the page has its size.
    m_pages->setCurrentIndex(index);
    (index == 0 ? m_tabInvoice : index == 1 ? m_tabOwnData : m_tabPreview)->setChecked(true);
    if (index == 2)
        refreshPreview();
}

// Whether a field holds a character the file cannot hold; the first such field's slot and characters.
std::optional<std::pair<int, QString>> TAttachmentsFrm::fieldOutsideCp1252() const
{
    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot) {
        const QString outside = charactersOutsideCp1252(controlText(slotControl(slot)));
        if (!outside.isEmpty())
            return std::pair{slot, outside};
    }
    return std::nullopt;
}

void TAttachmentsFrm::refreshPreview()
{
    if (!m_session.isLoaded()) {
        showPreviewRefusal(QStringLiteral("Der Auftrag ist noch nicht geladen."), -1);
        return;
    }
    // A character the file cannot hold is shown as the generate step would refuse it.
    if (const auto outside = fieldOutsideCp1252()) {
        showPreviewRefusal(QStringLiteral("Dieses Zeichen ist in einer XRechnung nicht möglich: ") + outside->second,
                           outside->first);
        return;
    }
    storeFormValues(m_session.form());
    std::string text;
    const GenerateOutcome outcome = m_session.previewInvoice(text);
    if (!outcome.ok) {
        showPreviewRefusal(qStringFromCp1252(outcome.message), slotControl(outcome.slot) ? outcome.slot : -1);
        return;
    }
    // The page shows this invoice already: it stays as it is (and where it was scrolled to). Reading a long
    // invoice and laying out its page again takes several times what a click may take.
    const QString fileName = pathText(m_session.invoiceFile().filename());
    if (!m_shownPreviewText.empty() && text == m_shownPreviewText && fileName == m_shownPreviewFile)
        return;
    // Mostly the page of this text was set up while the user paused; else it is set up now.
    std::optional<PreparedPreview> prepared = m_previewPreparation->take(text);
    if (!prepared)
        prepared = preparePreview(text, m_previewPage->browser->font());
    if (!prepared->error.empty()) {
        showPreviewRefusal(qStringFromCp1252(prepared->error), -1);
        return;
    }
    m_previewPage->showPrepared(std::move(*prepared), fileName);
    m_shownPreviewText = std::move(text);
    m_shownPreviewFile = fileName;
}

void TAttachmentsFrm::applyFormat()
{
    const auto format = static_cast<InvoiceFormat>(m_format->currentData().toInt());
    m_session.setInvoiceOutput(invoiceOutputFor(format));
    if (!m_session.isLoaded()) {
        m_previewPage->outputLine->clear();
        return;
    }
    m_previewPage->outputLine->setText(QStringLiteral("Erzeugt wird: ") + pathText(m_session.invoiceFile().filename()) +
                                       QStringLiteral(" (") + QString::fromUtf8(invoiceFormatCaption(format)) +
                                       QStringLiteral(")"));
    if (m_pages->currentIndex() == 2)
        refreshPreview();
}

// The user paused after a change: the page of the invoice the window would write now is set up on a thread of
// its own, ready for a click on "Vorschau". Nothing is shown or written.
void TAttachmentsFrm::preparePreviewAhead()
{
    if (!m_session.isLoaded() || m_state == EditState::Loading || m_pages->currentIndex() == 2 || fieldOutsideCp1252())
        return;
    storeFormValues(m_session.form());
    std::string text;
    if (!m_session.previewInvoice(text).ok)
        return;
    if (!m_shownPreviewText.empty() && text == m_shownPreviewText)
        return;
    m_previewPreparation->prepare(std::move(text), m_previewPage->browser->font());
}

void TAttachmentsFrm::showPreviewRefusal(const QString& message, int slot)
{
    m_shownPreviewText.clear();
    m_shownPreviewFile.clear();
    m_previewMessage = message;
    m_previewPage->showRefusal(message, slot);
}

void TAttachmentsFrm::showFieldOfSlot(int slot)
{
    QWidget* control = slotControl(slot);
    if (!control)
        return;
    // Marking the field is no change of the invoice: the edit state stays.
    const EditState state = m_state;
    markField(slot, cp1252FromQString(m_previewMessage), control, true);
    m_state = state;
    showErrorLabel();
}

void TAttachmentsFrm::checkNotes()
{
    if (m_state == EditState::Loading)
        return;
    // The notes are kept in "note.txt" in Windows-1252: a character it cannot hold would be saved as "?".
    QPlainTextEdit* notes = m_invoicePage->notes;
    const QString outside = charactersOutsideCp1252(notes->toPlainText());
    const bool wasMarked = isFieldMarked(notes);
    // The notes keep their own look until they are first marked.
    if (wasMarked || !outside.isEmpty())
        setFieldMarked(notes, !outside.isEmpty());
    if (!outside.isEmpty()) {
        m_errorText = kNotesCharacterError + outside;
        showErrorLabel();
    } else if (wasMarked && m_errorText.startsWith(kNotesCharacterError)) {
        m_errorText.clear();
        showErrorLabel();
    }
}

bool TAttachmentsFrm::refuseCharactersOutsideCp1252()
{
    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot) {
        QWidget* control = slotControl(slot);
        if (!control || charactersOutsideCp1252(controlText(control)).isEmpty())
            continue;
        runCheck(slot, true);
        showPage(m_ownDataPage->isAncestorOf(control) ? 1 : 0);
        control->setFocus(Qt::OtherFocusReason);
        showErrorLabel();
        ShowHtmlMessage(m_errorText.toHtmlEscaped(), true);
        return true;
    }
    QPlainTextEdit* notes = m_invoicePage->notes;
    const QString outside = charactersOutsideCp1252(notes->toPlainText());
    if (outside.isEmpty())
        return false;
    setFieldMarked(notes, true);
    m_errorText = kNotesCharacterError + outside;
    showPage(0);
    notes->setFocus(Qt::OtherFocusReason);
    showErrorLabel();
    ShowHtmlMessage(m_errorText.toHtmlEscaped(), true);
    return true;
}

bool TAttachmentsFrm::generate()
{
    if (!m_session.isLoaded())
        return false;
    // A character the file cannot hold is never written as "?": the field is shown instead. Nothing was saved,
    // so the input still counts as changed (a close asks again).
    if (refuseCharactersOutsideCp1252()) {
        m_state = EditState::Modified;
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct CursorRestore
    {
        ~CursorRestore() { QApplication::restoreOverrideCursor(); }
    } cursorRestore;

    storeFormValues(m_session.form());
    m_state = EditState::Clean;
    m_errorText.clear();
    showErrorLabel();
    const GenerateOutcome outcome = m_session.generate();
    // The session may have changed the form: the page "Ihre Daten" shows the seller's record as saved (merged
    // with what another window saved, an empty country code made "DE"), the writer drops attachments whose files
    // are gone.
    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot)
        if (QWidget* control = slotControl(slot); control && m_ownDataPage->isAncestorOf(control))
            setControlText(control, widgetText(m_session.form().slots[static_cast<std::size_t>(slot)]));
    m_invoicePage->attachments->clear();
    for (const std::string& name : m_session.form().attachments)
        m_invoicePage->attachments->addItem(qStringFromCp1252(name));
    m_state = EditState::Clean;
    if (!outcome.ok) {
        if (outcome.slot >= 0) {
            markField(outcome.slot, outcome.message, slotControl(outcome.slot), true);
            m_state = EditState::Clean;
            showErrorLabel();
        }
        ShowHtmlMessage(qStringFromCp1252(outcome.message), true);
        return false;
    }
    // The buyer's next order starts with the format of this file.
    try {
        saveFormatChoice(formatChoiceFile(m_session.databaseFolder()), formatChoiceBuyer(m_session.order()),
                         static_cast<InvoiceFormat>(m_format->currentData().toInt()));
    } catch (const std::exception& error) {
        ShowHtmlMessage(qStringFromCp1252(error.what()), true);
    }
    std::optional<std::filesystem::path> mailSettings;
    if (m_session.form().mail) {
        mailSettings = m_session.customerEMailFile();
        const std::string& database = m_session.databaseFolder();
        if (!ShowSendDialog(database, SetupPaths::selfEMail(database), *mailSettings,
                            cp1252FromPath(outcome.invoiceFile), m_session.customer().BuyerReference)) {
            m_state = EditState::Clean;
            return false;
        }
    } else {
        const QString file = pathText(outcome.invoiceFile);
        clipboard().setMimeData(invoiceFileMimeData(file));
        shell().showFile(file);
    }
    try {
        m_session.finishGenerate(mailSettings);
    } catch (const std::exception& error) {
        ShowHtmlMessage(qStringFromCp1252(error.what()), true);
        return false;
    }
    m_state = EditState::Clean;
    close();
    return true;
}

void TAttachmentsFrm::closeEvent(QCloseEvent* event)
{
    if (m_state == EditState::Modified) {
        if (!boxesCanBeAnswered()) {
            // Nobody sees the question (no screen): what was typed is kept in the records rather than dropped.
            keepTypedValues();
            event->accept();
            return;
        }
        m_state = EditState::Clean;
        if (AskHtmlQuestion(QStringLiteral("Änderungen übernehmen?"), QStringLiteral("Ja"), QStringLiteral("Nein")) &&
            !generate()) {
            // "Ja" asked for the changes to be kept: a run that did not complete leaves the window open with the
            // reason shown, instead of dropping what was typed.
            event->ignore();
            return;
        }
    }
    event->accept();
}

void TAttachmentsFrm::keepTypedValues()
{
    storeFormValues(m_session.form());
    // A text the records cannot hold keeps what was stored before instead of being saved with "?".
    std::vector<int> leaveOut;
    for (int slot = 0; slot < static_cast<int>(kFieldSlotCount); ++slot)
        if (QWidget* control = slotControl(slot); control && !charactersOutsideCp1252(controlText(control)).isEmpty())
            leaveOut.push_back(slot);
    const bool withNotes = charactersOutsideCp1252(m_invoicePage->notes->toPlainText()).isEmpty();
    try {
        m_session.keepTypedValues(leaveOut, withNotes);
    } catch (const std::exception&) {
        // Nobody is there to be told; the records are saved, only "note.txt" could not be written.
    }
    m_state = EditState::Clean;
}

void TAttachmentsFrm::onHeaderAnchor(const QString& anchor)
{
    if (!m_session.isLoaded())
        return;
    if (anchor == QLatin1StringView(kAnchorCopy)) {
        storeFormValues(m_session.form());
        TCustomerSetup record;
        m_session.storeFormForCopy(record);
        CopyToClipboard(record);
        sound().copySound();
    } else if (anchor == QLatin1StringView(kAnchorPaste)) {
        TCustomerSetup record;
        if (!PasteFromClipboard(record)) {
            sound().beep();
            return;
        }
        storeFormValues(m_session.form());
        m_session.takePastedRecord(record);
        setFormValues(m_session.form());
        sound().copySound();
    } else if (m_autoFields->refill() == RefillOutcome::Refilled) {
        // Kalmora may have renumbered or renamed the order meanwhile.
        showOrderLabels();
    }
}

void TAttachmentsFrm::editDelivery()
{
    if (!m_session.isLoaded())
        return;
    TDeliveryEx& delivery = m_session.delivery();
    const TDeliveryEx before = delivery;
    ShowDeliveryDialog(delivery, m_session.order(), this);
    if (!SameDelivery(before, delivery))
        setModified();
}

void TAttachmentsFrm::onFileLabelAnchor(const QString& anchor)
{
    if (anchor == QLatin1StringView(kAnchorOpen))
        shell().showFile(pathText(m_session.invoiceFile()));
    else if (anchor == QLatin1StringView(kAnchorClipboardHints))
        ShowHtmlMessage(QString::fromUtf8(kClipboardHint), false);
}

void TAttachmentsFrm::showAbout()
{
    ShowHtmlMessage(QStringLiteral("Version <b>%1</b><br><A href=\"%2\">Offizielles Testsystem für XRechnungen "
                                   "(Validator von Baden-Württemberg)</A>")
                        .arg(QCoreApplication::applicationVersion().trimmed(), QString::fromLatin1(kTestSystem)),
                    false);
}

std::optional<ReloadOutcome> TAttachmentsFrm::reactivate()
{
    // Never under an open dialog, and never into a load that has not ended.
    if (QApplication::activeModalWidget() || m_state == EditState::Loading)
        return std::nullopt;
    storeFormValues(m_session.form());
    const ReloadOutcome outcome = m_session.reload();
    // Another order open in Kalmora, or Kalmora gone: this window stays as it is.
    if (outcome != ReloadOutcome::SameOrderReloaded)
        return outcome;
    // Kalmora may have renumbered or renamed the order meanwhile: the labels follow the reloaded order.
    showOrderLabels();
    setFormValues(m_session.form());
    QApplication::alert(this);
    flashWindow(reinterpret_cast<NativeWindow>(winId()));
    bringToFront();
    return outcome;
}

void TAttachmentsFrm::bringToFront()
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    bringWindowToFront(reinterpret_cast<NativeWindow>(winId()));
}
