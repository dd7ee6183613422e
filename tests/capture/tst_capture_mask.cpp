// The capture window's mask and region editor: painting the mask with the
// mouse in the chosen brush size, dragging the region, saving and loading a
// mask file and handing the mask to the engine, all reached through the menu
// "Máscara"; the status line says while a mask is in force. The surfaces lie over
// the picture view in its mapping, so the scripts below give positions in
// mask or picture pixels and play them where the view shows those.

#include "capture/ImageView.h"
#include "capture/PaintBox.h"
#include "capture/PlateField.h"
#include "CaptureFixture.h"

#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>

#include <memory>

namespace
{

// One mouse event on an editor surface.
struct MouseStep {
    // Press and release carry their button; a move carries Qt::NoButton, as move below sets it.
    enum Kind { Press, Move, Release } kind;
    Qt::MouseButton button;
    // A position in mask or picture pixels, which play turns into a view position.
    QPoint at;
};

// A mask pixel expected after a script: its grey level.
struct MaskPixel {
    QPoint at;
    // The expected grey level, 0 or 255, compared with qGray of the mask pixel.
    int grey;
};

} // namespace

// Registered so these types can be QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(QList<MouseStep>)
Q_DECLARE_METATYPE(QList<MaskPixel>)
Q_DECLARE_METATYPE(TRectEdges)

