#include "DelegateBridge.h"

#include "platform/Exception.h"

#include <QMetaObject>

namespace SRVD {

DelegateBridge::DelegateBridge(QObject* receiver) : m_receiver(receiver) {}

QMetaMethod DelegateBridge::find(const QObject* object, const char* signature)
{
    if (!object || !signature)
        return {};
    const QMetaObject* meta = object->metaObject();
    const int index = meta->indexOfMethod(QMetaObject::normalizedSignature(signature).constData());
    return index < 0 ? QMetaMethod() : meta->method(index);
}

bool DelegateBridge::respondsToSelector(const char* signature) const
{
    return find(m_receiver, signature).isValid() || find(m_delegate, signature).isValid();
}

QMetaMethod DelegateBridge::methodForSelector(const char* signature) const
{
    const QMetaMethod delegateMethod = find(m_delegate, signature);
    return delegateMethod.isValid() ? delegateMethod : find(m_receiver, signature);
}

void DelegateBridge::forwardInvocation(const char* signature, QGenericReturnArgument result, QGenericArgument a0,
                                       QGenericArgument a1, QGenericArgument a2, QGenericArgument a3)
{
    const QMetaMethod onReceiver = find(m_receiver, signature);
    const QMetaMethod onDelegate = find(m_delegate, signature);
    if (onReceiver.isValid()) {
        onReceiver.invoke(m_receiver, Qt::DirectConnection, onDelegate.isValid() ? QGenericReturnArgument() : result,
                          a0, a1, a2, a3);
    }
    if (onDelegate.isValid()) {
        onDelegate.invoke(m_delegate, Qt::DirectConnection, result, a0, a1, a2, a3);
        return;
    }
    if (!onReceiver.isValid()) {
        const QString name = m_delegate ? QString::fromLatin1(m_delegate->metaObject()->className())
                                        : QStringLiteral("nil");
        throw platform::Exception("NSInvalidArgumentException",
                                  QStringLiteral("-[%1 %2]: unrecognized selector sent to instance")
                                      .arg(name, QString::fromLatin1(signature))
                                      .toStdString());
    }
}

bool DelegateBridge::performSelector(const char* signature, QGenericReturnArgument result, QGenericArgument a0,
                                     QGenericArgument a1)
{
    const QMetaMethod method = find(m_delegate, signature);
    return method.isValid() && method.invoke(m_delegate, Qt::DirectConnection, result, a0, a1);
}

} // namespace SRVD
