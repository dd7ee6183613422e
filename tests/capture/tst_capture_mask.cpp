// The capture window's mask and region editor: painting the mask with the
// mouse, dragging the region, loading a mask file and handing the mask to
// the engine, all reached through the menu "Máscara". The surfaces lie over
// the picture view in its mapping, so the scripts below give positions in
// mask or picture pixels and play them where the view shows those.

#include "capture/ImageView.h"
#include "capture/PaintBox.h"
#include "capture/PlateField.h"
#include "CaptureFixture.h"

#include <QMenu>
#include <QMenuBar>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace
{

// One mouse event on an editor surface.
struct MouseStep {
    enum Kind { Press, Move, Release } kind;
    Qt::MouseButton button;
    QPoint at;
};

// A mask pixel expected after a script: its grey level.
struct MaskPixel {
    QPoint at;
    int grey;
};

} // namespace

Q_DECLARE_METATYPE(QList<MouseStep>)
Q_DECLARE_METATYPE(QList<MaskPixel>)
Q_DECLARE_METATYPE(TRectEdges)

namespace
{

MouseStep press(Qt::MouseButton button, QPoint at)
{
    return {MouseStep::Press, button, at};
}
MouseStep move(QPoint at)
{
    return {MouseStep::Move, Qt::NoButton, at};
}
MouseStep release(Qt::MouseButton button, QPoint at)
{
    return {MouseStep::Release, button, at};
}

using Mapping = std::function<QPoint(QPoint)>;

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
        return window.imgOutput->toView(QPointF(picture)).toPoint();
    };
}

// Mask pixels per view pixel.
double maskScale(const TOpenALPRImageForm &window)
{
    return window.maskBitmap().width() / window.editorFrame().width();
}

// How dark the picture area looks at a view position (the surfaces and the
// view drawn together).
int shownGrey(const TOpenALPRImageForm &window, QPoint viewAt)
{
    return qGray(window.pnlCanvas->grab().toImage().pixel(viewAt));
}

bool isReddish(QRgb pixel)
{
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
    return qGray(mask.pixel(at));
}

// The pixels of the mask with the given grey level.
QList<QPoint> pixelsOfGrey(const QImage &mask, int grey)
{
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
    QByteArray bytes;
    for (int y = 0; y < picture.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(picture.constScanLine(y)), picture.width());
    return bytes;
}

const QPoint kMiddleOfMask(640, 360);

} // namespace

class TestCaptureMask : public CaptureTestCase
{
    Q_OBJECT

private slots:
    void menuEntries();
    void viewsFromTheMenu();
    void keysReachTheEditorFromThePlateField_data();
    void keysReachTheEditorFromThePlateField();
    void leftPressStampsOneWhiteSpot();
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
    void cancelledLoadStillHandsTheMask();
    void undecodableMaskFile();

private:
    using CaptureTestCase::shownWindow;
    // A shown window with the given editor on screen.
    static std::unique_ptr<TOpenALPRImageForm> shownWindow(QAction *TOpenALPRImageForm::*editor)
    {
        auto window = shownWindow();
        (window.get()->*editor)->trigger();
        return window;
    }
};

