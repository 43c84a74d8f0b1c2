/*
 * Links the invoice page's auto labels to their help bubbles and to a shared source menu, and
 * copies values between the window's controls and the session's auto-fill record. The constructor
 * wires each label's anchors. createMenu builds the menu once, and openSourceMenu remembers which
 * auto field it was opened for, so that chooseSource can apply the picked tag to that field.
 * chooseSource and refill copy the window's controls into the session's form before the session
 * saves or refills. showAutoFields then copies the session's auto field slots back into the line
 * edits. The menu and refill actions do nothing until the session is loaded.
 */
#include "app/auto_fields.h"

#include <QCursor>
#include <QLineEdit>
#include <QMenu>

#include "app/attachments_frm.h"
#include "app/help_bubble.h"
#include "app/invoice_page.h"
#include "session/auto_sources.h"
#include "session/form_values.h"
#include "session/link_anchors.h"
#include "session/order_session.h"
#include "ui/html_label.h"
#include "ui/label_markup.h"
#include "ui/message_boxes.h"
#include "ui/text_codec.h"

AutoFields::AutoFields(TAttachmentsFrm& window, OrderSession& session, InvoicePage& page, HelpBubble& bubble)
    : QObject(&window), m_window(window), m_session(session), m_page(page), m_bubble(bubble)
{
    // Each label's slot captures its own index, so a click knows which auto field it belongs to.
    // The help anchor and the source-menu anchor share one label, and any other anchor is ignored.
    for (int index = 0; index < m_page.autoLabels.size(); ++index) {
        connect(m_page.autoLabels[index], &HtmlLabel::anchorClicked, this, [this, index](const QString& anchor) {
            if (anchor == QLatin1StringView(kAnchorHelp))
                showHelp(index);
            else if (anchor == QLatin1StringView(kAnchorSourceMenu))
                openSourceMenu(index, QCursor::pos());
        });
    }
    connect(m_page.deliveryHelp, &HtmlLabel::anchorClicked, this, &AutoFields::showDeliveryHelp);
}

void AutoFields::createMenu()
{
    // Built at most once; a second call keeps the existing items and their connections.
    if (m_menu)
        return;
    m_menu = new QMenu(&m_window);
    m_menu->setObjectName(QStringLiteral("PMAuto"));
    // One checkable item per source, in the order TAutoSourceFields yields them. openSourceMenu
    // and chooseSource pair the i-th action with the i-th state, so they rely on that order.
    for (const TAutoSourceField& source : TAutoSourceFields()) {
        QAction* item = m_menu->addAction(qStringFromCp1252(source.caption));
        item->setCheckable(true);
        item->setData(source.tag);
        const int tag = source.tag;
        // Triggered toggles Qt's own tick; the tick is set from the record instead.
        connect(item, &QAction::triggered, this, [this, tag] { chooseSource(tag); });
    }
}

void AutoFields::openSourceMenu(int autoFieldIndex, const QPoint& globalPos)
{
    if (!m_menu || !m_session.isLoaded())
        return;
    // Remembered for chooseSource, which the menu's items call without an index.
    m_menuIndex = autoFieldIndex;
    const std::vector<AutoSourceItemState> states = autoSourceMenuState(m_session.autoFill(), autoFieldIndex);
    const QList<QAction*> items = m_menu->actions();
    // Actions and states are paired by position and the loop stops at the shorter list, so any
    // extra actions or states are left untouched.
    for (qsizetype i = 0; i < items.size() && i < static_cast<qsizetype>(states.size()); ++i) {
        items[i]->setEnabled(states[static_cast<std::size_t>(i)].enabled);
        items[i]->setChecked(states[static_cast<std::size_t>(i)].checked);
    }
    m_menu->popup(globalPos);
}

