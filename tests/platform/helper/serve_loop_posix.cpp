/*
 * Waits on the listener's descriptor with poll and serves each request.
 */
#include "serve_loop.h"

#include <poll.h>

int serveUntilEnded(IReactivationListener& listener)
{
    for (;;) {
        pollfd entry{listener.fd(), POLLIN, 0};
        if (poll(&entry, 1, -1) > 0)
            listener.serveWaiting();
    }
}
