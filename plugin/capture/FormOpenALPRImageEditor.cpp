// The capture window's mask and region editor: two see-through drawing
// surfaces over the picture view, the mask picture painted with the mouse or
// loaded from a file and handed to the engine, and the region of interest
// dragged out. Both work in the view's mapping: the engine stretches the mask
// over the picture, so the mask is shown stretched over the picture as the
// view shows it, and the region is kept in picture pixels.

#include "capture/FormOpenALPRImage.h"

#include "BusyCursor.h"
#include "capture/CaptureSession.h"
#include "capture/ImageView.h"
#include "capture/MaskPicture.h"
#include "capture/OpenPictureDialog.h"
#include "capture/PaintBox.h"
#include "ErrorReport.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace
{

const QColor kWhite(255, 255, 255);
const QColor kBlack(0, 0, 0);
const QColor kRed(255, 0, 0);
constexpr qreal kHiddenShade = 0.55;

} // namespace

void TOpenALPRImageForm::actShowMaskEditorExecute()
{
    FSelectingROI = false;
    pbROI->hide();
    // The mask surface lies beneath the picture view; on top while shown.
    pbMask->show();
    pbMask->raise();
    actShowMaskEditor->setChecked(true);
    // Over the status line while the editor is shown.
    StatusBar->showMessage(
        QStringLiteral("Máscara: izquierdo, buscar aquí; derecho, ocultar; central, todo. Úsela con %1.")
            .arg(actSetMask->shortcut().toString(QKeySequence::NativeText)));
}

void TOpenALPRImageForm::actShowROIEditorExecute()
{
    FDrawingMask = false;
    pbMask->hide();
    pbMask->stackUnder(imgOutput);
    pbROI->show();
    pbROI->raise();
    actShowROIEditor->setChecked(true);
    StatusBar->showMessage(
        QStringLiteral("Región: arrastre un rectángulo; las lecturas se limitan a él hasta "
                       "Borrar región (%1).")
            .arg(actClearROI->shortcut().toString(QKeySequence::NativeText)));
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
    StatusBar->clearMessage();
}

// Where the picture lies in the view; with no picture yet, where a picture
// of the mask's shape would lie, so that a mask can be drawn beforehand.
QRectF TOpenALPRImageForm::editorFrame() const
{
    return imgOutput->frameOf(imgOutput->picture().isNull() ? FMaskBitmap.size()
                                                            : imgOutput->picture().size());
}

QPointF TOpenALPRImageForm::viewToMask(const QPointF &viewPoint) const
{
    const QRectF frame = editorFrame();
    if (frame.isEmpty())
        return {};
    return {(viewPoint.x() - frame.left()) * FMaskBitmap.width() / frame.width(),
            (viewPoint.y() - frame.top()) * FMaskBitmap.height() / frame.height()};
}

// A picture pixel under a view position, kept inside the picture.
QPoint TOpenALPRImageForm::viewToPicture(int x, int y) const
{
    const QPointF at = imgOutput->toPicture(QPointF(x, y));
    return {std::clamp(int(std::lround(at.x())), 0, FSession->picture().width()),
            std::clamp(int(std::lround(at.y())), 0, FSession->picture().height())};
}

QRect TOpenALPRImageForm::regionInForce() const
{
    const QRect region(FSelectionROI.Left, FSelectionROI.Top, FSelectionROI.Right - FSelectionROI.Left,
                       FSelectionROI.Bottom - FSelectionROI.Top);
    return region.isEmpty() ? QRect() : region.intersected(FSession->picture().rect());
}

// A disc ASize view pixels across centred on the view position (X, Y), put
// onto the mask where the view shows it.
void TOpenALPRImageForm::DrawMaskBrush(int X, int Y, const QColor &AColor, int ASize)
{
    const qreal half = ASize / 2.0;
    const QPointF from = viewToMask(QPointF(X - half, Y - half));
    const QPointF to = viewToMask(QPointF(X + half, Y + half));
    const QRect box = QRectF(from, to).toAlignedRect();
    if (!box.isEmpty()) {
        MaskPicture::stampEllipse(FMaskBitmap, box, AColor);
        FMaskDrawn = true;
    }
}

void TOpenALPRImageForm::setMaskBrushSize(int size)
{
    FMaskBrushSize = size;
    for (QAction *choice : mnuBrushSize->actions())
        choice->setChecked(choice->data().toInt() == size);
    StatusBar->showMessage(QStringLiteral("Pincel de %1 px.").arg(size));
}

void TOpenALPRImageForm::nextMaskBrushSize()
{
    const auto *at = std::find(std::begin(kBrushSizes), std::end(kBrushSizes), FMaskBrushSize);
    const auto *next =
        at == std::end(kBrushSizes) || at + 1 == std::end(kBrushSizes) ? std::begin(kBrushSizes) : at + 1;
    setMaskBrushSize(*next);
}

void TOpenALPRImageForm::pbMaskMouseDown(Qt::MouseButton Button, int X, int Y)
{
    if (Button == Qt::LeftButton || Button == Qt::RightButton) {
        FDrawingMask = true;
        FDrawingMaskMode = Button == Qt::LeftButton;
        DrawMaskBrush(X, Y, FDrawingMaskMode ? kWhite : kBlack, FMaskBrushSize);
        pbMask->update();
    } else if (Button == Qt::MiddleButton) {
        FDrawingMaskMode = !FDrawingMaskMode;
        MaskPicture::flood(FMaskBitmap, FDrawingMaskMode ? kWhite : kBlack);
        FMaskDrawn = true;
    }
}

