#pragma once

// The kind of the device model's current place. 0 to 3 are file-system places
// shown in the column browser; the others show views of their own. The values
// are stored in shortcuts and in the last location: never renumber them.
enum QBPartition : int {
    QBPartitionQuenbarFolder = 0, // "/Quenbar" on the media partition ("USB Key")
    QBPartitionMedia = 1,         // the media partition
    QBPartitionRoot = 2,          // the whole file system
    QBPartitionApp = 3,           // one app's container
    QBPartitionMessages = 4,
    QBPartitionCallHistory = 5,
    QBPartitionContacts = 6,
    QBPartitionNotes = 7,
    QBPartitionVoicemail = 8,
    QBPartitionVoiceMemos = 9,
    QBPartitionMediaLibrary = 10,
    QBPartitionCameraRoll = 11,
};

// Whether two places' files are on one partition: the product folder is a
// folder of the media partition.
constexpr bool onSameFilesPartition(int a, int b)
{
    const auto media = [](int partition) {
        return partition == QBPartitionQuenbarFolder ? QBPartitionMedia : partition;
    };
    return media(a) == media(b);
}

// The places whose files the column browser shows.
constexpr bool isFilePartition(int partition)
{
    return partition >= QBPartitionQuenbarFolder && partition <= QBPartitionApp;
}

// The places of the personal data ("Data"), each shown by a viewer of its own.
constexpr bool isPersonalDataPartition(int partition)
{
    return partition >= QBPartitionMessages && partition <= QBPartitionVoiceMemos;
}
