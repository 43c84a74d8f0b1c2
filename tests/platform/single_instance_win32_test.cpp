/*
 * Tests the Windows single-instance lock, the hidden editor window and its reactivation message,
 * mostly by starting the instance helper as child processes and exchanging lines with them through
 * Win32Child's readLine and writeLine. The helper reports "acquired" and "listening" when it holds
 * the lock, "busy" and "notified N" when it does not, and "request" when a reactivation reaches
 * its window. After each "request" it takes one answer line, which becomes the window's reply, so
 * a test writes the answer to let the other side go on. Lock names carry this process's id, so
 * separate runs of the suite do not share locks. The file also covers sorting WM_COPYDATA
 * messages, bringing a window to the front, reading version resources and finding an install
 * through the registry.
 */
#include "platform/kalmora_install.h"
#include "platform/single_instance.h"

#include "pipe_test_support.h"
#include "support/win32_child.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include <windows.h>

namespace {

// A start of the test helper.
class HelperProcess : public Win32Child
{
public:
    // The helper path is quoted so that a path with blanks stays one program name; the arguments
    // follow after a blank, e.g. "start {A1}4321XRECHNUNG".
    explicit HelperProcess(const std::string& arguments) : Win32Child("\"" XR_INSTANCE_HELPER "\" " + arguments) {}
};

// A running editor: the helper that took the lock and offers its window.
void expectEditor(HelperProcess& helper)
{
    // An ASSERT in a void helper returns only from this function, so the calling test goes on
    // after a failure here and its later checks fail too.
    ASSERT_EQ(helper.readLine(), "acquired");
    ASSERT_EQ(helper.readLine(), "listening");
}

// Names are machine-wide here: each test gets its own.
std::string uniqueName(const char* order)
{
    // Order "{A1}" in process 4321 gives "{A1}4321XRECHNUNG"; names with different prefixes do not
    // share a lock, as the side-by-side test relies on.
    return std::string(order) + std::to_string(GetCurrentProcessId()) + "XRECHNUNG";
}

// Sends WM_COPYDATA with the code, limited so that a wrong wait fails instead of hanging; the answer, or -1.
LRESULT sendCopyData(HWND window, ULONG_PTR code)
{
    // Only dwData carries the code; cbData 0 and a null lpData send no payload.
    COPYDATASTRUCT data{code, 0, nullptr};
    DWORD_PTR result = 0;
    // A failure or a timeout after 10000 ms gives -1, which no test expects, so a handler that
    // waits forever fails the check instead of stalling the suite.
    if (!SendMessageTimeoutA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_NORMAL, 10000, &result))
        return -1;
    return static_cast<LRESULT>(result);
}

// The second start finds the lock taken, reports "busy" and stays alive until the first editor
// answers; the answer "1" reaches it as "notified 1", after which it exits with 0 while the editor
// keeps running.
TEST(SingleInstanceWin32, SecondStartNotifiesTheRunningEditorAndWaitsForItsAnswer)
{
    const std::string name = uniqueName("{A1}");
    HelperProcess first("start " + name);
    expectEditor(first);

    HelperProcess second("start " + name);
    ASSERT_EQ(second.readLine(), "busy");
    ASSERT_EQ(first.readLine(), "request");
    // The first has not answered yet, so the second must still be waiting for it.
    EXPECT_TRUE(second.running());
    first.writeLine("1");
    EXPECT_EQ(second.readLine(), "notified 1");
    EXPECT_EQ(second.wait(), 0u);
    EXPECT_TRUE(first.running());
}