void TOpenALPRImageForm::pbMaskMouseMove(int X, int Y)
{
    if (!FDrawingMask)
        return;
    DrawMaskBrush(X, Y, FDrawingMaskMode ? kWhite : kBlack, FMaskBrushSize);
    pbMask->update();
}

void TOpenALPRImageForm::pbMaskMouseUp(Qt::MouseButton, int, int)
{
    FDrawingMask = false;
    pbMask->update();
}

// The picture shows through; where the mask hides it, it is shaded.
void TOpenALPRImageForm::pbMaskPaint(QPainter &painter)
{
    if (FMaskBitmap.isNull())
        return;
    painter.setOpacity(kHiddenShade);
    painter.drawImage(editorFrame(), MaskPicture::hiddenAreas(FMaskBitmap));
}

void TOpenALPRImageForm::pbROIMouseDown(Qt::MouseButton, int X, int Y)
{
    if (FSession->picture().isNull())
        return;
    const QPoint at = viewToPicture(X, Y);
    FSelectionROI.Left = at.x();
    FSelectionROI.Top = at.y();
    FSelectionROI.Right = at.x();
    FSelectionROI.Bottom = at.y();
    FSelectingROI = true;
}

void TOpenALPRImageForm::pbROIMouseMove(int X, int Y)
{
    if (!FSelectingROI)
        return;
    const QPoint at = viewToPicture(X, Y);
    FSelectionROI.Right = at.x();
    FSelectionROI.Bottom = at.y();
    pbROI->update();
}

void TOpenALPRImageForm::pbROIMouseUp(Qt::MouseButton, int X, int Y)
{
    if (!FSelectingROI)
        return;
    FSelectingROI = false;
    const QPoint at = viewToPicture(X, Y);
    FSelectionROI.Right = at.x();
    FSelectionROI.Bottom = at.y();
    if (FSelectionROI.Left > FSelectionROI.Right)
        std::swap(FSelectionROI.Left, FSelectionROI.Right);
    if (FSelectionROI.Top > FSelectionROI.Bottom)
        std::swap(FSelectionROI.Top, FSelectionROI.Bottom);
    imgOutput->setRegion(regionInForce());
    pbROI->update();
}

// The region being dragged; once released the view outlines it.
void TOpenALPRImageForm::pbROIPaint(QPainter &painter)
{
    if (!FSelectingROI)
        return;
    const QRectF region(imgOutput->toView(QPointF(FSelectionROI.Left, FSelectionROI.Top)),
                        imgOutput->toView(QPointF(FSelectionROI.Right, FSelectionROI.Bottom)));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kRed, 2, Qt::SolidLine));
    painter.drawRect(region.normalized());
}

void TOpenALPRImageForm::btnClearROIClick()
{
    FSelectionROI.Right = FSelectionROI.Left;
    FSelectionROI.Bottom = FSelectionROI.Top;
    imgOutput->setRegion(QRect());
    pbROI->update();
}

// The untouched mask hides everything only because nothing was drawn yet:
// the operator is told what to do, in the status line.
void TOpenALPRImageForm::btnSetMaskClick()
{
    if (!FMaskDrawn) {
        StatusBar->showMessage(
            pbMask->isVisible()
                ? QStringLiteral("No hay máscara dibujada: pinte en blanco (botón izquierdo) las zonas "
                                 "donde buscar chapas.")
                : QStringLiteral("No hay máscara dibujada: en Editar máscara (%1), pinte en blanco las "
                                 "zonas donde buscar chapas.")
                      .arg(actShowMaskEditor->shortcut().toString(QKeySequence::NativeText)));
        return;
    }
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
    FSession->setMask(mask);
    showMaskInForce();
}

void TOpenALPRImageForm::actClearMaskExecute()
{
    // A mask that hides nothing: every engine takes it as no mask at all.
    FSession->liftMask(FMaskBitmap.isNull() ? QImage() : MaskPicture::open(FMaskBitmap.size()));
    showMaskInForce();
}

// The mask in force shows in the status line, beside any message: it limits
// every reading until removed.
void TOpenALPRImageForm::showMaskInForce()
{
    lblMaskInForce->setVisible(maskInForce());
}

// A cancelled dialog changes nothing; a loaded mask is in force at once.
void TOpenALPRImageForm::btnLoadMaskClick()
{
    if (!OpenDialogImage->Execute(this))
        return;
    // Decode first: a file that fails leaves the mask as it was.
    QImage loaded;
    {
        rtl::BusyCursor busy;
        loaded = LoadImageAsBitmap(OpenDialogImage->FileName);
    }
    FMaskBitmap = loaded;
    FMaskDrawn = true;
    pbMask->update();
    applyMask(FMaskBitmap);
}

// The drawn mask outlives the window in a file that "Cargar máscara" reads.
void TOpenALPRImageForm::btnSaveMaskClick()
{
    if (FMaskBitmap.isNull() || !SaveDialogMask->Execute(this))
        return;
    {
        rtl::BusyCursor busy;
        MaskPicture::save(FMaskBitmap, SaveDialogMask->FileName);
    }
    StatusBar->showMessage(
        QStringLiteral("Máscara guardada: %1").arg(QFileInfo(SaveDialogMask->FileName).fileName()));
}
