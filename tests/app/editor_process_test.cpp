// The editor as a real program against a real Kalmora stand-in: one editor per order, a second start for the
// same order hands over to the running one and ends without a window. The editors report what happens on their
// standard output (XR_TEST_EVENTS).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "hostlink/host_commands.h"
#include "integration/sim_process.h"
#include "platform/kalmora_install.h"

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for the life of the object (unset for nullopt), for the programs the test starts.
class ScopedVariable
{
public:
    ScopedVariable(const char* name, const std::optional<std::string>& value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// One start of the editor, as Kalmora's button starts it: no arguments.
class Editor : public ChildProcess
{
public:
    Editor() : ChildProcess({XRECHNUNG_PATH}) {}
};

class EditorProcessTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(initSimDatabaseFolder(m_database)); }

    // The database's Kalmora folder as the stand-in hands it to the programs it launches.
    [[nodiscard]] fs::path kalmoraHome() const { return m_database / "kalmora-home"; }

    PrivateTempFolder m_temp;
    fs::path m_database = m_temp.path() / "db";
    ScopedVariable m_platform{"QT_QPA_PLATFORM", "offscreen"};
    ScopedVariable m_events{"XR_TEST_EVENTS", "1"};
};

TEST_F(EditorProcessTest, SecondStartForTheSameOrderReloadsTheFirstAndEndsWithoutAWindow)
{
    // The first editor is Kalmora's child; its lines come through the stand-in's output.
    SimProcess sim(m_database, "KMR-ED1", 42, {XRECHNUNG_PATH});
    ASSERT_TRUE(sim.ready());
    EXPECT_EQ(sim.readLine(), "WINDOW");
    ASSERT_EQ(sim.readLine(), "LOADED ok");
    // Kalmora's folder from the stand-in holds the button.
    EXPECT_TRUE(fs::is_regular_file(kalmoraHome() / "ShortButtonManager" / "additional" / "XRechnung.json"));
    EXPECT_TRUE(fs::is_regular_file(kalmoraHome() / "ShortButtonManager" / "additional" / "XRechnung.bmp"));

    Editor second;
    EXPECT_EQ(second.readAll(), ""); // no window, no load
    EXPECT_EQ(second.wait(), 0);
    // The second start waited for the first editor's answer, so its line is there already.
    EXPECT_EQ(sim.readLine(), "REACTIVATION reloaded");
}

// Orders with and without "LUID" (older databases): each order has its own editor.
struct OrderKind
{
    const char* name;
    const char* pipe;
    bool withoutLuid;
};

class AnotherOrderTest : public EditorProcessTest, public testing::WithParamInterface<OrderKind>
{
protected:
    void SetUp() override
    {
        EditorProcessTest::SetUp();
        if (!GetParam().withoutLuid)
            return;
        for (const int id : {42, 43}) {
            const fs::path file = m_database / "orders" / (std::to_string(id) + ".json");
            std::ifstream in(file, std::ios::binary);
            std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            in.close();
            const std::string luid = ",\"LUID\":\"{6F1D2C1E-5A47-4B7B-9C1E-2A0B420000" + std::to_string(id) + "}\"";
            const std::size_t at = text.find(luid);
            ASSERT_NE(at, std::string::npos);
            text.erase(at, luid.size());
            std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        }
    }
};

TEST_P(AnotherOrderTest, OpensASecondWindowAndNotifiesNobody)
{
    SimProcess sim(m_database, GetParam().pipe, 42);
    ASSERT_TRUE(sim.ready());
    ScopedVariable home(kKalmoraHomeVariable, kalmoraHome().string());
    Editor first;
    EXPECT_EQ(first.readLine(), "WINDOW");
    ASSERT_EQ(first.readLine(), "LOADED ok");

    TIPCResult result;
    ASSERT_EQ(SendCommandOnce("SIMOPEN", GetParam().pipe, "43", result), "OK");
    Editor second;
    EXPECT_EQ(second.readLine(), "WINDOW");
    ASSERT_EQ(second.readLine(), "LOADED ok");

    // Once more for order 43: both editors are asked; only the one of order 43 reloads.
    Editor third;
    EXPECT_EQ(third.readAll(), "");
    EXPECT_EQ(third.wait(), 0);
    EXPECT_EQ(second.readLine(), "REACTIVATION reloaded");
    EXPECT_EQ(first.readLine(), "REACTIVATION other");
    // The start of the second editor asked nobody: the first editor has nothing more to say.
    first.terminate();
    EXPECT_EQ(first.readAll(), "");
}

const OrderKind kOrderKinds[] = {{"WithLuid", "KMR-ED2", false}, {"WithoutLuid", "KMR-ED4", true}};

INSTANTIATE_TEST_SUITE_P(All, AnotherOrderTest, testing::ValuesIn(kOrderKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EditorProcessTest, StartWhileABoxIsOpenChangesNothing)
{
    SimProcess sim(m_database, "KMR-ED3", 42);
    ASSERT_TRUE(sim.ready());
    // Without Kalmora's folder the load ends with the "Installation" box, which stays open.
    ScopedVariable home(kKalmoraHomeVariable, std::nullopt);
    Editor first;
    EXPECT_EQ(first.readLine(), "WINDOW");
    ASSERT_EQ(first.readLine(), "DIALOG Installation");

    Editor second;
    EXPECT_EQ(second.readAll(), "");
    EXPECT_EQ(second.wait(), 0);
    EXPECT_EQ(first.readLine(), "REACTIVATION ignored");
    first.terminate();
    EXPECT_EQ(first.readAll(), ""); // the box was never closed: no reload, no end of the load
}

} // namespace
