#pragma once

#include "iPodTrackObj.h"
#include "platform/AlertPresenter.h"
#include "platform/Dispatcher.h"
#include "platform/RecordedSingleton.h"

#include <QObject>
#include <QVariantMap>

#include <functional>

// The program's alert service. Every part of the program reports errors to the
// user by handing it a dictionary {"title", "message"}; the copy-error alerts of
// the media copy build that dictionary from a copy-error dictionary
// {"theTrack", "finalPath", "error", "folderPath"}.
class QBAlertManager : public QObject, public platform::RecordedSingleton<QBAlertManager> {
    Q_OBJECT
public:
    // `latestDeviceError` gives the device's latest error text for the alerts
    // about files of an iOS device.
    QBAlertManager(platform::AlertPresenter& presenter, platform::Dispatcher& dispatcher,
                   std::function<QString()> latestDeviceError);

    // Main thread: shows a critical alert with the title as its message, the
    // message as its informative text and one "OK" button; returns when dismissed.
    void showAlertWithDic(const QVariantMap& dic);
    // Main thread: dismisses the open alert as if "OK" had been pressed.
    void hideAlert();
    // Any thread: posts showAlertWithDic to the main thread without waiting;
    // `afterClosed`, when given, runs on the main thread once the alert is
    // dismissed (a failed load returns the left pane's selection then).
    void postAlertWithDic(const QVariantMap& dic, std::function<void()> afterClosed = {});

    // The copy-error alerts; any thread, they return at once.
    void displayAlertForSimpleCopyNoniPhoneFile(const QVariantMap& dic);
    void displayAlertForSimpleCopyiPhoneFile(const QVariantMap& dic);
    void displayAlertForFileDoesntExistOnDevice(const iPodTrackPtr& track);
    void displayAlertForErrorCopyFileNoniOS(const QVariantMap& dic);
    void displayAlertForCouldntCreateFolderOnDesktop(const QVariantMap& dic);

    // The alert made last (the open one while an alert is shown).
    const platform::AlertRequest& theAlert() const { return m_theAlert; }

private:
    platform::AlertPresenter& m_presenter;
    platform::Dispatcher& m_dispatcher;
    std::function<QString()> m_latestDeviceError;
    platform::AlertRequest m_theAlert;
};
