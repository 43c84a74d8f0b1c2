#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

#include "mail/send_form.h"

class HtmlLabel;
class QComboBox;
class QPushButton;

// The send dialog "XRechnung per Email versenden": the user picks one of Kalmora's mail accounts and confirms
// the recipient; "XRechnung senden" stores both, records the attempt and hands the file to Kalmora's mail
// service. The hand-off may wait a minute for the service; it runs on a thread of its own while the dialog
// stays modal, repaints, says what it waits for and lets the user cancel. The dialog closes with the OK result
// only when the service took the mail.
class TSetupMail : public QDialog
{
    Q_OBJECT
public:
    explicit TSetupMail(SendDialogValues values, QWidget* parent = nullptr);
    ~TSetupMail() override;

    // Whether the dialog has filled itself (after it was shown).
    [[nodiscard]] bool isFilled() const { return m_filled; }
    // Whether a hand-off is running.
    [[nodiscard]] bool isSending() const { return m_sending; }
    [[nodiscard]] const SendForm& form() const { return m_form; }

    // While the hand-off waits, Esc, the close button and the send button (then "Abbrechen") cancel it; the
    // dialog closes with the Cancel result once the hand-off has ended.
    void reject() override;

Q_SIGNALS:
    // The hand-off ended (the dialog has closed or, after an error, stays open).
    void handOffEnded();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void updateSendButton();
    void send();
    void endHandOff(bool taken, const QString& error);
    void cancelHandOff();
    void setEditable(bool editable);

    SendForm m_form;
    HtmlLabel* m_advice = nullptr;
    QComboBox* m_accounts = nullptr;
    QComboBox* m_address = nullptr;
    HtmlLabel* m_last = nullptr;
    QPushButton* m_send = nullptr;
    std::thread m_worker;
    std::stop_source m_stop; // the running hand-off's cancel request
    bool m_filled = false;
    bool m_fillPosted = false;
    bool m_sending = false;
    bool m_cancelling = false;
};

// Opens the send dialog for the file just written, modally over the darkened editor window; true exactly when
// the user sent it ("XRechnung senden") and Kalmora's mail service took it, false after Esc or the close button.
bool ShowSendDialog(const std::string& databasePath, const std::filesystem::path& selfEMailFile,
                    const std::filesystem::path& customerEMailFile, const std::string& xrechnungFile,
                    const std::string& buyerReference);

// Tests answer the send dialog instead of showing it: the function gets the five values and gives the result.
// An empty function shows the dialog again.
void setSendDialogForTesting(std::function<bool(const SendDialogValues&)> answer);
