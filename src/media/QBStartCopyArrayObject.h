#pragma once

#include <QString>

// One kind row of the copy wizard's first page: which special playlist it
// stands for, whether it is ticked, and its title with the count of tracks.
struct QBStartCopyArrayObject {
    QString theTitle;       // the special playlist's name
    QString kind;           // the row's kind text
    int status = 0;         // 1 ticked
    QString titleWithStats; // "Music (120)"
    QString image{};        // the row's icon
};
