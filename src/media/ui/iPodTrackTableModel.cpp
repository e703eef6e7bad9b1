#include "iPodTrackTableModel.h"

#include "uibase/ui/NamedImages.h"

#include <QLocale>

namespace {

struct Column {
    const char* identifier;
    const char* title;
};

const Column kColumns[] = {
    {"TYPE_IMAGE", ""},
    {"NAME", "Name"},
    {"TIME", "Time"},
    {"ARTIST", "Artist"},
    {"ALBUM", "Album"},
    {"GENRE", "Genre"},
    {"COMPOSER", "Composer"},
    {"RATING", "Rating"},
    {"TRACK_NUMBER", "Track #"},
    {"DISC_NUMBER", "Disc #"},
    {"PLAYS", "Plays"},
    {"SKIPS", "Skips"},
    {"DATE_ADDED", "Date Added"},
    {"LAST_PLAYED", "Last Played"},
    {"SIZE", "Size"},
    {"BPM", "BPM"},
    {"COMMENT", "Comment"},
    {"ORDER_NUMBER", "#"},
};

QString dateText(const QDateTime& date)
{
    return date.toSecsSinceEpoch() == 0 ? QString() : QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

} // namespace

iPodTrackTableModel::iPodTrackTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void iPodTrackTableModel::setTracks(std::vector<iPodTrackPtr> rows, const std::vector<iPodTrackPtr>& playlist)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_order.clear();
    for (std::size_t i = 0; i < playlist.size(); ++i)
        m_order.emplace(playlist[i].get(), static_cast<int>(i) + 1);
    endResetModel();
}

iPodTrackPtr iPodTrackTableModel::track(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) ? m_rows[static_cast<std::size_t>(row)] : nullptr;
}

QString iPodTrackTableModel::identifier(int column)
{
    return column >= 0 && column <= kOrderColumn ? QString::fromLatin1(kColumns[column].identifier) : QString();
}

int iPodTrackTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int iPodTrackTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kOrderColumn + 1;
}

QVariant iPodTrackTableModel::data(const QModelIndex& index, int role) const
{
    const iPodTrackPtr t = track(index.row());
    if (!t)
        return {};
    if (role == Qt::DecorationRole)
        return index.column() == 0 && !t->typeImage.isEmpty() ? QVariant(NamedImages::image(t->typeImage)) : QVariant();
    if (role != Qt::DisplayRole && role != Qt::UserRole)
        return {};
    const bool sorting = role == Qt::UserRole;
    switch (index.column()) {
    case 0: return sorting ? QVariant(t->mediaKind) : QVariant();
    case 1: return t->title;
    case 2: return sorting ? QVariant(t->duration) : QVariant(t->length);
    case 3: return t->artist;
    case 4: return t->album;
    case 5: return t->genre;
    case 6: return t->composer;
    case 7: return sorting ? QVariant(t->rating) : QVariant(QString(t->rating, QChar(0x2605)));
    case 8: return sorting ? QVariant(t->trackNumber) : QVariant(t->trackNumberAsText.value_or(QString()));
    case 9: return sorting ? QVariant(t->discNumber) : QVariant(t->discNumberAsText);
    case 10: return t->playcount;
    case 11: return t->skipcount;
    case 12: return sorting ? QVariant(t->dateAdded) : QVariant(dateText(t->dateAdded));
    case 13: return sorting ? QVariant(t->dateLastPlayed) : QVariant(dateText(t->dateLastPlayed));
    case 14:
        return sorting ? QVariant(static_cast<qlonglong>(t->sizeinBytes))
                       : QVariant(QStringLiteral("%1 MB").arg(static_cast<double>(t->size), 0, 'f', 1));
    case 15: return t->bitPerMinute;
    case 16: return t->comment;
    case kOrderColumn: {
        const auto found = m_order.find(t.get());
        return found == m_order.end() ? 0 : found->second;
    }
    default: return {};
    }
}

QVariant iPodTrackTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > kOrderColumn)
        return {};
    return QString::fromLatin1(kColumns[section].title);
}
