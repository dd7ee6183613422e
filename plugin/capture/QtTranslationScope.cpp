/*
 * Installs Qt's Spanish catalogue, when one is found, and a small override translator for the
 * lifetime of the object. Both are removed again on destruction.
 */
#include "capture/QtTranslationScope.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace
{

const QString kQtCatalogue = QStringLiteral("qtbase_es");

// Qt's texts that the operator knows by other words.
class OwnWords : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // An empty result means no translation here, so Qt asks the next installed translator.
        if (qstrcmp(context, "QMessageBox") != 0)
            return QString();
        if (qstrcmp(sourceText, "Show Details...") == 0)
            return QStringLiteral("Mostrar detalles…");
        if (qstrcmp(sourceText, "Hide Details...") == 0)
            return QStringLiteral("Ocultar detalles…");
        return QString();
    }

    // Reports itself as holding translations, although nothing is loaded into it.
    bool isEmpty() const override { return false; }
};

std::unique_ptr<QTranslator> qtTranslation()
{
    auto translator = std::make_unique<QTranslator>();
    // Qt's own translations folder is tried before the one beside the program, and the first that
    // loads wins.
    const QStringList folders{
        QLibraryInfo::path(QLibraryInfo::TranslationsPath),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"))};
    for (const QString &folder : folders) {
        if (translator->load(kQtCatalogue, folder))
            return translator;
    }
    // A null result makes the constructor install only the override words.
    return nullptr;
}

} // namespace

QtTranslationScope::QtTranslationScope() : m_qt(qtTranslation()), m_own(std::make_unique<OwnWords>())
{
    // The last installed is asked first: the own words before Qt's.
    if (m_qt)
        QCoreApplication::installTranslator(m_qt.get());
    QCoreApplication::installTranslator(m_own.get());
}

QtTranslationScope::~QtTranslationScope()
{
    // Removed in the reverse order of installing.
    QCoreApplication::removeTranslator(m_own.get());
    if (m_qt)
        QCoreApplication::removeTranslator(m_qt.get());
}
