// The generated file handed to Windows as Explorer takes it: the clipboard content that generating puts there, read
// back with the Win32 API (CF_HDROP, "Shell IDList Array", the text), and the file shown in the file manager through
// the desktop seam. Runs on Qt's "windows" platform, whose clipboard is the system's.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "app/file_handoff.h"
#include "platform/shell_items.h"
#include "ui/desktop_seams.h"

class TestClipboardWin32 : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void explorerReadsTheGeneratedFile();
    void fileManagerShowsTheFile();

private:
    QTemporaryDir m_folder;
    QString m_file;
};

namespace {

// The bytes of one clipboard format; empty when the clipboard does not offer it.
std::string clipboardBytes(UINT format)
{
    HANDLE data = GetClipboardData(format);
    if (data == nullptr)
        return {};
    const void* bytes = GlobalLock(data);
    std::string copy(static_cast<const char*>(bytes), GlobalSize(data));
    GlobalUnlock(data);
    return copy;
}

// The file that a "Shell IDList Array" block names, read as Explorer reads it: the item's ID list appended to the
// folder's, turned into a path by the shell; empty when the block is not one item with both lists inside it.
QString itemListPath(const std::string& block)
{
    if (block.size() < sizeof(CIDA) + sizeof(UINT))
        return {};
    const auto* cida = reinterpret_cast<const CIDA*>(block.data());
    if (cida->cidl != 1 || cida->aoffset[0] >= block.size() || cida->aoffset[1] >= block.size())
        return {};
    const auto folder = reinterpret_cast<PCIDLIST_ABSOLUTE>(block.data() + cida->aoffset[0]);
    const auto item = reinterpret_cast<PCUIDLIST_RELATIVE>(block.data() + cida->aoffset[1]);
    PIDLIST_ABSOLUTE full = ILCombine(folder, item);
    wchar_t path[MAX_PATH * 2] = {};
    const bool named = full != nullptr && SHGetPathFromIDListW(full, path);
    ILFree(full);
    return named ? QString::fromWCharArray(path) : QString();
}

} // namespace

void TestClipboardWin32::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // A name with an umlaut and a blank, as order folders have them.
    m_file = m_folder.filePath(QStringLiteral("Rechnung Müller 1001.xml"));
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<Invoice/>");
}

void TestClipboardWin32::explorerReadsTheGeneratedFile()
{
    clipboard().setMimeData(invoiceFileMimeData(m_file));
    const std::wstring native = QDir::toNativeSeparators(m_file).toStdWString();

    QVERIFY(OpenClipboard(nullptr));
    // The file-drop list: exactly the file, with its Windows path.
    auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
    QVERIFY(drop != nullptr);
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    wchar_t dropped[MAX_PATH * 2] = {};
    DragQueryFileW(drop, 0, dropped, static_cast<UINT>(std::size(dropped)));
    // The shell's item list: one item, the folder's absolute ID list and the file's relative to it.
    const std::string idList = clipboardBytes(RegisterClipboardFormatW(L"Shell IDList Array"));
    // The text.
    const std::string text = clipboardBytes(CF_UNICODETEXT);
    CloseClipboard();

    QCOMPARE(count, 1u);
    QCOMPARE(QString::fromWCharArray(dropped), QString::fromStdWString(native));
    QCOMPARE(itemListPath(idList), QString::fromStdWString(native));
    const QString shownText = QString::fromWCharArray(reinterpret_cast<const wchar_t*>(text.data()));
    QCOMPARE(shownText, QStringLiteral("file://") + m_file);
}

void TestClipboardWin32::fileManagerShowsTheFile()
{
    // Through the seam, as the window asks it after generating: Explorer opens the folder with the file selected
    // (Wine's Explorer starts without a window here). A file that is gone is not shown.
    QVERIFY(shell().showFile(m_file));
    QVERIFY(!showFileSelected(m_folder.filePath(QStringLiteral("fehlt.xml")).toStdWString()));
}

int main(int argc, char** argv)
{
    // The system's clipboard and shell, not the offscreen platform's stand-ins.
    qputenv("QT_QPA_PLATFORM", "windows");
    QApplication application(argc, argv);
    TestClipboardWin32 test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_clipboard_win32.moc"
