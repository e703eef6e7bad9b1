-- voicemail.db of the demo iPhone (iOS 6)
-- Invented demo data: every name, number and address is fictional.
BEGIN TRANSACTION;
CREATE TABLE _SqliteDatabaseProperties (key TEXT, value TEXT, UNIQUE(key));
CREATE TABLE voicemail (ROWID INTEGER PRIMARY KEY AUTOINCREMENT, remote_uid INTEGER, date INTEGER, token TEXT, sender TEXT, callback_num TEXT, duration INTEGER, expiration INTEGER, trashed_date INTEGER, flags INTEGER);
CREATE INDEX date_index on voicemail(date);
CREATE INDEX remote_uid_index on voicemail(remote_uid);
INSERT INTO _SqliteDatabaseProperties VALUES ('uidvalidity', '1367000000'), ('mailboxUsage', '28');
INSERT INTO voicemail VALUES (1, 101, 1368289200, 'Complete', '+15415550192', '+15415550192', 7, 1370881200, 0, 3);
INSERT INTO voicemail VALUES (2, 102, 1368954300, 'Complete', '+14155550133', '+14155550133', 8, 1371546300, 0, 3);
INSERT INTO voicemail VALUES (3, 103, 1369402620, 'Complete', NULL, NULL, 3, 1371994620, 0, 3);
INSERT INTO voicemail VALUES (4, 104, 1369817880, 'Complete', '+16505550121', '+16505550121', 10, 1372409880, 0, 3);
COMMIT;
