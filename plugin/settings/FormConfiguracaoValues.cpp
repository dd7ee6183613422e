// The settings holder's values: each setting read from and written to its
// field of the dialog, and the camera address built from them.

#include "settings/FormConfiguracao.h"

#include "ui_FormConfiguracao.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <utility>

QString TFormConfigura::getCOUNTRY() const
{
    return lbeCOUNTRY->text();
}

void TFormConfigura::setCOUNTRY(const QString &AValue)
{
    lbeCOUNTRY->setText(AValue);
}

QString TFormConfigura::getCONFIG_FILE() const
{
    return lbeConfig_File->text();
}

void TFormConfigura::setCONFIG_FILE(const QString &AValue)
{
    lbeConfig_File->setText(AValue);
}

QString TFormConfigura::getRUNTIME_DIR() const
{
    return lbeRuntime_Dir->text();
}

void TFormConfigura::setRUNTIME_DIR(const QString &AValue)
{
    lbeRuntime_Dir->setText(AValue);
}

QString TFormConfigura::getPORCENTAGEM_ACERTO() const
{
    return lbePorcentagemAcerto->text();
}

void TFormConfigura::setPORCENTAGEM_ACERTO(const QString &AValue)
{
    lbePorcentagemAcerto->setText(AValue);
}

bool TFormConfigura::getPROC_AUTOMATICO() const
{
    return checkProcAuto->isChecked();
}

void TFormConfigura::setPROC_AUTOMATICO(bool AValue)
{
    checkProcAuto->setChecked(AValue);
}

QString TFormConfigura::getHOST() const
{
    return lbeHost->text();
}

void TFormConfigura::setHOST(const QString &AValue)
{
    lbeHost->setText(AValue);
}

QString TFormConfigura::getPORT() const
{
    return lbePort->text();
}

void TFormConfigura::setPORT(const QString &AValue)
{
    lbePort->setText(AValue);
}

QString TFormConfigura::getUSER() const
{
    return lbeUser->text();
}

void TFormConfigura::setUSER(const QString &AValue)
{
    lbeUser->setText(AValue);
}

QString TFormConfigura::getPASS() const
{
    return lbePass->text();
}

void TFormConfigura::setPASS(const QString &AValue)
{
    lbePass->setText(AValue);
}

QString TFormConfigura::getCHANNEL() const
{
    return lbeChannel->text();
}

void TFormConfigura::setCHANNEL(const QString &AValue)
{
    lbeChannel->setText(AValue);
}

QString TFormConfigura::getMETHOD() const
{
    return lbeMetodo->text();
}

void TFormConfigura::setMETHOD(const QString &AValue)
{
    lbeMetodo->setText(AValue);
}

TAuthentication_Type TFormConfigura::getAUTHTYPE() const
{
    const int position = comboAuthentication->currentIndex();
    return position < 0 ? taNONE : static_cast<TAuthentication_Type>(position);
}

void TFormConfigura::setAUTHTYPE(TAuthentication_Type AValue)
{
    comboAuthentication->setCurrentIndex(AValue);
}

QString TFormConfigura::getHOST_PATTERN() const
{
    return bteHostPattern->text();
}

void TFormConfigura::setHOST_PATTERN(const QString &AValue)
{
    bteHostPattern->setText(AValue);
}

QString TFormConfigura::getLOCAL_IMAGEM() const
{
    return bteCaminhoImagem->text();
}

void TFormConfigura::setLOCAL_IMAGEM(const QString &AValue)
{
    bteCaminhoImagem->setText(AValue);
}

QString TFormConfigura::getUrlCamera() const
{
    const QString host = getHOST();
    const QString pattern = getHOST_PATTERN();
    return TStrUriParams::builder(pattern)
        ->paramValue(QStringLiteral("{host}"), host)
        ->paramValue(QStringLiteral("{user}"), getUSER())
        ->paramValue(QStringLiteral("{password}"), getPASS())
        ->paramValue(QStringLiteral("{port}"), getPORT())
        // The bare word, without braces: "{channel}" keeps its braces.
        ->paramValue(QStringLiteral("channel"), getCHANNEL())
        ->toString();
}

TStrUriParams::TStrUriParams(QString ABase) : base(std::move(ABase)) {}

TStrUriParams *TStrUriParams::builder(const QString &base)
{
    return new TStrUriParams(base);
}

TStrUriParams *TStrUriParams::paramValue(const QString &param, const QString &value)
{
    // QString::replace scans the text as it was, so an inserted value is not
    // searched again within this step.
    if (!param.isEmpty())
        base.replace(param, value, Qt::CaseInsensitive);
    return this;
}

QString TStrUriParams::toString()
{
    QString text = std::move(base);
    delete this;
    return text;
}
