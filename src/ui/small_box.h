#pragma once

#include <QDialog>

class HtmlLabel;
class QPushButton;

// The small box: a short message with "Schließen", or a question with "Ja" and "Nein", in label markup, at most
// 21 lines (see prepareBoxText). It stays on top, is centred on the monitor of the active window and does not
// darken the window beneath it. Created for one call; see BoxMessage and BoxQuestion.
class TFSB_BOX : public QDialog
{
    Q_OBJECT
public:
    explicit TFSB_BOX(bool question, QWidget* parent = nullptr);

    // Prepares text, shows it and sizes the box to it.
    void setMessage(const QString& text);
    [[nodiscard]] bool isQuestion() const { return m_question; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool handleKey(QKeyEvent* key);

    bool m_question;
    int m_maximumHeight = QWIDGETSIZE_MAX; // 0.7 of the screen's height
    HtmlLabel* m_message;
    QWidget* m_bar;
    QPushButton* m_close = nullptr; // "Schließen" (message)
    QPushButton* m_yes = nullptr;   // "Ja" (question)
    QPushButton* m_no = nullptr;    // "Nein" (question)
};

// Shows text in the small box with "Schließen".
void BoxMessage(const QString& text);
// Asks text in the small box; true for "Ja".
[[nodiscard]] bool BoxQuestion(const QString& text);
// "<B>Möglicher Fehler:</B><BR>", put before an error's message shown with BoxMessage.
[[nodiscard]] QString PossibleErrorPrefix();
