/*
 * Shows the system's message and question boxes, unless a queued answer replaces the user. Each
 * box first tries answerFromQueue: if an answer is queued, the box is recorded for
 * takeAnsweredBoxes and is not shown. Otherwise the TQuestionDlg boxes run through
 * ShowModalDimmed. AskYesNo instead runs a QMessageBox directly, parented on the same target
 * window.
 */
#include "ui/message_boxes.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <deque>

#include "common/application_title.h"
#include "ui/dim_overlay.h"
#include "ui/question_dialog.h"
#include "ui/window_font.h"

namespace {

// Answers for the next boxes, used first in first out by every kind of box.
std::deque<bool> g_queuedAnswers;
std::vector<AnsweredBox> g_answeredBoxes;

// When the queue is empty, leaves answer untouched and records nothing.
bool answerFromQueue(AnsweredBox box, bool& answer)
{
    if (g_queuedAnswers.empty())
        return false;
    answer = g_queuedAnswers.front();
    g_queuedAnswers.pop_front();
    g_answeredBoxes.push_back(std::move(box));
    return true;
}

// The window to darken: the active one, else the first visible main window.
QWidget* dimmingTarget(const QWidget* dialog)
{
    // The active window is skipped when it is the dialog itself.
    QWidget* target = QApplication::activeWindow();
    if (!target || target == dialog) {
        target = nullptr;
        // Fallback: the first visible, non-modal top-level window that is not a dialog, in
        // topLevelWidgets order.
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (widget != dialog && widget->isVisible() && !widget->isModal() && widget->isWindow() &&
                !qobject_cast<QDialog*>(widget)) {
                target = widget;
                break;
            }
    }
    return canDimWindow(target) ? target : nullptr;
}

} // namespace

void ShowHtmlMessage(const QString& text, bool error)
{
    ShowHtmlMessage(text, error, QString::fromLatin1(kApplicationTitle));
}

void ShowHtmlMessage(const QString& text, bool error, const QString& caption)
{
    QString markup = text;
    // CR LF is replaced first, so no CR is left in front of the <br> to show up as a blank.
    markup.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    markup.replace(u'\n', QStringLiteral("<br>"));
    bool ignored = false;
    // The converted markup is what gets recorded; a message ignores the answer.
    if (answerFromQueue({markup, error, false, {}, {}, caption}, ignored))
        return;
    TQuestionDlg dialog(dimmingTarget(nullptr));
    dialog.setWindowTitle(caption);
    dialog.setCancelVisible(false);
    dialog.setKind(error ? TQuestionDlg::Kind::Error : TQuestionDlg::Kind::Information);
    dialog.setMessage(markup);
    ShowModalDimmed(dialog);
}

bool AskHtmlQuestion(const QString& text, const QString& okCaption, const QString& cancelCaption)
{
    bool answer = false;
    if (answerFromQueue({text, false, true, okCaption, cancelCaption, QString::fromLatin1(kApplicationTitle)}, answer))
        return answer;
    TQuestionDlg dialog(dimmingTarget(nullptr));
    dialog.setWindowTitle(QString::fromLatin1(kApplicationTitle));
    dialog.setCaptions(okCaption, cancelCaption);
    dialog.setKind(TQuestionDlg::Kind::Information);
    dialog.setMessage(text);
    // Only Accepted counts as yes; Cancel, Escape or closing the window gives false.
    return ShowModalDimmed(dialog) == QDialog::Accepted;
}

bool AskYesNo(const QString& text)
{
    const QString caption = QStringLiteral("Bestätigen");
    bool answer = false;
    if (answerFromQueue({text, false, true, QStringLiteral("Ja"), QStringLiteral("Nein"), caption}, answer))
        return answer;
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, dimmingTarget(nullptr));
    // Plain text, so the markup used by the other boxes is not interpreted here.
    box.setTextFormat(Qt::PlainText);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("Ja"));
    box.button(QMessageBox::No)->setText(QStringLiteral("Nein"));
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

int ShowModalDimmed(QDialog& dialog)
{
    QWidget* target = dimmingTarget(&dialog);
    if (!target)
        return dialog.exec();
    // The dialog belongs to the window it darkens, so it stays above it (and above the layer).
    if (!dialog.parentWidget()) {
        // Reparenting can reset the position, so the place the dialog had before is restored.
        const QPoint position = dialog.pos();
        dialog.setParent(target, dialog.windowFlags());
        dialog.move(position);
    }
    // A child of target, so it dies with that window; otherwise fadeOut deletes it.
    auto* overlay = new TDimmedForm(target);
    overlay->fadeIn();
    // Faded out also when the dialog raised; the layer goes with its window if that closed meanwhile.
    struct FadeOut
    {
        QPointer<TDimmedForm> overlay;
        ~FadeOut()
        {
            if (overlay)
                overlay->fadeOut();
        }
    } fadeOut{overlay};
    return dialog.exec();
}

bool boxesCanBeAnswered()
{
    if (!g_queuedAnswers.empty())
        return true;
    // Without a screen that someone looks at, a box would wait for ever.
    const QString platform = QGuiApplication::platformName();
    return platform != u"offscreen" && platform != u"minimal";
}

bool answerQueuedBox(const AnsweredBox& box, bool& answer)
{
    return answerFromQueue(box, answer);
}

void queueBoxAnswer(bool ok)
{
    g_queuedAnswers.push_back(ok);
}

std::vector<AnsweredBox> takeAnsweredBoxes()
{
    // Leftover answers are dropped so they cannot answer later boxes.
    g_queuedAnswers.clear();
    return std::exchange(g_answeredBoxes, {});
}
