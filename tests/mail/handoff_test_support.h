#pragma once

#include "mail/mail_handoff.h"
#include "mail/mail_program.h"
#include "mail_test_support.h"

#include "common/encoding.h"
#include "common/file_routines.h"
#include "common/local_clock.h"
#include "hostlink/pipe_host_support.h"
#include "support/scoped_waits.h"
#include "support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace mailtest {

// Kalmora's mail program as a test sees it: running or not, and the programs it was asked to start.
class FakeMailProgram : public IMailProgram
{
public:
    bool isRunning() override { return running; }
    bool start(const std::filesystem::path& program) override
    {
        started.push_back(program);
        return true;
    }

    bool running = true;
    std::vector<std::filesystem::path> started;
};

// 3 March 2026, 09:05:07.
inline TDateTime fixedNow()
{
    return encodeDateTime(2026, 3, 3, 9, 5, 7);
}

// A private temporary folder (and pipes), a database folder with three accounts, an XRechnung file, a fixed
// clock, recorded waits and a fake mail program.
class HandoffFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        setMailProgramForTesting(&m_program);
        setClockForTesting(&fixedNow);

        m_database = m_temp.path() / "db";
        TAccounts accounts;
        accounts.add(sampleAccount("Vertrieb", "key-v"));
        accounts.add(sampleAccount("Buchhaltung", "key-b"));
        accounts.add(sampleAccount("", "key-ohne-name"));
        std::filesystem::create_directories(m_database / "EmailAccounts");
        std::ofstream(m_database / "EmailAccounts" / "all_accounts_km.txt", std::ios::binary)
            << accounts.accountsText();

        m_xrechnung = m_temp.path() / "orders" / "R-2026-17.xml";
        std::filesystem::create_directories(m_xrechnung.parent_path());
        std::ofstream(m_xrechnung, std::ios::binary) << m_xrechnungBytes;
    }
    void TearDown() override
    {
        setClockForTesting(nullptr);
        setMailProgramForTesting(nullptr);
    }

    [[nodiscard]] std::string database() const { return cp1252FromPath(m_database); }
    [[nodiscard]] std::string xrechnung() const { return cp1252FromPath(m_xrechnung); }

    PrivateTempFolder m_temp;
    FakeMailProgram m_program;
    ScopedWaits m_waits;
    std::filesystem::path m_database;
    std::filesystem::path m_xrechnung;
    std::string m_xrechnungBytes = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Invoice>\xc3\xa4</Invoice>\n";
};

// The "Action" of a served request; 0 when there is none.
inline int actionOf(const pipetest::ServedRequest& served)
{
    return served.message ? served.message->Data().readInteger("Action").value_or(0) : 0;
}

// A mail service that answers every message with an empty message.
inline pipetest::FakeHost::Script answeringEverything()
{
    return [](const MessagePtr&, int) { return pipetest::ScriptedAnswer{pipetest::le64(0) + pipetest::le64(0)}; };
}

} // namespace mailtest
