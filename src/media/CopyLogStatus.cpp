/*
 * Picks one of three pictures by an exact, case-sensitive match of the status.
 */
#include "CopyLogStatus.h"

#include "platform/Paths.h"

#include <QString>

namespace {

QImage resourceImage(const char* name)
{
    return QImage(QString::fromStdString(platform::Paths::resource(name)));
}

} // namespace

QImage CopyLogStatus::image(QStringView status)
{
    // The first call loads all three; C++ makes concurrent first calls wait for that
    // initialization.
    static const QImage copied = resourceImage("images/statusOK.png");
    static const QImage duplicate = resourceImage("images/statusDuplicate.png");
    static const QImage error = resourceImage("images/statusError.png");
    if (status == u"Copied")
        return copied;
    return status == u"Duplicate" ? duplicate : error;
}
