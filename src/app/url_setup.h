#pragma once

#include <QDialog>
#include <functional>
#include <optional>

class HtmlLabel;
class QLineEdit;
class QPushButton;

// The link dialog "Externe Anhänge": the address of a document too large to embed. "Weiter" or Enter
// confirms an empty address or an absolute "http", "https" or "ftp" address; any other address turns the edit
// red, and "Weiter" refuses it with a message. Esc closes without confirming; a double-click on the address
// opens it with the desktop's handler; a web link dropped on the address replaces it (after the drop's
// hand-over).
class TURLSetup : public QDialog
{
    Q_OBJECT
public:
    explicit TURLSetup(const QString& address, QWidget* parent = nullptr);

    // The address as confirmed: the edit's text, trimmed, as an ASCII URI (non-ASCII characters as
    // percent-encoded UTF-8 bytes).
    [[nodiscard]] QString address() const;
    // Whether the edit holds an address "Weiter" takes: empty, or an absolute web address.
    [[nodiscard]] bool addressAccepted() const;
    // Confirms when the address is accepted; otherwise shows why and keeps the dialog open.
    void accept() override;

    // The message that refuses an address.
    static const char* const kInvalidAddressMessage;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void markAddress();

    HtmlLabel* m_header;
    QLineEdit* m_address;
    QPushButton* m_next;
};

// Opens the link dialog with address over the darkened window; the confirmed address (see TURLSetup::address,
// possibly empty), nullopt after Esc or the close button.
[[nodiscard]] std::optional<QString> AskUrlSetup(const QString& address, QWidget* parent = nullptr);

// Tests answer the link dialog instead of showing it: the function gets the address and gives the result. An
// empty function shows the dialog again.
void setUrlSetupForTesting(std::function<std::optional<QString>(const QString&)> answer);
