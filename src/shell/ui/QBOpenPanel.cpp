#include "QBOpenPanel.h"

#include <QAbstractItemView>
#include <QDir>
#include <QFileSystemModel>
#include <QItemSelectionModel>
#include <QLineEdit>

QBOpenPanel::QBOpenPanel(const OpenPanelPresenter::Request& request, QWidget* parent)
    : QFileDialog(parent), m_prompt(request.prompt),
      m_filesAndFolders(request.canChooseFiles && request.canChooseDirectories)
{
    // The desktop's own dialogs cannot take files and folders together, nor be a sheet.
    setOption(QFileDialog::DontUseNativeDialog);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(request.title);
    setAcceptMode(QFileDialog::AcceptOpen);
    setOption(QFileDialog::ReadOnly, !request.canCreateDirectories);
    if (!request.canChooseFiles) {
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
    } else {
        setFileMode(request.allowsMultipleSelection ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    // Without a folder of its own (or once it is gone) the panel starts at home.
    const bool startThere = !request.startFolder.isEmpty() && QDir(request.startFolder).exists();
    setDirectory(startThere ? request.startFolder : QDir::homePath());
    setLabelText(QFileDialog::Accept, m_prompt);
    // A selected folder would turn the button into "Open"; here it confirms.
    if (m_filesAndFolders) {
        for (QAbstractItemView* view : findChildren<QAbstractItemView*>()) {
            if (view->objectName() != QLatin1String("listView") && view->objectName() != QLatin1String("treeView"))
                continue;
            connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, &QBOpenPanel::keepPrompt);
        }
        if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(name, &QLineEdit::textChanged, this, &QBOpenPanel::keepPrompt);
    }
}

void QBOpenPanel::keepPrompt()
{
    setLabelText(QFileDialog::Accept, m_prompt);
}

QStringList QBOpenPanel::selectedInListing() const
{
    const QString shown = viewMode() == QFileDialog::Detail ? QStringLiteral("treeView") : QStringLiteral("listView");
    const auto* view = findChild<QAbstractItemView*>(shown);
    QStringList paths;
    if (!view || !view->selectionModel())
        return paths;
    for (const QModelIndex& row : view->selectionModel()->selectedRows())
        paths << row.data(QFileSystemModel::FilePathRole).toString();
    return paths;
}

void QBOpenPanel::accept()
{
    if (m_filesAndFolders) {
        const QStringList selected = selectedInListing();
        if (!selected.isEmpty()) {
            m_chosen = selected;
            // Past QFileDialog::accept, which would open a chosen folder instead of returning it.
            QDialog::accept(); // NOLINT(bugprone-parent-virtual-call)
            return;
        }
    }
    QFileDialog::accept();
}

QStringList QBOpenPanel::chosenPaths() const
{
    return m_chosen.isEmpty() ? selectedFiles() : m_chosen;
}