namespace
{

MouseStep press(Qt::MouseButton button, QPoint at)
{
    return {MouseStep::Press, button, at};
}
// No button is given here; whether a button is held during the move is left to the presses and
// releases before it.
MouseStep move(QPoint at)
{
    return {MouseStep::Move, Qt::NoButton, at};
}
MouseStep release(Qt::MouseButton button, QPoint at)
{
    return {MouseStep::Release, button, at};
}

using Mapping = std::function<QPoint(QPoint)>;

// Sends each step to the surface in order, with no keyboard modifiers, after mapping its position
// to view coordinates.
void play(QWidget *surface, const QList<MouseStep> &steps, const Mapping &toView)
{
    for (const MouseStep &step : steps) {
        const QPoint at = toView(step.at);
        switch (step.kind) {
        case MouseStep::Press:
            QTest::mousePress(surface, step.button, {}, at);
            break;
        case MouseStep::Move:
            QTest::mouseMove(surface, at);
            break;
        case MouseStep::Release:
            QTest::mouseRelease(surface, step.button, {}, at);
            break;
        }
    }
}

// Where the view shows a mask pixel's centre.
Mapping maskToView(const TOpenALPRImageForm &window)
{
    // Captures the window by reference and reads the frame and mask size at each call. So it
    // follows later changes of view, and it must not outlive the window. Example: a 1280-wide mask
    // over a frame at left 0 and 640 wide maps mask x 400 to 400.5 × 640 / 1280 = 200.25, rounded
    // to view x 200.
    return [&window](QPoint mask) {
        const QRectF frame = window.editorFrame();
        const QSize size = window.maskBitmap().size();
        return QPointF(frame.left() + (mask.x() + 0.5) * frame.width() / size.width(),
                       frame.top() + (mask.y() + 0.5) * frame.height() / size.height())
            .toPoint();
    };
}

// Where the view shows a picture position.
Mapping pictureToView(const TOpenALPRImageForm &window)
{
    return [&window](QPoint picture) {
        // Uses the picture view's own mapping, so the point lands where the view draws that
        // picture pixel at the current zoom.
        return window.imgOutput->toView(QPointF(picture)).toPoint();
    };
}

// Mask pixels per view pixel.
double maskScale(const TOpenALPRImageForm &window)
{
    // A 1280-wide mask over a 640-wide frame gives 2; this factor turns brush sizes in view pixels
    // into mask pixels.
    return window.maskBitmap().width() / window.editorFrame().width();
}

// How dark the picture area looks at a view position (the surfaces and the
// view drawn together).
int shownGrey(const TOpenALPRImageForm &window, QPoint viewAt)
{
    // Grabs the canvas together with its children, so the result is what the operator sees with
    // any editor surface lying over the picture.
    return qGray(window.pnlCanvas->grab().toImage().pixel(viewAt));
}

bool isReddish(QRgb pixel)
{
    // A pixel counts as red outline only with strong red and weak green and blue; the blue-grey
    // wide picture (20, 40, 90) fails this.
    return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

int reddishPixels(const QImage &picture)
{
    int count = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            count += isReddish(picture.pixel(x, y)) ? 1 : 0;
    return count;
}

int greyAt(const QImage &mask, QPoint at)
{
    // QImage::pixel on an 8-bit indexed mask returns the colour-table entry, so qGray gives the
    // grey level that the index stands for.
    return qGray(mask.pixel(at));
}

// The pixels of the mask with the given grey level.
QList<QPoint> pixelsOfGrey(const QImage &mask, int grey)
{
    // Scans every pixel; on a 1280 by 720 mask that is 921600 reads per call.
    QList<QPoint> found;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (greyAt(mask, QPoint(x, y)) == grey)
                found << QPoint(x, y);
    return found;
}

// The bytes of an 8-bit picture, row after row without padding.
QByteArray packedBytes(const QImage &picture)
{
    // Scan lines are padded to a multiple of four bytes. Copying only width bytes per row drops
    // the padding and gives the one-byte-per-pixel layout that is compared with the engine's mask.
    QByteArray bytes;
    for (int y = 0; y < picture.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(picture.constScanLine(y)), picture.width());
    return bytes;
}

// The centre of the 1280 by 720 mask.
const QPoint kMiddleOfMask(640, 360);

// The brush sizes offered, as (size, checked).
QList<std::pair<int, bool>> brushChoices(const TOpenALPRImageForm &window)
{
    // Each size is taken from the entry's data, not from its text, and paired with whether the
    // entry is checked.
    QList<std::pair<int, bool>> choices;
    for (const QAction *choice : window.mnuBrushSize->actions())
        choices.append({choice->data().toInt(), choice->isChecked()});
    return choices;
}

bool maskShownInForce(const TOpenALPRImageForm &window)
{
    // Being visible is not enough: the label must also sit inside the status bar.
    return window.lblMaskInForce->isVisible() && window.StatusBar->isAncestorOf(window.lblMaskInForce);
}

} // namespace

// Tests of the mask and region editors, each starting from a shown window. Positions are scripted
// in mask or picture pixels and mapped to the view before they are played.
class TestCaptureMask : public CaptureTestCase
{
    Q_OBJECT

private slots:
    void menuEntries();
    void viewsFromTheMenu();
    void keysReachTheEditorFromThePlateField_data();
    void keysReachTheEditorFromThePlateField();
    void leftPressStampsOneWhiteSpot();
    void brushSizes_data();
    void brushSizes();
    void brushKeyStepsThroughTheSizes();
    void strokes_data();
    void strokes();
    void middleClicksFloodWhiteThenBlack();
    void regionDrag_data();
    void regionDrag();
    void maskFollowsThePictureShown_data();
    void maskFollowsThePictureShown();
    void regionLimitsRecognition();
    void setMaskHandsTheDrawnMask();
    void maskOutlivesAnEngineRestart();
    void loadColourPicture();
    void setMaskWithNothingDrawn_data();
    void setMaskWithNothingDrawn();
    void cancelledLoadChangesNothing_data();
    void cancelledLoadChangesNothing();
    void undecodableMaskFile();
    void maskInForceInTheStatusLine();
    void savedMaskLoadsBack();
    void saveFailure();

private:
    using CaptureTestCase::shownWindow;
    // A shown window with the given editor on screen.
    static std::unique_ptr<TOpenALPRImageForm> shownWindow(QAction *TOpenALPRImageForm::*editor)
    {
        // The base class's shownWindow, reachable through the using declaration that this overload
        // would otherwise hide.
        auto window = shownWindow();
        (window.get()->*editor)->trigger();
        return window;
    }
};

void TestCaptureMask::menuEntries()
{
    auto window = shownWindow();
    const QList<QAction *> bar = window->mm1->actions();
    // Exactly four entries on the bar, in this order: two commands, then the two submenus.
    QCOMPARE(bar.size(), 4);
    QCOMPARE(bar[0], window->actConfiguration);
    QCOMPARE(bar[1], window->actAjuda);
    QCOMPARE(bar[2], window->mnuMascara->menuAction());
    QCOMPARE(bar[3], window->mnuVer->menuAction());
    QCOMPARE(window->mnuMascara->title(), QStringLiteral("Máscara"));
    QCOMPARE(window->mnuVer->title(), QStringLiteral("Ver"));
    const QList<QAction *> entries = window->mnuMascara->actions();
    for (QAction *entry : {window->actShowMaskEditor, window->actLoadMask, window->actSaveMask,
                           window->actSetMask, window->actShowROIEditor, window->actClearROI,
                           window->actShowPicture, window->actClearMask, window->actBrushSize})
        QVERIFY2(entries.contains(entry), qPrintable(entry->text()));
    QCOMPARE(window->actBrushSize->menu(), window->mnuBrushSize);
    // Four brush sizes, with 15 px checked at the start.
    QCOMPARE(brushChoices(*window),
             (QList<std::pair<int, bool>>{{8, false}, {15, true}, {30, false}, {60, false}}));
    // No key of the menu repeats another command's key.
    QList<QKeySequence> keys;
    // Every action on the window needs a shortcut of its own: none empty and none repeated.
    for (QAction *action : window->actions()) {
        QVERIFY2(!action->shortcut().isEmpty(), qPrintable(action->text()));
        QVERIFY2(!keys.contains(action->shortcut()), qPrintable(action->shortcut().toString()));
        keys << action->shortcut();
    }
}

void TestCaptureMask::viewsFromTheMenu()
{
    auto window = shownWindow();
    QWidget *area = window->pnlCanvas;
    const QPoint centre = area->rect().center();
    // childAt at the centre gives the topmost surface there, so it shows which layer the
    // operator's clicks reach.
    QCOMPARE(area->childAt(centre), window->imgOutput);

    window->actShowMaskEditor->trigger();
    QVERIFY(window->pbMask->isVisible());
    QVERIFY(window->pbROI->isHidden());
    QCOMPARE(area->childAt(centre), window->pbMask);
    // The editor covers the whole canvas, so a click anywhere on the picture area reaches it.
    QCOMPARE(window->pbMask->size(), area->size());
    QVERIFY(window->actShowMaskEditor->isChecked());

    window->actShowROIEditor->trigger();
    QVERIFY(window->pbMask->isHidden());
    QVERIFY(window->pbROI->isVisible());
    QCOMPARE(area->childAt(centre), window->pbROI);
    QVERIFY(window->actShowROIEditor->isChecked());
    QVERIFY(!window->actShowMaskEditor->isChecked());

    window->actShowPicture->trigger();
    QVERIFY(window->pbMask->isHidden());
    QVERIFY(window->pbROI->isHidden());
    QCOMPARE(area->childAt(centre), window->imgOutput);
    QVERIFY(window->actShowPicture->isChecked());
    // Back in its place beneath the picture view.
    const QObjectList layers = area->children();
    QVERIFY(layers.indexOf(window->pbMask) < layers.indexOf(window->imgOutput));
    QVERIFY(layers.indexOf(window->imgOutput) < layers.indexOf(window->pbROI));
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::keysReachTheEditorFromThePlateField_data()
{
    // Each row sends Ctrl+Shift with the key while the plate field has focus.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");
    QTest::newRow("Ctrl+Shift+M") << int(Qt::Key_M) << QStringLiteral("mask editor");
    QTest::newRow("Ctrl+Shift+L") << int(Qt::Key_L) << QStringLiteral("load mask");
    QTest::newRow("Ctrl+Shift+E") << int(Qt::Key_E) << QStringLiteral("set mask");
    QTest::newRow("Ctrl+Shift+R") << int(Qt::Key_R) << QStringLiteral("region editor");
    QTest::newRow("Ctrl+Shift+X") << int(Qt::Key_X) << QStringLiteral("clear region");
    QTest::newRow("Ctrl+Shift+V") << int(Qt::Key_V) << QStringLiteral("picture");
    QTest::newRow("Ctrl+Shift+Q") << int(Qt::Key_Q) << QStringLiteral("clear mask");
    QTest::newRow("Ctrl+Shift+G") << int(Qt::Key_G) << QStringLiteral("save mask");
    QTest::newRow("Ctrl+Shift+B") << int(Qt::Key_B) << QStringLiteral("brush size");
}

void TestCaptureMask::keysReachTheEditorFromThePlateField()
{
    QFETCH(int, key);
    QFETCH(QString, action);

    auto window = shownWindow();
    const QMap<QString, QAction *> actions{{QStringLiteral("mask editor"), window->actShowMaskEditor},
                                           {QStringLiteral("load mask"), window->actLoadMask},
                                           {QStringLiteral("set mask"), window->actSetMask},
                                           {QStringLiteral("region editor"), window->actShowROIEditor},
                                           {QStringLiteral("clear region"), window->actClearROI},
                                           {QStringLiteral("picture"), window->actShowPicture},
                                           {QStringLiteral("clear mask"), window->actClearMask},
                                           {QStringLiteral("save mask"), window->actSaveMask},
                                           {QStringLiteral("brush size"), window->actBrushSize}};
    // A spot is drawn so that the set-mask command has a mask to apply, rather than refusing one
    // that hides everything.
    window->DrawMaskBrush(100, 100, Qt::white, 15); // a mask that can be applied
    window->activateWindow();
    // Activation and focus arrive asynchronously, so QTRY waits for them before the key is sent.
    QTRY_VERIFY(window->isActiveWindow());
    window->maskPlaca->setFocus();
    QTRY_VERIFY(window->maskPlaca->hasFocus());
    const QString before = window->maskPlaca->text();
    QSignalSpy triggered(actions.value(action), &QAction::triggered);

    // The file dialogs are told to cancel, so the load and save commands return without waiting on
    // a dialog.
    TOpenPictureDialog::setNextFileName(QString()); // the load command's dialog cancels
    if (actions.value(action) == window->actSaveMask)
        TSavePictureDialog::setNextFileName(QString()); // and the save command's
    // The shortcut must reach the window's action instead of being typed into the plate field.
    QTest::keyClick(window->maskPlaca, Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);

    QCOMPARE(triggered.size(), 1);
    // The field's text is unchanged, so no letter of the shortcut was typed into it.
    QCOMPARE(window->maskPlaca->text(), before);
    QVERIFY(m_s->errors.texts.isEmpty());
}

// The spot lies under the pointer, 15 view pixels across, wherever the view
// shows the mask; the surface shades what the mask hides.
void TestCaptureMask::leftPressStampsOneWhiteSpot()
{
    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    const QPoint at(400, 300);
    const QPoint viewAt = maskToView(*window)(at);
    // The grey of a hidden, shaded spot before painting, kept as the baseline.
    const int hiddenGrey = shownGrey(*window, viewAt);
    QTest::mousePress(window->pbMask, Qt::LeftButton, {}, viewAt);

    const QImage &mask = window->maskBitmap();
    QCOMPARE(mask.format(), QImage::Format_Indexed8);
    // One byte per pixel at 1280 by 720, whatever the size of the view.
    QCOMPARE(mask.size(), QSize(1280, 720));
    const QList<QPoint> white = pixelsOfGrey(mask, 255);
    // The black and white counts add up to every pixel, so the brush leaves no grey edge.
    QCOMPARE(pixelsOfGrey(mask, 0).size() + white.size(), 1280 * 720);
    // The default 15 view pixels give a radius of 7.5 view pixels, times the mask pixels per view
    // pixel. At a scale of 2 the radius is 15 and the area about 707, so 566 to 848 white pixels
    // are accepted.
    const double radius = 7.5 * maskScale(*window);
    const double area = 3.14159 * radius * radius;
    QVERIFY2(white.size() > 0.8 * area && white.size() < 1.2 * area,
             qPrintable(QString::number(white.size())));
    // The centroid of the white pixels' centres must lie within one view pixel's worth of mask
    // pixels of the pressed pixel's centre.
    double sumX = 0, sumY = 0;
    for (const QPoint &p : white) {
        sumX += p.x() + 0.5;
        sumY += p.y() + 0.5;
    }
    QVERIFY(qAbs(sumX / white.size() - (at.x() + 0.5)) <= maskScale(*window));
    QVERIFY(qAbs(sumY / white.size() - (at.y() + 0.5)) <= maskScale(*window));

    QTest::mouseRelease(window->pbMask, Qt::LeftButton, {}, viewAt);
    // The spot now looks lighter than the shaded baseline. A point 30 view pixels below, outside
    // its 7.5-pixel radius, stays shaded.
    QVERIFY(shownGrey(*window, viewAt) > hiddenGrey);
    QCOMPARE(shownGrey(*window, viewAt + QPoint(0, 30)), hiddenGrey);
}

void TestCaptureMask::brushSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::newRow("8 px") << 8;
    QTest::newRow("30 px") << 30;
    QTest::newRow("60 px") << 60;
}

// The size chosen in the submenu is the size of the spot under the pointer,
// in view pixels, and the only size checked.
void TestCaptureMask::brushSizes()
{
    QFETCH(int, size);

    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    QAction *choice = nullptr;
    // Entries are found by their text, for example "30 px".
    for (QAction *entry : window->mnuBrushSize->actions())
        if (entry->text() == QStringLiteral("%1 px").arg(size))
            choice = entry;
    QVERIFY(choice != nullptr);
    choice->trigger();
    // Only the chosen size is checked; the others are cleared.
    for (const auto &[offered, checked] : brushChoices(*window))
        QCOMPARE(checked, offered == size);
    QCOMPARE(window->maskBrushSize(), size);

    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, maskToView(*window)(kMiddleOfMask));
    // The same area check as for the default brush, with half the chosen size as the radius in
    // view pixels.
    const double radius = size / 2.0 * maskScale(*window);
    const double area = 3.14159 * radius * radius;
    const qsizetype white = pixelsOfGrey(window->maskBitmap(), 255).size();
    QVERIFY2(white > 0.8 * area && white < 1.2 * area, qPrintable(QString::number(white)));
    QVERIFY(m_s->errors.texts.isEmpty());
}

