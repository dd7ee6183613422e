/*
 * Answers only the root interface identity, handing out this object through it; any other identity
 * nulls the out pointer and returns kNoInterface.
 */
#include "Component.h"

namespace rtl
{

TComponent::TComponent(QObject *owner) : QObject(owner) {}

HResult TComponent::QueryInterface(const TGUID &iid, void **obj)
{
    if (iid == IInterface::IID) {
        *obj = static_cast<IInterface *>(this);
        return kOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace rtl
