#include "PersonalDataViewers.h"

#include "ui/SmsViewer.h"

void PersonalDataViewers::setSmsViewer(SmsViewer* viewer)
{
    m_sms = viewer;
    m_viewers[QBView::Sms] = viewer;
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
    if (QBPersonalDataViewer* shown = viewer(view))
        shown->attachTables();
}
