#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

class IReactivationListener;
class ISingleInstance;
class QSocketNotifier;
class TAttachmentsFrm;

// Serves the re-activation requests of later starts for one editor window while the event loop runs: each
// request reaches TAttachmentsFrm::reactivate and is answered with 1.
class ReactivationService : public QObject
{
    Q_OBJECT
public:
    // Offers window (which must outlive this service) to later starts through instance; without a listener the
    // editor runs without re-activation.
    ReactivationService(ISingleInstance& instance, TAttachmentsFrm& window);
    ~ReactivationService() override;

    // True while later starts can reach the window.
    [[nodiscard]] bool listening() const { return m_listener != nullptr; }

private:
    std::unique_ptr<IReactivationListener> m_listener;
    QSocketNotifier* m_notifier = nullptr;
};

// The running program's own executable.
[[nodiscard]] std::filesystem::path ownExecutable();

// For tests with real processes: when the environment variable XR_TEST_EVENTS is set, the editor writes one line
// per event on its standard output ("WINDOW", "LOADED ok", "LOADED failed", "DIALOG <caption>",
// "REACTIVATION reloaded|other|failed|ignored"). Does nothing otherwise.
void reportTestEvent(const QString& line);

// The program after the application is set up: becomes the one editor for the order that Kalmora has open, or
// notifies the running editors and returns 0 at once without a window; otherwise shows the editor window and
// runs the event loop until it closes. Returns the process's exit code.
[[nodiscard]] int runEditorProgram();
