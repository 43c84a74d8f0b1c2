#pragma once

#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <filesystem>
#include <memory>

#include "app/attachments_frm.h"
#include "common/file_routines.h"
#include "session/order_session.h"
#include "support/scoped_waits.h"
#include "support/scratch_folder.h"
#include "ui/desktop_seams.h"
#include "ui/message_boxes.h"
#include "ui/window_font.h"

// A shell that only records what the window asked of the desktop.
class RecordingShell : public IShell
{
public:
    bool openUrl(const QUrl& url) override
    {
        openedUrls.append(url);
        return true;
    }
    bool showFile(const QString& file) override
    {
        shownFiles.append(file);
        return true;
    }
    QList<QUrl> openedUrls;
    QStringList shownFiles;
};

// A clipboard of the test's own.
class MemoryClipboard : public IClipboard
{
public:
    void setMimeData(QMimeData* data) override { content.reset(data); }
    [[nodiscard]] const QMimeData* mimeData() const override { return content.get(); }
    std::unique_ptr<QMimeData> content;
};

// An editor window over a copy of the sample database with a sample order (1001 unless named), loaded from files,
// with the program temporary folder, the shell and the clipboard kept inside the test.
class EditorFixture
{
public:
    explicit EditorFixture(const char* sampleOrder = "order-1001.json")
    {
        namespace fs = std::filesystem;
        registerWindowFont();
        database = m_temp.path() / "database";
        fs::copy(fs::path(XR_SOURCE_DIR) / "examples" / "database", database, fs::copy_options::recursive);
        orderFile = m_temp.path() / sampleOrder;
        fs::copy_file(fs::path(XR_SOURCE_DIR) / "examples" / "orders" / sampleOrder, orderFile);
        setShell(&shell);
        setClipboard(&clipboard);
        session = std::make_unique<OrderSession>();
        window = std::make_unique<TAttachmentsFrm>(
            *session, [this](OrderSession& s) { s.loadFromFiles(database.string(), orderFile); });
    }
    ~EditorFixture()
    {
        window.reset();
        session.reset();
        setShell(nullptr);
        setClipboard(nullptr);
        (void)takeAnsweredBoxes();
    }

    // Shows the window and waits until its load ended.
    bool showLoaded()
    {
        window->show();
        return QTest::qWaitFor([this] { return window->editState() != TAttachmentsFrm::EditState::Loading; });
    }

    template <typename T> T* child(const QString& name) const { return window->findChild<T*>(name); }

    PrivateTempFolder m_temp;
    ScopedWaits m_waits;
    std::filesystem::path database;
    std::filesystem::path orderFile;
    RecordingShell shell;
    MemoryClipboard clipboard;
    std::unique_ptr<OrderSession> session;
    std::unique_ptr<TAttachmentsFrm> window;
};

// Whether the user sees the error label: it lies in front of the file label, with which it shares its place in
// the bottom bar (an empty one in front would show as a red bar).
inline bool errorLabelShown(const EditorFixture& f)
{
    const auto* errorLabel = f.child<QLabel>("HLError");
    const auto* fileLabel = f.child<QLabel>("HLXMLFILE");
    const QWidget* place = errorLabel->parentWidget();
    const QObjectList& siblings = place->parentWidget()->children();
    return errorLabel->isVisible() && siblings.indexOf(place) > siblings.indexOf(fileLabel);
}
