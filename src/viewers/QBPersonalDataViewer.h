#pragma once

#include <QString>
#include <QStringList>

// One of the six personal-data viewers, as the main window and the loaders see
// it. Main thread.
class QBPersonalDataViewer {
public:
    // How Copy to Computer asks what to copy before the folder panel.
    struct CopyQuestion {
        enum class Kind {
            None,                // the selection is copied without a question
            SelectedOrDisplayed, // "Cancel", "Only selected ...", "All displayed ..."
            AllRecords,          // nothing is selected: "Yes" copies every record, "Cancel"
            NothingSelected,     // nothing is selected and nothing is copied: the text, "OK"
        };
        Kind kind = Kind::None;
        QString informativeText;
        QStringList buttons;
    };
    enum class CopyScope { Selection, AllDisplayed, AllRecords };

    virtual ~QBPersonalDataViewer() = default;

    // Filters the viewer's records by the search field's whole text; fewer than
    // two characters restore the whole list.
    virtual void searchForString(const QString& text) = 0;

    // A load of the viewer's kind starts: the tables let go of their records
    // and show nothing; at its end (whatever the outcome) they come back.
    virtual void detachTables() = 0;
    virtual void attachTables() = 0;

    // The main window's Open: the records table's selection, else the
    // correspondents table's.
    virtual void openRecords() = 0;

    // Copy to Computer: the panel's title ("Copy Text Messages", ...), the
    // question asked first, the collection for the chosen answer (false: there
    // is nothing to copy), and the export of what was collected into the
    // folder the user chose.
    virtual QString copyRequestTitle() const = 0;
    virtual CopyQuestion copyQuestion() const = 0;
    virtual bool collectForCopy(CopyScope scope) = 0;
    virtual void writeCollectedToFolder(const QString& folder) = 0;
};
