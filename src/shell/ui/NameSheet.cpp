#include "NameSheet.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

NameSheet::NameSheet(QWidget* parent) : QDialog(parent, Qt::Sheet), m_title(new QLabel(this)), m_field(new QLineEdit(this))
{
    setWindowModality(Qt::WindowModal);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Return presses OK.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_field);
    layout->addWidget(buttons);
    m_field->setMinimumWidth(300);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(this, &QDialog::finished, this,
            [this](int result) { Q_EMIT answered(title(), text(), result == QDialog::Accepted); });
}

void NameSheet::openWithTitle(const QString& title)
{
    m_title->setText(title);
    setWindowTitle(title);
    m_field->selectAll();
    m_field->setFocus();
    open();
}

QString NameSheet::title() const
{
    return m_title->text();
}

QString NameSheet::text() const
{
    return m_field->text();
}

void NameSheet::setText(const QString& text)
{
    m_field->setText(text);
}
