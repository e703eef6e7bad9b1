#pragma once

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class QWidget;

namespace SRVD {

// The program's interface descriptions ("nibs"), each a function that builds
// a widget tree, found by name.
class NibRegistry {
public:
    using Builder = std::function<QWidget*(QObject* owner)>;

    static NibRegistry& sharedInstance();

    void registerNib(const QString& name, Builder builder);
    // A new widget tree; null when no nib has the name.
    QWidget* load(const QString& name, QObject* owner) const;

    // The nib of a controller class: its name without the last 10 characters
    // ("PrefsViewController" loads "PrefsView"); nothing for a shorter name.
    static std::optional<QString> nibNameForClass(const char* className);

private:
    mutable std::mutex m_mutex;
    std::map<QString, Builder> m_builders;
};

} // namespace SRVD
