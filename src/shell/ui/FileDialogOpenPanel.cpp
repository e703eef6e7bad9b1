#include "FileDialogOpenPanel.h"

#include "QBOpenPanel.h"

FileDialogOpenPanel::FileDialogOpenPanel(QWidget& parent) : m_parent(&parent) {}

void FileDialogOpenPanel::beginSheet(const Request& request, DidEnd didEnd)
{
    auto* panel = new QBOpenPanel(request, m_parent.data());
    panel->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(panel, &QDialog::finished, panel, [panel, didEnd = std::move(didEnd)](int result) {
        const bool confirmed = result == QDialog::Accepted;
        didEnd(confirmed, confirmed ? panel->chosenPaths() : QStringList());
    });
    panel->open();
}
