#pragma once

#include "NibController.h"

namespace SRVD {

// A controller of a view.
class SRVDViewController : public NibController {
    Q_OBJECT
public:
    QWidget* view() { return loadedNib(); }
};

} // namespace SRVD
