#pragma once

#include <QSignalSpy>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "app/attachments_frm.h"
#include "integration/sim_process.h"
#include "session/order_session.h"

// The Kalmora stand-in as a real process over a database folder, with an order open (its instance name and
// further options given), and an editor window that loads that order as at a start from Kalmora. The test
// keeps its own private temporary folder and waits (PrivateTempFolder, ScopedWaits) around it.
class SimEditor
{
public:
    SimEditor(const std::filesystem::path& database, const std::string& instance, long long order,
              const std::vector<std::string>& simOptions = {})
        : sim(database, instance, order, {}, simOptions)
    {
    }

    // Whether the stand-in serves.
    [[nodiscard]] bool ready() const { return sim.ready(); }

    // Shows the window and waits until its load ended; true when the order was loaded.
    [[nodiscard]] bool showLoaded()
    {
        window.show();
        return QTest::qWaitFor([this] { return finished.size() == 1; }) && finished[0][0].toBool();
    }

    SimProcess sim;
    OrderSession session;
    TAttachmentsFrm window{session};
    QSignalSpy finished{&window, &TAttachmentsFrm::loadFinished};
};
