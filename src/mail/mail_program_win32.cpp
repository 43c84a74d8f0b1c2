/*
 * Finds Kalmora's mail program on Windows: running means its main window class exists, and its
 * folder is read from the installer's uninstall entry in the registry.
 */
#include "mail/mail_program.h"

#include "mail/system_mail_program.h"

#include "common/file_routines.h"
#include "common/folder_end.h"
#include "platform/registry.h"

#include <windows.h>

#include <string>

bool systemMailProgramRuns()
{
    const std::string windowClass = mailSettings().program.windowClass;
    return ::FindWindowA(windowClass.c_str(), nullptr) != nullptr;
}

std::string MailProgramFolder()
{
    // With the default installerId the key ends in "KalmoraMail_is1".
    const std::string key =
        "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + mailSettings().program.installerId + "_is1";
    // A missing key or value gives "", which MailProgramFolder then returns as the empty folder.
    const std::string folder =
        readRegistryText(RegistryHive::LocalMachine, false, key, "InstallLocation").value_or(std::string());
    return withWindowsFolderEnd(folder);
}

std::filesystem::path mailProgramFile()
{
    const std::string folder = MailProgramFolder();
    // Plain concatenation relies on the folder's trailing separator; an empty folder leaves the
    // bare file name.
    return pathFromCp1252(folder + mailSettings().program.programFile);
}
