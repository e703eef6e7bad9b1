#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>

// What one personal-data load asks of the program around it. Every call comes
// from the load's worker; the implementation performs the interface steps on
// the main thread, waiting only where an answer is needed.
class PersonalDataLoadHost {
public:
    struct PasswordAnswer {
        bool cancelled = false;
        std::string password;
        bool saveInKeychain = false;
    };
    struct ReadResult {
        bool succeeded = false;
        int errorCode = 0;
        std::string errorText;
        // The read's backup failed for want of room on the disk, which left
        // the last complete backup as it was.
        bool diskFull = false;
    };

    virtual ~PersonalDataLoadHost() = default;

    // Empties the kind's lists, detaches its tables (waiting), hides the
    // no-device view, makes the scratch folder anew and clears the loaded flag.
    virtual void beginLoad() = 0;

    virtual bool isBackupEncrypted() = 0;
    // The keychain account of the device's backup password.
    virtual std::string deviceSerial() = 0;
    // The stored password; none when there is none or the keychain fails.
    virtual std::optional<std::string> storedPassword(const std::string& account) = 0;
    virtual void storePassword(const std::string& account, const std::string& password) = 0;
    // A password a read succeeded with while the program runs; kept in memory
    // only, so that a missing keyring does not mean asking for every kind.
    virtual std::optional<std::string> passwordThatWorked(const std::string& account) = 0;
    virtual void rememberPasswordThatWorked(const std::string& account, const std::string& password) = 0;
    virtual void setBackupPassword(const std::string& password) = 0;
    // Runs the password window with `prompt` and waits for its answer.
    virtual PasswordAnswer askPassword(const std::string& prompt) = 0;

    // A fresh backup is wanted (the Refresh button, or another device since).
    virtual bool refreshRequested() = 0;
    // The kind's read, with the error it left when it failed.
    virtual ReadResult read(bool refresh) = 0;
    virtual bool isModalWindowUp() = 0;
    // The device the load began with is no longer connected (it left, or
    // another one is there now).
    virtual bool deviceLeft() = 0;
    // The date and time of that device's last complete backup, as the viewers
    // write them; none when it has none.
    virtual std::optional<std::string> lastCompleteBackupDate() = 0;
    // Waits a moment before a read is tried again.
    virtual void pauseBeforeRetry() = 0;
    virtual std::size_t recordCount() = 0;

    // Posted alert {title, message}; the load does not wait for it.
    virtual void postAlert(const std::string& title, const std::string& message) = 0;
    // A critical alert with `text` shown as it is; returns when it is closed.
    virtual void showFailureAlert(const std::string& title, const std::string& text) = 0;
    virtual void reportException(const std::exception_ptr& error) = 0;

    // Wraps the records in the objects the viewer shows; they are handed to
    // the viewer by the load's end.
    virtual void buildRecords() = 0;
    // The load's end: loaded flag, sheet hidden, view shown, tables attached,
    // the backup's age alerted.
    virtual void finishLoad(bool loaded) = 0;
    // A failed read: sheet hidden, the kind's view shown empty and its row
    // left selected, so that Refresh can try again.
    virtual void keepPlaceAfterFailure() = 0;
    // The load's end once its device has left, after the program has taken
    // the departure in (which forgets what was read of the device): the sheet
    // hidden, with `showRecords` the records built shown in the kind's view,
    // the kind left unloaded so that the device's return brings a new backup,
    // and `text`, when there is one, alerted under `title`.
    virtual void finishAfterDeparture(bool showRecords, const std::string& title, const std::string& text) = 0;
    // The load's end when no new backup could be made and the records built
    // come from the last complete one: the sheet hidden, the records shown in
    // the kind's view, the kind left unloaded, and `text` alerted under `title`.
    virtual void finishWithEarlierBackup(const std::string& title, const std::string& text) = 0;
    // Any other exit: sheet hidden, tables attached to what the lists hold,
    // the left pane back on the previous row.
    virtual void abandonLoad() = 0;
};
