#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QString>
#include <filesystem>
#include <memory>

class IReactivationListener;
class ISingleInstance;
class QSocketNotifier;
class TAttachmentsFrm;

// Serves the re-activation requests of later starts for one editor window while the event loop runs: each
// request reaches TAttachmentsFrm::reactivate and is answered with 1. On Windows the request is a WM_COPYDATA
// that reaches the editor window's native handle and is served there, through this native event filter.
class ReactivationService : public QObject, public QAbstractNativeEventFilter
{
    Q_OBJECT
public:
    // Offers window (which must outlive this service) to later starts through instance; without a listener the
    // editor runs without re-activation.
    ReactivationService(ISingleInstance& instance, TAttachmentsFrm& window);
    ~ReactivationService() override;

    // True while later starts can reach the window.
    [[nodiscard]] bool listening() const { return m_listener != nullptr; }

    // Serves WM_COPYDATA addressed to the editor window: the re-activation request, and any other code answered 1
    // with no other effect. Leaves every other message to Qt.
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // Serves one request; the answer.
    std::intptr_t serve();

    TAttachmentsFrm& m_window;
    void* m_windowHandle = nullptr;
    std::unique_ptr<IReactivationListener> m_listener;
    QSocketNotifier* m_notifier = nullptr;
};

// The running program's own executable.
[[nodiscard]] std::filesystem::path ownExecutable();

// For tests with real processes: when the environment variable XR_TEST_EVENTS is set, the editor writes one line
// per event on its standard output ("WINDOW", "LOADED ok", "LOADED failed", "DIALOG <caption>",
// "REACTIVATION reloaded|other|failed|ignored", on Windows after a reload "FRONT" or "BEHIND"). Does nothing
// otherwise.
void reportTestEvent(const QString& line);

// The program after the application is set up: becomes the one editor for the order that Kalmora has open, or
// notifies the running editors and returns 0 at once without a window; otherwise shows the editor window and
// runs the event loop until it closes. Returns the process's exit code.
[[nodiscard]] int runEditorProgram();
