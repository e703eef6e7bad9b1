#include "PersonalDataViewers.h"

#include "ui/CallHistoryViewer.h"
#include "ui/SmsViewer.h"
#include "ui/VoiceMailViewer.h"

void PersonalDataViewers::setSmsViewer(SmsViewer* viewer)
{
    m_sms = viewer;
    m_viewers[QBView::Sms] = viewer;
}

void PersonalDataViewers::setCallHistoryViewer(CallHistoryViewer* viewer)
{
    m_calls = viewer;
    m_viewers[QBView::CallHistory] = viewer;
}

void PersonalDataViewers::setVoiceMailViewer(VoiceMailViewer* viewer)
{
    m_voiceMail = viewer;
    m_viewers[QBView::VoiceMail] = viewer;
}

QBPersonalDataViewer* PersonalDataViewers::viewer(QBView view) const
{
    const auto found = m_viewers.find(view);
    return found == m_viewers.end() ? nullptr : found->second;
}

void PersonalDataViewers::attachDataSources()
{
    for (const auto& [view, viewer] : m_viewers)
        viewer->attachTables();
}

void PersonalDataViewers::detachDataSources()
{
    for (const auto& [view, viewer] : m_viewers)
        viewer->detachTables();
}

void PersonalDataViewers::detachForLoad(QBView view)
{
    if (view == QBView::Sms && m_sms)
        m_sms->setRecords({}, {});
    if (view == QBView::CallHistory && m_calls)
        m_calls->setRecords({}, {});
    if (view == QBView::VoiceMail && m_voiceMail)
        m_voiceMail->setRecords({}, {});
    if (QBPersonalDataViewer* shown = viewer(view))
        shown->detachTables();
}

void PersonalDataViewers::attachAfterLoad(QBView view, const PersonalDataCollections& data)
{
    if (view == QBView::Sms && m_sms) {
        m_sms->setRecords(data.allSmsMessages, data.smsContactsArray);
        m_sms->attachTables();
        m_sms->scrollMessageTableViewToLastCell();
        return;
    }
    if (view == QBView::CallHistory && m_calls)
        m_calls->setRecords(data.allCallHistory, data.allCallHistoryContacts);
    if (view == QBView::VoiceMail && m_voiceMail)
        m_voiceMail->setRecords(data.allVoiceMails, data.allVoiceMailContacts);
    if (QBPersonalDataViewer* shown = viewer(view))
        shown->attachTables();
}