TEST(SingleInstanceWin32, ThisProcessAsSecondStartWaitsForTheAnswer)
{
    const std::string name = uniqueName("{A2}");
    HelperProcess first("start " + name);
    expectEditor(first);
    // This test process takes the second start's part itself: acquire fails because the helper
    // holds the name.
    auto instance = createSingleInstance();
    ASSERT_FALSE(instance->acquire(name));

    std::atomic<bool> done{false};
    std::size_t answered = 0;
    // notifyRunning blocks until the editor answers, so it runs on its own thread; done stays
    // false while the helper waits for its answer line.
    std::thread start([&] {
        answered = instance->notifyRunning();
        done = true;
    });
    EXPECT_EQ(first.readLine(), "request");
    EXPECT_FALSE(done);
    first.writeLine("1");
    // The join comes before answered is read, because answered is a plain variable written on the
    // thread and the join makes that write visible here.
    start.join();
    EXPECT_EQ(answered, 1u);
}

// Both names can be held at the same time. The answers are written before the third start, so each
// helper replies as soon as its request arrives. The third start, busy on the {B3} name, still
// reaches the {A3} editor and reports 2.
TEST(SingleInstanceWin32, OtherOrdersRunSideBySideAndAStartNotifiesEveryEditor)
{
    HelperProcess first("start " + uniqueName("{A3}"));
    expectEditor(first);
    HelperProcess second("start " + uniqueName("{B3}"));
    expectEditor(second);

    first.writeLine("1");
    second.writeLine("1");
    HelperProcess third("start " + uniqueName("{B3}"));
    EXPECT_EQ(third.readLine(), "busy");
    EXPECT_EQ(third.readLine(), "notified 2");
    EXPECT_EQ(first.readLine(), "request");
    EXPECT_EQ(second.readLine(), "request");
}

TEST(SingleInstanceWin32, TheEditorWindowAnswersOtherCodesWithOneAndNothingElse)
{
    HelperProcess editor("start " + uniqueName("{A4}"));
    expectEditor(editor);
    // The window is found by its class alone, and it must stay hidden.
    HWND window = FindWindowA(kEditorWindowClass, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));

    // Another code does not reach the handler (which would wait for its answer line and let this time out).
    EXPECT_EQ(sendCopyData(window, kReactivationCode + 1), 1);
    // The answer line is written before the send, so the handler finds it waiting and the window
    // replies with the number the helper read, here 7.
    editor.writeLine("7");
    EXPECT_EQ(sendCopyData(window, kReactivationCode), 7);
    EXPECT_EQ(editor.readLine(), "request");
}

TEST(SingleInstanceWin32, TheLockEndsWithItsProcess)
{
    const std::string name = uniqueName("{A5}");
    HelperProcess first("start " + name);
    expectEditor(first);
    auto instance = createSingleInstance();
    EXPECT_FALSE(instance->acquire(name));

    // Killing the holder releases its lock, so this process can acquire the name; the lock then
    // stays with instance, and a fresh instance is refused.
    first.kill();
    EXPECT_TRUE(instance->acquire(name));
    EXPECT_FALSE(createSingleInstance()->acquire(name));
}

TEST(SingleInstanceWin32, EmptyOrInvalidNamesAreNotAcquired)
{
    EXPECT_FALSE(createSingleInstance()->acquire(""));
    // The caller removes backslashes; a name that still has one cannot be made and counts as taken.
    EXPECT_FALSE(createSingleInstance()->acquire("no\\such\\namespace"));
}

TEST(SingleInstanceWin32, ClassifiesCopyData)
{
    // Only WM_COPYDATA carrying kReactivationCode counts as Reactivation. Another code or a null
    // lParam gives Other, and any other message gives NotCopyData.
    COPYDATASTRUCT request{kReactivationCode, 0, nullptr};
    COPYDATASTRUCT other{1, 0, nullptr};
    MSG msg{};
    msg.message = WM_COPYDATA;
    msg.lParam = reinterpret_cast<LPARAM>(&request);
    EXPECT_EQ(classifyCopyData(&msg), CopyDataKind::Reactivation);
    msg.lParam = reinterpret_cast<LPARAM>(&other);
    EXPECT_EQ(classifyCopyData(&msg), CopyDataKind::Other);
    msg.lParam = 0;
    EXPECT_EQ(classifyCopyData(&msg), CopyDataKind::Other);
    msg.message = WM_PAINT;
    EXPECT_EQ(classifyCopyData(&msg), CopyDataKind::NotCopyData);
}

