/*
 * Implements the OCR contract by delegating to one capture form, created with the object and owned
 * by it. show() runs the form, and the getters return what the form holds.
 */
#include "contract/Contrato_OCR_IMP.h"

#include "capture/FormOpenALPRImage.h"

// The form has no Qt parent; the unique_ptr alone frees it with this object.
TContrato_OCR_IMP::TContrato_OCR_IMP(QObject *AOwner)
    : rtl::TComponent(AOwner), FFormOpenAlpr(std::make_unique<TOpenALPRImageForm>(nullptr))
{
}

TContrato_OCR_IMP::~TContrato_OCR_IMP() = default;

QObject *TContrato_OCR_IMP::Create(QObject *AOwner)
{
    return new TContrato_OCR_IMP(AOwner);
}

rtl::HResult TContrato_OCR_IMP::QueryInterface(const rtl::TGUID &iid, void **obj)
{
    // Only the contract's IID is answered here; any other goes to the base component.
    if (iid == IMorvaskOCR::IID) {
        *obj = static_cast<IMorvaskOCR *>(this);
        return rtl::kOk;
    }
    return rtl::TComponent::QueryInterface(iid, obj);
}

bool TContrato_OCR_IMP::show()
{
    // True only when the dialog ends with ResultConfirmed; any other close gives false.
    return FFormOpenAlpr->exec() == TOpenALPRImageForm::ResultConfirmed;
}

QString TContrato_OCR_IMP::getplacaProcessada()
{
    return FFormOpenAlpr->processedPlate();
}

QString TContrato_OCR_IMP::getLocalImagemProcessada()
{
    return FFormOpenAlpr->processedFileName();
}

double TContrato_OCR_IMP::getConfiabilidade()
{
    return FFormOpenAlpr->processedConfidence();
}
