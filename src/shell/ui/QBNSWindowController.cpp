#include "QBNSWindowController.h"

#include "platform/Dispatcher.h"
#include "platform/Workers.h"
#include "uibase/ui/NamedImages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 32;
}

QBNSWindowController::QBNSWindowController(const InfoWindowPresenter::Info& info, SizeOfPath sizeOfPath,
                                           platform::Workers& workers, platform::Dispatcher& dispatcher,
                                           QWidget* parent)
    : QDialog(parent), m_pathText(info.pathText), m_sizeOfPath(std::move(sizeOfPath)), m_workers(workers),
      m_dispatcher(dispatcher), m_form(new QFormLayout)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("%1 Info").arg(info.nameText));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("fileIconImage"));
    const QIcon image = info.iconImageName.isEmpty() ? NamedImages::iconForFileType(info.iconFileType)
                                                     : NamedImages::image(info.iconImageName);
    icon->setPixmap(image.pixmap(kIconSize, kIconSize));
    auto* name = new QLabel(info.nameText, this);
    name->setObjectName(QStringLiteral("fileNameTextField"));
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    auto* header = new QHBoxLayout;
    header->addWidget(icon);
    header->addWidget(name, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addLayout(m_form);
    addField(QStringLiteral("fileKindTextField"), QStringLiteral("Kind:"), info.kindText);
    m_fileSizeTextField = addField(QStringLiteral("fileSizeTextField"), QStringLiteral("Size:"),
                                   QStringLiteral("Calculating..."));
    addField(QStringLiteral("filePathTextField"), QStringLiteral("Where:"), info.pathText);
    addField(QStringLiteral("creationDateTextField"), QStringLiteral("Created:"), info.creationText);
    addField(QStringLiteral("modificationDateTextField"), QStringLiteral("Modified:"), info.modificationDateText);
    setMinimumWidth(320);
}

QLabel* QBNSWindowController::addField(const QString& name, const QString& label, const QString& text)
{
    auto* field = new QLabel(text, this);
    field->setObjectName(name);
    field->setTextInteractionFlags(Qt::TextSelectableByMouse);
    field->setWordWrap(true);
    m_form->addRow(label, field);
    return field;
}

void QBNSWindowController::windowDidLoad()
{
    // The window may be closed before the size arrives: the answer then finds no field.
    m_workers.start("Get Info size", [sizeOfPath = m_sizeOfPath, path = m_pathText, &dispatcher = m_dispatcher,
                                      field = QPointer<QLabel>(m_fileSizeTextField)]() mutable {
        const QString size = sizeOfPath(path);
        dispatcher.post([field = std::move(field), size] {
            if (field)
                field->setText(size);
        });
    });
}
