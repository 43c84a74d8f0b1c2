#include "mail/mail_program.h"

#include "mail/system_mail_program.h"
#include "platform/platform.h"

#include <atomic>

namespace {

std::atomic<IMailProgram*> g_replacement{nullptr};

// The operating system's mail program: how it is found running differs per system, how it starts does not.
class SystemMailProgram final : public IMailProgram
{
public:
    bool isRunning() override { return systemMailProgramRuns(); }

    bool start(const std::filesystem::path& program) override { return platform().startDetachedProcess(program, true); }
};

} // namespace

IMailProgram& systemMailProgram()
{
    static SystemMailProgram program;
    return program;
}

IMailProgram& mailProgram()
{
    IMailProgram* replacement = g_replacement.load();
    return replacement != nullptr ? *replacement : systemMailProgram();
}

void setMailProgramForTesting(IMailProgram* replacement)
{
    g_replacement.store(replacement);
}
