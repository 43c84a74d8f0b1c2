#include "mail/mail_settings.h"

#include <mutex>

namespace {

std::mutex g_lock;
MailSettings g_settings;

} // namespace

MailSettings mailSettings()
{
    std::lock_guard lock(g_lock);
    return g_settings;
}

void setMailSettings(const MailSettings& settings)
{
    std::lock_guard lock(g_lock);
    g_settings = settings;
}