// Each Ctrl+Shift+B steps from the starting 15 px through 30, 60 and 8, then wraps back to 15.
// Each step checks only the new size and finds it named in the status line.
void TestCaptureMask::brushKeyStepsThroughTheSizes()
{
    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    for (int size : {30, 60, 8, 15}) {
        QTest::keyClick(window.get(), Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(window->maskBrushSize(), size);
        for (const auto &[offered, checked] : brushChoices(*window))
            QCOMPARE(checked, offered == size);
        QVERIFY2(window->StatusBar->currentMessage().contains(QStringLiteral("%1 px").arg(size)),
                 qPrintable(window->StatusBar->currentMessage()));
    }
}

void TestCaptureMask::strokes_data()
{
    QTest::addColumn<QList<MouseStep>>("steps");
    QTest::addColumn<QList<MaskPixel>>("expected");

    // Short names keep the rows' button lists readable.
    const auto L = Qt::LeftButton;
    const auto R = Qt::RightButton;
    const auto M = Qt::MiddleButton;

    // On a white flood, one black spot per reported position, not joined.
    QTest::newRow("right drag paints black")
        << QList<MouseStep>{press(M, {5, 5}), release(M, {5, 5}), press(R, {100, 100}),
                            move({200, 100}), move({300, 100}),   release(R, {300, 100})}
        << QList<MaskPixel>{{{100, 100}, 0},   {{200, 100}, 0},   {{300, 100}, 0},
                            {{150, 100}, 255}, {{100, 160}, 255}, {{400, 100}, 255}};
    // A left stroke on the black mask leaves a white spot at each position, while the midpoint, 50
    // mask pixels from each, stays black.
    QTest::newRow("left drag paints white")
        << QList<MouseStep>{press(L, {100, 100}), move({200, 100}), release(L, {200, 100})}
        << QList<MaskPixel>{{{100, 100}, 255}, {{200, 100}, 255}, {{150, 100}, 0}};
    // After the release, moves with no button held leave the mask black.
    QTest::newRow("move with no button held paints nothing")
        << QList<MouseStep>{press(L, {600, 400}), release(L, {600, 400}), move({200, 200}), move({300, 200})}
        << QList<MaskPixel>{{{600, 400}, 255}, {{200, 200}, 0}, {{300, 200}, 0}};
    // The left press and release inside the right stroke paint one white spot and end the stroke,
    // and nothing white appears at the later position.
    QTest::newRow("release of another button ends the stroke")
        << QList<MouseStep>{press(R, {100, 100}), press(L, {120, 120}), release(L, {120, 120}),
                            move({400, 100}), release(R, {400, 100})}
        << QList<MaskPixel>{{{120, 120}, 255}, {{400, 100}, 0}};
    // The flood takes the colour opposite to the stroke, and the rest of the
    // stroke paints in that colour: no white spot after the middle press.
    QTest::newRow("middle click during a left stroke switches it to black")
        << QList<MouseStep>{press(L, {100, 100}), press(M, {100, 100}),   move({400, 200}),
                            move({600, 200}),     release(M, {600, 200}), release(L, {600, 200})}
        << QList<MaskPixel>{{{100, 100}, 0}, {{400, 200}, 0}, {{600, 200}, 0}};
    // The middle press floods white, the opposite of the right button's black, and the rest of the
    // stroke paints white; the corner (0, 0) shows the flood.
    QTest::newRow("middle click during a right stroke switches it to white")
        << QList<MouseStep>{press(R, {100, 100}), press(M, {100, 100}), move({400, 200}),
                            release(M, {400, 200}), release(R, {400, 200})}
        << QList<MaskPixel>{{{100, 100}, 255}, {{400, 200}, 255}, {{0, 0}, 255}};
}

void TestCaptureMask::strokes()
{
    QFETCH(QList<MouseStep>, steps);
    QFETCH(QList<MaskPixel>, expected);

    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    // Positions are mask pixels, mapped to the view through the editor frame.
    play(window->pbMask, steps, maskToView(*window));
    for (const MaskPixel &pixel : expected)
        QVERIFY2(greyAt(window->maskBitmap(), pixel.at) == pixel.grey,
                 qPrintable(QStringLiteral("(%1, %2)").arg(pixel.at.x()).arg(pixel.at.y())));
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::middleClicksFloodWhiteThenBlack()
{
    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    const QPoint middle = maskToView(*window)(kMiddleOfMask);
    const int hiddenGrey = shownGrey(*window, middle);
    const int all = 1280 * 720;
    // The mask starts all black.
    QCOMPARE(pixelsOfGrey(window->maskBitmap(), 0).size(), all);
    // Each middle click floods the whole mask, in the order white, black, white. The format stays
    // 8-bit, and the view shows the shaded baseline only while the mask is black.
    for (int grey : {255, 0, 255}) {
        QTest::mouseClick(window->pbMask, Qt::MiddleButton, {}, middle);
        QCOMPARE(pixelsOfGrey(window->maskBitmap(), grey).size(), all);
        QCOMPARE(window->maskBitmap().format(), QImage::Format_Indexed8);
        QCOMPARE(shownGrey(*window, middle) == hiddenGrey, grey == 0);
    }
}

// The mask editor over a picture whose shape differs from the view's: the
// mask is stretched over the picture as shown, so a spot drawn over a
// picture position lands on the mask at the same fraction of its size, which
// is where the engine, stretching the mask over the picture, applies it.
void TestCaptureMask::maskFollowsThePictureShown_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<bool>("actualSize");
    QTest::newRow("tall, fitted") << QSize(300, 900) << false;
    QTest::newRow("wide, fitted") << QSize(1600, 400) << false;
    QTest::newRow("small, 1:1") << QSize(320, 200) << true;
}

void TestCaptureMask::maskFollowsThePictureShown()
{
    QFETCH(QSize, picture);
    QFETCH(bool, actualSize);

    auto window = shownWindow();
    // A plain grey picture of the row's shape, so only the mapping can decide where the spot
    // lands.
    m_s->load(*window, m_s->scratch.writePicture(QStringLiteral("shape.png"), picture, QColor(90, 90, 90)));
    // Shown 1:1 rather than fitted, so the frame follows the picture's own size.
    if (actualSize)
        window->actZoomActual->trigger();
    window->actShowMaskEditor->trigger();
    const QRectF frame = window->imgOutput->pictureRect();
    // The picture is shown with its own aspect ratio, to within 0.02.
    QVERIFY(qAbs(frame.width() / frame.height() - double(picture.width()) / picture.height()) < 0.02);
    // The frame is shrunk by one pixel on each side to allow for rounding where it touches the
    // view's edges.
    QVERIFY(QRectF(window->imgOutput->rect()).contains(frame.adjusted(1, 1, -1, -1)));
    // The editor frame is exactly the picture's rectangle in the view.
    QCOMPARE(window->editorFrame(), frame);

    const QPoint pictureAt(picture.width() * 3 / 4, picture.height() / 4);
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, pictureToView(*window)(pictureAt));
    // The spot sits at the same fraction of the mask as pictureAt does of the picture. Example: a
    // 300 by 900 picture gives pictureAt (225, 225) and a mask position of (225 × 1280 / 300, 225
    // × 720 / 900) = (960, 180).
    const QPoint maskAt(pictureAt.x() * 1280 / picture.width(), pictureAt.y() * 720 / picture.height());
    QCOMPARE(greyAt(window->maskBitmap(), maskAt), 255);
    // The position mirrored in x, (320, 180) in the example, stays black, so the spot is only
    // where the fraction puts it.
    QCOMPARE(greyAt(window->maskBitmap(), QPoint(1280 - maskAt.x(), maskAt.y())), 0);
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::regionDrag_data()
{
    QTest::addColumn<QList<MouseStep>>("steps");
    QTest::addColumn<TRectEdges>("region");

    // The expected edges put the smaller coordinates first, whichever way the drag runs.
    QTest::newRow("lower right to upper left")
        << QList<MouseStep>{press(Qt::LeftButton, {300, 200}), move({200, 150}), move({100, 50}),
                            release(Qt::LeftButton, {100, 50})}
        << TRectEdges{100, 50, 300, 200};
    // The right button drags a region just as the left one does.
    QTest::newRow("upper right to lower left, right button")
        << QList<MouseStep>{press(Qt::RightButton, {250, 30}), move({40, 180}),
                            release(Qt::RightButton, {40, 180})}
        << TRectEdges{40, 30, 250, 180};
    QTest::newRow("upper left to lower right")
        << QList<MouseStep>{press(Qt::LeftButton, {10, 20}), move({60, 70}),
                            release(Qt::LeftButton, {60, 70})}
        << TRectEdges{10, 20, 60, 70};
    // A click without moving gives a region of zero size at the point.
    QTest::newRow("click without moving")
        << QList<MouseStep>{press(Qt::LeftButton, {120, 90}), release(Qt::LeftButton, {120, 90})}
        << TRectEdges{120, 90, 120, 90};
    // The release point closes the region even with no move in between; the moves before the press
    // and after the release change nothing.
    QTest::newRow("release elsewhere after a move without button")
        << QList<MouseStep>{move({5, 5}), press(Qt::LeftButton, {120, 90}), release(Qt::LeftButton, {80, 95}),
                            move({300, 300})}
        << TRectEdges{80, 90, 120, 95};
    // The release at (700, 600) lies beyond picture A's 640 by 480, so the far edges are kept at
    // 640 and 480.
    QTest::newRow("dragged beyond the picture: kept to its edges")
        << QList<MouseStep>{press(Qt::LeftButton, {600, 400}), move({700, 600}),
                            release(Qt::LeftButton, {700, 600})}
        << TRectEdges{600, 400, 640, 480};
}

// Regions in picture pixels, shown 1:1 so that every view pixel is one
// picture pixel.
void TestCaptureMask::regionDrag()
{
    QFETCH(QList<MouseStep>, steps);
    QFETCH(TRectEdges, region);

    auto window = shownWindow();
    m_s->load(*window, m_s->pictureA); // 640 x 480
    // Shown 1:1, so picture positions map to whole view pixels without rounding.
    window->actZoomActual->trigger();
    window->actShowROIEditor->trigger();
    play(window->pbROI, steps, pictureToView(*window));
    QCOMPARE(window->selectionROI(), region);
}

// A region dragged over a fitted picture limits the next recognition to it,
// is outlined in the view while in force, and "Borrar región" removes it.
void TestCaptureMask::regionLimitsRecognition()
{
    auto window = shownWindow();
    // At 1600 by 500 the picture is fitted, so each view pixel covers several picture pixels.
    const QString wide =
        m_s->scratch.writePicture(QStringLiteral("wide.png"), QSize(1600, 500), QColor(20, 40, 90));
    m_s->load(*window, wide);
    window->actShowROIEditor->trigger();
    // No red outline before any region is drawn.
    QCOMPARE(reddishPixels(window->imgOutput->grab().toImage()), 0);
    // Only the press and release points set the region; the move in between does not change it.
    play(window->pbROI,
         {press(Qt::LeftButton, {1200, 400}), move({900, 200}), release(Qt::LeftButton, {400, 100})},
         pictureToView(*window));
    // One view pixel is several picture pixels here.
    const double slack = 1600 / window->imgOutput->pictureRect().width() + 1;
    const QRect region = window->regionInForce();
    // QRect's right() and bottom() are one less than the far edge, hence the + 1: a region from
    // 400 to 1200 has right() 1199.
    QVERIFY2(qAbs(region.left() - 400) <= slack && qAbs(region.top() - 100) <= slack &&
                 qAbs(region.right() + 1 - 1200) <= slack && qAbs(region.bottom() + 1 - 400) <= slack,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(region.x())
                            .arg(region.y())
                            .arg(region.width())
                            .arg(region.height())));
    window->actShowPicture->trigger();
    // Back on the picture, the region in force is outlined in red.
    QVERIFY(reddishPixels(window->imgOutput->grab().toImage()) > 100);

    scriptPlates({});
    window->actDetectPlate->trigger();
    const AlprCRegionOfInterest roi = EngineDouble::state().lastRoi;
    // The engine's region of interest is exactly the region in force.
    QCOMPARE(QRect(roi.x, roi.y, roi.width, roi.height), region);

    window->actClearROI->trigger();
    QVERIFY(window->regionInForce().isEmpty());
    QCOMPARE(reddishPixels(window->imgOutput->grab().toImage()), 0);
    scriptPlates({});
    window->actDetectPlate->trigger();
    const AlprCRegionOfInterest whole = EngineDouble::state().lastRoi;
    // With the region cleared, the engine searches the whole 1600 by 500 picture.
    QCOMPARE(QRect(whole.x, whole.y, whole.width, whole.height), QRect(0, 0, 1600, 500));
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::setMaskHandsTheDrawnMask()
{
    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    // A click at view position (100, 80), not mapped; viewToMask below finds its mask pixel.
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(100, 80));
    // Earlier calls are cleared so that only those made by Set mask are counted.
    EngineDouble::state().calls.clear();

    window->actSetMask->trigger();

    const auto &engine = EngineDouble::state();
    // One call. Its first number matches the bytes per pixel, as the mask sizes here and in
    // loadColourPicture bear out.
    QCOMPARE(engine.callsTo(QStringLiteral("openalpr_set_mask")),
             QStringList{QStringLiteral("openalpr_set_mask(1,1280,720)")});
    QCOMPARE(engine.lastMask.size(), 1280 * 720);
    // The mask is handed over as packed rows of the 8-bit mask, one byte per pixel.
    QCOMPARE(engine.lastMask, packedBytes(window->maskBitmap()));
    const QPoint spot = window->viewToMask(QPointF(100, 80)).toPoint();
    // The byte for the clicked pixel is at row × 1280 + column and must be white.
    QCOMPARE(uchar(engine.lastMask.at(spot.y() * 1280 + spot.x())), uchar(255));
    QVERIFY(m_s->errors.texts.isEmpty());
}

