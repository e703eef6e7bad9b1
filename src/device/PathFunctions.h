#pragma once

#include <string>

// Path helpers shared by the session's file operations and transfers.

// "." and "..", which listings include.
bool isDotEntry(const std::string& name);
// The folder path and the name, with one "/" between them.
std::string childPath(const std::string& folder, const std::string& name);
// The folder holding `path`: "/" for an item at the root, "." for a bare name.
std::string parentFolder(const std::string& path);
// A listed name that can safely become one path component: not empty, not a
// dot entry, no "/" and no NUL.
bool isSafeEntryName(const std::string& name);
// A bundle identifier from the device that can name its icon file
// "<identifier>.png" in the cache folder: a safe entry name within the
// file-system name limit with the extension added.
bool isUsableBundleIdentifier(const std::string& identifier);
// A short hidden name beside `path` for one stage of its replacement
// ("partial", "1", ...): whatever the item's own name, up to the 255 bytes a
// device accepts, the name made from it fits too.
std::string hiddenWorkPath(const std::string& path, const std::string& stage);
// The path a file is written under on the device until it is complete: a
// hidden name beside it, of this upload's own by its `token` (no two uploads
// share one).
std::string partialDevicePath(const std::string& devicePath, const std::string& token);
