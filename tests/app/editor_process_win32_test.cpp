// The editor as a real Windows program under its own Kalmora (kalmora-host): one editor per order, a second start
// for the same order finds the running editor's window by its class, sends it the re-activation request and ends;
// the editor window serves the request through the window system. The editors draw with Qt's "windows" platform
// and report what happens on their standard output (XR_TEST_EVENTS).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <windows.h>

#include "platform/kalmora_install.h"
#include "platform/pipe_test_support.h"
#include "support/win32_child.h"

namespace fs = std::filesystem;

namespace {

std::string quoted(const fs::path& path)
{
    return "\"" + path.string() + "\"";
}

// Kalmora serving an order of the database and starting the editor as its child, as its button does.
class KalmoraWithEditor : public Win32Child
{
public:
    KalmoraWithEditor(const fs::path& database, const fs::path& order, const std::string& pipe)
        : Win32Child(quoted(KALMORA_HOST_PATH) + " " + quoted(database) + " " + quoted(order) + " " + pipe + " " +
                     quoted(XRECHNUNG_PATH))
    {
    }
};

// Kalmora's uninstall entry of the user, naming a program folder whose Kalmora.exe is recent enough, for the life
// of the object (the button registration needs it; without it the load ends with the "Installation" box).
class ScopedKalmoraInstall
{
public:
    explicit ScopedKalmoraInstall(const fs::path& folder)
    {
        fs::create_directories(folder);
        fs::copy_file(KALMORA_HOST_PATH, folder / kKalmoraExeName, fs::copy_options::overwrite_existing);
        HKEY key = nullptr;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kKalmoraUninstallKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr) == ERROR_SUCCESS) {
            const std::string location = folder.string();
            RegSetValueExA(key, "InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(location.c_str()),
                           static_cast<DWORD>(location.size() + 1));
            RegCloseKey(key);
        }
    }
    ~ScopedKalmoraInstall() { RegDeleteKeyA(HKEY_CURRENT_USER, kKalmoraUninstallKey); }
    ScopedKalmoraInstall(const ScopedKalmoraInstall&) = delete;
    ScopedKalmoraInstall& operator=(const ScopedKalmoraInstall&) = delete;
};

// Sets an environment variable of this process (and so of the programs it starts) for the life of the object.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const char* value) : m_name(name)
    {
        char old[4096];
        const DWORD length = GetEnvironmentVariableA(name, old, sizeof old);
        if (length > 0 && length < sizeof old)
            m_old = old;
        m_had = length > 0;
        SetEnvironmentVariableA(name, value);
    }
    ~ScopedVariable() { SetEnvironmentVariableA(m_name, m_had ? m_old.c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

class EditorProcessWin32Test : public testing::Test
{
protected:
    void SetUp() override
    {
        fs::copy(fs::path(XR_SOURCE_DIR) / "examples" / "database", m_database, fs::copy_options::recursive);
        for (const char* order : {"order-1001.json", "order-1002.json"})
            fs::copy_file(fs::path(XR_SOURCE_DIR) / "examples" / "orders" / order, m_temp.path() / order);
    }

    [[nodiscard]] fs::path order(const char* name) const { return m_temp.path() / name; }
    // A pipe name of this test alone (names are machine-wide).
    [[nodiscard]] static std::string pipe(const char* name)
    {
        return std::string("KMR-") + name + "-" + std::to_string(GetCurrentProcessId());
    }

    PrivateTempFolder m_temp; // also the program temporary folder of Kalmora and the editors
    fs::path m_database = m_temp.path() / "database";
    // Real native windows: the request travels through the window system.
    ScopedVariable m_platform{"QT_QPA_PLATFORM", "windows"};
    ScopedVariable m_events{"XR_TEST_EVENTS", "1"};
};

TEST_F(EditorProcessWin32Test, SecondStartForTheSameOrderReloadsTheFirstAndEndsWithoutAWindow)
{
    ScopedKalmoraInstall install(m_temp.path() / "Kalmora");
    KalmoraWithEditor first(m_database, order("order-1001.json"), pipe("W1"));
    ASSERT_EQ(first.readLine(), "READY " + pipe("W1"));
    EXPECT_EQ(first.readLine(), "WINDOW");
    ASSERT_EQ(first.readLine(), "LOADED ok");

    KalmoraWithEditor second(m_database, order("order-1001.json"), pipe("W2"));
    ASSERT_EQ(second.readLine(), "READY " + pipe("W2"));
    // The second editor notified the first and ended without a window; its Kalmora ended with it.
    EXPECT_EQ(second.readLine(), "");
    EXPECT_EQ(second.wait(), 0u);
    EXPECT_EQ(first.readLine(), "REACTIVATION reloaded");
    EXPECT_EQ(first.readLine(), "FRONT");
    EXPECT_TRUE(first.running());
}

TEST_F(EditorProcessWin32Test, RequestWhileKalmoraShowsAnotherOrderChangesNothing)
{
    ScopedKalmoraInstall install(m_temp.path() / "Kalmora");
    KalmoraWithEditor first(m_database, order("order-1001.json"), pipe("W3"));
    ASSERT_EQ(first.readLine(), "READY " + pipe("W3"));
    EXPECT_EQ(first.readLine(), "WINDOW");
    ASSERT_EQ(first.readLine(), "LOADED ok");
    // The first editor's Kalmora moves on to another order.
    first.writeLine("OPEN " + order("order-1002.json").string());
    ASSERT_EQ(first.readLine(), "OPENED");

    KalmoraWithEditor second(m_database, order("order-1001.json"), pipe("W4"));
    ASSERT_EQ(second.readLine(), "READY " + pipe("W4"));
    EXPECT_EQ(second.readLine(), "");
    EXPECT_EQ(second.wait(), 0u);
    EXPECT_EQ(first.readLine(), "REACTIVATION other");
    EXPECT_TRUE(first.running());
}

TEST_F(EditorProcessWin32Test, StartWhileABoxIsOpenChangesNothing)
{
    // Without Kalmora's installation the load ends with the "Installation" box, which stays open.
    KalmoraWithEditor first(m_database, order("order-1001.json"), pipe("W5"));
    ASSERT_EQ(first.readLine(), "READY " + pipe("W5"));
    EXPECT_EQ(first.readLine(), "WINDOW");
    ASSERT_EQ(first.readLine(), "DIALOG Installation");

    KalmoraWithEditor second(m_database, order("order-1001.json"), pipe("W6"));
    ASSERT_EQ(second.readLine(), "READY " + pipe("W6"));
    EXPECT_EQ(second.readLine(), "");
    EXPECT_EQ(second.wait(), 0u);
    EXPECT_EQ(first.readLine(), "REACTIVATION ignored");
    EXPECT_TRUE(first.running());
}

} // namespace
