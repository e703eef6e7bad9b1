#pragma once

#include <QString>

#include <string>

// Path texts as the device model builds and checks them, for device paths and
// paths of this computer alike ("/"-separated).

// The last component, trailing slashes ignored: "/a/b/" gives "b", "/" gives "/".
QString lastPathComponent(const QString& path);
// The path without its last component: "/a/b" gives "/a", "/a" gives "/".
QString parentFolderPath(const QString& path);
// The name inside a folder, with one "/" between them ("/" + name at the top).
QString childItemPath(const QString& folder, const QString& name);
// The name without its last extension: "a.tar.gz" gives "a.tar"; ".profile" stays.
QString deletingPathExtension(const QString& name);
// A name the user typed for a new item: not empty, not "." or "..", no "/",
// no NUL, and within the file-system name limit.
bool isUsableItemName(const QString& name);
// A new folder of its own inside `base` ("<base>/<prefix>XXXXXX", mode 0700);
// empty when it cannot be made.
std::string makePrivateFolder(const std::string& base, const std::string& prefix);
// makePrivateFolder for copies handed to another application; throws
// platform::Exception when it cannot be made.
QString makeCopiesFolder(const std::string& base, const std::string& prefix);
