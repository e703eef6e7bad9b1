#include "NibController.h"

namespace SRVD {

bool NibController::init()
{
    const std::optional<QString> name = NibRegistry::nibNameForClass(metaObject()->className());
    if (!name)
        return false;
    m_nibName = *name;
    return true;
}

QWidget* NibController::loadedNib()
{
    if (!m_loaded)
        m_loaded = NibRegistry::sharedInstance().load(m_nibName, this);
    return m_loaded;
}

} // namespace SRVD
