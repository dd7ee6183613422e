#pragma once

#include <QString>

class QWidget;

// The picture-file dialog. It offers the last chosen file again. Tests set
// the next answer instead of running the dialog.
class TOpenPictureDialog
{
public:
    QString Filter;
    QString FileName;

    // True when a file was chosen; its full path is then in FileName.
    bool Execute(QWidget *parent);

    // The answer of the next Execute in this process, without a dialog; an
    // empty text answers as a cancelled dialog.
    static void setNextFileName(const QString &fileName);
};

// The save dialog for a PNG picture. It offers the last chosen file again and
// gives a name without an extension ".png". Tests set the next answer instead
// of running the dialog.
class TSavePictureDialog
{
public:
    QString Title;
    QString FileName;

    // True when a file was chosen; its full path is then in FileName.
    bool Execute(QWidget *parent);

    // The answer of the next Execute in this process, without a dialog; an
    // empty text answers as a cancelled dialog.
    static void setNextFileName(const QString &fileName);
};
