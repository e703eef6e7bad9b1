#pragma once

#include <QString>
#include <QVariant>

#include <functional>

// One column of a viewer's records table: what a record shows in it for each
// item data role, and how the column orders records when its header is
// clicked (none: it does not sort).
template <class Record>
struct ViewerColumn {
    QString identifier;
    QString title;
    std::function<QVariant(const Record&, int role)> data;
    std::function<bool(const Record&, const Record&)> less;
};
