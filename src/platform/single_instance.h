#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

// The single-instance seam of the editor: one running editor per instance name, and the re-activation request
// that a second start sends to every running editor window before it ends.
//
// Windows: the instance lock is a named mutex; every editor offers a hidden top-level window of the class
// "TAttachmentsFrm" (the window toolkit names its own windows' classes) that passes WM_COPYDATA on to the editor
// window, which serves it in its native event handler, and passes a WM_CLOSE from outside on as well; a second
// start finds these windows with EnumWindows and sends each the request synchronously. POSIX: the instance lock is an
// exclusive lock on a file in the program temporary folder; every editor listens on its own Unix socket in the folder
// "editors" there, and a second start connects to each socket, sends the request and waits for the answer.

// The code that marks a re-activation request (the dwData of WM_COPYDATA on Windows).
inline constexpr std::uintptr_t kReactivationCode = 452332;
// The window class name under which running editors are found.
inline constexpr const char* kEditorWindowClass = "TAttachmentsFrm";
// How long a second start waits for one editor's answer by default (the editor reloads from Kalmora meanwhile).
inline constexpr int kDefaultAnswerLimitMs = 60000;

// A native window: an HWND on Windows; not used elsewhere.
using NativeWindow = void*;

// Serves one re-activation request on the editor's user interface thread; the result is sent back as the
// answer (1: handled). Never throws: an exception is caught and answered with 1.
using ReactivationHandler = std::function<std::intptr_t()>;

// Receives the re-activation requests of later starts while an editor window is open. Destroying it stops
// offering the editor to later starts.
class IReactivationListener
{
public:
    virtual ~IReactivationListener() = default;

    // A descriptor that becomes readable when requests wait (POSIX; watch it with a socket notifier and call
    // serveWaiting); -1 on Windows, where requests arrive through the window system and call the handler
    // directly while the user interface thread runs its message loop.
    [[nodiscard]] virtual int fd() const = 0;
    // Serves every request that waits now without blocking for new ones: calls the handler once per request and
    // sends its result back. Returns the number of requests served; 0 on Windows.
    virtual std::size_t serveWaiting() = 0;
    // Windows: from now on passes every WM_COPYDATA on to the editor's own window (synchronously, on this thread)
    // and answers with that window's result; the window classifies the message (classifyCopyData) and serves a
    // request itself. A window that is gone is answered 1 with no effect. Nothing on POSIX, where the handler
    // serves.
    virtual void passOnTo(NativeWindow window) = 0;
};

// The instance lock and the re-activation request of one start.
class ISingleInstance
{
public:
    virtual ~ISingleInstance() = default;

    // Takes the instance lock NAME (backslashes already removed) for the life of this object. False when another
    // process holds it, when the name is empty or when the lock cannot be made; the start then notifies the
    // running editors and ends.
    [[nodiscard]] virtual bool acquire(std::string_view name) = 0;
    // Sends the re-activation request to every running editor window, one after the other, and waits for each
    // answer (at most the answer limit per editor; an editor that is gone or hangs is skipped, a socket left
    // behind by an ended editor removed). Returns the number of editors that answered.
    virtual std::size_t notifyRunning() = 0;
    // Offers this editor to later starts; the handler serves their requests. Null when the listener cannot be
    // made (the editor then runs without re-activation).
    [[nodiscard]] virtual std::unique_ptr<IReactivationListener> listen(ReactivationHandler handler) = 0;
};

// The operating system's single-instance object. answerLimitMs bounds the wait for each editor's answer
// (0: do not wait for answers that are not there yet).
[[nodiscard]] std::unique_ptr<ISingleInstance> createSingleInstance(int answerLimitMs = kDefaultAnswerLimitMs);

// How a native window message (a MSG* on Windows) relates to the re-activation request.
enum class CopyDataKind
{
    NotCopyData,  // not WM_COPYDATA (always on POSIX)
    Reactivation, // WM_COPYDATA with the re-activation code: serve it and answer 1
    Other,        // WM_COPYDATA with another code: answer 1 and do nothing else
};

// Classifies a native window message, for a window that serves WM_COPYDATA itself; null gives NotCopyData.
[[nodiscard]] CopyDataKind classifyCopyData(const void* nativeMessage);
// The window a native message (a MSG* on Windows) is addressed to; null for null and always on POSIX.
[[nodiscard]] NativeWindow nativeMessageWindow(const void* nativeMessage);

// Flashes the window's caption and taskbar button five times (FlashWindowEx, when the system offers it);
// nothing on POSIX, where the window toolkit alerts.
void flashWindow(NativeWindow window);
// Restores the window when minimised, makes it the foreground window (attaching to the input of the current
// foreground window's thread for the switch) and gives it the keyboard focus; nothing on POSIX.
void bringWindowToFront(NativeWindow window);
// Whether the window is the foreground window; always false on POSIX.
[[nodiscard]] bool isForegroundWindow(NativeWindow window);
