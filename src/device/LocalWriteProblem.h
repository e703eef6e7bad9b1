#pragma once

#include <optional>
#include <string>

// Why this computer refused to make or write an item in `folder` (errno
// `error`), in the user's words, for the causes the user can act on: the
// folder is read-only, no longer exists, or its disk is full. None for any
// other cause.
std::optional<std::string> localWriteProblem(int error, const std::string& folder);
// Whether `error` says that the disk is full.
bool isDiskFullError(int error);
