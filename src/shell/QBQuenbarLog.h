#pragma once

#include "platform/Exception.h"

#include <QString>

#include <optional>

// An exception paired with the title it is logged under.
struct QBQuenbarLog {
    QString exeptionTitle;
    std::optional<platform::Exception> exeption;
};
