#pragma once

#include "platform/AlertPresenter.h"

#include <deque>
#include <vector>

namespace testsupport {

// Records every alert shown and answers each with the next scripted button
// (the first button when the script has run out).
class ScriptedAlertPresenter : public platform::AlertPresenter {
public:
    int runModal(const platform::AlertRequest& alert) override
    {
        shown.push_back(alert);
        if (answers.empty())
            return 0;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void pressButtonOfOpenAlert(int index) override { pressed.push_back(index); }

    std::deque<int> answers;
    std::vector<platform::AlertRequest> shown;
    std::vector<int> pressed;
};

} // namespace testsupport
