#pragma once

namespace SRVD {

// The empty root of the toolkit's class layer; also the value type that
// notifications carry.
class Object {
public:
    ~Object() {}
};

} // namespace SRVD