// A new country in the settings starts the engine again; the mask in force,
// not what the editor drew since, is handed to the new engine.
void TestCaptureMask::maskOutlivesAnEngineRestart()
{
    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(100, 80));
    window->actSetMask->trigger();
    // The bytes of the mask that was put in force.
    const QByteArray drawn = EngineDouble::state().lastMask;
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(200, 120)); // drawn, not applied
    EngineDouble::state().calls.clear();

    // Changes the country to "br" in the settings form, which starts the engine again.
    editSettings(
        *window,
        [](TFormConfigura *form) {
            form->lbeCOUNTRY->setCurrentIndex(form->lbeCOUNTRY->findData(QStringLiteral("br")));
        },
        true);

    const auto &engine = EngineDouble::state();
    // Exactly one init since the calls were cleared, so the engine was started again.
    QCOMPARE(engine.callsTo(QStringLiteral("openalpr_init")).size(), 1);
    QCOMPARE(engine.callsTo(QStringLiteral("openalpr_set_mask")),
             QStringList{QStringLiteral("openalpr_set_mask(1,1280,720)")});
    // The restarted engine gets the mask in force, not the second spot drawn since.
    QCOMPARE(engine.lastMask, drawn);
    QVERIFY(window->maskInForce());
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::loadColourPicture()
{
    // A red picture with one green pixel in the far corner and a white square at the bottom left:
    // colours that would be lost on conversion to 8-bit grey.
    QImage colour(300, 200, QImage::Format_RGB888);
    colour.fill(QColor(200, 30, 40));
    colour.setPixelColor(299, 199, QColor(10, 220, 30));
    QPainter(&colour).fillRect(QRect(0, 150, 50, 50), Qt::white); // where plates are searched
    const QString file = m_s->scratch.path() + QStringLiteral("/mask.bmp");
    QVERIFY(colour.save(file, "bmp"));
    // The window's own decoding, used as the reference for the loaded mask.
    const QImage decoded = TOpenALPRImageForm::LoadImageAsBitmap(file);

    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    EngineDouble::state().calls.clear();
    TOpenPictureDialog::setNextFileName(file);
    window->actLoadMask->trigger();

    QVERIFY(m_s->errors.texts.isEmpty());
    const QImage &mask = window->maskBitmap();
    QCOMPARE(mask.size(), QSize(300, 200));
    QCOMPARE(mask.format(), decoded.format());
    // A colour file keeps its decoded format and is not converted to 8-bit.
    QVERIFY(mask.format() != QImage::Format_Indexed8);
    QCOMPARE(mask, decoded);
    // The far corner keeps its green.
    QCOMPARE(mask.pixel(299, 199), qRgb(10, 220, 30));
    const auto &engine = EngineDouble::state();
    // Four bytes per pixel for the colour mask: 300 × 200 × 4 = 240000 bytes.
    QCOMPARE(engine.callsTo(QStringLiteral("openalpr_set_mask")),
             QStringList{QStringLiteral("openalpr_set_mask(4,300,200)")});
    QCOMPARE(engine.lastMask.size(), 300 * 200 * 4);

    // The loaded picture is painted on in its own format.
    const QPoint at = maskToView(*window)(QPoint(100, 50));
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, at);
    // Left paints white, right paints black, and the untouched pixel (200, 50) keeps its red.
    QCOMPARE(window->maskBitmap().pixel(100, 50), qRgb(255, 255, 255));
    QCOMPARE(window->maskBitmap().pixel(200, 50), qRgb(200, 30, 40));
    QTest::mouseClick(window->pbMask, Qt::RightButton, {}, at);
    QCOMPARE(window->maskBitmap().pixel(100, 50), qRgb(0, 0, 0));
    QTest::mouseClick(window->pbMask, Qt::MiddleButton, {}, at);
    // The middle flood whitens even the green corner and keeps the loaded format.
    QCOMPARE(window->maskBitmap().pixel(299, 199), qRgb(255, 255, 255));
    QCOMPARE(window->maskBitmap().format(), decoded.format());
}