TEST(SingleInstanceWin32, BringToFrontRestoresAMinimisedWindow)
{
    // A minimised STATIC window must be restored by bringWindowToFront. The calls with a null
    // handle check that both functions accept it.
    HWND window = CreateWindowExA(0, "STATIC", "XRechnung", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_MINIMIZE);
    ASSERT_TRUE(IsIconic(window));
    flashWindow(window);
    bringWindowToFront(window);
    EXPECT_FALSE(IsIconic(window));
    flashWindow(nullptr);
    bringWindowToFront(nullptr);
    DestroyWindow(window);
}

TEST(ProgramVersion, ComesFromTheVersionResource)
{
    // The version is read from the helper's resource and reported by the helper itself; a file
    // that does not exist gives an empty string.
    EXPECT_EQ(fileVersionOf(XR_INSTANCE_HELPER), XR_FILE_VERSION);
    HelperProcess helper("version");
    EXPECT_EQ(helper.readLine(), XR_FILE_VERSION);
    // The test program has no resource: the build's version.
    EXPECT_EQ(programVersion(), XR_FILE_VERSION);
    EXPECT_EQ(fileVersionOf("C:\\no\\such\\program.exe"), "");
}

// Kalmora's uninstall entry of the current user for the life of the object.
class ScopedUninstallEntry
{
public:
    // The key is opened or created with set-value access only. The size counts the terminating
    // NUL, as REG_SZ data includes it.
    explicit ScopedUninstallEntry(const std::string& location)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKalmoraUninstallKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExA(key, "InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                                 static_cast<DWORD>(location.size() + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    // The destructor deletes the whole key, and copying is deleted so that it is removed only
    // once.
    ~ScopedUninstallEntry() { RegDeleteKeyA(HKEY_CURRENT_USER, kKalmoraUninstallKey); }
    ScopedUninstallEntry(const ScopedUninstallEntry&) = delete;
    ScopedUninstallEntry& operator=(const ScopedUninstallEntry&) = delete;
};

TEST(KalmoraInstallWin32, ReadsTheInstallLocationAndTheExecutablesVersion)
{
    // The entry below writes the same key and deletes it afterwards, so the test skips on a
    // machine where a real install entry exists.
    const bool installed = findKalmoraInstall().folder != std::filesystem::path();
    if (installed)
        GTEST_SKIP() << "Kalmora is installed on this machine";
    EXPECT_EQ(findKalmoraInstall().problems,
              std::vector<std::string>{
                  "Kalmora ist nicht installiert (kein Eintrag \"InstallLocation\" in der Registrierung)."});

    PrivateTempFolder temp;
    const std::filesystem::path folder = temp.path() / "Kalmora";
    std::filesystem::create_directories(folder);
    // The location is stored with surrounding quotes; the folder must still be found without them,
    // and with a trailing separator (folder / "").
    ScopedUninstallEntry entry("\"" + folder.string() + "\"");

    KalmoraInstall install = findKalmoraInstall();
    EXPECT_EQ(install.folder, folder / "");
    EXPECT_EQ(install.problems,
              std::vector<std::string>{"Das Programm \"" + (folder / "Kalmora.exe").string() + "\" fehlt."});

    // A stand-in executable of this build's version, which is far older than any Kalmora that can take the button.
    std::filesystem::copy_file(XR_INSTANCE_HELPER, folder / "Kalmora.exe");
    install = findKalmoraInstall();
    EXPECT_EQ(install.version, XR_FILE_VERSION);
    EXPECT_EQ(install.problems, std::vector<std::string>{"Kalmora ist zu alt (Version " XR_FILE_VERSION
                                                         "), bitte aktualisieren Sie Kalmora."});
}

} // namespace
