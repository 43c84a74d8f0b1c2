#pragma once

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

// The system's file-open dialog for several files, behind a seam so that tests answer it instead of a user.

// What the dialog starts with.
struct OpenFilesRequest
{
    QString caption;
    QString folder;        // the folder it starts in (empty: the dialog's own choice)
    QStringList filters;   // filter entries, each "description (*.a *.b)"
    int filterIndex = 1;   // the entry chosen at start, counted from 1
    QString defaultSuffix; // appended to a typed name without one ("pdf")
};

// What the user chose; no files when the dialog was cancelled.
struct OpenFilesAnswer
{
    QStringList files;   // in the dialog's order
    QString folder;      // the folder the dialog ended in
    int filterIndex = 1; // the entry chosen, counted from 1
};

// Shows the dialog over parent (or answers through the test function) and returns the choice.
[[nodiscard]] OpenFilesAnswer askOpenFiles(QWidget* parent, const OpenFilesRequest& request);

// Tests answer the dialog instead of showing it: the function gets the request and gives the answer. An
// empty function shows the dialog again.
void setOpenFilesDialogForTesting(std::function<OpenFilesAnswer(const OpenFilesRequest&)> answer);
