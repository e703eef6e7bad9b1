#pragma once

#include "platform/AlertPresenter.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QMessageBox;
class QPushButton;
class QWidget;

// Alerts as modal message boxes over the main window.
class MessageBoxPresenter : public platform::AlertPresenter {
public:
    explicit MessageBoxPresenter(QWidget* parent = nullptr);

    void setParent(QWidget* parent) { m_parent = parent; }

    platform::AlertResponse runModal(const platform::AlertRequest& alert) override;
    void pressButtonOfOpenAlert(int index) override;

private:
    QPointer<QWidget> m_parent;
    struct OpenAlert {
        QPointer<QMessageBox> box;
        QList<QPushButton*> buttons;
    };
    OpenAlert m_open;
};
