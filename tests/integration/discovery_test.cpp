#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/temp_folder.h"
#include "hostlink/host_commands.h"
#include "sim_process.h"

namespace fs = std::filesystem;

namespace {

// Two stand-ins on two databases, both listed in the discovery file (A first).
class TwoInstancesTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(initSimDatabaseFolder(m_databaseA));
        ASSERT_TRUE(initSimDatabaseFolder(m_databaseB));
        m_simA = std::make_unique<SimProcess>(m_databaseA, "KMR-A");
        ASSERT_TRUE(m_simA->ready());
    }
    void TearDown() override { setCurrentHostPipe(""); }
    // Kalmora's "DBPATH" answer: the folder with its trailing separator, the form the editor keeps.
    [[nodiscard]] static std::string answered(const fs::path& path) { return fs::canonical(path).string() + "/"; }

    PrivateTempFolder m_temp;
    fs::path m_databaseA = m_temp.path() / "dbA";
    fs::path m_databaseB = m_temp.path() / "dbB";
    std::unique_ptr<SimProcess> m_simA;
};

TEST_F(TwoInstancesTest, DatabasePathChoosesTheInstanceThatHasItOpen)
{
    SimProcess simB(m_databaseB, "KMR-B");
    ASSERT_TRUE(simB.ready());
    EXPECT_EQ(ReadDiscoveryFile(), (std::vector<std::string>{"KMR-A", "KMR-B"}));

    EXPECT_EQ(FindHostByDatabasePath(m_databaseB.string() + "/"), "KMR-B");
    EXPECT_EQ(currentHostPipe(), "KMR-B");
    EXPECT_EQ(HostRequest("DBPATH"), answered(m_databaseB));

    // A detour through ".." names the same folder.
    EXPECT_EQ(FindHostByDatabasePath((m_databaseB / ".." / "dbA" / "").string()), "KMR-A");
    EXPECT_EQ(HostRequest("DBPATH"), answered(m_databaseA));
}

TEST_F(TwoInstancesTest, UnknownDatabasePathKeepsThePreviousChoice)
{
    SimProcess simB(m_databaseB, "KMR-B");
    ASSERT_TRUE(simB.ready());
    setCurrentHostPipe("KMR-B");
    EXPECT_EQ(FindHostByDatabasePath((m_temp.path() / "elsewhere").string()), "");
    EXPECT_EQ(currentHostPipe(), "KMR-B");
}

TEST_F(TwoInstancesTest, ParentProcessChoosesTheInstanceThatStartedTheProgram)
{
    // B is second in the discovery file and starts the probe; the probe must talk to B, not to A.
    SimProcess simB(m_databaseB, "KMR-B", 42, {HOST_PROBE_PATH});
    ASSERT_TRUE(simB.ready());
    EXPECT_EQ(simB.readLine(), "PIPE KMR-B");
    EXPECT_EQ(simB.readLine(), "DBPATH " + answered(m_databaseB));
    // The stand-in ends with its child and passes the child's exit code on.
    EXPECT_EQ(simB.wait(), 7);
    EXPECT_EQ(ReadDiscoveryFile(), std::vector<std::string>{"KMR-A"});
}

TEST(OneInstanceTest, StartedFromTheShellFindsTheOnlyInstanceBehindAStaleLine)
{
    PrivateTempFolder temp;
    const fs::path database = temp.path() / "db";
    ASSERT_TRUE(initSimDatabaseFolder(database));
    // A line left behind by a Kalmora that crashed stands first; the default route leads nowhere.
    std::ofstream(programTempFolder() / kDiscoveryFileName, std::ios::binary) << "KMR-DEAD\r\n";
    SimProcess sim(database, "KMR-ONLY");
    ASSERT_TRUE(sim.ready());

    ChildProcess probe({HOST_PROBE_PATH}); // its parent is this test, not a Kalmora instance
    EXPECT_EQ(probe.readLine(), "PIPE KMR-ONLY");
    EXPECT_EQ(probe.readLine(), "DBPATH " + fs::canonical(database).string() + "/");
    EXPECT_EQ(probe.wait(), 7);
}

TEST(OneInstanceTest, StoppedByASignalWhileItsChildRunsStopsTheChildToo)
{
    PrivateTempFolder temp;
    const fs::path database = temp.path() / "db";
    ASSERT_TRUE(initSimDatabaseFolder(database));
    // A child that waits for input that never comes: only the stop can end it.
    SimProcess sim(database, "KMR-WAIT", 42, {"/bin/sh", "-c", "echo started; exec tail -f /dev/null"});
    ASSERT_TRUE(sim.ready());
    EXPECT_EQ(sim.readLine(), "started");
    EXPECT_EQ(sim.terminate(), 128 + SIGTERM);
    EXPECT_TRUE(ReadDiscoveryFile().empty());
    EXPECT_EQ(sim.readAll(), ""); // every writer of the output is gone: the child ended too
}

} // namespace

namespace {

TEST(OneInstanceTest, SecondServerOnTheSamePipeNameIsRefused)
{
    PrivateTempFolder temp;
    const fs::path database = temp.path() / "db";
    ASSERT_TRUE(initSimDatabaseFolder(database));
    SimProcess first(database, "KMR-SAME");
    ASSERT_TRUE(first.ready());

    SimProcess second(database, "KMR-SAME");
    EXPECT_FALSE(second.ready());
    EXPECT_EQ(second.wait(), 2);
    EXPECT_EQ(ReadDiscoveryFile(), std::vector<std::string>{"KMR-SAME"});
    TIPCResult result;
    EXPECT_EQ(SendCommandOnce("SERVERPROCESS", "KMR-SAME", {}, result), "KMR-SAME\x08" + std::to_string(first.pid()));
}

TEST(OneInstanceTest, ChildThatCannotBeStartedEndsTheStandIn)
{
    PrivateTempFolder temp;
    const fs::path database = temp.path() / "db";
    ASSERT_TRUE(initSimDatabaseFolder(database));
    SimProcess sim(database, "KMR-NOCHILD", 42, {(temp.path() / "no-such-program").string()});
    ASSERT_TRUE(sim.ready());
    EXPECT_EQ(sim.wait(), 127);
    EXPECT_TRUE(ReadDiscoveryFile().empty());
}

} // namespace

namespace {

TEST(ManyInstancesTest, InstancesStartedTogetherAllGetTheirLineAndRemoveIt)
{
    PrivateTempFolder temp;
    const fs::path database = temp.path() / "db";
    ASSERT_TRUE(initSimDatabaseFolder(database));
    constexpr int kCount = 6;
    std::vector<std::unique_ptr<ChildProcess>> sims;
    for (int i = 0; i < kCount; ++i) // all start before any is waited for, so their updates of the file overlap
        sims.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
            KALMORA_SIM_PATH, "serve", "--db", database.string(), "--pipe", "KMR-" + std::to_string(i)}));
    for (int i = 0; i < kCount; ++i)
        ASSERT_EQ(sims[static_cast<std::size_t>(i)]->readLine(), "READY KMR-" + std::to_string(i));

    std::vector<std::string> lines = ReadDiscoveryFile();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"KMR-0", "KMR-1", "KMR-2", "KMR-3", "KMR-4", "KMR-5"}));

    for (auto& sim : sims) // all stop together as well
        ::kill(sim->pid(), SIGTERM);
    for (auto& sim : sims)
        EXPECT_EQ(sim->wait(), 0);
    EXPECT_TRUE(ReadDiscoveryFile().empty());
}

} // namespace
