#pragma once

#include <memory>

// The system's request to stop the program, turned into something the user interface thread serves like a
// user's close. POSIX: SIGTERM (as Kalmora's stand-in sends it when it ends) is caught and reported through a
// descriptor. Windows: a close request from outside arrives as WM_CLOSE at the window, which the window toolkit
// delivers as a close of the window; there is nothing to watch.
class IStopRequest
{
public:
    virtual ~IStopRequest() = default;
    // A descriptor that becomes readable when a stop was requested (POSIX); -1 where there is nothing to watch.
    [[nodiscard]] virtual int fd() const = 0;
    // Takes the requests that wait; true when there was at least one.
    virtual bool take() = 0;
    // Ends the process as the request would have ended it without this watch (POSIX: the default action of
    // SIGTERM). Nothing on Windows.
    virtual void stopAsRequested() = 0;
};

// Watches for stop requests while the object lives; destroying it restores what the system did before. One watch
// at a time; null when the watch cannot be set up (the request then acts as it did before).
[[nodiscard]] std::unique_ptr<IStopRequest> watchStopRequests();
