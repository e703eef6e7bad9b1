#include "UUID.h"

namespace SRVD {

UUID::UUID() : m_uuidRef(QUuid::createUuid()), m_identifier(m_uuidRef.toString(QUuid::WithoutBraces).toUpper()) {}

} // namespace SRVD
