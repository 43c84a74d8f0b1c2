#include "mail/mail_settings.h"

#include <mutex>

namespace {

std::mutex g_lock;

// Made on first use, so that settings read while other globals are made are already the defaults.
MailSettings& settingsInForce()
{
    static MailSettings settings;
    return settings;
}

} // namespace

MailSettings mailSettings()
{
    std::lock_guard lock(g_lock);
    return settingsInForce();
}

void setMailSettings(const MailSettings& settings)
{
    std::lock_guard lock(g_lock);
    settingsInForce() = settings;
}
