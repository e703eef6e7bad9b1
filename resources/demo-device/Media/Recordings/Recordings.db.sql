-- Recordings.db of the demo iPhone (iOS 6): the voice memos
-- Invented demo data: every name, number and address is fictional.
-- The four recordings beside this file are short synthesized speech (AAC in M4A), made once
-- with espeak-ng and ffmpeg and kept as they are; nothing rebuilds them. ZDURATION is their length.
BEGIN TRANSACTION;
CREATE TABLE ZRECORDING (Z_PK INTEGER PRIMARY KEY, Z_ENT INTEGER, Z_OPT INTEGER, ZLABELPRESET INTEGER, ZSYNCED INTEGER, ZDATE TIMESTAMP, ZDURATION FLOAT, ZCUSTOMLABEL VARCHAR, ZPATH VARCHAR);
CREATE TABLE Z_PRIMARYKEY (Z_ENT INTEGER PRIMARY KEY, Z_NAME VARCHAR, Z_SUPER INTEGER, Z_MAX INTEGER);
INSERT INTO ZRECORDING VALUES (1, 1, 1, 4, 0, 387484320.250, 7.545, NULL, '/var/mobile/Media/Recordings/20130412 183204.m4a');
INSERT INTO ZRECORDING VALUES (2, 1, 1, 5, 0, 389613660.250, 8.488, NULL, '/var/mobile/Media/Recordings/20130507 100104.m4a');
INSERT INTO ZRECORDING VALUES (3, 1, 1, 7, 0, 390431640.250, 7.409, 'Chorus idea', '/var/mobile/Media/Recordings/20130516 211422.m4a');
INSERT INTO ZRECORDING VALUES (4, 1, 1, 0, 0, 391592700.250, 4.057, NULL, '/var/mobile/Media/Recordings/20130530 074510.m4a');
INSERT INTO Z_PRIMARYKEY VALUES (1, 'Recording', 0, 4);
COMMIT;
