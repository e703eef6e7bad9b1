#include "SRVDViewController.h"

namespace SRVD {

bool SRVDViewController::init()
{
    const std::optional<QString> name = NibRegistry::nibNameForClass(metaObject()->className());
    if (!name)
        return false;
    m_nibName = *name;
    return true;
}

QWidget* SRVDViewController::view()
{
    if (!m_view)
        m_view = NibRegistry::sharedInstance().load(m_nibName, this);
    return m_view;
}

} // namespace SRVD
