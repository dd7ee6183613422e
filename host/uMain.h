#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The host's main window: loads the plug-in at creation and asks it for one
// plate reading per press of its button, showing the outcome in its label.
class TForm_Main : public QWidget
{
    Q_OBJECT

public:
    static QString DefaultPackage() { return QStringLiteral("Morvask_OCR.morvaskx"); }

    // The plug-in is loaded by its bare file name, so the platform's library
    // search finds it, the program's own folder first.
    explicit TForm_Main(QWidget *parent = nullptr, const QString &packageFileName = DefaultPackage());

    QLabel *lbl1 = nullptr;
    QPushButton *btn1 = nullptr;

    void LoadOcrPackage();
    QString RunOcrContract();

private:
    void FormCreate();
    void btn1Click();

    QString FPackageFileName;
};
