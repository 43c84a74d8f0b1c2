/*
 * Moves an order record through the clipboard as its own JSON file. Copying saves the record to a
 * transfer file and puts the file's bytes on the clipboard under the custom format; pasting writes
 * the clipboard's bytes to that file and loads the record from it. A cleanup object deletes the
 * file and the twin its save leaves when each call ends, also when an exception leaves the call.
 */
#include "app/record_clipboard.h"

#include <QByteArray>
#include <QMimeData>
#include <exception>

#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "model/settings.h"
#include "ui/desktop_seams.h"

namespace {

std::filesystem::path transferFile()
{
    return programTempFolder() / "XRE" / "clp.file";
}

// Removes the transfer file and the twin its save leaves, whatever happened before.
struct TransferFileCleanup
{
    std::filesystem::path file;
    ~TransferFileCleanup()
    {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        std::filesystem::path twin = file;
        // Changes only the copy's extension: "clp.file" gives "clp.~json".
        std::filesystem::remove(twin.replace_extension(".~json"), ignored);
    }
};

} // namespace

void CopyToClipboard(TCustomerSetup& record)
{
    try {
        // Declared before the save so the file goes even when Save or the read throws.
        const TransferFileCleanup cleanup{transferFile()};
        record.Save(cleanup.file);
        const std::optional<std::string> bytes = readFileBytes(cleanup.file);
        if (!bytes)
            return;
        auto* data = new QMimeData;
        data->setData(QString::fromLatin1(kCustomSetupMimeType),
                      QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size())));
        // The clipboard takes ownership of the data, and this one format replaces all its earlier
        // content.
        clipboard().setMimeData(data);
    } catch (const std::exception&) {
        // No temporary folder: nothing is copied.
    }
}

bool PasteFromClipboard(TCustomerSetup& record)
{
    const QMimeData* data = clipboard().mimeData();
    const QString format = QString::fromLatin1(kCustomSetupMimeType);
    if (!data || !data->hasFormat(format))
        return false;
    // The bytes are copied out first, so later changes to the clipboard do not affect what is
    // loaded.
    const QByteArray bytes = data->data(format);
    try {
        const TransferFileCleanup cleanup{transferFile()};
        if (!saveFileBytes(cleanup.file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()))))
            return false;
        record.Load(cleanup.file);
        return true;
    } catch (const std::exception&) {
        // Data that is no order record (another program's, or damaged) pastes nothing.
        return false;
    }
}