void AutoFields::chooseSource(int tag)
{
    // m_menuIndex stays -1 until the menu has been opened once, so a trigger before that does
    // nothing.
    if (!m_session.isLoaded() || m_menuIndex < 0)
        return;
    (void)chooseAutoSource(m_session.autoFill(), m_menuIndex, tag);
    // The ticks are recomputed from the record after the choice, replacing the tick the click
    // toggled. The enabled states are not refreshed here.
    const std::vector<AutoSourceItemState> states = autoSourceMenuState(m_session.autoFill(), m_menuIndex);
    const QList<QAction*> items = m_menu->actions();
    for (qsizetype i = 0; i < items.size() && i < static_cast<qsizetype>(states.size()); ++i)
        items[i]->setChecked(states[static_cast<std::size_t>(i)].checked);
    // Text typed since the last store becomes part of the form before the sources are saved and
    // the slots are shown back.
    m_window.storeFormValues(m_session.form());
    m_session.saveAutoSources();
    showAutoFields();
}

std::optional<RefillOutcome> AutoFields::refill()
{
    if (!m_session.isLoaded())
        return std::nullopt;
    // With no field assigned a source there is nothing to refill, so the user is told and no
    // question is asked.
    const int assigned = m_session.autoFill().CountAssigned();
    if (assigned == 0) {
        ShowHtmlMessage(QString::fromLatin1(kNoAutoFieldsMessage), false);
        return std::nullopt;
    }
    // The question names the number of assigned fields. A declined question returns nullopt, as
    // the empty case does.
    if (!AskHtmlQuestion(qStringFromCp1252(refillQuestion(assigned))))
        return std::nullopt;
    // The session refills from the form as it currently stands in the controls, not from the last
    // stored copy.
    m_window.storeFormValues(m_session.form());
    const RefillOutcome outcome = m_session.refillAutoFields();
    switch (outcome) {
    case RefillOutcome::Refilled:
        // Only a successful refill updates the controls; every other outcome leaves them unchanged
        // and only reports.
        showAutoFields();
        break;
    case RefillOutcome::OtherOrder:
        ShowHtmlMessage(QString::fromLatin1(kOtherOrderMessage), true);
        break;
    case RefillOutcome::Failed:
        // Nothing was refilled: the user hears why instead of seeing nothing happen.
        ShowHtmlMessage(QStringLiteral("Kalmora nicht erreichbar!"), true);
        break;
    case RefillOutcome::Unreadable:
        // The session's error text is HTML-escaped, so it shows literally inside the HTML message.
        ShowHtmlMessage(qStringFromCp1252(kUnreadableOrderMessage) +
                            qStringFromCp1252(m_session.lastRefillError()).toHtmlEscaped(),
                        true);
        break;
    }
    return outcome;
}

void AutoFields::showAutoFields()
{
    for (int index = 0; index < kAutoFieldCount; ++index) {
        const int slot = slotOfAutoField(index);
        // slotControl gives null for slots without a control, and the cast gives null for controls
        // that are not line edits; both cases are skipped.
        auto* edit = qobject_cast<QLineEdit*>(m_window.slotControl(slot));
        const QString text = qStringFromCp1252(m_session.form().slots[static_cast<std::size_t>(slot)]);
        // Set only when the text differs, so fields whose text is unchanged are not reset.
        if (edit && edit->text() != text)
            edit->setText(text);
    }
}

void AutoFields::showHelp(int autoFieldIndex)
{
    // An index outside the page's labels is ignored.
    if (autoFieldIndex < 0 || autoFieldIndex >= m_page.autoLabels.size())
        return;
    const HtmlLabel* label = m_page.autoLabels[autoFieldIndex];
    // The bubble's caption is the label's visible text with its markup stripped.
    const std::string caption = helpBubbleCaption(cp1252FromQString(labelMarkupToPlainText(label->markup())));
    m_bubble.showBeside(label, qStringFromCp1252(helpBubbleMarkup(caption, autoFieldHelpText(autoFieldIndex))));
}

void AutoFields::showDeliveryHelp()
{
    m_bubble.showBeside(m_page.deliveryHelp,
                        qStringFromCp1252(helpBubbleMarkup(kDeliveryHelpCaption, deliveryHelpText())));
}
