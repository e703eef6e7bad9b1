#pragma once

#include "uibase/OpenPanelPresenter.h"

#include <QFileDialog>

// The open panel of one request, window-modal over the main window. Besides
// what a file dialog chooses by itself it can take files and folders together,
// several at once, as an upload wants them: the confirming button takes the
// rows selected in the listing, while a double click still opens a folder.
class QBOpenPanel : public QFileDialog {
    Q_OBJECT
public:
    QBOpenPanel(const OpenPanelPresenter::Request& request, QWidget* parent);

    // What the user chose, in the panel's order.
    QStringList chosenPaths() const;

    void accept() override;

private:
    QStringList selectedInListing() const;
    void keepPrompt();

    const QString m_prompt;
    const bool m_filesAndFolders;
    QStringList m_chosen;
};
