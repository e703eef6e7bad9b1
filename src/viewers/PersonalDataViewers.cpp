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

void PersonalDataViewers::detachTables(QBView kind)
{
    if (QBPersonalDataViewer* shown = viewer(kind))
        shown->detachTables();
}

void PersonalDataViewers::attachTables(QBView kind)
{
    if (QBPersonalDataViewer* shown = viewer(kind))
        shown->attachTables();
}

void PersonalDataViewers::setSmsRecords(std::vector<std::shared_ptr<const QBSms>> allSmsMessages,
                                        std::vector<std::shared_ptr<const QBSmsContact>> smsContactsArray)
{
    if (m_sms)
        m_sms->setRecords(std::move(allSmsMessages), std::move(smsContactsArray));
}

void PersonalDataViewers::scrollMessageTableViewToLastCell()
{
    if (m_sms)
        m_sms->scrollMessageTableViewToLastCell();
}
