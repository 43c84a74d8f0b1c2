#include "platform/single_instance.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/application_title.h"

namespace {

// Class names are read up to this many characters.
constexpr int kClassNameLength = 255;

HWND asWindow(NativeWindow window)
{
    return static_cast<HWND>(window);
}

class Win32Listener final : public IReactivationListener
{
public:
    explicit Win32Listener(ReactivationHandler handler) : m_handler(std::move(handler)) {}
    ~Win32Listener() override
    {
        if (m_window != nullptr)
            ::DestroyWindow(m_window);
    }
    Win32Listener(const Win32Listener&) = delete;
    Win32Listener& operator=(const Win32Listener&) = delete;

    // Creates the hidden window by which later starts find this editor; false when it cannot be made.
    bool create()
    {
        HINSTANCE module = ::GetModuleHandleA(nullptr);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &Win32Listener::windowProc;
        windowClass.hInstance = module;
        windowClass.lpszClassName = kEditorWindowClass;
        if (::RegisterClassA(&windowClass) == 0 && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
        // A top-level window (EnumWindows does not see message-only windows), never shown, without taskbar button.
        m_window = ::CreateWindowExA(WS_EX_TOOLWINDOW, kEditorWindowClass, kApplicationTitle, WS_POPUP, 0, 0, 0, 0,
                                     nullptr, nullptr, module, this);
        return m_window != nullptr;
    }

    int fd() const override { return -1; }
    std::size_t serveWaiting() override { return 0; }
    void passOnTo(NativeWindow window) override { m_target = asWindow(window); }

private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            ::SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        } else if (message == WM_COPYDATA) {
            MSG msg{};
            msg.hwnd = window;
            msg.message = message;
            msg.wParam = wParam;
            msg.lParam = lParam;
            auto* self = reinterpret_cast<Win32Listener*>(::GetWindowLongPtrA(window, GWLP_USERDATA));
            if (self != nullptr && self->m_target != nullptr) {
                // The editor window serves the request itself; the data stays valid for this synchronous call on
                // the same thread.
                if (!::IsWindow(self->m_target))
                    return 1;
                return ::SendMessageA(self->m_target, WM_COPYDATA, wParam, lParam);
            }
            if (classifyCopyData(&msg) == CopyDataKind::Reactivation && self != nullptr && self->m_handler) {
                try {
                    return static_cast<LRESULT>(self->m_handler());
                } catch (...) {
                    return 1; // errors while serving are swallowed; the window stays as it was
                }
            }
            return 1; // any other code is answered 1 and has no other effect
        } else if (message == WM_CLOSE) {
            // A close request from outside that found the editor by its class name: passed on to the editor's own
            // window, which closes as on a user's close (with its close question). This window stays and serves
            // later starts until the editor ends.
            ::EnumThreadWindows(::GetCurrentThreadId(), &passOnClose, reinterpret_cast<LPARAM>(window));
            return 0;
        }
        return ::DefWindowProcA(window, message, wParam, lParam);
    }

    // Posts WM_CLOSE to the visible top-level windows of this thread that no other window owns (the editor window,
    // not its dialogs), other than the listener's own.
    static BOOL CALLBACK passOnClose(HWND target, LPARAM listener)
    {
        if (target != reinterpret_cast<HWND>(listener) && ::IsWindowVisible(target) &&
            ::GetWindow(target, GW_OWNER) == nullptr)
            ::PostMessageA(target, WM_CLOSE, 0, 0);
        return TRUE;
    }

    ReactivationHandler m_handler;
    HWND m_window = nullptr;
    HWND m_target = nullptr; // the editor window that serves the requests itself, once known
};

// Collects the top-level windows whose class name is exactly the editor's (case-sensitive).
BOOL CALLBACK collectEditor(HWND window, LPARAM context)
{
    char name[kClassNameLength + 1] = {};
    const int length = ::GetClassNameA(window, name, kClassNameLength + 1);
    if (length > 0 && std::strcmp(name, kEditorWindowClass) == 0)
        reinterpret_cast<std::vector<HWND>*>(context)->push_back(window);
    return TRUE;
}

class Win32SingleInstance final : public ISingleInstance
{
public:
    explicit Win32SingleInstance(int answerLimitMs) : m_answerLimitMs(answerLimitMs) {}
    ~Win32SingleInstance() override { release(); }
    Win32SingleInstance(const Win32SingleInstance&) = delete;
    Win32SingleInstance& operator=(const Win32SingleInstance&) = delete;

    bool acquire(std::string_view name) override
    {
        release();
        // An empty name would make an unnamed mutex that every start gets.
        if (name.empty())
            return false;
        const std::string text(name);
        HANDLE mutex = ::CreateMutexA(nullptr, TRUE, text.c_str());
        if (mutex == nullptr)
            return false; // failing to create it counts as another instance
        if (::GetLastError() == ERROR_ALREADY_EXISTS) {
            ::CloseHandle(mutex);
            return false;
        }
        m_mutex = mutex;
        return true;
    }

