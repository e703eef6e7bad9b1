#include "NameSheet.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NameSheet::NameSheet(QWidget* parent)
    : QDialog(parent, Qt::Sheet), m_title(new QLabel(this)), m_prompt(new QLabel(this)), m_field(new QLineEdit(this))
{
    setWindowModality(Qt::WindowModal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Return presses OK.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_prompt);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    m_field->setMinimumWidth(300);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Q_EMIT answered(title(), text(), true); });
    connect(buttons, &QDialogButtonBox::rejected, this, &NameSheet::reject);
}

void NameSheet::openWithTitle(const QString& title, const QString& prompt, const QString& text)
{
    m_title->setText(title);
    m_prompt->setText(prompt);
    setWindowTitle(title);
    m_field->setText(text);
    m_field->selectAll();
    m_field->setFocus();
    open();
}

void NameSheet::end()
{
    if (isVisible())
        done(QDialog::Accepted);
}

void NameSheet::reject()
{
    const bool wasOpen = isVisible();
    QDialog::reject();
    if (wasOpen)
        Q_EMIT answered(title(), text(), false);
}

QString NameSheet::title() const
{
    return m_title->text();
}

QString NameSheet::prompt() const
{
    return m_prompt->text();
}

QString NameSheet::text() const
{
    return m_field->text();
}

void NameSheet::setText(const QString& text)
{
    m_field->setText(text);
}
