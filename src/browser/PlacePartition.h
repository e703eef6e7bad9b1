#pragma once

// The kinds of place the device model can be at (its rootPartition), as the
// left pane and the browser read and set them. Shortcuts and the last position
// store these numbers.
enum class PlacePartition : int {
    QuenbarFolder = 0, // the product folder on the media partition
    Media = 1,
    Root = 2,
    App = 3, // an app's container
    Messages = 4,
    CallHistory = 5,
    Contacts = 6,
    Notes = 7,
    Voicemail = 8,
    VoiceMemos = 9,
    MediaLibrary = 10,
    CameraRoll = 11,
};

constexpr int partitionNumber(PlacePartition partition)
{
    return static_cast<int>(partition);
}

// Whether two places' files are on one partition: the product folder is a
// folder of the media partition.
constexpr bool onSameFilesPartition(int a, int b)
{
    const auto media = [](int partition) {
        return partition == partitionNumber(PlacePartition::QuenbarFolder) ? partitionNumber(PlacePartition::Media)
                                                                           : partition;
    };
    return media(a) == media(b);
}

// The places whose files the column browser shows.
constexpr bool isFilePartition(int partition)
{
    return partition >= partitionNumber(PlacePartition::QuenbarFolder) && partition <= partitionNumber(PlacePartition::App);
}
