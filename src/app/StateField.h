#pragma once

// Observable fields of the application state. Each macro declares the field,
// a getter, a change signal and a plain writer that stores the value and
// emits the signal when it changed; the writer does nothing else (persisting
// a setting or pushing a value to a worker is always an operation of its
// own). Only the state (and its parts) write their own fields. Tests and
// the screenshot program seed a state through the second writer, which asks
// for a key that only their helper can make.

#include <QVariant>

#include <optional>

// What a test helper shows to seed a field; nothing else can make one.
class StateSeedKey {
    StateSeedKey() = default;
    friend class AppStateTestAccess;
};

// The writer every field has: stores the value and announces a change.
#define QM_ASSIGN_(Type, name, Name)                                                               \
    void assign##Name(const Type& value) {                                                         \
        if (m_##name == value) {                                                                   \
            return;                                                                                \
        }                                                                                          \
        m_##name = value;                                                                          \
        Q_EMIT name##Changed();                                                                    \
    }

// A field only C++ reads (records, optional records); views reach it through
// their C++ helpers, which follow the change signal.
#define QM_FIELD(Type, name, Name)                                                                 \
public:                                                                                            \
    const Type& name() const {                                                                     \
        return m_##name;                                                                           \
    }                                                                                              \
    void assign##Name(const Type& value, StateSeedKey) {                                           \
        assign##Name(value);                                                                       \
    }                                                                                              \
                                                                                                   \
protected:                                                                                         \
    QM_ASSIGN_(Type, name, Name)                                                                   \
public:                                                                                            \
    Q_SIGNAL void name##Changed();                                                                 \
                                                                                                   \
private:                                                                                           \
    Type m_##name{};

// A part the state owns for the life of the process, with fields and
// operations of its own: QML reaches it as a constant property, C++ through
// the getter. The owner holds it as `name_`; its header is app/Type.h.
#define QM_PART(Type, name)                                                                        \
    Q_PROPERTY(Type* name READ name CONSTANT)                                                      \
    Q_MOC_INCLUDE(<app / Type.h>)                                                                  \
public:                                                                                            \
    Type* name() const {                                                                           \
        return name##_.get();                                                                      \
    }

// A field QML reads directly (bool, number, QString, QStringList, enum, gadget).
#define QM_PROPERTY(Type, name, Name)                                                              \
    Q_PROPERTY(Type name READ name NOTIFY name##Changed)                                           \
    QM_FIELD(Type, name, Name)

// An optional field; QML sees the value, or null when it is absent.
#define QM_OPTIONAL_PROPERTY(Type, name, Name)                                                     \
    Q_PROPERTY(QVariant name READ name##Variant NOTIFY name##Changed)                              \
public:                                                                                            \
    QVariant name##Variant() const {                                                               \
        return m_##name ? QVariant::fromValue(*m_##name) : QVariant();                             \
    }                                                                                              \
    QM_FIELD(std::optional<Type>, name, Name)

// A read-only field of a controller that only C++ reads: readers and the
// change signal are public, the writer is not.
#define QM_READONLY_FIELD(Type, name, Name)                                                        \
public:                                                                                            \
    const Type& name() const {                                                                     \
        return m_##name;                                                                           \
    }                                                                                              \
    Q_SIGNAL void name##Changed();                                                                 \
                                                                                                   \
private:                                                                                           \
    QM_ASSIGN_(Type, name, Name)                                                                   \
    Type m_##name{};

// A read-only field of a controller that QML reads too.
#define QM_READONLY_PROPERTY(Type, name, Name)                                                     \
    Q_PROPERTY(Type name READ name NOTIFY name##Changed)                                           \
    QM_READONLY_FIELD(Type, name, Name)

#define QM_READONLY_OPTIONAL_PROPERTY(Type, name, Name)                                            \
    Q_PROPERTY(QVariant name READ name##Variant NOTIFY name##Changed)                              \
public:                                                                                            \
    QVariant name##Variant() const {                                                               \
        return m_##name ? QVariant::fromValue(*m_##name) : QVariant();                             \
    }                                                                                              \
    QM_READONLY_FIELD(std::optional<Type>, name, Name)
