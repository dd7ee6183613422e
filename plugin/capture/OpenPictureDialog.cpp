/*
 * Wraps the file dialogs for opening and for saving pictures; each keeps the last chosen full path
 * in FileName and offers it again as the starting file. Each class has its own static one-shot
 * answer: when one is set, Execute consumes it instead of running a dialog, and the next call runs
 * the dialog again. Both classes treat an empty choice as a cancelled dialog.
 */
#include "capture/OpenPictureDialog.h"

#include <QFileDialog>
#include <QFileInfo>

#include <optional>
#include <utility>

namespace
{

std::optional<QString> &nextAnswer()
{
    static std::optional<QString> answer;
    return answer;
}

std::optional<QString> &nextSaveAnswer()
{
    static std::optional<QString> answer;
    return answer;
}

const QString kPng = QStringLiteral("png");

// "Description|*.a;*.b" as the file dialog's "Description (*.a *.b)".
QString qtFilter(const QString &filter)
{
    // Example: "Pics|*.a;*.b" becomes "Pics (*.a *.b)". A filter with no bar is passed on
    // unchanged.
    const qsizetype bar = filter.indexOf(u'|');
    if (bar < 0)
        return filter;
    QString patterns = filter.mid(bar + 1);
    patterns.replace(u';', u' ');
    return filter.left(bar) + QStringLiteral(" (") + patterns + u')';
}

} // namespace

bool TOpenPictureDialog::Execute(QWidget *parent)
{
    QString chosen;
    if (nextAnswer()) {
        // std::exchange takes the answer and clears it in one step, so it answers only this call.
        chosen = *std::exchange(nextAnswer(), std::nullopt);
    } else {
        chosen = QFileDialog::getOpenFileName(parent, QString(), FileName, qtFilter(Filter));
    }
    if (chosen.isEmpty())
        return false;
    // Stored as an absolute path, so a relative answer set for a test becomes a full path too.
    FileName = QFileInfo(chosen).absoluteFilePath();
    return true;
}

void TOpenPictureDialog::setNextFileName(const QString &fileName)
{
    nextAnswer() = fileName;
}

bool TSavePictureDialog::Execute(QWidget *parent)
{
    QString chosen;
    if (nextSaveAnswer()) {
        chosen = *std::exchange(nextSaveAnswer(), std::nullopt);
    } else {
        QFileDialog dialog(parent, Title, FileName, QStringLiteral("Imagen PNG (*.png)"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(kPng);
        // Only an accepted dialog with a selection gives a name; anything else leaves chosen
        // empty, which counts as cancelled.
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (chosen.isEmpty())
        return false;
    // Applies to preset answers as well, which bypass the dialog's default suffix: "mascara"
    // becomes "mascara.png", while "a.jpg" keeps its suffix.
    if (QFileInfo(chosen).suffix().isEmpty())
        chosen += u'.' + kPng;
    FileName = QFileInfo(chosen).absoluteFilePath();
    return true;
}

void TSavePictureDialog::setNextFileName(const QString &fileName)
{
    nextSaveAnswer() = fileName;
}
