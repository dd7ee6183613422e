// The settings under the names hosts and stored code know: each getter
// reads the dialog's value, each setter changes it and its field.

#include "settings/FormConfiguracao.h"

#include <QCheckBox>
#include <QComboBox>

// Returns the stored code, not what the list shows; a new choice counts only once it is saved.
QString TFormConfigura::getCOUNTRY() const
{
    return m_settings.country;
}

void TFormConfigura::setCOUNTRY(const QString &AValue)
{
    // Stored exactly as given; the list then selects it ignoring case, or adds it as unknown.
    m_settings.country = AValue;
    showCountry(AValue);
}

QString TFormConfigura::getCONFIG_FILE() const
{
    return m_settings.configFile;
}

void TFormConfigura::setCONFIG_FILE(const QString &AValue)
{
    changeText(&Settings::configFile, AValue);
}

QString TFormConfigura::getRUNTIME_DIR() const
{
    return m_settings.runtimeDir;
}

void TFormConfigura::setRUNTIME_DIR(const QString &AValue)
{
    changeText(&Settings::runtimeDir, AValue);
}

QString TFormConfigura::getPORCENTAGEM_ACERTO() const
{
    return m_settings.threshold;
}

void TFormConfigura::setPORCENTAGEM_ACERTO(const QString &AValue)
{
    changeText(&Settings::threshold, AValue);
}

bool TFormConfigura::getPROC_AUTOMATICO() const
{
    return m_settings.automatic;
}

void TFormConfigura::setPROC_AUTOMATICO(bool AValue)
{
    m_settings.automatic = AValue;
    // The value changes first, so the check box shows what the getter will return.
    checkProcAuto->setChecked(AValue);
}

QString TFormConfigura::getHOST() const
{
    return m_settings.host;
}

void TFormConfigura::setHOST(const QString &AValue)
{
    changeText(&Settings::host, AValue);
}

QString TFormConfigura::getPORT() const
{
    return m_settings.port;
}

void TFormConfigura::setPORT(const QString &AValue)
{
    changeText(&Settings::port, AValue);
}

QString TFormConfigura::getUSER() const
{
    return m_settings.user;
}

void TFormConfigura::setUSER(const QString &AValue)
{
    changeText(&Settings::user, AValue);
}

QString TFormConfigura::getPASS() const
{
    return m_settings.password;
}

void TFormConfigura::setPASS(const QString &AValue)
{
    changeText(&Settings::password, AValue);
}

QString TFormConfigura::getCHANNEL() const
{
    return m_settings.channel;
}

void TFormConfigura::setCHANNEL(const QString &AValue)
{
    changeText(&Settings::channel, AValue);
}

QString TFormConfigura::getMETHOD() const
{
    return m_settings.method;
}

void TFormConfigura::setMETHOD(const QString &AValue)
{
    changeText(&Settings::method, AValue);
}

TAuthentication_Type TFormConfigura::getAUTHTYPE() const
{
    // Settings::authType turns the stored position into the type; per the header, none chosen
    // reads as taNONE.
    return m_settings.authType();
}

void TFormConfigura::setAUTHTYPE(TAuthentication_Type AValue)
{
    // taNONE and taDIGEST are stored as their positions; any other value is stored as -1 (none
    // chosen).
    m_settings.authentication = AValue == taNONE || AValue == taDIGEST ? int(AValue) : -1;
    // The list shows DIGEST only for taDIGEST, and "NINGUNA" for everything else, including -1.
    comboAuthentication->setCurrentIndex(AValue == taDIGEST ? int(taDIGEST) : int(taNONE));
}

QString TFormConfigura::getHOST_PATTERN() const
{
    return m_settings.hostPattern;
}

void TFormConfigura::setHOST_PATTERN(const QString &AValue)
{
    changeText(&Settings::hostPattern, AValue);
}

QString TFormConfigura::getLOCAL_IMAGEM() const
{
    return m_settings.pictureFolder;
}

void TFormConfigura::setLOCAL_IMAGEM(const QString &AValue)
{
    changeText(&Settings::pictureFolder, AValue);
}

QString TFormConfigura::getUrlCamera() const
{
    // Built from the stored value, so fields edited but not yet saved do not change the address.
    return m_settings.cameraAddress();
}
