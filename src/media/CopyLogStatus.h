#pragma once

#include <QImage>
#include <QStringView>

// The status picture of a media copy log row. Each picture is read once and
// then shared by every row: decoding it again per track took as long as
// copying a small track.
class CopyLogStatus {
public:
    // "Copied", "Duplicate", anything else an error. Any thread.
    static QImage image(QStringView status);
};