void TestCaptureMask::setMaskWithNothingDrawn_data()
{
    QTest::addColumn<bool>("inEditor");
    QTest::newRow("in the mask editor") << true;
    QTest::newRow("from the picture view") << false;
}

// The untouched mask hides everything because nothing was drawn yet: the
// status line says what to do, no error box, nothing handed to the engine.
void TestCaptureMask::setMaskWithNothingDrawn()
{
    QFETCH(bool, inEditor);

    // Set mask is used either from inside the mask editor or from the picture view, with nothing
    // drawn in both cases.
    auto window = inEditor ? shownWindow(&TOpenALPRImageForm::actShowMaskEditor) : shownWindow();
    window->actSetMask->trigger();

    QVERIFY(m_s->errors.texts.isEmpty());
    QVERIFY(EngineDouble::state().callsTo(QStringLiteral("openalpr_set_mask")).isEmpty());
    QVERIFY(!window->maskInForce());
    const QString message = window->StatusBar->currentMessage();
    // The status line starts with this text and tells the operator to paint in white.
    QVERIFY2(message.startsWith(QStringLiteral("No hay máscara dibujada: ")), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("pinte en blanco")), qPrintable(message));
    // Away from the editor it says how to reach it.
    QCOMPARE(message.contains(QStringLiteral("Ctrl+Shift+M")), !inEditor);
}

