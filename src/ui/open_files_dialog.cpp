/*
 * Runs a Qt file dialog for several existing files. When a test function is set, it returns that
 * function's answer without showing anything.
 */
#include "ui/open_files_dialog.h"

#include <QFileDialog>
#include <QFileInfo>

namespace {

std::function<OpenFilesAnswer(const OpenFilesRequest&)>& testAnswer()
{
    static std::function<OpenFilesAnswer(const OpenFilesRequest&)> answer;
    return answer;
}

} // namespace

OpenFilesAnswer askOpenFiles(QWidget* parent, const OpenFilesRequest& request)
{
    if (testAnswer())
        return testAnswer()(request);
    QFileDialog dialog(parent, request.caption, request.folder);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(request.filters);
    // An out-of-range index falls back to the first entry: 0 or 5 with three filters selects
    // filters[0].
    const int index =
        request.filterIndex >= 1 && request.filterIndex <= request.filters.size() ? request.filterIndex : 1;
    if (!request.filters.isEmpty())
        dialog.selectNameFilter(request.filters.at(index - 1));
    dialog.setDefaultSuffix(request.defaultSuffix);
    OpenFilesAnswer answer;
    if (dialog.exec() != QDialog::Accepted)
        return answer;
    answer.files = dialog.selectedFiles();
    answer.folder = dialog.directory().absolutePath();
    // indexOf gives -1 for a filter not in the list, which becomes 0 here and is raised to 1
    // below.
    answer.filterIndex = static_cast<int>(request.filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (answer.filterIndex < 1)
        answer.filterIndex = 1;
    return answer;
}

void setOpenFilesDialogForTesting(std::function<OpenFilesAnswer(const OpenFilesRequest&)> answer)
{
    testAnswer() = std::move(answer);
}
