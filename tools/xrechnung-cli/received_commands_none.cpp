#include <iostream>
#include <string>

#include "received_commands.h"

// A build without the preview reads no received invoices.
std::optional<int> runReceivedCommand(int argc, char** argv)
{
    if (argc >= 2 && (std::string(argv[1]) == "--extract" || std::string(argv[1]) == "--check")) {
        std::cerr << "Das Lesen empfangener Rechnungen (" << argv[1] << ") ist in diesem Programm nicht enthalten.\n";
        return 2;
    }
    return std::nullopt;
}

const char* receivedUsage()
{
    return "";
}
