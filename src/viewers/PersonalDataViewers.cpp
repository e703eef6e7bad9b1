/*
 * Maps each view to its viewer and to a function that hands the viewer its share of a load's
 * collections. The typed setters wrap the differing setRecords calls into such functions, so
 * loading code needs nothing but the view. Around a load, detachForLoad empties and detaches one
 * viewer, and attachAfterLoad fills and attaches it again. The viewers are kept as plain pointers
 * and must stay alive while this object uses them.
 */
#include "PersonalDataViewers.h"

#include "ui/AddressBookViewer.h"
#include "ui/CallHistoryViewer.h"
#include "ui/NotesViewer.h"
#include "ui/SmsViewer.h"
#include "ui/VoiceMailViewer.h"
#include "ui/VoiceMemoViewer.h"

void PersonalDataViewers::addViewer(QBView view, QBPersonalDataViewer* viewer, Fill fill)
{
    // A second viewer for the same view replaces the first in both maps, so the pointer and its
    // fill function stay a pair. The pointer must not be null, as attachDataSources and
    // detachDataSources call through it unchecked.
    m_viewers[view] = viewer;
    m_fills[view] = std::move(fill);
}

void PersonalDataViewers::setSmsViewer(SmsViewer* viewer)
{
    // Kept with its own type as well, because scrolling to the last message is not reached through
    // the common viewer type here.
    m_sms = viewer;
    addViewer(QBView::Sms, viewer, [viewer](const PersonalDataCollections& data) {
        viewer->setRecords(data.allSmsMessages, data.smsContactsArray);
    });
}

void PersonalDataViewers::setAddressBookViewer(AddressBookViewer* viewer)
{
    addViewer(QBView::AddressBook, viewer,
              [viewer](const PersonalDataCollections& data) { viewer->setRecords(data.addressBookContactsArray); });
}

void PersonalDataViewers::setNotesViewer(NotesViewer* viewer)
{
    addViewer(QBView::Notes, viewer,
              [viewer](const PersonalDataCollections& data) { viewer->setRecords(data.notesArray); });
}

void PersonalDataViewers::setVoiceMemoViewer(VoiceMemoViewer* viewer)
{
    addViewer(QBView::VoiceMemo, viewer,
              [viewer](const PersonalDataCollections& data) { viewer->setRecords(data.allVoiceMemos); });
}

void PersonalDataViewers::setCallHistoryViewer(CallHistoryViewer* viewer)
{
    addViewer(QBView::CallHistory, viewer, [viewer](const PersonalDataCollections& data) {
        viewer->setRecords(data.allCallHistory, data.allCallHistoryContacts);
    });
}

void PersonalDataViewers::setVoiceMailViewer(VoiceMailViewer* viewer)
{
    addViewer(QBView::VoiceMail, viewer, [viewer](const PersonalDataCollections& data) {
        viewer->setRecords(data.allVoiceMails, data.allVoiceMailContacts);
    });
}

QBPersonalDataViewer* PersonalDataViewers::viewer(QBView view) const
{
    // A lookup with [] would add a null entry for an unknown view, which the loops over the map
    // would then call through.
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
    // The empty collections are a temporary that ends with this call, so a fill function must not
    // keep a reference to them.
    if (const auto fill = m_fills.find(view); fill != m_fills.end())
        fill->second(PersonalDataCollections());
    if (QBPersonalDataViewer* shown = viewer(view))
        shown->detachTables();
}

void PersonalDataViewers::attachAfterLoad(QBView view, const PersonalDataCollections& data)
{
    // The records go in before the tables are attached, so the tables come back to the new load.
    if (const auto fill = m_fills.find(view); fill != m_fills.end())
        fill->second(data);
    if (QBPersonalDataViewer* shown = viewer(view))
        shown->attachTables();
    // Scrolling comes last, once the messages are set and the tables attached.
    if (view == QBView::Sms && m_sms)
        m_sms->scrollMessageTableViewToLastCell();
}
