#pragma once

#include <QString>

#include <cmath>
#include <utility>

// An entry of the player library, as the duplicate check sees it.
struct QBiTunesDuplicateTrack {
    QBiTunesDuplicateTrack(QString title_, QString artist_, QString path_, double seconds)
        : title(std::move(title_)), artist(std::move(artist_)), path(std::move(path_))
    {
        setDuration(seconds);
    }

    QString title;
    QString artist;
    // The entry's location, or for an entry added during a run the device track's path.
    QString path;

    // To the nearest tenth (halves up), then the whole seconds of that.
    void setDuration(double seconds) { m_duration = static_cast<int>(std::floor(seconds * 10 + 0.5) / 10); }
    int getDuration() const { return m_duration; }

private:
    int m_duration = 0;
};
