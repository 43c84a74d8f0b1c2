#pragma once

#include <QString>
#include <vector>

class QDialog;
class QWidget;

// The system's message and question boxes. Texts are label markup, bold unless they switch it off with
// "</b>"; the caption is the application title (kApplicationTitle). Each box darkens the window beneath it while it is
// open.

// A message with the one button "Weiter"; error shows the red cross, else the information sign. CR LF
// (and a lone LF) in text is a line break.
void ShowHtmlMessage(const QString& text, bool error);
// The same message under another caption (the installation check's "Installation").
void ShowHtmlMessage(const QString& text, bool error, const QString& caption);
// A question with the buttons "Weiter" and "Abbrechen" (non-empty captions replace them); true when the
// user answered with the OK button. Line ends in text are not line breaks (callers write "<br>").
[[nodiscard]] bool AskHtmlQuestion(const QString& text, const QString& okCaption = {},
                                   const QString& cancelCaption = {});
// The standard confirmation box: text (plain, CR LF a line break) under the caption "Bestätigen" with the
// buttons "Ja" and "Nein"; true for "Ja". Answered from the queue of queueBoxAnswer like the boxes above.
[[nodiscard]] bool AskYesNo(const QString& text);
// Shows dialog modally over the active window (or the main window), which is darkened while the dialog is
// open, and returns the dialog's result. Without a window that can be darkened the dialog is shown plainly.
int ShowModalDimmed(QDialog& dialog);

// Whether someone can answer a box now: an answer is queued, or boxes appear on a screen that someone sees
// (not under the offscreen or minimal window platform).
[[nodiscard]] bool boxesCanBeAnswered();

// A box answered from the queue of queueBoxAnswer instead of being shown.
struct AnsweredBox
{
    QString text;
    bool error = false;    // a message with the error flag
    bool question = false; // AskHtmlQuestion
    QString okCaption;     // questions only, as given
    QString cancelCaption; // questions only, as given
    QString caption;       // the box's caption
    bool smallBox = false; // the small box (BoxMessage, BoxQuestion), its text as prepared
};
// Queues the answer of the next box: it is not shown but answered with ok (messages ignore it) and recorded.
void queueBoxAnswer(bool ok);
// Answers a box from the queue of queueBoxAnswer and records it; false (nothing recorded) when the queue is empty.
[[nodiscard]] bool answerQueuedBox(const AnsweredBox& box, bool& answer);
// The boxes answered from the queue since the last call, oldest first, and the answers left over are dropped.
[[nodiscard]] std::vector<AnsweredBox> takeAnsweredBoxes();