void TestCaptureMask::menuEntries()
{
    auto window = shownWindow();
    const QList<QAction *> bar = window->mm1->actions();
    QCOMPARE(bar.size(), 4);
    QCOMPARE(bar[0], window->actConfiguration);
    QCOMPARE(bar[1], window->actAjuda);
    QCOMPARE(bar[2], window->mnuMascara->menuAction());
    QCOMPARE(bar[3], window->mnuVer->menuAction());
    QCOMPARE(window->mnuMascara->title(), QStringLiteral("Máscara"));
    QCOMPARE(window->mnuVer->title(), QStringLiteral("Ver"));
    const QList<QAction *> entries = window->mnuMascara->actions();
    for (QAction *entry :
         {window->actShowMaskEditor, window->actLoadMask, window->actSetMask, window->actShowROIEditor,
          window->actClearROI, window->actShowPicture, window->actClearMask})
        QVERIFY2(entries.contains(entry), qPrintable(entry->text()));
    // No key of the menu repeats another command's key.
    QList<QKeySequence> keys;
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
    QCOMPARE(area->childAt(centre), window->imgOutput);

    window->actShowMaskEditor->trigger();
    QVERIFY(window->pbMask->isVisible());
    QVERIFY(window->pbROI->isHidden());
    QCOMPARE(area->childAt(centre), window->pbMask);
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
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("action");
    QTest::newRow("Ctrl+Shift+M") << int(Qt::Key_M) << QStringLiteral("mask editor");
    QTest::newRow("Ctrl+Shift+L") << int(Qt::Key_L) << QStringLiteral("load mask");
    QTest::newRow("Ctrl+Shift+E") << int(Qt::Key_E) << QStringLiteral("set mask");
    QTest::newRow("Ctrl+Shift+R") << int(Qt::Key_R) << QStringLiteral("region editor");
    QTest::newRow("Ctrl+Shift+X") << int(Qt::Key_X) << QStringLiteral("clear region");
    QTest::newRow("Ctrl+Shift+V") << int(Qt::Key_V) << QStringLiteral("picture");
    QTest::newRow("Ctrl+Shift+Q") << int(Qt::Key_Q) << QStringLiteral("clear mask");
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
                                           {QStringLiteral("clear mask"), window->actClearMask}};
    window->DrawMaskBrush(100, 100, Qt::white, 15); // a mask that can be applied
    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    window->maskPlaca->setFocus();
    QTRY_VERIFY(window->maskPlaca->hasFocus());
    const QString before = window->maskPlaca->text();
    QSignalSpy triggered(actions.value(action), &QAction::triggered);

    TOpenPictureDialog::setNextFileName(QString()); // the load command's dialog cancels
    QTest::keyClick(window->maskPlaca, Qt::Key(key), Qt::ControlModifier | Qt::ShiftModifier);

    QCOMPARE(triggered.size(), 1);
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
    const int hiddenGrey = shownGrey(*window, viewAt);
    QTest::mousePress(window->pbMask, Qt::LeftButton, {}, viewAt);

    const QImage &mask = window->maskBitmap();
    QCOMPARE(mask.format(), QImage::Format_Indexed8);
    QCOMPARE(mask.size(), QSize(1280, 720));
    const QList<QPoint> white = pixelsOfGrey(mask, 255);
    QCOMPARE(pixelsOfGrey(mask, 0).size() + white.size(), 1280 * 720);
    const double radius = 7.5 * maskScale(*window);
    const double area = 3.14159 * radius * radius;
    QVERIFY2(white.size() > 0.8 * area && white.size() < 1.2 * area,
             qPrintable(QString::number(white.size())));
    double sumX = 0, sumY = 0;
    for (const QPoint &p : white) {
        sumX += p.x() + 0.5;
        sumY += p.y() + 0.5;
    }
    QVERIFY(qAbs(sumX / white.size() - (at.x() + 0.5)) <= maskScale(*window));
    QVERIFY(qAbs(sumY / white.size() - (at.y() + 0.5)) <= maskScale(*window));

    QTest::mouseRelease(window->pbMask, Qt::LeftButton, {}, viewAt);
    QVERIFY(shownGrey(*window, viewAt) > hiddenGrey);
    QCOMPARE(shownGrey(*window, viewAt + QPoint(0, 30)), hiddenGrey);
}

