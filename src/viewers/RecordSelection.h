#pragma once

#include "SearchText.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

// The group type of a viewer whose records have no correspondents.
struct NoCorrespondents {};

// What a viewer shows of its loaded records: the correspondent chosen in its
// correspondents list ("All" at row 0, then one row per group), the search,
// the sort, and the resulting displayed records. Records and groups are
// immutable snapshots shared with whoever else holds them, so an export that
// runs on a worker keeps what it writes however the viewer changes meanwhile.
// Viewers without correspondents have no groups and always show "All".
template <class Record, class Group>
class RecordSelection {
public:
    using RecordPtr = std::shared_ptr<const Record>;
    using GroupPtr = std::shared_ptr<const Group>;
    using Records = std::vector<RecordPtr>;
    using Groups = std::vector<GroupPtr>;

    // How the viewer reads its kind.
    struct Kind {
        std::function<const Records&(const Group&)> groupRecords;
        std::function<QString(const Group&)> groupName;
        // The record matches a folded search text (SearchText::fold).
        std::function<bool(const Record&, const QString& folded)> matches;
    };

    static inline const QString kAll = QStringLiteral("All");

    explicit RecordSelection(Kind kind) : m_kind(std::move(kind)) {}

    // A load's records: "All" is selected and the search is cleared; the sorts stay.
    void setRecords(Records all, Groups groups)
    {
        m_all = std::move(all);
        m_groups = std::move(groups);
        sortGroups();
        m_search.clear();
        m_selected = Selected{};
        rebuild();
    }
    // Nothing loaded, nothing selected.
    void clear()
    {
        m_all.clear();
        m_groups.clear();
        m_search.clear();
        m_selected.reset();
        m_displayed.clear();
    }

    const Records& all() const { return m_all; }
    const Groups& groups() const { return m_groups; }
    const Records& displayed() const { return m_displayed; }

    // "All" and one row per group; no rows, not even "All", without groups.
    int correspondentRowCount() const { return m_groups.empty() ? 0 : static_cast<int>(m_groups.size()) + 1; }
    // "All" for row 0, the group's name after it, nothing outside the list.
    std::optional<QString> correspondentName(int row) const
    {
        if (row == 0 && !m_groups.empty())
            return kAll;
        if (const Group* group = groupAtRow(row))
            return m_kind.groupName(*group);
        return std::nullopt;
    }
    // The group of a correspondents row other than "All".
    const Group* groupAtRow(int row) const
    {
        return row >= 1 && row <= static_cast<int>(m_groups.size()) ? m_groups[row - 1].get() : nullptr;
    }

    // The row of the selected correspondent; nothing when none is.
    std::optional<int> selectedCorrespondentRow() const
    {
        if (!m_selected)
            return std::nullopt;
        if (!m_selected->group)
            return 0;
        const auto found = std::find(m_groups.begin(), m_groups.end(), m_selected->group);
        return found == m_groups.end() ? std::nullopt : std::optional<int>(int(found - m_groups.begin()) + 1);
    }
    bool isAllSelected() const { return m_selected && !m_selected->group; }
    // The selected group; none for "All" or no selection.
    const GroupPtr& selectedGroup() const
    {
        static const GroupPtr none;
        return m_selected ? m_selected->group : none;
    }
    // The user chose a correspondents row (a row outside the list: none). The
    // search is cleared.
    void selectCorrespondentRow(std::optional<int> row)
    {
        m_search.clear();
        if (!row || *row < 0 || *row > static_cast<int>(m_groups.size()) || (*row > 0 && m_groups.empty()))
            m_selected.reset();
        else
            m_selected = Selected{*row == 0 ? GroupPtr() : m_groups[*row - 1]};
        rebuild();
    }

    // Fewer than two characters restore the selection's records.
    void search(const QString& text)
    {
        m_search = SearchText::filters(text) ? SearchText::fold(text) : QString();
        rebuild();
    }
    bool isSearching() const { return !m_search.isEmpty(); }

    // The displayed records at these rows, in row order; rows outside the list are left out.
    Records displayedAt(QList<int> rows) const
    {
        std::sort(rows.begin(), rows.end());
        rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
        Records records;
        for (const int row : rows)
            if (row >= 0 && row < static_cast<int>(m_displayed.size()))
                records.push_back(m_displayed[row]);
        return records;
    }
    // The rows that show these records now, ascending.
    QList<int> displayedRows(const Records& records) const
    {
        std::unordered_set<const Record*> wanted;
        for (const RecordPtr& record : records)
            wanted.insert(record.get());
        QList<int> rows;
        for (std::size_t row = 0; row < m_displayed.size(); ++row)
            if (wanted.count(m_displayed[row].get()))
                rows << static_cast<int>(row);
        return rows;
    }

    // Orders the displayed records, now and after every rebuild; none keeps the load's order.
    void sortRecords(std::function<bool(const Record&, const Record&)> less)
    {
        m_recordLess = std::move(less);
        sortDisplayed();
    }
    // Orders the correspondents; the selected one stays selected, at its new row.
    void sortGroups(std::function<bool(const Group&, const Group&)> less)
    {
        m_groupLess = std::move(less);
        sortGroups();
    }

    // Orders the correspondents by name, as the user's language sorts them.
    void sortGroupsByName(bool ascending)
    {
        sortGroups([ascending, name = m_kind.groupName](const Group& a, const Group& b) {
            const int order = QString::localeAwareCompare(name(a).toCaseFolded(), name(b).toCaseFolded());
            return ascending ? order < 0 : order > 0;
        });
    }

private:
    struct Selected {
        GroupPtr group; // none: "All"
    };

    const Records& source() const
    {
        return m_selected && m_selected->group ? m_kind.groupRecords(*m_selected->group) : m_all;
    }

    void rebuild()
    {
        m_displayed.clear();
        if (!m_selected)
            return;
        for (const RecordPtr& record : source())
            if (record && (m_search.isEmpty() || m_kind.matches(*record, m_search)))
                m_displayed.push_back(record);
        sortDisplayed();
    }
    void sortDisplayed()
    {
        if (m_recordLess)
            std::stable_sort(m_displayed.begin(), m_displayed.end(),
                             [this](const RecordPtr& a, const RecordPtr& b) { return m_recordLess(*a, *b); });
    }
    void sortGroups()
    {
        if (m_groupLess)
            std::stable_sort(m_groups.begin(), m_groups.end(),
                             [this](const GroupPtr& a, const GroupPtr& b) { return m_groupLess(*a, *b); });
    }

    Kind m_kind;
    Records m_all;
    Groups m_groups;
    std::optional<Selected> m_selected;
    QString m_search;
    Records m_displayed;
    std::function<bool(const Record&, const Record&)> m_recordLess;
    std::function<bool(const Group&, const Group&)> m_groupLess;
};
