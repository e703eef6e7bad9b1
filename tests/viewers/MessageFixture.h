/*
 * Builds messages and sorts them into conversations in memory, with dates in UTC and the C locale.
 * Each call to add() makes the raw record and the viewer object around it, finds or creates the
 * contact's conversation, and links message and conversation to each other. The public lists keep
 * the order of the calls, so a test controls the order by the way it adds.
 */
#pragma once

#include "personaldata/RecordFunctions.h"
#include "personaldata/objects/QBSmsContact.h"

#include <QDateTime>

#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Messages and conversations as the messages loader hands them to the viewer.
class MessageFixture {
public:
    struct Message {
        std::string contact;
        std::string text;
        std::int64_t date = 0; // none: undated
        bool received = true;
        bool iMessage = false;
        std::string picture{}; // full picture path; also the bubble's preview
    };

    MessageFixture()
    {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        setFormattedDateLocale("C");
    }

    std::shared_ptr<const QBSms> add(const Message& message)
    {
        // A reference into the map: an unknown contact yields an empty pointer, and filling it
        // below also stores the new conversation for the next message.
        std::shared_ptr<QBSmsContact>& conversation = m_conversations[message.contact];
        if (!conversation) {
            conversation = std::make_shared<QBSmsContact>();
            conversation->setFromContact(QString::fromStdString(message.contact));
            conversation->setToContact(QString::fromStdString(message.contact));
            conversations.push_back(conversation);
        }
        auto record = std::make_shared<iOSMessage>();
        // The size is read before this message is appended, so indexes run from 1 in the order of
        // adding.
        record->index = static_cast<std::int64_t>(all.size()) + 1;
        record->contactName = message.contact;
        record->address = message.contact;
        record->text = message.text;
        record->date = message.date;
        record->isReceived = message.received;
        record->isiMessage = message.iMessage;
        auto sms = std::make_shared<QBSms>();
        sms->setTheSmsObject(record);
        // Passing the size keeps text after an embedded zero byte.
        sms->setMessageText(QString::fromUtf8(message.text.data(), static_cast<qsizetype>(message.text.size())));
        sms->setFromContact(conversation->fromContact());
        sms->setToContact(conversation->toContact());
        // With 0 the date is never set, so the message is undated rather than from 1970.
        if (message.date)
            sms->setTheDate(QDateTime::fromSecsSinceEpoch(message.date, Qt::UTC));
        sms->setIsReceived(message.received);
        sms->setIsImessage(message.iMessage);
        sms->setHasText(!message.text.empty());
        sms->setHasImage(!message.picture.empty());
        sms->setImageBubblePath(QString::fromStdString(message.picture));
        sms->setFullImagePath(QString::fromStdString(message.picture));
        sms->setTheContactObject(conversation);
        // The conversation and the flat list hold the same object, not two copies.
        conversation->messages().push_back(sms);
        all.push_back(sms);
        return sms;
    }

    std::vector<std::shared_ptr<const QBSms>> all;
    // Copies the pointers into a vector of const ones; the conversations themselves are shared.
    std::vector<std::shared_ptr<const QBSmsContact>> conversationList() const
    {
        return {conversations.begin(), conversations.end()};
    }
    // In order of each contact's first message, whereas the map below sorts by name.
    std::vector<std::shared_ptr<QBSmsContact>> conversations;

private:
    std::map<std::string, std::shared_ptr<QBSmsContact>> m_conversations;
};
