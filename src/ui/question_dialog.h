#pragma once

#include <QDialog>

class HtmlLabel;
class QPushButton;

// The system's message and question dialog: a kind image at the left, the message (label markup, bold by
// default) beside it and the buttons "Weiter" (OK) and "Abbrechen" (cancel) at the bottom. Created for one
// call; see ShowHtmlMessage and AskHtmlQuestion.
class TQuestionDlg : public QDialog
{
    Q_OBJECT
public:
    enum class Kind
    {
        Error = 0,
        Information = 1
    };

    explicit TQuestionDlg(QWidget* parent = nullptr);

    // Sets the message and sizes the dialog to it, vertically centred on its screen.
    void setMessage(const QString& markup);
    void setKind(Kind kind);
    [[nodiscard]] Kind kind() const { return m_kind; }
    // Hides the cancel button, leaving OK the only answer.
    void setCancelVisible(bool visible);
    // Non-empty captions replace "Weiter" and "Abbrechen".
    void setCaptions(const QString& ok, const QString& cancel);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeButtons();

    Kind m_kind = Kind::Information;
    QWidget* m_imageColumn;
    HtmlLabel* m_message;
    QWidget* m_buttonBar;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};

// Paints the 48 x 48 image of a dialog kind: a red cross for errors, a white exclamation mark on a blue disc
// for information.
void paintKindImage(class QPainter& painter, const QRect& square, TQuestionDlg::Kind kind);
