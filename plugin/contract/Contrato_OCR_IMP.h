#pragma once

#include "Component.h"
#include "Contrato_OCR.h"

#include <memory>

class TOpenALPRImageForm;

// The contract's implementation: owns one capture window for its whole life
// and runs it on each show. Interface references neither keep it alive nor
// free it; its owner or its creator frees it.
class TContrato_OCR_IMP : public rtl::TComponent, public IMorvaskOCR
{
    Q_OBJECT

public:
    explicit TContrato_OCR_IMP(QObject *AOwner = nullptr);
    ~TContrato_OCR_IMP() override;

    // The virtual constructor the class registry hands out.
    static QObject *Create(QObject *AOwner);

    rtl::HResult QueryInterface(const rtl::TGUID &iid, void **obj) override;
    int _AddRef() override { return -1; }
    int _Release() override { return -1; }

    bool show() override;
    QString getplacaProcessada() override;
    QString getLocalImagemProcessada() override;
    double getConfiabilidade() override;

    TOpenALPRImageForm *formOpenAlpr() const { return FFormOpenAlpr.get(); }

private:
    std::unique_ptr<TOpenALPRImageForm> FFormOpenAlpr;
};
