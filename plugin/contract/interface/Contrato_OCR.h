#pragma once

// The contract between a host and the plate-reading plug-in. Hosts compile
// this declaration into themselves; identity and slot order are the contract.

#include "Interface.h"

#include <QString>

class IMorvaskOCR : public rtl::IInterface
{
public:
    static constexpr rtl::TGUID IID{
        0xEEEA7AA7, 0xE103, 0x476D, {0x94, 0xC8, 0x33, 0xF2, 0x1E, 0xC6, 0xE1, 0xDC}};

    // Runs the capture window modally; true when the operator confirmed.
    virtual bool show() = 0;
    // The last reading shown: plate text, saved picture path, confidence (%).
    virtual QString getplacaProcessada() = 0;
    virtual QString getLocalImagemProcessada() = 0;
    virtual double getConfiabilidade() = 0;

protected:
    ~IMorvaskOCR() = default;
};