void TestCaptureMask::cancelledLoadChangesNothing_data()
{
    QTest::addColumn<bool>("drawn");
    QTest::addColumn<bool>("applied");
    // The rows cover an untouched mask, one spot drawn, and one spot drawn and put in force.
    QTest::newRow("untouched mask") << false << false;
    QTest::newRow("drawn, not applied") << true << false;
    QTest::newRow("drawn and applied") << true << true;
}

// Cancelling the file dialog says nothing and hands nothing to the engine.
void TestCaptureMask::cancelledLoadChangesNothing()
{
    QFETCH(bool, drawn);
    QFETCH(bool, applied);

    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    if (drawn)
        QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(100, 80));
    if (applied)
        window->actSetMask->trigger();
    // The mask, the status message and the engine calls are captured just before the cancelled
    // load.
    const QImage before = window->maskBitmap();
    const QString message = window->StatusBar->currentMessage();
    EngineDouble::state().calls.clear();

    TOpenPictureDialog::setNextFileName(QString());
    window->actLoadMask->trigger();

    QCOMPARE(window->maskBitmap(), before);
    QVERIFY(EngineDouble::state().callsTo(QStringLiteral("openalpr_set_mask")).isEmpty());
    // Whether a mask is in force is unchanged by the dialog.
    QCOMPARE(window->maskInForce(), applied);
    QCOMPARE(window->StatusBar->currentMessage(), message);
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::undecodableMaskFile()
{
    // Starts with the PNG signature but holds no picture, so decoding fails.
    const QString file = m_s->scratch.writeFile(QStringLiteral("broken.png"), "\x89PNG not really a picture");

    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(100, 80));
    // A mask is put in force first, so the test can show that the failed load keeps it.
    window->actSetMask->trigger();
    const QImage before = window->maskBitmap();
    const QByteArray engineMask = EngineDouble::state().lastMask;
    EngineDouble::state().calls.clear();

    TOpenPictureDialog::setNextFileName(file);
    window->actLoadMask->trigger();

    // Both the editor's mask and the engine's mask are unchanged, and no set-mask call is made.
    QCOMPARE(window->maskBitmap(), before);
    QCOMPARE(EngineDouble::state().lastMask, engineMask);
    QVERIFY(EngineDouble::state().callsTo(QStringLiteral("openalpr_set_mask")).isEmpty());
    QCOMPARE(m_s->errors.texts.size(), 1);
    QCOMPARE(m_s->errors.texts.first(), QStringLiteral("No se pudo abrir la imagen. Elija otra imagen."));
    QVERIFY2(m_s->errors.details.first().contains(QDir::toNativeSeparators(file)),
             qPrintable(m_s->errors.details.first()));
}

