#pragma once

#include "ViewerDataSources.h"

#include <map>

class CallHistoryViewer;
class QBPersonalDataViewer;
class SmsViewer;
class VoiceMailViewer;

// The program's viewers, by the view each is shown in. Main thread.
class PersonalDataViewers : public ViewerDataSources {
public:
    // The messages viewer; the window owns its widget.
    void setSmsViewer(SmsViewer* viewer);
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
    SmsViewer* m_sms = nullptr;
    CallHistoryViewer* m_calls = nullptr;
    VoiceMailViewer* m_voiceMail = nullptr;
};
