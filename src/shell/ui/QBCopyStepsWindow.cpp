#include "QBCopyStepsWindow.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
constexpr int kFractionSteps = 1000;
}

QBCopyStepsWindow::QBCopyStepsWindow(QWidget* parent)
    : QDialog(parent, Qt::Sheet), m_text(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_stop(new QPushButton(QStringLiteral("Stop"), this))
{
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Quenbar"));
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(360);
    m_bar->setTextVisible(false);
    m_stop->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_stop);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    connect(m_stop, &QPushButton::clicked, this, &QBCopyStepsWindow::stopRequested);
}

void QBCopyStepsWindow::setText(const QString& text)
{
    m_text->setText(text);
}

void QBCopyStepsWindow::setProgress(double value, double maximum, bool indeterminate)
{
    if (indeterminate) {
        m_bar->setRange(0, 0);
        return;
    }
    if (maximum <= 1) {
        m_bar->setRange(0, kFractionSteps);
        m_bar->setValue(int(std::lround(value * kFractionSteps)));
    } else {
        m_bar->setRange(0, int(std::min(maximum, 2e9)));
        m_bar->setValue(int(std::min(value, maximum)));
    }
}

void QBCopyStepsWindow::setStopButtonVisible(bool visible)
{
    m_stop->setVisible(visible);
}

void QBCopyStepsWindow::dismiss()
{
    hide();
    destroy();
}