// "Máscara aplicada" shows in the status line, over the editor's hint too,
// exactly while a mask is in force: applied, loaded, refused, removed.
void TestCaptureMask::maskInForceInTheStatusLine()
{
    // Two 200 by 100 files: one all black, which hides everything, and one all white, which hides
    // nothing.
    QImage hidesAll(200, 100, QImage::Format_RGB32);
    hidesAll.fill(Qt::black);
    const QString blackFile = m_s->scratch.path() + QStringLiteral("/black.png");
    QVERIFY(hidesAll.save(blackFile, "png"));
    QImage open = hidesAll;
    open.fill(Qt::white);
    const QString whiteFile = m_s->scratch.path() + QStringLiteral("/white.png");
    QVERIFY(open.save(whiteFile, "png"));

    auto window = shownWindow();
    // A fresh window has no mask in force.
    QVERIFY(!maskShownInForce(*window));
    window->actShowMaskEditor->trigger();
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(100, 80));
    window->actSetMask->trigger();
    QVERIFY(maskShownInForce(*window));
    QCOMPARE(window->lblMaskInForce->text(), QStringLiteral("Máscara aplicada"));
    // The editor's hint stays beside it, the status text still hidden by it.
    QVERIFY(!window->StatusBar->currentMessage().isEmpty());
    QTest::qWait(20);
    // After a short wait, the status text widget is still hidden while the message and the label
    // show.
    QVERIFY(window->StatusText->isHidden());
    window->actShowPicture->trigger();
    // Leaving the editor keeps the label.
    QVERIFY(maskShownInForce(*window));

    window->actClearMask->trigger();
    // Removing the mask hides the label.
    QVERIFY(!maskShownInForce(*window));

    TOpenPictureDialog::setNextFileName(whiteFile);
    // A loaded mask that hides nothing goes into force at once, without Set mask.
    window->actLoadMask->trigger();
    QVERIFY(maskShownInForce(*window));
    window->actClearMask->trigger();

    // A loaded mask that hides everything is refused: still none in force.
    TOpenPictureDialog::setNextFileName(blackFile);
    window->actLoadMask->trigger();
    // The black file is refused with one error saying that it hides the whole picture.
    QCOMPARE(m_s->errors.texts.size(), 1);
    QVERIFY(m_s->errors.texts.first().contains(QStringLiteral("oculta toda la imagen")));
    QVERIFY(!window->maskInForce());
    QVERIFY(!maskShownInForce(*window));
}

