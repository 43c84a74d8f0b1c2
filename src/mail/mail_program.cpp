#include "mail/mail_program.h"

#include <atomic>

namespace {

std::atomic<IMailProgram*> g_replacement{nullptr};

} // namespace

IMailProgram& mailProgram()
{
    IMailProgram* replacement = g_replacement.load();
    return replacement != nullptr ? *replacement : systemMailProgram();
}

void setMailProgramForTesting(IMailProgram* replacement)
{
    g_replacement.store(replacement);
}
