#include "MessageBoxPresenter.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>

namespace {
// More lines than this (a list of files that failed, say) would push the
// buttons off the screen: the rest goes into the details, which scroll.
constexpr int kMaxShownLines = 12;

void setInformativeText(QMessageBox& box, const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.size() <= kMaxShownLines) {
        box.setInformativeText(text);
        return;
    }
    box.setInformativeText(lines.mid(0, kMaxShownLines).join(QLatin1Char('\n')) +
                           QStringLiteral("\n… and %1 more (see the details).").arg(lines.size() - kMaxShownLines));
    box.setDetailedText(text);
}
} // namespace

MessageBoxPresenter::MessageBoxPresenter(QWidget* parent) : m_parent(parent) {}

platform::AlertResponse MessageBoxPresenter::runModal(const platform::AlertRequest& alert)
{
    QMessageBox box(m_parent);
    switch (alert.style) {
    case platform::AlertRequest::Style::Critical: box.setIcon(QMessageBox::Critical); break;
    case platform::AlertRequest::Style::Warning: box.setIcon(QMessageBox::Warning); break;
    case platform::AlertRequest::Style::Informational: box.setIcon(QMessageBox::Information); break;
    }
    box.setWindowTitle(QStringLiteral("Quenbar"));
    box.setText(alert.messageText);
    setInformativeText(box, alert.informativeText);
    QList<QPushButton*> buttons;
    const QStringList titles = alert.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : alert.buttons;
    for (const QString& title : titles)
        buttons << box.addButton(title, buttons.isEmpty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    const auto button = [&buttons](int index) { return buttons.value(index, buttons.first()); };
    box.setDefaultButton(button(alert.defaultButton));
    box.setEscapeButton(button(alert.escapeButton.value_or(int(buttons.size()) - 1)));

    QCheckBox* checkbox = nullptr;
    if (!alert.checkboxTitle.isEmpty()) {
        checkbox = new QCheckBox(alert.checkboxTitle, &box);
        box.setCheckBox(checkbox);
    }

    const OpenAlert previous = m_open;
    m_open = {&box, buttons};
    box.exec();
    m_open = previous;
    const int index = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return {index < 0 ? 0 : index, checkbox && checkbox->isChecked()};
}

void MessageBoxPresenter::pressButtonOfOpenAlert(int index)
{
    if (!m_open.box || index < 0 || index >= m_open.buttons.size())
        return;
    if (QPushButton* button = m_open.buttons[index])
        button->click();
}
