#include "app/stop_request_service.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "app/attachments_frm.h"
#include "platform/stop_request.h"

namespace {

// How often a stop waits to see whether an open dialog has been closed.
constexpr int kDialogPollMs = 100;

} // namespace

StopRequestService::StopRequestService(std::unique_ptr<IStopRequest> request, TAttachmentsFrm& window)
    : m_request(std::move(request)), m_window(window)
{
    if (m_request && m_request->fd() >= 0) {
        m_notifier = new QSocketNotifier(static_cast<qintptr>(m_request->fd()), QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &StopRequestService::serve);
    }
}

StopRequestService::~StopRequestService()
{
    // The notifier goes before the descriptor it watches.
    delete m_notifier;
    m_request.reset();
}

void StopRequestService::serve()
{
    if (!m_request || !m_request->take())
        return;
    if (m_window.editState() != TAttachmentsFrm::EditState::Modified) {
        // Nothing typed would be lost (or the load still runs): the program ends as it always did on this request.
        m_request->stopAsRequested();
        return;
    }
    // The close question runs a modal loop of its own: it is opened from the event loop once this notification
    // has returned, not from inside it, so the box is painted and served like any other.
    if (!m_closePending) {
        m_closePending = true;
        QTimer::singleShot(0, this, [this] {
            m_closePending = false;
            closeWindow();
        });
    }
}

void StopRequestService::closeWindow()
{
    // A question or dialog that is open is answered first; the close question then follows as on a user's close.
    if (QApplication::activeModalWidget() != nullptr) {
        if (!m_closePending) {
            m_closePending = true;
            QTimer::singleShot(kDialogPollMs, this, [this] {
                m_closePending = false;
                closeWindow();
            });
        }
        return;
    }
    m_window.close();
}
