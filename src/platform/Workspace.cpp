#include "Workspace.h"

#include <QDesktopServices>

#include <atomic>

namespace platform {

namespace {
class DesktopWorkspace : public Workspace {
public:
    bool openURL(const QUrl& url) override { return QDesktopServices::openUrl(url); }
    bool openFile(const QString& path) override { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }
};

std::atomic<Workspace*> g_override{nullptr};
} // namespace

Workspace& Workspace::sharedInstance()
{
    if (Workspace* workspace = g_override.load())
        return *workspace;
    static DesktopWorkspace desktop;
    return desktop;
}

void Workspace::setSharedInstance(Workspace* workspace)
{
    g_override.store(workspace);
}

} // namespace platform
