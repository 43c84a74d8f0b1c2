#pragma once

#include "mail/mail_settings.h"

#include <filesystem>
#include <string>

// Kalmora's mail program as the hand-off sees it: whether it runs, and starting it. A seam, so tests replace
// it instead of starting programs.
class IMailProgram
{
public:
    virtual ~IMailProgram() = default;
    // True when the mail program runs: its main window exists (Windows), its pipe takes a connection (POSIX).
    [[nodiscard]] virtual bool isRunning() = 0;
    // Starts the program file as a new process (minimised), without waiting for it; false when it cannot start.
    virtual bool start(const std::filesystem::path& program) = 0;
};

// The operating system's mail program (one file per system).
[[nodiscard]] IMailProgram& systemMailProgram();
// The operating system's mail program, or what a test installed.
[[nodiscard]] IMailProgram& mailProgram();
// Installs a replacement; nullptr restores the operating system's.
void setMailProgramForTesting(IMailProgram* replacement);

// The install folder of Kalmora's mail program with a trailing separator, or "". Windows: the "InstallLocation"
// of its uninstall entry; POSIX: the folder named by the settings' home variable (else its fallback variable).
[[nodiscard]] std::string MailProgramFolder();
// The program file to start: the folder and the program file name, or the bare name when the folder is "".
[[nodiscard]] std::filesystem::path mailProgramFile();
