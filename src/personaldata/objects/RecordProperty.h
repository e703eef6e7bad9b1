#pragma once

// A field of a record object with its getter `name()` and its setter. A field
// no loader sets keeps its type's empty value: a null QString, an invalid
// QDateTime, no number, false or 0.
#define QB_RECORD_PROPERTY(Type, name, setter)                                                                         \
public:                                                                                                                \
    const Type& name() const                                                                                           \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setter(const Type& value)                                                                                     \
    {                                                                                                                  \
        m_##name = value;                                                                                              \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name{};
