// kalmora-host: a small Kalmora for Windows, for the editor's tests under Wine and for trying a package. It serves
// the commands the editor's start and load send (SERVERPROCESS, DBPATH, GETJSON, ANYQUERY) for one database folder
// and one open order, lists its pipe in the discovery file and starts the editor as its child, as Kalmora's button
// does. The full stand-in (kalmora-sim, with its SQL database) runs on POSIX systems only.
//
//   kalmora-host DATABASE ORDER PIPE [PROGRAM [ARGUMENTS...]]
//
// Prints "READY <pipe>" once the pipe is listed, then the child's output (it inherits standard output). A line
// "OPEN <order file>" on standard input makes that the open order. Ends with the child's exit code when the child
// ends, or when standard input ends (without a child). Exit 2 when the pipe cannot be offered.

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "common/encoding.h"
#include "common/file_routines.h"
#include "common/temp_folder.h"
#include "common/text_lines.h"
#include "hostlink/host_commands.h"
#include "hostlink/ipc_client.h"
#include "hostlink/virtual_dataset.h"
#include "platform/platform.h"
#include "testkit/command_answer.h"
#include "testkit/dataset_writer.h"
#include "testkit/pipe_server.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_orderLock;
fs::path g_orderFile;
fs::path g_database;
std::string g_pipe;

void say(const std::string& line)
{
    std::cout << line << std::endl;
}

std::string getJson()
{
    fs::path source;
    {
        const std::lock_guard lock(g_orderLock);
        source = g_orderFile;
    }
    return freshOrderFileCopy(source);
}

// The two statements of the load: the setup row with the invoice number prefix length ("0": none), and the
// earlier invoices, of which this Kalmora has none.
std::string anyQuery(std::string_view parameters)
{
    const std::vector<std::string> parts = splitCommandParameters(parameters);
    if (parts.size() != 4)
        return "ANYQUERY erwartet Datenbankordner, SQL, Format und Ergebnisdatei";
    // Result files only ever go directly into the program temporary folder.
    const fs::path resultFile = pathFromCp1252(parts[3]);
    std::error_code error;
    if (!resultFile.is_absolute() || !resultFile.has_filename() ||
        fs::canonical(resultFile.parent_path(), error) != fs::canonical(programTempFolder(), error) || error)
        return "Ergebnisdatei au\xdf"
               "erhalb des tempor\xe4ren Ordners: " +
               parts[3];
    TVirtualDataSet table;
    if (parts[1].find("from Setup") != std::string::npos) {
        table.addField("StringItem", 1, 255);
        table.open();
        table.append();
        table.FieldByName("StringItem").setString("0");
        table.post();
    } else {
        table.addField("ID", 3);
        table.addField("ID_ORDER", 1, 30);
        table.addField("Date", 11);
        table.open();
    }
    if (!saveDatasetFile(table, resultFile))
        return "Ergebnisdatei kann nicht geschrieben werden: " + parts[3];
    return fieldDefinitionsText(table);
}

std::string answer(const std::string& command, const std::string& parameters)
{
    try {
        if (command == "SERVERPROCESS")
            return g_pipe + kCommandSeparator + std::to_string(::GetCurrentProcessId());
        if (command == "DBPATH")
            return cp1252FromPath(g_database / "");
        if (command == "GETJSON")
            return getJson();
        if (command == "ANYQUERY")
            return anyQuery(parameters);
        return "Unbekannter Befehl: " + command;
    } catch (const std::exception& error) {
        return std::string("Fehler: ") + error.what();
    }
}

void serveClient(PipeHandle client)
{
    for (;;) {
        WireReadResult request = readMessage(client, true);
        if (!request.ok() || request.closingMarker)
            break;
        const MessagePtr reply = answerCommandMessage(*request.message, answer);
        if (!writeMessage(client, *reply).ok())
            break;
    }
    platform().closePipe(client);
}

// The discovery file lists this pipe while it serves (other Kalmoras' lines stay).
void listPipe(bool add)
{
    const fs::path file = discoveryFilePath();
    std::vector<std::string> lines;
    if (const auto bytes = readFileBytes(file)) {
        for (std::string& line : splitLines(*bytes))
            if (!line.empty() && line != g_pipe)
                lines.push_back(std::move(line));
    }
    if (add)
        lines.push_back(g_pipe);
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    (void)saveFileBytes(file, text);
}

// Starts the child in a job that ends it with this program; null when it cannot be started.
HANDLE startChild(const std::vector<std::wstring>& command)
{
    std::wstring line;
    for (const std::wstring& part : command)
        line += (line.empty() ? L"\"" : L" \"") + part + L"\"";
    HANDLE job = ::CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // Wine now and then fails a start with ERROR_INTERNAL_ERROR (1359) that succeeds when tried again.
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                             &process))
            break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 3) {
            std::cerr << "kalmora-host: cannot start the program (" << error << ")\n";
            return nullptr;
        }
        ::Sleep(200);
    }
    ::AssignProcessToJobObject(job, process.hProcess); // the job handle stays open until this program ends
    ::ResumeThread(process.hThread);
    ::CloseHandle(process.hThread);
    return process.hProcess;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        std::cerr << "usage: kalmora-host DATABASE ORDER PIPE [PROGRAM [ARGUMENTS...]]\n";
        return 2;
    }
    g_database = fs::absolute(argv[1]);
    g_orderFile = fs::absolute(argv[2]);
    g_pipe = cp1252FromPath(argv[3]);

    const PipeOpenResult listener = listenPipe(g_pipe, 8);
    if (listener.handle == kInvalidPipeHandle) {
        std::cerr << "kalmora-host: the pipe " << g_pipe << " cannot be offered (" << listener.error << ")\n";
        return 2;
    }
    listPipe(true);
    say("READY " + g_pipe);

    std::atomic<bool> stop{false};
    std::thread server([&] {
        while (!stop.load()) {
            const PipeOpenResult client = acceptPipe(listener.handle, 100);
            if (client.handle != kInvalidPipeHandle)
                std::thread(serveClient, client.handle).detach();
        }
    });
    // Commands on standard input; without a child its end ends this program.
    std::atomic<bool> inputEnded{false};
    std::thread input([&] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind("OPEN ", 0) == 0) {
                const std::lock_guard lock(g_orderLock);
                g_orderFile = fs::absolute(pathFromCp1252(line.substr(5)));
                say("OPENED");
            }
        }
        inputEnded.store(true);
    });
    input.detach();

    DWORD exitCode = 0;
    if (argc > 4) {
        HANDLE child = startChild(std::vector<std::wstring>(argv + 4, argv + argc));
        if (child == nullptr) {
            exitCode = 127;
        } else {
            ::WaitForSingleObject(child, INFINITE);
            ::GetExitCodeProcess(child, &exitCode);
            ::CloseHandle(child);
        }
    } else {
        while (!inputEnded.load())
            ::Sleep(100);
    }
    stop.store(true);
    server.join();
    closeListener(listener.handle);
    listPipe(false);
    std::cout.flush();
    // Clients still served on their threads end with the process.
    ::ExitProcess(exitCode);
}
