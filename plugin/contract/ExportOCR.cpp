// The plug-in's one export of its own: the registration of the contract
// class in the process-wide class registry. Loading the plug-in registers
// nothing by itself.

#include "ClassRegistry.h"
#include "contract/Contrato_OCR_IMP.h"

#if defined(_WIN32)
#define MORVASK_EXPORT __declspec(dllexport)
#else
#define MORVASK_EXPORT __attribute__((visibility("default")))
#endif

extern "C" MORVASK_EXPORT void RegisterClass()
{
    rtl::ClassRegistry::registerClass(QStringLiteral("TContrato_OCR_IMP"), &TContrato_OCR_IMP::Create);
}
