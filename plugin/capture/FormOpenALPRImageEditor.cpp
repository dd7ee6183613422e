// The capture window's mask and region editor: two drawing surfaces over the
// picture area, the mask picture painted with the mouse or loaded from a
// file and handed to the engine, and the region of interest dragged out.

#include "capture/FormOpenALPRImage.h"

#include "BusyCursor.h"
#include "capture/ImageView.h"
#include "capture/MaskPicture.h"
#include "capture/OpenPictureDialog.h"
#include "capture/PaintBox.h"
#include "ErrorReport.h"

#include <QPainter>

#include <utility>

namespace
{

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
constexpr int kMaskBrushSize = 15;

} // namespace

void TOpenALPRImageForm::actShowMaskEditorExecute()
{
    FSelectingROI = false;
    pbROI->hide();
    // The mask surface lies beneath the picture view; on top while shown.
    pbMask->show();
    pbMask->raise();
    actShowMaskEditor->setChecked(true);
}

void TOpenALPRImageForm::actShowROIEditorExecute()
{
    FDrawingMask = false;
    pbMask->hide();
    pbMask->stackUnder(imgOutput);
    pbROI->show();
    pbROI->raise();
    actShowROIEditor->setChecked(true);
}

void TOpenALPRImageForm::actShowPictureExecute()
{
    // A stroke or drag cut short by hiding its surface ends here, so that
    // the next move over the shown surface draws nothing.
    FDrawingMask = false;
    FSelectingROI = false;
    pbMask->hide();
    pbMask->stackUnder(imgOutput);
    pbROI->hide();
    actShowPicture->setChecked(true);
}

void TOpenALPRImageForm::DrawMaskBrush(int X, int Y, const QColor &AColor, int ASize)
{
    MaskPicture::stampDisc(FMaskBitmap, QRect(X, Y, ASize, ASize), AColor);
}

void TOpenALPRImageForm::pbMaskMouseDown(Qt::MouseButton Button, int X, int Y)
{
    if (Button == Qt::LeftButton || Button == Qt::RightButton) {
        FDrawingMask = true;
        FDrawingMaskMode = Button == Qt::LeftButton;
        DrawMaskBrush(X, Y, FDrawingMaskMode ? kWhite : kBlack, kMaskBrushSize);
        pbMask->update();
    } else if (Button == Qt::MiddleButton) {
        FDrawingMaskMode = !FDrawingMaskMode;
        MaskPicture::flood(FMaskBitmap, FDrawingMaskMode ? kWhite : kBlack);
    }
}

void TOpenALPRImageForm::pbMaskMouseMove(int X, int Y)
{
    if (!FDrawingMask)
        return;
    DrawMaskBrush(X, Y, FDrawingMaskMode ? kWhite : kBlack, kMaskBrushSize);
    pbMask->update();
}

void TOpenALPRImageForm::pbMaskMouseUp(Qt::MouseButton, int, int)
{
    FDrawingMask = false;
    pbMask->update();
}

void TOpenALPRImageForm::pbMaskPaint(QPainter &painter)
{
    if (!FMaskBitmap.isNull())
        painter.drawImage(QPoint(0, 0), FMaskBitmap);
}

void TOpenALPRImageForm::pbROIMouseDown(Qt::MouseButton, int X, int Y)
{
    FSelectionROI.Left = X;
    FSelectionROI.Top = Y;
    FSelectingROI = true;
}

void TOpenALPRImageForm::pbROIMouseMove(int X, int Y)
{
    if (!FSelectingROI)
        return;
    FSelectionROI.Right = X;
    FSelectionROI.Bottom = Y;
    pbROI->update();
}

void TOpenALPRImageForm::pbROIMouseUp(Qt::MouseButton, int X, int Y)
{
    FSelectingROI = false;
    FSelectionROI.Right = X;
    FSelectionROI.Bottom = Y;
    pbROI->update();
    if (FSelectionROI.Left > FSelectionROI.Right)
        std::swap(FSelectionROI.Left, FSelectionROI.Right);
    if (FSelectionROI.Top > FSelectionROI.Bottom)
        std::swap(FSelectionROI.Top, FSelectionROI.Bottom);
}

void TOpenALPRImageForm::pbROIPaint(QPainter &painter)
{
    if (!FInputImage.isNull())
        painter.drawImage(QPoint(0, 0), FInputImage);
    // The outline covers the columns Left to Right - 1 and the rows Top to
    // Bottom - 1; an empty region draws nothing. While dragged the region
    // may still run backwards.
    const int left = qMin(FSelectionROI.Left, FSelectionROI.Right);
    const int right = qMax(FSelectionROI.Left, FSelectionROI.Right);
    const int top = qMin(FSelectionROI.Top, FSelectionROI.Bottom);
    const int bottom = qMax(FSelectionROI.Top, FSelectionROI.Bottom);
    if (right <= left || bottom <= top)
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kRed, 1, Qt::SolidLine));
    painter.drawLine(left, top, right - 1, top);
    painter.drawLine(left, bottom - 1, right - 1, bottom - 1);
    painter.drawLine(left, top, left, bottom - 1);
    painter.drawLine(right - 1, top, right - 1, bottom - 1);
}

void TOpenALPRImageForm::btnClearROIClick()
{
    FSelectionROI.Right = FSelectionROI.Left;
    FSelectionROI.Bottom = FSelectionROI.Top;
    pbROI->update();
}

void TOpenALPRImageForm::btnSetMaskClick()
{
    applyMask(FMaskBitmap);
}

// A mask that hides the whole picture would silently find nothing in every
// later reading: refused.
void TOpenALPRImageForm::applyMask(const QImage &mask)
{
    if (mask.isNull())
        return;
    if (MaskPicture::hidesEverything(mask)) {
        rtl::reportError(QStringLiteral("La máscara oculta toda la imagen y no se aplicó. Pinte en blanco "
                                        "(botón izquierdo) las zonas donde buscar chapas."));
        return;
    }
    FOpenAlpr->SetMask(mask);
    FMaskInForce = true;
}

void TOpenALPRImageForm::actClearMaskExecute()
{
    // A mask that hides nothing: every engine takes it as no mask at all.
    if (!FMaskBitmap.isNull())
        FOpenAlpr->SetMask(MaskPicture::open(FMaskBitmap.size()));
    FMaskInForce = false;
}

void TOpenALPRImageForm::btnLoadMaskClick()
{
    if (OpenDialogImage->Execute(this)) {
        // Decode first: a file that fails leaves the mask as it was.
        QImage loaded;
        {
            rtl::BusyCursor busy;
            loaded = LoadImageAsBitmap(OpenDialogImage->FileName);
        }
        FMaskBitmap = loaded;
        pbMask->update();
    }
    applyMask(FMaskBitmap);
}
