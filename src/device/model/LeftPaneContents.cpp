#include "LeftPaneContents.h"

LeftPaneContents LeftPaneContents::build(const Device& device, bool showFileSystemOnLeftPane)
{
    LeftPaneContents contents;
    contents.foldersArray = {QStringLiteral("Media"), QStringLiteral("Camera Roll")};
    if (device.jailbroken)
        contents.foldersArray << QStringLiteral("Root");

    QStringList& data = contents.contentsArray;
    data = {QStringLiteral("Contacts"), QStringLiteral("Notes"),     QStringLiteral("Call History"),
            QStringLiteral("Messages"), QStringLiteral("Voicemail"), QStringLiteral("Voice Memos")};
    if (!device.hasPhoneData) {
        data.removeAll(QStringLiteral("Messages"));
        data.removeAll(QStringLiteral("Call History"));
        data.removeAll(QStringLiteral("Voicemail"));
    }
    if (!device.isNotIPad)
        data.removeAll(QStringLiteral("Voice Memos"));
    if (!device.isIPhone) {
        data.removeAll(QStringLiteral("Call History"));
        data.removeAll(QStringLiteral("Voicemail"));
    }

    contents.parentContentArray = {QStringLiteral("USB Key"),   QStringLiteral("Music & Video"),
                                   QStringLiteral("Photos"),    QStringLiteral("Data"),
                                   QStringLiteral("Apps"),      QStringLiteral("File System"),
                                   QStringLiteral("Shortcuts"), QStringLiteral("iCloud Apps")};
    if (!showFileSystemOnLeftPane)
        contents.parentContentArray.removeAll(QStringLiteral("File System"));
    return contents;
}