// A drawn mask saved (over an earlier file, the name given without its
// extension) is a whole PNG of the mask that "Cargar máscara" brings back
// into force; nothing else is left in the folder.
void TestCaptureMask::savedMaskLoadsBack()
{
    const QString folder = m_s->scratch.path() + QStringLiteral("/masks");
    QVERIFY(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/entrada.png");
    QFile earlier(file);
    // A 100000-byte file already sits under this name; the save must replace it.
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write(QByteArray(100000, 'x')) == 100000);
    earlier.close();

    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(100, 80));
    const QImage drawn = window->maskBitmap();
    // The name is given without ".png", and the save adds it.
    TSavePictureDialog::setNextFileName(folder + QStringLiteral("/entrada"));
    window->actSaveMask->trigger();

    QVERIFY(m_s->errors.texts.isEmpty());
    // Only entrada.png is in the folder, hidden files included, so the earlier file was replaced
    // and nothing else was left behind.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("entrada.png")});
    // The status line names the saved file without its folder.
    QCOMPARE(window->StatusBar->currentMessage(), QStringLiteral("Máscara guardada: entrada.png"));
    QImage saved;
    QVERIFY(saved.load(file, "png"));
    // The saved PNG holds the drawn mask, compared as RGB32 pixels.
    QCOMPARE(asRgb32(saved), asRgb32(drawn));

    // Drawn over and lifted, then loaded back.
    QTest::mouseClick(window->pbMask, Qt::MiddleButton, {}, QPoint(100, 80));
    window->actClearMask->trigger();
    EngineDouble::state().calls.clear();
    TOpenPictureDialog::setNextFileName(file);
    window->actLoadMask->trigger();

    QVERIFY(m_s->errors.texts.isEmpty());
    QCOMPARE(asRgb32(window->maskBitmap()), asRgb32(drawn));
    // Loading puts the mask in force with exactly one set-mask call.
    QCOMPARE(EngineDouble::state().callsTo(QStringLiteral("openalpr_set_mask")).size(), 1);
    QVERIFY(window->maskInForce());
    QVERIFY(maskShownInForce(*window));
}

void TestCaptureMask::saveFailure()
{
    // The file's folder does not exist, so the save must fail.
    const QString file = m_s->scratch.path() + QStringLiteral("/no such folder/mascara.png");
    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(100, 80));
    const QString message = window->StatusBar->currentMessage();
    TSavePictureDialog::setNextFileName(file);
    window->actSaveMask->trigger();

    QCOMPARE(m_s->errors.texts.size(), 1);
    QVERIFY2(m_s->errors.texts.first().startsWith(QStringLiteral("No se pudo guardar la máscara.")),
             qPrintable(m_s->errors.texts.first()));
    QVERIFY2(m_s->errors.details.first().contains(QDir::toNativeSeparators(file)),
             qPrintable(m_s->errors.details.first()));
    QVERIFY(!QFileInfo::exists(file));
    // The status line keeps the editor's message; no "saved" message replaces it.
    QCOMPARE(window->StatusBar->currentMessage(), message);
}

QTEST_MAIN(TestCaptureMask)
#include "tst_capture_mask.moc"
