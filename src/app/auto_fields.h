#pragma once

#include <QObject>
#include <QPoint>
#include <optional>

class HelpBubble;
class InvoicePage;
class OrderSession;
class QMenu;
class TAttachmentsFrm;
enum class RefillOutcome;

// The auto fields of the editor window: the links of the eleven auto labels (the field's name opens its help
// bubble, "Auto" the menu of the sources it may be filled from), the source menu itself, the link "Hillfe" and
// the refill of "Erweitert". The rules are in session/auto_sources.h; this copies between them and the window.
class AutoFields : public QObject
{
    Q_OBJECT
public:
    AutoFields(TAttachmentsFrm& window, OrderSession& session, InvoicePage& page, HelpBubble& bubble);

    // Creates the 30 items of the source menu (a step of the load); once.
    void createMenu();
    // The source menu; null before the load created it.
    [[nodiscard]] QMenu* sourceMenu() const { return m_menu; }
    // The auto field index the menu was last opened for.
    [[nodiscard]] int menuIndex() const { return m_menuIndex; }

    // Opens the source menu for an auto field at globalPos: the sources that may fill the field enabled, the
    // field's own source ticked. Nothing before the load.
    void openSourceMenu(int autoFieldIndex, const QPoint& globalPos);
    // A click on the item with tag: the field's source toggles, "auto.json" is saved and the sources are
    // applied to the empty fields.
    void chooseSource(int tag);
    // "Erweitert": after the question, every auto field with a source takes Kalmora's current value. Reports a
    // changed order or an unreachable Kalmora; nullopt when nothing was asked of Kalmora.
    std::optional<RefillOutcome> refill();
    // The help bubble of an auto field beside its label, and the one of the delivery data beside "Hillfe".
    void showHelp(int autoFieldIndex);
    void showDeliveryHelp();

private:
    void showAutoFields();

    TAttachmentsFrm& m_window;
    OrderSession& m_session;
    InvoicePage& m_page;
    HelpBubble& m_bubble;
    QMenu* m_menu = nullptr;
    int m_menuIndex = -1;
};
