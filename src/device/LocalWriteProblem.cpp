#include "LocalWriteProblem.h"

#include <cerrno>

std::optional<std::string> localWriteProblem(int error, const std::string& folder)
{
    switch (error) {
    case EROFS:
    case EACCES:
    case EPERM: return "The folder (" + folder + ") is read-only. Copy to another folder, or make this one writable.";
    case ENOENT:
    case ENOTDIR: return "The folder (" + folder + ") no longer exists.";
    default: break;
    }
    if (isDiskFullError(error))
        return std::string("The disk is full.");
    return std::nullopt;
}

bool isDiskFullError(int error)
{
    return error == ENOSPC || error == EDQUOT;
}