    std::size_t notifyRunning() override
    {
        std::vector<HWND> editors;
        ::EnumWindows(&collectEditor, reinterpret_cast<LPARAM>(&editors));
        std::size_t answered = 0;
        for (HWND editor : editors) {
            // This start was launched by the user's click in Kalmora and may pass the foreground on.
            DWORD processId = 0;
            ::GetWindowThreadProcessId(editor, &processId);
            if (processId != 0)
                ::AllowSetForegroundWindow(processId);
            COPYDATASTRUCT data{};
            data.dwData = kReactivationCode;
            data.cbData = 0;
            data.lpData = nullptr;
            DWORD_PTR result = 0;
            // Synchronous, as a plain SendMessage; the limit and SMTO_ABORTIFHUNG only keep a hanging editor from
            // holding this start for ever.
            const UINT limit = static_cast<UINT>(m_answerLimitMs > 0 ? m_answerLimitMs : 1);
            if (::SendMessageTimeoutA(editor, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                      SMTO_NORMAL | SMTO_ABORTIFHUNG, limit, &result) != 0)
                ++answered;
        }
        return answered;
    }

    std::unique_ptr<IReactivationListener> listen(ReactivationHandler handler) override
    {
        auto listener = std::make_unique<Win32Listener>(std::move(handler));
        if (!listener->create())
            return nullptr;
        return listener;
    }

private:
    void release()
    {
        if (m_mutex == nullptr)
            return;
        ::ReleaseMutex(m_mutex);
        ::CloseHandle(m_mutex);
        m_mutex = nullptr;
    }

    int m_answerLimitMs;
    HANDLE m_mutex = nullptr;
};

} // namespace

std::unique_ptr<ISingleInstance> createSingleInstance(int answerLimitMs)
{
    return std::make_unique<Win32SingleInstance>(answerLimitMs);
}

CopyDataKind classifyCopyData(const void* nativeMessage)
{
    const auto* msg = static_cast<const MSG*>(nativeMessage);
    if (msg == nullptr || msg->message != WM_COPYDATA)
        return CopyDataKind::NotCopyData;
    // The request is recognised by its code alone.
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(msg->lParam);
    return data != nullptr && data->dwData == kReactivationCode ? CopyDataKind::Reactivation : CopyDataKind::Other;
}

NativeWindow nativeMessageWindow(const void* nativeMessage)
{
    const auto* msg = static_cast<const MSG*>(nativeMessage);
    return msg == nullptr ? nullptr : msg->hwnd;
}

void flashWindow(NativeWindow window)
{
    // Looked up at the moment of use: on a system without it nothing flashes.
    using FlashWindowExFunction = BOOL(WINAPI*)(PFLASHWINFO);
    HMODULE user32 = ::GetModuleHandleA("user32.dll");
    if (user32 == nullptr)
        user32 = ::LoadLibraryA("user32.dll");
    if (user32 == nullptr || window == nullptr)
        return;
    const auto flash =
        reinterpret_cast<FlashWindowExFunction>(reinterpret_cast<void*>(::GetProcAddress(user32, "FlashWindowEx")));
    if (flash == nullptr)
        return;
    // The window first, then the window that carries its taskbar button when that is another one.
    HWND windows[] = {asWindow(window), ::GetWindow(asWindow(window), GW_OWNER)};
    for (HWND target : windows) {
        if (target == nullptr)
            continue;
        FLASHWINFO info{};
        info.cbSize = sizeof info;
        info.hwnd = target;
        info.dwFlags = FLASHW_ALL;
        info.uCount = 5;
        info.dwTimeout = 0; // the default rate
        flash(&info);
    }
}

void bringWindowToFront(NativeWindow window)
{
    HWND target = asWindow(window);
    if (target == nullptr)
        return;
    if (::IsIconic(target))
        ::ShowWindow(target, SW_RESTORE);
    HWND foreground = ::GetForegroundWindow();
    if (foreground != nullptr && foreground != target) {
        // Windows hands the foreground only to the thread that has the input; joining the foreground thread's
        // input for the switch makes this thread that one.
        const DWORD foregroundThread = ::GetWindowThreadProcessId(foreground, nullptr);
        const DWORD thisThread = ::GetCurrentThreadId();
        const bool attached = foregroundThread != 0 && foregroundThread != thisThread &&
                              ::AttachThreadInput(thisThread, foregroundThread, TRUE) != 0;
        ::BringWindowToTop(target);
        ::SetForegroundWindow(target);
        if (attached)
            ::AttachThreadInput(thisThread, foregroundThread, FALSE);
    }
    ::SetFocus(target);
}

bool isForegroundWindow(NativeWindow window)
{
    return window != nullptr && ::GetForegroundWindow() == asWindow(window);
}