void TestCaptureMask::strokes_data()
{
    QTest::addColumn<QList<MouseStep>>("steps");
    QTest::addColumn<QList<MaskPixel>>("expected");

    const auto L = Qt::LeftButton;
    const auto R = Qt::RightButton;
    const auto M = Qt::MiddleButton;

    // On a white flood, one black spot per reported position, not joined.
    QTest::newRow("right drag paints black")
        << QList<MouseStep>{press(M, {5, 5}), release(M, {5, 5}), press(R, {100, 100}),
                            move({200, 100}), move({300, 100}),   release(R, {300, 100})}
        << QList<MaskPixel>{{{100, 100}, 0},   {{200, 100}, 0},   {{300, 100}, 0},
                            {{150, 100}, 255}, {{100, 160}, 255}, {{400, 100}, 255}};
    QTest::newRow("left drag paints white")
        << QList<MouseStep>{press(L, {100, 100}), move({200, 100}), release(L, {200, 100})}
        << QList<MaskPixel>{{{100, 100}, 255}, {{200, 100}, 255}, {{150, 100}, 0}};
    QTest::newRow("move with no button held paints nothing")
        << QList<MouseStep>{press(L, {600, 400}), release(L, {600, 400}), move({200, 200}), move({300, 200})}
        << QList<MaskPixel>{{{600, 400}, 255}, {{200, 200}, 0}, {{300, 200}, 0}};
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
    QCOMPARE(pixelsOfGrey(window->maskBitmap(), 0).size(), all);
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
    m_s->load(*window, m_s->scratch.writePicture(QStringLiteral("shape.png"), picture, QColor(90, 90, 90)));
    if (actualSize)
        window->actZoomActual->trigger();
    window->actShowMaskEditor->trigger();
    const QRectF frame = window->imgOutput->pictureRect();
    QVERIFY(qAbs(frame.width() / frame.height() - double(picture.width()) / picture.height()) < 0.02);
    QVERIFY(QRectF(window->imgOutput->rect()).contains(frame.adjusted(1, 1, -1, -1)));
    QCOMPARE(window->editorFrame(), frame);

    const QPoint pictureAt(picture.width() * 3 / 4, picture.height() / 4);
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, pictureToView(*window)(pictureAt));
    const QPoint maskAt(pictureAt.x() * 1280 / picture.width(), pictureAt.y() * 720 / picture.height());
    QCOMPARE(greyAt(window->maskBitmap(), maskAt), 255);
    QCOMPARE(greyAt(window->maskBitmap(), QPoint(1280 - maskAt.x(), maskAt.y())), 0);
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::regionDrag_data()
{
    QTest::addColumn<QList<MouseStep>>("steps");
    QTest::addColumn<TRectEdges>("region");

    QTest::newRow("lower right to upper left")
        << QList<MouseStep>{press(Qt::LeftButton, {300, 200}), move({200, 150}), move({100, 50}),
                            release(Qt::LeftButton, {100, 50})}
        << TRectEdges{100, 50, 300, 200};
    QTest::newRow("upper right to lower left, right button")
        << QList<MouseStep>{press(Qt::RightButton, {250, 30}), move({40, 180}),
                            release(Qt::RightButton, {40, 180})}
        << TRectEdges{40, 30, 250, 180};
    QTest::newRow("upper left to lower right")
        << QList<MouseStep>{press(Qt::LeftButton, {10, 20}), move({60, 70}),
                            release(Qt::LeftButton, {60, 70})}
        << TRectEdges{10, 20, 60, 70};
    QTest::newRow("click without moving")
        << QList<MouseStep>{press(Qt::LeftButton, {120, 90}), release(Qt::LeftButton, {120, 90})}
        << TRectEdges{120, 90, 120, 90};
    QTest::newRow("release elsewhere after a move without button")
        << QList<MouseStep>{move({5, 5}), press(Qt::LeftButton, {120, 90}), release(Qt::LeftButton, {80, 95}),
                            move({300, 300})}
        << TRectEdges{80, 90, 120, 95};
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
    const QString wide =
        m_s->scratch.writePicture(QStringLiteral("wide.png"), QSize(1600, 500), QColor(20, 40, 90));
    m_s->load(*window, wide);
    window->actShowROIEditor->trigger();
    QCOMPARE(reddishPixels(window->imgOutput->grab().toImage()), 0);
    play(window->pbROI,
         {press(Qt::LeftButton, {1200, 400}), move({900, 200}), release(Qt::LeftButton, {400, 100})},
         pictureToView(*window));
    // One view pixel is several picture pixels here.
    const double slack = 1600 / window->imgOutput->pictureRect().width() + 1;
    const QRect region = window->regionInForce();
    QVERIFY2(qAbs(region.left() - 400) <= slack && qAbs(region.top() - 100) <= slack &&
                 qAbs(region.right() + 1 - 1200) <= slack && qAbs(region.bottom() + 1 - 400) <= slack,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(region.x())
                            .arg(region.y())
                            .arg(region.width())
                            .arg(region.height())));
    window->actShowPicture->trigger();
    QVERIFY(reddishPixels(window->imgOutput->grab().toImage()) > 100);

    scriptPlates({});
    window->actDetectPlate->trigger();
    const AlprCRegionOfInterest roi = EngineDouble::state().lastRoi;
    QCOMPARE(QRect(roi.x, roi.y, roi.width, roi.height), region);

    window->actClearROI->trigger();
    QVERIFY(window->regionInForce().isEmpty());
    QCOMPARE(reddishPixels(window->imgOutput->grab().toImage()), 0);
    scriptPlates({});
    window->actDetectPlate->trigger();
    const AlprCRegionOfInterest whole = EngineDouble::state().lastRoi;
    QCOMPARE(QRect(whole.x, whole.y, whole.width, whole.height), QRect(0, 0, 1600, 500));
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::setMaskHandsTheDrawnMask()
{
    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(100, 80));
    EngineDouble::state().calls.clear();

    window->actSetMask->trigger();

    const auto &engine = EngineDouble::state();
    QCOMPARE(engine.callsTo(QStringLiteral("openalpr_set_mask")),
             QStringList{QStringLiteral("openalpr_set_mask(1,1280,720)")});
    QCOMPARE(engine.lastMask.size(), 1280 * 720);
    QCOMPARE(engine.lastMask, packedBytes(window->maskBitmap()));
    const QPoint spot = window->viewToMask(QPointF(100, 80)).toPoint();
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
    const QByteArray drawn = EngineDouble::state().lastMask;
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(200, 120)); // drawn, not applied
    EngineDouble::state().calls.clear();

    editSettings(
        *window,
        [](TFormConfigura *form) {
            form->lbeCOUNTRY->setCurrentIndex(form->lbeCOUNTRY->findData(QStringLiteral("br")));
        },
        true);

    const auto &engine = EngineDouble::state();
    QCOMPARE(engine.callsTo(QStringLiteral("openalpr_init")).size(), 1);
    QCOMPARE(engine.callsTo(QStringLiteral("openalpr_set_mask")),
             QStringList{QStringLiteral("openalpr_set_mask(1,1280,720)")});
    QCOMPARE(engine.lastMask, drawn);
    QVERIFY(window->maskInForce());
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::loadColourPicture()
{
    QImage colour(300, 200, QImage::Format_RGB888);
    colour.fill(QColor(200, 30, 40));
    colour.setPixelColor(299, 199, QColor(10, 220, 30));
    QPainter(&colour).fillRect(QRect(0, 150, 50, 50), Qt::white); // where plates are searched
    const QString file = m_s->scratch.path() + QStringLiteral("/mask.bmp");
    QVERIFY(colour.save(file, "bmp"));
    const QImage decoded = TOpenALPRImageForm::LoadImageAsBitmap(file);

    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    EngineDouble::state().calls.clear();
    TOpenPictureDialog::setNextFileName(file);
    window->actLoadMask->trigger();

    QVERIFY(m_s->errors.texts.isEmpty());
    const QImage &mask = window->maskBitmap();
    QCOMPARE(mask.size(), QSize(300, 200));
    QCOMPARE(mask.format(), decoded.format());
    QVERIFY(mask.format() != QImage::Format_Indexed8);
    QCOMPARE(mask, decoded);
    QCOMPARE(mask.pixel(299, 199), qRgb(10, 220, 30));
    const auto &engine = EngineDouble::state();
    QCOMPARE(engine.callsTo(QStringLiteral("openalpr_set_mask")),
             QStringList{QStringLiteral("openalpr_set_mask(4,300,200)")});
    QCOMPARE(engine.lastMask.size(), 300 * 200 * 4);

    // The loaded picture is painted on in its own format.
    const QPoint at = maskToView(*window)(QPoint(100, 50));
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, at);
    QCOMPARE(window->maskBitmap().pixel(100, 50), qRgb(255, 255, 255));
    QCOMPARE(window->maskBitmap().pixel(200, 50), qRgb(200, 30, 40));
    QTest::mouseClick(window->pbMask, Qt::RightButton, {}, at);
    QCOMPARE(window->maskBitmap().pixel(100, 50), qRgb(0, 0, 0));
    QTest::mouseClick(window->pbMask, Qt::MiddleButton, {}, at);
    QCOMPARE(window->maskBitmap().pixel(299, 199), qRgb(255, 255, 255));
    QCOMPARE(window->maskBitmap().format(), decoded.format());
}

