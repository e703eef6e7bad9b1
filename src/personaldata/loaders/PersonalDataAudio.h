#pragma once

#include "personaldata/objects/QBVoiceMail.h"
#include "personaldata/objects/QBVoiceMemo.h"

#include <QString>

#include <functional>

// The audio files of voice memos and voicemails, for their viewers. The
// reader that fetches them is the loaders' one: every call below is made from
// work queued with runOnWorker, never on the main thread.
class PersonalDataAudio {
public:
    virtual ~PersonalDataAudio() = default;

    // Queues `work` on the loaders' worker, after the load or fetch running there.
    virtual void runOnWorker(std::function<void()> work) = 0;

    // The local path of the audio file, fetched off the device or out of the
    // backup; "" when it cannot be had.
    virtual QString getPathForVoiceMemo(const QBVoiceMemo& memo) = 0;
    virtual QString getPathForVoiceMail(const QBVoiceMail& voiceMail) = 0;
    // Writes the audio file to `path`; a file there is replaced only once the
    // new one is complete. False with `error` saying what failed and where;
    // the caller tells the user, once for a whole copy.
    virtual bool saveMemo(const QBVoiceMemo& memo, const QString& path, QString& error) = 0;
    virtual bool saveVoiceMail(const QBVoiceMail& voiceMail, const QString& path, QString& error) = 0;
};
