/*
 * Finds Kalmora's mail program on POSIX. It counts as running when its service pipe opens, its
 * folder comes from an environment variable named in the settings, and the program file is joined
 * to that folder.
 */
#include "mail/mail_program.h"

#include "mail/mail_handoff.h"
#include "mail/system_mail_program.h"

#include "common/file_routines.h"
#include "common/folder_end.h"
#include "platform/platform.h"

#include <cstdlib>
#include <string>

// The pipe is only probed: it is closed at once, so a true result holds no connection open.
bool systemMailProgramRuns()
{
    // Kalmora's mail program has no window here: it runs when its pipe takes a connection.
    const PipeOpenResult pipe = platform().openPipe(kMailServicePipe);
    if (pipe.handle == kInvalidPipeHandle)
        return false;
    platform().closePipe(pipe.handle);
    return true;
}

std::string MailProgramFolder()
{
    const MailProgramSettings settings = mailSettings().program;
    // An empty value counts the same as an unset one, so the fallback variable is then read.
    const char* home = std::getenv(settings.homeVariable.c_str());
    if (home == nullptr || *home == '\0')
        home = std::getenv(settings.fallbackHomeVariable.c_str());
    if (home == nullptr || *home == '\0')
        return {};
    return withPosixFolderEnd(cp1252FromPath(std::filesystem::path(home)));
}

std::filesystem::path mailProgramFile()
{
    const std::string folder = MailProgramFolder();
    const std::string name = mailSettings().program.posixProgramFile;
    // With no folder the bare program file name is returned.
    return folder.empty() ? std::filesystem::path(name) : pathFromCp1252(folder) / name;
}
