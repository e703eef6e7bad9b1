#pragma once

#include "uibase/OpenPanelPresenter.h"

#include <stdexcept>
#include <utility>
#include <vector>

namespace testsupport {

// The panel stays up until the test ends it as the user would.
class ScriptedOpenPanel : public OpenPanelPresenter {
public:
    void beginSheet(const Request& request, DidEnd didEnd) override
    {
        requests.push_back(request);
        m_didEnd = std::move(didEnd);
    }
    bool isOpen() const { return bool(m_didEnd); }
    void end(bool confirmed, const QStringList& paths)
    {
        if (!m_didEnd)
            throw std::logic_error("no open panel to end");
        std::exchange(m_didEnd, nullptr)(confirmed, paths);
    }

    std::vector<Request> requests;

private:
    DidEnd m_didEnd;
};

} // namespace testsupport
