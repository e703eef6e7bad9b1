/*
 * Fills an open test database with bulk rows that SQLite generates itself: a recursive query
 * counts up from 1, and later inserts derive their rows from the tables just filled. Each function
 * runs its schema first and then does its inserts in one transaction, which spares a commit per
 * statement. Linked rows find each other by arithmetic on row numbers, so the order of the inserts
 * and the formulas have to change together.
 */
#pragma once

// Large personal-data databases for the benchmarks, filled in one statement each.

#include "support/FixtureDatabase.h"
#include "support/PersonalDataSchemas.h"

#include <string>

namespace bench {

// People with a mobile number, an e-mail address and a postal address each.
inline void fillAddressBook(testsupport::FixtureDatabase& book, int people)
{
    book.exec(testsupport::schemas::addressBook(true));
    book.exec("BEGIN;");
    // Each person owns three consecutive UIDs: person 7 has 21 for the phone, 22 for the e-mail
    // and 23 for the address. The address row's own value is NULL; its street, city and ZIP are
    // entries that point at UID 23.
    book.exec("INSERT INTO ABMultiValueLabel (ROWID, value) VALUES (1, '_$!<Mobile>!$_'), (2, '_$!<Home>!$_');"
              "INSERT INTO ABMultiValueEntryKey (ROWID, value) VALUES (1, 'Street'), (2, 'City'), (3, 'ZIP');"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
              std::to_string(people) +
              ") INSERT INTO ABPerson (ROWID, First, Last, Kind, Birthday, CreationDate, ModificationDate) "
              "SELECT i, 'First' || i, 'Last' || i, 0, '-300000000', 380000000, 390000000 FROM n;"
              "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) "
              "SELECT ROWID * 3, ROWID, 3, 0, 1, '+1415' || printf('%07d', ROWID) FROM ABPerson;"
              "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) "
              "SELECT ROWID * 3 + 1, ROWID, 4, 0, 2, 'person' || ROWID || '@example.com' FROM ABPerson;"
              "INSERT INTO ABMultiValue (UID, record_id, property, identifier, label, value) "
              "SELECT ROWID * 3 + 2, ROWID, 5, 0, 2, NULL FROM ABPerson;"
              "INSERT INTO ABMultiValueEntry SELECT ROWID * 3 + 2, 1, ROWID || ' Main Street' FROM ABPerson;"
              "INSERT INTO ABMultiValueEntry SELECT ROWID * 3 + 2, 2, 'Springfield' FROM ABPerson;"
              "INSERT INTO ABMultiValueEntry SELECT ROWID * 3 + 2, 3, '94110' FROM ABPerson;");
    book.exec("COMMIT;");
}

// Messages spread over `chats` one-person conversations, newest schema.
inline void fillMessages(testsupport::FixtureDatabase& sms, int messages, int chats)
{
    sms.exec(testsupport::schemas::kSmsGeneration4);
    // Chat n holds just handle n, and message m goes to chat m % chats + 1: with 500 chats,
    // message 499 lands in chat 500 and message 500 in chat 1. At least one chat is needed, since
    // SQLite's modulo by zero gives NULL.
    sms.exec("BEGIN;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(chats) +
             ") INSERT INTO handle (ROWID, id, service) SELECT i, '+1415' || printf('%07d', i), 'SMS' FROM n;"
             "INSERT INTO chat_handle_join SELECT ROWID, ROWID FROM handle;"
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
             std::to_string(messages) +
             ") INSERT INTO message (ROWID, guid, text, service, date, date_read, date_delivered, "
             "is_from_me) SELECT i, 'guid-' || i, 'Message ' || i || ', see you at the usual place at 7', "
             "CASE WHEN i % 3 = 0 THEN 'iMessage' ELSE 'SMS' END, 380000000 + i * 60, 0, 0, i % 2 FROM n;"
             "INSERT INTO chat_message_join SELECT (ROWID % " +
             std::to_string(chats) +
             ") + 1, ROWID FROM message;"
             "COMMIT;");
}

} // namespace bench
