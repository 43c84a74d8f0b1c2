// A start of the editor as the single-instance tests see it, without a window toolkit.
//
//   single_instance_helper start NAME   takes the instance lock NAME and prints "acquired", then offers the
//                                       editor ("listening") and serves requests until it is ended: each request
//                                       prints "request" and is answered with the number on the next input line.
//                                       When the lock is taken it prints "busy", notifies the running editors and
//                                       prints "notified N".
//   single_instance_helper version      prints the program's version.

#include "platform/kalmora_install.h"
#include "platform/single_instance.h"
#include "serve_loop.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>

namespace {

void say(const std::string& line)
{
    std::cout << line << std::endl; // flushed: the test reads line by line
}

std::intptr_t answerRequest()
{
    say("request");
    std::string line;
    if (!std::getline(std::cin, line))
        return 1;
    return std::atoi(line.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "version") {
        say(programVersion());
        return 0;
    }
    if (mode != "start" || argc < 3) {
        std::cerr << "usage: single_instance_helper start NAME | version\n";
        return 2;
    }
    std::unique_ptr<ISingleInstance> instance = createSingleInstance();
    if (!instance->acquire(argv[2])) {
        say("busy");
        say("notified " + std::to_string(instance->notifyRunning()));
        return 0;
    }
    say("acquired");
    std::unique_ptr<IReactivationListener> listener = instance->listen(&answerRequest);
    if (!listener) {
        say("no listener");
        return 1;
    }
    say("listening");
    return serveUntilEnded(*listener);
}
