#pragma once

#include "platform/AlertPresenter.h"

#include <deque>
#include <functional>
#include <vector>

namespace testsupport {

// Records every alert shown and answers each with the next scripted button
// and check-box state (the first button, unchecked, when the script has run out).
class ScriptedAlertPresenter : public platform::AlertPresenter {
public:
    platform::AlertResponse runModal(const platform::AlertRequest& alert) override
    {
        shown.push_back(alert);
        if (onShown)
            onShown();
        if (answers.empty())
            return {};
        const platform::AlertResponse answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void pressButtonOfOpenAlert(int index) override { pressed.push_back(index); }

    std::deque<platform::AlertResponse> answers;
    std::vector<platform::AlertRequest> shown;
    std::vector<int> pressed;
    // Runs while each alert is up, before it is answered.
    std::function<void()> onShown;
};

} // namespace testsupport
