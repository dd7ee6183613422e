#pragma once

#include <array>
#include <cstdint>

namespace rtl
{

// An interface identity, laid out as on Windows.
struct TGUID {
    std::uint32_t D1 = 0;
    std::uint16_t D2 = 0;
    std::uint16_t D3 = 0;
    std::array<std::uint8_t, 8> D4{};

    friend constexpr bool operator==(const TGUID &, const TGUID &) = default;
};

using HResult = std::int32_t;
constexpr HResult kOk = 0;
constexpr HResult kNoInterface = static_cast<HResult>(0x80004002u);
#if !defined(_WIN32)
// The names hosts know from Windows, where the system's headers define them
// as macros of the same values (so a host including <windows.h> and this
// header compiles there).
constexpr HResult S_OK = kOk;
constexpr HResult E_NOINTERFACE = kNoInterface;
#endif

// The root interface: query by identity, add-reference, release, in that slot
// order. Interfaces are never deleted through a pointer to them.
class IInterface
{
public:
    static constexpr TGUID IID{0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

    virtual HResult QueryInterface(const TGUID &iid, void **obj) = 0;
    virtual int _AddRef() = 0;
    virtual int _Release() = 0;

protected:
    ~IInterface() = default;
};

// The interface I of an object, or null when the object does not support it.
template <typename I> I *Supports(IInterface *object)
{
    void *result = nullptr;
    if (object == nullptr || object->QueryInterface(I::IID, &result) != kOk)
        return nullptr;
    return static_cast<I *>(result);
}

} // namespace rtl
