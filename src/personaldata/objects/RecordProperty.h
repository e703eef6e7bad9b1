#pragma once

#include <utility>

// A field of a record object with its getter `name()` and its setter. A field
// no loader sets keeps its type's empty value: a null QString, an invalid
// QDateTime, no number, false or 0. The setter takes its value by value so
// that a caller handing over a temporary or a moved container copies nothing.
#define QB_RECORD_PROPERTY(Type, name, setter)                                                                         \
public:                                                                                                                \
    const Type& name() const                                                                                           \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setter(Type value)                                                                                            \
    {                                                                                                                  \
        m_##name = std::move(value);                                                                                   \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name{};
