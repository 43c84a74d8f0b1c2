#include "serve_loop.h"

#include <windows.h>

int serveUntilEnded(IReactivationListener&)
{
    // The listener's window receives the requests through this thread's message loop.
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return 0;
}
