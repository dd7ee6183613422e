#pragma once

#include "Interface.h"
#include "rtl_global.h"

#include <QObject>

namespace rtl
{

// A component: a QObject (its parent is its owner) that answers interface
// queries by identity. Reference counting counts nothing: add-reference and
// release return -1 and never free the object; its owner or creator does.
class RTL_EXPORT TComponent : public QObject, public IInterface
{
    Q_OBJECT

public:
    explicit TComponent(QObject *owner = nullptr);

    HResult QueryInterface(const TGUID &iid, void **obj) override;
    int _AddRef() override { return -1; }
    int _Release() override { return -1; }
};

// The interface I of a component, or null when it does not support it.
template <typename I> I *Supports(QObject *object)
{
    auto *component = qobject_cast<TComponent *>(object);
    return component != nullptr ? Supports<I>(static_cast<IInterface *>(component)) : nullptr;
}

} // namespace rtl
