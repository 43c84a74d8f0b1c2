#pragma once

#include <QObject>
#include <memory>

class IStopRequest;
class QSocketNotifier;
class TAttachmentsFrm;

// Serves the system's requests to stop the program (Kalmora ends) for one editor window: with nothing typed that
// is not saved, the program ends as the request says; otherwise the window closes as on a user's close, once no
// dialog is open: with the close question, or, where nobody can answer it, keeping what was typed.
class StopRequestService : public QObject
{
    Q_OBJECT
public:
    // Serves the requests of request (null: none arrive) for window, which must outlive this service.
    StopRequestService(std::unique_ptr<IStopRequest> request, TAttachmentsFrm& window);
    ~StopRequestService() override;

    // Serves the requests that wait; called when the request's descriptor becomes readable. A window to close is
    // closed after this call has returned.
    void serve();

private:
    void closeWindow();

    std::unique_ptr<IStopRequest> m_request;
    TAttachmentsFrm& m_window;
    QSocketNotifier* m_notifier = nullptr;
    bool m_closePending = false;
};
