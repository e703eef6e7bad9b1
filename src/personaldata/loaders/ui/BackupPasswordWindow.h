#pragma once

#include "personaldata/loaders/BackupPasswordPrompt.h"

class QWidget;

// The password prompt as a window over the main window.
class BackupPasswordWindow : public BackupPasswordPrompt {
public:
    explicit BackupPasswordWindow(QWidget* parent) : m_parent(parent) {}

    PersonalDataLoadHost::PasswordAnswer askPassword(const QString& prompt,
                                                     const std::optional<QString>& keychainUnavailable) override;

private:
    QWidget* m_parent;
};
