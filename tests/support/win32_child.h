#pragma once

// A child program of a Windows test, talked to line by line.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <windows.h>

// A program started with its input and output in pipes (standard error shared with the test), in a job that ends
// it, and whatever it started in turn, when the object goes.
class Win32Child
{
public:
    explicit Win32Child(std::string commandLine)
    {
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE childInput = nullptr;
        HANDLE childOutput = nullptr;
        if (!CreatePipe(&childInput, &m_input, &inherit, 0) || !CreatePipe(&m_output, &childOutput, &inherit, 0))
            throw std::runtime_error("CreatePipe");
        SetHandleInformation(m_input, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(m_output, HANDLE_FLAG_INHERIT, 0);

        m_job = CreateJobObjectA(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(m_job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = childInput;
        startup.hStdOutput = childOutput;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr,
                            &startup, &process))
            throw std::runtime_error("CreateProcessA " + std::to_string(GetLastError()));
        AssignProcessToJobObject(m_job, process.hProcess);
        ResumeThread(process.hThread);
        CloseHandle(process.hThread);
        m_process = process.hProcess;
        CloseHandle(childInput);
        CloseHandle(childOutput);
    }
    ~Win32Child()
    {
        kill();
        CloseHandle(m_process);
        CloseHandle(m_job);
        CloseHandle(m_input);
        CloseHandle(m_output);
    }
    Win32Child(const Win32Child&) = delete;
    Win32Child& operator=(const Win32Child&) = delete;

    // The next output line without its line end; empty at the end of the output.
    // After limitMs without a whole line, what arrived so far followed by "<no answer>", so that a program that hangs
    // fails the test instead of holding it.
    std::string readLine(DWORD limitMs = 60000)
    {
        std::string line;
        const ULONGLONG deadline = GetTickCount64() + limitMs;
        for (;;) {
            DWORD waiting = 0;
            if (!PeekNamedPipe(m_output, nullptr, 0, nullptr, &waiting, nullptr))
                return line; // the end of the output
            if (waiting == 0) {
                if (GetTickCount64() >= deadline)
                    return line + "<no answer>";
                Sleep(10);
                continue;
            }
            char c;
            DWORD n = 0;
            if (!ReadFile(m_output, &c, 1, &n, nullptr) || n != 1 || c == '\n')
                return line;
            if (c != '\r')
                line += c;
        }
    }
    void writeLine(const std::string& line)
    {
        const std::string text = line + "\n";
        DWORD n = 0;
        ASSERT_TRUE(WriteFile(m_input, text.data(), static_cast<DWORD>(text.size()), &n, nullptr));
    }
    bool running() { return WaitForSingleObject(m_process, 0) == WAIT_TIMEOUT; }
    // Waits for the end (at most a minute); the exit code.
    DWORD wait()
    {
        WaitForSingleObject(m_process, 60000);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(m_process, &code);
        return code;
    }
    void kill()
    {
        if (running()) {
            TerminateProcess(m_process, 9);
            WaitForSingleObject(m_process, 60000);
        }
    }

private:
    HANDLE m_process = nullptr;
    HANDLE m_job = nullptr;
    HANDLE m_input = nullptr;
    HANDLE m_output = nullptr;
};

