#include "mail/mail_program.h"

#include "mail/mail_handoff.h"

#include "common/file_routines.h"
#include "common/folder_end.h"
#include "platform/platform.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SystemMailProgram final : public IMailProgram
{
public:
    bool isRunning() override
    {
        // Kalmora's mail program has no window here: it runs when its pipe takes a connection.
        const PipeOpenResult pipe = platform().openPipe(kMailServicePipe);
        if (pipe.handle == kInvalidPipeHandle)
            return false;
        platform().closePipe(pipe.handle);
        return true;
    }

    bool start(const std::filesystem::path& program) override
    {
        const std::string file = program.string();
        char* argv[] = {const_cast<char*>(file.c_str()), nullptr};
        // Started twice removed and in a session of its own: it outlives the companion and never stays behind
        // as a zombie of it. Only async-signal-safe calls happen between fork and exec.
        const pid_t child = ::fork();
        if (child < 0)
            return false;
        if (child == 0) {
            ::setsid();
            if (::fork() != 0)
                ::_exit(0);
            const int null = ::open("/dev/null", O_RDWR);
            if (null >= 0) {
                ::dup2(null, 0);
                ::dup2(null, 1);
            }
            ::execvp(argv[0], argv);
            ::_exit(127);
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return true;
    }
};

} // namespace

IMailProgram& systemMailProgram()
{
    static SystemMailProgram program;
    return program;
}

std::string MailProgramFolder()
{
    const MailProgramSettings settings = mailSettings().program;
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
    return folder.empty() ? std::filesystem::path(name) : pathFromCp1252(folder) / name;
}