void TestCaptureMask::cancelledLoadStillHandsTheMask()
{
    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(100, 80));
    const QImage before = window->maskBitmap();
    EngineDouble::state().calls.clear();

    TOpenPictureDialog::setNextFileName(QString());
    window->actLoadMask->trigger();

    QCOMPARE(window->maskBitmap(), before);
    const auto &engine = EngineDouble::state();
    QCOMPARE(engine.callsTo(QStringLiteral("openalpr_set_mask")),
             QStringList{QStringLiteral("openalpr_set_mask(1,1280,720)")});
    QCOMPARE(engine.lastMask.size(), 1280 * 720);
    QCOMPARE(engine.lastMask, packedBytes(before));
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::undecodableMaskFile()
{
    const QString file = m_s->scratch.writeFile(QStringLiteral("broken.png"), "\x89PNG not really a picture");

    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(100, 80));
    window->actSetMask->trigger();
    const QImage before = window->maskBitmap();
    const QByteArray engineMask = EngineDouble::state().lastMask;
    EngineDouble::state().calls.clear();

    TOpenPictureDialog::setNextFileName(file);
    window->actLoadMask->trigger();

    QCOMPARE(window->maskBitmap(), before);
    QCOMPARE(EngineDouble::state().lastMask, engineMask);
    QVERIFY(EngineDouble::state().callsTo(QStringLiteral("openalpr_set_mask")).isEmpty());
    QCOMPARE(m_s->errors.texts.size(), 1);
    QCOMPARE(m_s->errors.texts.first(), QStringLiteral("No se pudo abrir la imagen. Elija otra imagen."));
    QVERIFY2(m_s->errors.details.first().contains(QDir::toNativeSeparators(file)),
             qPrintable(m_s->errors.details.first()));
}

QTEST_MAIN(TestCaptureMask)
#include "tst_capture_mask.moc"
