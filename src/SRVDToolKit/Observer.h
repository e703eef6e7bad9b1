#pragma once

#include "Object.h"

namespace SRVD {

class Notification;

// Receives the notifications of the toolkit's notification centre.
class Observer : public Object {
public:
    virtual ~Observer() {}
    virtual void notify(const Notification& notification) = 0;
};

} // namespace SRVD
