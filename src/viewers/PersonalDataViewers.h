#pragma once

#include "device/model/ViewerDataSources.h"

#include <functional>
#include <map>

class AddressBookViewer;
class CallHistoryViewer;
class NotesViewer;
class QBPersonalDataViewer;
class SmsViewer;
class VoiceMailViewer;
class VoiceMemoViewer;

// The program's viewers, by the view each is shown in. Main thread.
class PersonalDataViewers : public ViewerDataSources {
public:
    // Gives a viewer its records of a load (empty ones to let go of them).
    using Fill = std::function<void(const PersonalDataCollections& data)>;

    // The viewer shown in `view`; the window owns its widget.
    void addViewer(QBView view, QBPersonalDataViewer* viewer, Fill fill);
    void setSmsViewer(SmsViewer* viewer);
    void setAddressBookViewer(AddressBookViewer* viewer);
    void setNotesViewer(NotesViewer* viewer);
    void setVoiceMemoViewer(VoiceMemoViewer* viewer);
    void setCallHistoryViewer(CallHistoryViewer* viewer);
    void setVoiceMailViewer(VoiceMailViewer* viewer);

    // The viewer shown in `view`; none when that view has no viewer.
    QBPersonalDataViewer* viewer(QBView view) const;
    const std::map<QBView, QBPersonalDataViewer*>& viewers() const { return m_viewers; }

    void attachDataSources() override;
    void detachDataSources() override;
    void detachForLoad(QBView view) override;
    void attachAfterLoad(QBView view, const PersonalDataCollections& data) override;

private:
    std::map<QBView, QBPersonalDataViewer*> m_viewers;
    std::map<QBView, Fill> m_fills;
    SmsViewer* m_sms = nullptr;
};
