#pragma once

#include <QMetaMethod>
#include <QObject>
#include <QPointer>

namespace SRVD {

// Lets an object keep handling its own delegate calls while passing them on
// to an outside delegate. Calls are named by their normalised signature
// ("tableView(QObject*,int)") and reach invokable methods of either side.
// Neither side is owned.
class DelegateBridge : public QObject {
    Q_OBJECT
public:
    explicit DelegateBridge(QObject* receiver);

    QObject* delegate() const { return m_delegate; }
    void setDelegate(QObject* delegate) { m_delegate = delegate; }

    // Whether the receiver or the delegate has the method.
    bool respondsToSelector(const char* signature) const;
    // The delegate's method when it has one, else the receiver's, else none.
    QMetaMethod methodForSelector(const char* signature) const;

    // Runs the call on the receiver first, when it has the method, then on the
    // delegate, whose answer goes to `result`; on the receiver alone when only
    // it has the method. When neither has it, the delegate refuses it:
    // platform::Exception "NSInvalidArgumentException" is thrown.
    void forwardInvocation(const char* signature, QGenericReturnArgument result = QGenericReturnArgument(),
                           QGenericArgument a0 = QGenericArgument(), QGenericArgument a1 = QGenericArgument(),
                           QGenericArgument a2 = QGenericArgument(), QGenericArgument a3 = QGenericArgument());

    // Sent to the delegate alone, as the perform family of calls is.
    bool performSelector(const char* signature, QGenericReturnArgument result = QGenericReturnArgument(),
                         QGenericArgument a0 = QGenericArgument(), QGenericArgument a1 = QGenericArgument());

private:
    static QMetaMethod find(const QObject* object, const char* signature);

    QPointer<QObject> m_receiver;
    QPointer<QObject> m_delegate;
};

} // namespace SRVD
