/*
 * Builds fresh file roots on each call, based on the common documents folder unless
 * setFileRootBase chose another folder.
 */
#include "ui/file_roots.h"

#include "platform/desktop_folders.h"
#include "platform/platform.h"

namespace {

QString g_rootBase;
bool g_rootBaseSet = false;

} // namespace

TInternalRootClass currentFileRoots()
{
    const std::filesystem::path base =
        g_rootBaseSet ? std::filesystem::path(g_rootBase.toStdU16String()) : commonDocumentsFolder();
    // The lambda hands each path to the platform's universalName.
    return TInternalRootClass(base, {}, [](std::string_view path) { return platform().universalName(path); });
}

void setFileRootBase(const QString& folder)
{
    g_rootBase = folder;
    g_rootBaseSet = true;
}
