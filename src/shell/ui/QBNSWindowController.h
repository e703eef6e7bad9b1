#pragma once

#include "shell/InfoWindowPresenter.h"

#include <QDialog>

#include <functional>

class QFormLayout;
class QLabel;

namespace platform {
class Dispatcher;
class Workers;
} // namespace platform

// The Get Info window of one item of the device: kind, name, size, path,
// creation and modification date and icon. The size is worked out on a
// worker; until it arrives the field reads "Calculating...". The window
// deletes itself when it is closed.
class QBNSWindowController : public QDialog {
    Q_OBJECT
public:
    // The size text of a device path; called on a worker.
    using SizeOfPath = std::function<QString(const QString& path)>;

    QBNSWindowController(const InfoWindowPresenter::Info& info, SizeOfPath sizeOfPath, platform::Workers& workers,
                         platform::Dispatcher& dispatcher, QWidget* parent);

    // Starts working out the size; throws std::system_error when no worker can be made.
    void windowDidLoad();

private:
    QLabel* addField(const QString& name, const QString& label, const QString& text);

    const QString m_pathText;
    SizeOfPath m_sizeOfPath;
    platform::Workers& m_workers;
    platform::Dispatcher& m_dispatcher;
    QFormLayout* m_form;
    QLabel* m_fileSizeTextField = nullptr;
};
