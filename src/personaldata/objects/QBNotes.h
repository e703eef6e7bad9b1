#pragma once

#include "RecordProperty.h"

#include "personaldata/iOSNote.h"

#include <QDateTime>
#include <QString>

#include <memory>

// One note as the notes viewer shows it.
class QBNotes {
    QB_RECORD_PROPERTY(QString, noteName, setNoteName)
    // The HTML body.
    QB_RECORD_PROPERTY(QString, noteContent, setNoteContent)
    QB_RECORD_PROPERTY(QDateTime, creationDate, setCreationDate)
    QB_RECORD_PROPERTY(QDateTime, modificationDate, setModificationDate)
    QB_RECORD_PROPERTY(std::shared_ptr<const iOSNote>, theNoteObject, setTheNoteObject)
};
