#pragma once

#include <QString>
#include <QUrl>

namespace platform {
class UserDefaults;
}

namespace SRVD {

// Where this computer's iCloud documents lie and whether the user wants them.
// The documents container is the folder "~/Library/Mobile Documents"; iCloud
// counts as available when it exists.
class iCloudHelper {
public:
    explicit iCloudHelper(platform::UserDefaults& defaults);
    static iCloudHelper& sharedInstance();

    bool iCloudAvailable() const;
    // The setting "iCloudEnabled".
    bool iCloudEnabled() const;
    void setICloudEnabled(bool enabled);
    // The container; empty when there is none.
    QUrl iCloudBaseURL() const;
    QUrl iCloudDocumentsURL() const;
    // "Documents" beside the folder that holds the program.
    QString applicationDocumentsPath() const;
    QUrl applicationDocumentsURL() const;

private:
    platform::UserDefaults& m_defaults;
};

} // namespace SRVD
