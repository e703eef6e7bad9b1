#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

// One modal alert: a message, an informative text and its buttons.
struct AlertRequest {
    enum class Style { Informational, Warning, Critical };
    Style style = Style::Critical;
    QString messageText;
    QString informativeText;
    QStringList buttons;
    // The button that Return presses.
    int defaultButton = 0;
    // The button that Escape presses; none: the last of several.
    std::optional<int> escapeButton;
    // A check box under the text ("Apply to all"); none when empty.
    QString checkboxTitle;
};

struct AlertResponse {
    // The index of the button that dismissed the alert.
    int button = 0;
    bool checkboxChecked = false;
};

// Shows alerts on the main thread. The program's presenter is a modal message
// box over the main window; tests script the answers.
class AlertPresenter {
public:
    virtual ~AlertPresenter() = default;

    // Shows the alert and returns when it is dismissed.
    virtual AlertResponse runModal(const AlertRequest& alert) = 0;
    // Dismisses the open alert as if its button `index` had been pressed;
    // nothing happens when no alert is open.
    virtual void pressButtonOfOpenAlert(int index) = 0;
};

} // namespace platform
