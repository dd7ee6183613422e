#include "uMain.h"

#include "ClassRegistry.h"
#include "Component.h"
#include "Contrato_OCR.h"
#include "Error.h"
#include "ErrorReport.h"
#include "LibraryLoader.h"
#include "WindowFont.h"

#include <QLabel>
#include <QPushButton>

#include <memory>

TForm_Main::TForm_Main(QWidget *parent, const QString &packageFileName)
    : QWidget(parent), FPackageFileName(packageFileName)
{
    setWindowTitle(QStringLiteral("Form_Main"));
    setFont(rtl::windowFont(rtl::kWindowTextPixels));
    setFixedSize(320, 170);

    btn1 = new QPushButton(QStringLiteral("Take a Photo"), this);
    btn1->setGeometry(237, 137, 75, 25);
    lbl1 = new QLabel(QStringLiteral("RESULTADO"), this);
    lbl1->setGeometry(8, 8, 300, 13);
    connect(btn1, &QPushButton::clicked, this, [this] { rtl::guarded([this] { btn1Click(); }); });

    rtl::guarded([this] { FormCreate(); });
}

void TForm_Main::FormCreate()
{
    LoadOcrPackage();
}

void TForm_Main::LoadOcrPackage()
{
    QString reason;
    void *package = rtl::loader::loadLibrary(FPackageFileName, &reason);
    if (package == nullptr)
        throw rtl::Error(QStringLiteral("Can't load package %1.\n%2").arg(FPackageFileName, reason));
    // A plug-in that cannot register is unloaded without a word; the
    // registered one stays loaded for the life of the process.
    bool registered = false;
    try {
        auto *registerClass = reinterpret_cast<void (*)()>(rtl::loader::findSymbol(package, "RegisterClass"));
        if (registerClass != nullptr) {
            registerClass();
            registered = true;
        }
    } catch (...) {
        // Unloaded only once the handler is left: until then the exception
        // (its object, and on Windows the unwinding) may use the plug-in's code.
    }
    if (!registered) {
        rtl::ClassRegistry::unregisterModuleClasses(package);
        rtl::loader::freeLibrary(package);
    }
}

QString TForm_Main::RunOcrContract()
{
    const rtl::TComponentClass contractClass =
        rtl::ClassRegistry::getClass(QStringLiteral("TContrato_OCR_IMP"));
    if (contractClass == nullptr)
        return QString();
    // The contract object is freed when the press ends: each one holds a
    // capture window and a running engine.
    std::unique_ptr<QObject> contract(contractClass(nullptr));
    IMorvaskOCR *ocr = rtl::Supports<IMorvaskOCR>(contract.get());
    if (ocr == nullptr)
        return QStringLiteral("interface invalida");
    const bool confirmed = ocr->show();
    QString outcome = confirmed ? ocr->getplacaProcessada() : QStringLiteral("Usuario cancelou o processo");
    ocr->_Release();
    return outcome;
}

void TForm_Main::btn1Click()
{
    lbl1->setText(RunOcrContract());
}
