#include "app/start_up.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QScreen>
#include <QSocketNotifier>
#include <cstdio>
#include <optional>

#include "app/attachments_frm.h"
#include "app/button_registration.h"
#include "app/stop_request_service.h"
#include "platform/kalmora_install.h"
#include "platform/single_instance.h"
#include "platform/stop_request.h"
#include "session/order_session.h"

namespace {

const char* const kTestEventsVariable = "XR_TEST_EVENTS";

QString reactivationEvent(const std::optional<ReloadOutcome>& outcome)
{
    if (!outcome)
        return QStringLiteral("REACTIVATION ignored");
    switch (*outcome) {
    case ReloadOutcome::SameOrderReloaded:
        return QStringLiteral("REACTIVATION reloaded");
    case ReloadOutcome::OtherOrder:
        return QStringLiteral("REACTIVATION other");
    case ReloadOutcome::Failed:
        break;
    }
    return QStringLiteral("REACTIVATION failed");
}

// Reports every dialog that opens, so that a test can start a second editor while a box is open.
class DialogReporter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            if (auto* dialog = qobject_cast<QDialog*>(watched))
                reportTestEvent(QStringLiteral("DIALOG ") + dialog->windowTitle());
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

ReactivationService::ReactivationService(ISingleInstance& instance, TAttachmentsFrm& window) : m_window(window)
{
    m_listener = instance.listen([this] { return serve(); });
    if (!m_listener)
        return;
    if (m_listener->fd() >= 0) {
        m_notifier = new QSocketNotifier(static_cast<qintptr>(m_listener->fd()), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] { (void)m_listener->serveWaiting(); });
        return;
    }
    // Windows: the requests come as window messages, passed on to the editor window's own handle (made now, before
    // the window is shown) and served by the filter below.
    m_windowHandle = reinterpret_cast<void*>(window.winId());
    QCoreApplication::instance()->installNativeEventFilter(this);
    m_listener->passOnTo(m_windowHandle);
}

ReactivationService::~ReactivationService()
{
    if (m_windowHandle != nullptr)
        QCoreApplication::instance()->removeNativeEventFilter(this);
    // The notifier goes before the descriptor it watches.
    delete m_notifier;
    m_listener.reset();
}

bool ReactivationService::nativeEventFilter(const QByteArray&, void* message, qintptr* result)
{
    if (m_windowHandle == nullptr || nativeMessageWindow(message) != m_windowHandle)
        return false;
    switch (classifyCopyData(message)) {
    case CopyDataKind::NotCopyData:
        return false;
    case CopyDataKind::Reactivation:
        *result = static_cast<qintptr>(serve());
        return true;
    case CopyDataKind::Other:
        break;
    }
    *result = 1;
    return true;
}

std::intptr_t ReactivationService::serve()
{
    // Errors while serving are swallowed; the window stays as it was.
    try {
        const std::optional<ReloadOutcome> outcome = m_window.reactivate();
        reportTestEvent(reactivationEvent(outcome));
        // Windows: whether the reloaded window came to the front.
        if (m_windowHandle != nullptr && outcome == ReloadOutcome::SameOrderReloaded)
            reportTestEvent(isForegroundWindow(m_windowHandle) ? QStringLiteral("FRONT") : QStringLiteral("BEHIND"));
    } catch (...) {
        reportTestEvent(QStringLiteral("REACTIVATION failed"));
    }
    return 1;
}

std::filesystem::path ownExecutable()
{
    return std::filesystem::path(QCoreApplication::applicationFilePath().toStdU16String());
}

void reportTestEvent(const QString& line)
{
    if (qEnvironmentVariableIsEmpty(kTestEventsVariable))
        return;
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int runEditorProgram()
{
    const std::unique_ptr<ISingleInstance> instance = createSingleInstance();
    if (!instance->acquire(probeInstanceName())) {
        // Another editor has this order: it reloads and comes to the front; this start ends without a window.
        (void)instance->notifyRunning();
        return 0;
    }

    OrderSession session;
    TAttachmentsFrm window(session);
    window.setFinalLoadStep([] { registerKalmoraButton(findKalmoraInstall(), ownExecutable()); });
    const ReactivationService reactivation(*instance, window);
    const StopRequestService stopRequests(watchStopRequests(), window);

    std::optional<DialogReporter> dialogReporter;
    if (!qEnvironmentVariableIsEmpty(kTestEventsVariable)) {
        dialogReporter.emplace();
        qApp->installEventFilter(&*dialogReporter);
        QObject::connect(&window, &TAttachmentsFrm::loadFinished, [](bool ok) {
            reportTestEvent(ok ? QStringLiteral("LOADED ok") : QStringLiteral("LOADED failed"));
        });
        reportTestEvent(QStringLiteral("WINDOW"));
    }

    if (const QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
    window.show();
    return QApplication::exec();
}
