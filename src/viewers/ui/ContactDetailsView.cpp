#include "ContactDetailsView.h"

#include "uibase/ui/NamedImages.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QVBoxLayout>

namespace {
constexpr int kPhotoSize = 80;

// Device data is shown as it is, never read as markup.
QLabel* textLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    return label;
}
} // namespace

ContactDetailsView::ContactDetailsView(QWidget* parent) : QScrollArea(parent)
{
    auto* panel = new QWidget;
    auto* layout = new QVBoxLayout(panel);
    auto* header = new QHBoxLayout;
    m_photo = new QLabel(panel);
    m_photo->setFixedSize(kPhotoSize, kPhotoSize);
    m_photo->setAlignment(Qt::AlignCenter);
    auto* names = new QVBoxLayout;
    m_name = textLabel(panel);
    QFont bold = m_name->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.4);
    m_name->setFont(bold);
    m_personName = textLabel(panel);
    m_name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_personName->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    names->addWidget(m_name);
    names->addWidget(m_personName);
    header->addWidget(m_photo, 0, Qt::AlignTop);
    header->addLayout(names, 1);
    // Nothing in the header may grow: the panel's spare height goes below the note.
    header->setAlignment(names, Qt::AlignTop);
    layout->addLayout(header);
    layout->addSpacing(12);
    m_lines = new QGridLayout;
    m_lines->setColumnStretch(1, 1);
    m_lines->setHorizontalSpacing(12);
    layout->addLayout(m_lines);
    m_separator = new QFrame(panel);
    m_separator->setFrameShape(QFrame::HLine);
    m_separator->setFrameShadow(QFrame::Sunken);
    layout->addWidget(m_separator);
    m_noteLabel = textLabel(panel);
    m_note = textLabel(panel);
    layout->addWidget(m_noteLabel);
    layout->addWidget(m_note);
    layout->addStretch();
    setWidget(panel);
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    clear();
}

void ContactDetailsView::clear()
{
    showContent({});
    m_photo->clear();
}

void ContactDetailsView::showContent(const ContactPanelContent& content)
{
    m_name->setText(content.name);
    m_personName->setText(content.personName);
    m_personName->setVisible(!content.personName.isEmpty());
    const QIcon placeholder = NamedImages::image(QString::fromLatin1(ContactPanelContent::kNoPhotoImage));
    m_photo->setPixmap(content.photo.isNull()
                           ? placeholder.pixmap(kPhotoSize, kPhotoSize)
                           : QPixmap::fromImage(content.photo.scaled(kPhotoSize, kPhotoSize, Qt::KeepAspectRatio,
                                                                     Qt::SmoothTransformation)));
    while (QLayoutItem* item = m_lines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    int row = 0;
    for (const ContactPanelContent::Line& line : content.lines) {
        QLabel* label = textLabel(widget());
        label->setText(line.label);
        label->setAlignment(Qt::AlignRight | Qt::AlignTop);
        label->setForegroundRole(QPalette::PlaceholderText);
        QLabel* value = textLabel(widget());
        value->setText(line.value);
        m_lines->addWidget(label, row, 0);
        m_lines->addWidget(value, row, 1);
        ++row;
    }
    const bool hasNote = !content.note.isEmpty();
    m_separator->setVisible(hasNote);
    m_noteLabel->setText(content.noteLabel);
    m_noteLabel->setVisible(hasNote);
    m_note->setText(content.note);
    m_note->setVisible(hasNote);
}

QStringList ContactDetailsView::shownLines() const
{
    QStringList lines;
    for (int row = 0; row < m_lines->rowCount(); ++row) {
        const QLayoutItem* label = m_lines->itemAtPosition(row, 0);
        const QLayoutItem* value = m_lines->itemAtPosition(row, 1);
        if (label && value)
            lines << static_cast<QLabel*>(label->widget())->text() + QStringLiteral(": ") +
                         static_cast<QLabel*>(value->widget())->text();
    }
    return lines;
}

QString ContactDetailsView::shownName() const
{
    return m_name->text();
}

QString ContactDetailsView::shownPersonName() const
{
    return m_personName->text();
}

QString ContactDetailsView::shownNote() const
{
    return m_note->text();
}
