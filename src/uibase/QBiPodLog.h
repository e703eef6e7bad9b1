#pragma once

#include "iPodTrackObj.h"

#include <QImage>
#include <QString>

// One row of the media copy log: what happened to one item of a copy run.
class QBiPodLog {
public:
    iPodTrackPtr theTrack;
    QImage statusImage;
    // "Copied", "Duplicate" or "Error".
    QString status;
    QString details;
    QImage kindImage;
};
