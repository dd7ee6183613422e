// The capture window's mask and region editor: painting the mask with the
// mouse, dragging the region, loading a mask file and handing the mask to
// the engine, all reached through the menu "Máscara".

#include "capture/ImageView.h"
#include "capture/PaintBox.h"
#include "capture/PlateField.h"
#include "CaptureFixture.h"

#include <QMenu>
#include <QMenuBar>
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

void play(QWidget *surface, const QList<MouseStep> &steps)
{
    for (const MouseStep &step : steps) {
        switch (step.kind) {
        case MouseStep::Press:
            QTest::mousePress(surface, step.button, {}, step.at);
            break;
        case MouseStep::Move:
            QTest::mouseMove(surface, step.at);
            break;
        case MouseStep::Release:
            QTest::mouseRelease(surface, step.button, {}, step.at);
            break;
        }
    }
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

bool isRed(const QImage &picture, QPoint at)
{
    return picture.pixel(at) == qRgb(255, 0, 0);
}

// The bytes of an 8-bit picture, row after row without padding.
QByteArray packedBytes(const QImage &picture)
{
    QByteArray bytes;
    for (int y = 0; y < picture.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(picture.constScanLine(y)), picture.width());
    return bytes;
}

const QPoint kMiddleOfView(150, 120);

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
    void regionPaintAndClear();
    void setMaskHandsTheDrawnMask();
    void loadColourPicture();
    void cancelledLoadStillHandsTheMask();
    void undecodableMaskFile();

private:
    // A shown window with the given editor on screen.
    std::unique_ptr<TOpenALPRImageForm> shownWindow(QAction *TOpenALPRImageForm::*editor = nullptr)
    {
        auto window = std::make_unique<TOpenALPRImageForm>(nullptr);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qWarning("the window was not exposed");
        if (editor != nullptr)
            (window.get()->*editor)->trigger();
        return window;
    }
};

void TestCaptureMask::menuEntries()
{
    auto window = shownWindow();
    const QList<QAction *> bar = window->mm1->actions();
    QCOMPARE(bar.size(), 3);
    QCOMPARE(bar[0], window->actConfiguration);
    QCOMPARE(bar[1], window->actAjuda);
    QCOMPARE(bar[2], window->mnuMascara->menuAction());
    QCOMPARE(window->mnuMascara->title(), QStringLiteral("Máscara"));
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
    QWidget *area = window->pnlImage;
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
    window->DrawMaskBrush(10, 10, Qt::white, 15); // a mask that can be applied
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

void TestCaptureMask::leftPressStampsOneWhiteSpot()
{
    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    const QPoint at(100, 80);
    QTest::mousePress(window->pbMask, Qt::LeftButton, {}, at);

    const QImage &mask = window->maskBitmap();
    QCOMPARE(mask.format(), QImage::Format_Indexed8);
    QCOMPARE(mask.size(), QSize(1280, 720));
    const QList<QPoint> white = pixelsOfGrey(mask, 255);
    QCOMPARE(pixelsOfGrey(mask, 0).size() + white.size(), 1280 * 720);
    // A 15-pixel disc: about pi * 7.5^2 pixels inside the box from the press.
    QVERIFY2(white.size() > 160 && white.size() <= 15 * 15, qPrintable(QString::number(white.size())));
    double sumX = 0, sumY = 0;
    for (const QPoint &p : white) {
        QVERIFY(QRect(at, QSize(15, 15)).contains(p));
        sumX += p.x() + 0.5;
        sumY += p.y() + 0.5;
    }
    QCOMPARE(sumX / white.size(), at.x() + 7.5);
    QCOMPARE(sumY / white.size(), at.y() + 7.5);
    QCOMPARE(greyAt(mask, at + QPoint(7, 7)), 255);

    // The surface shows the mask unscaled from its top-left corner.
    QTest::mouseRelease(window->pbMask, Qt::LeftButton, {}, at);
    const QImage shown = window->pbMask->grab().toImage();
    QCOMPARE(shown.pixel(at + QPoint(7, 7)), qRgb(255, 255, 255));
    QCOMPARE(shown.pixel(at + QPoint(7, 30)), qRgb(0, 0, 0));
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
        << QList<MouseStep>{press(M, {5, 5}), release(M, {5, 5}), press(R, {50, 50}),
                            move({80, 50}),   move({110, 50}),    release(R, {110, 50})}
        << QList<MaskPixel>{{{57, 57}, 0},   {{87, 57}, 0},   {{117, 57}, 0},
                            {{72, 57}, 255}, {{57, 75}, 255}, {{140, 57}, 255}};
    QTest::newRow("left drag paints white")
        << QList<MouseStep>{press(L, {50, 50}), move({80, 50}), release(L, {80, 50})}
        << QList<MaskPixel>{{{57, 57}, 255}, {{87, 57}, 255}, {{72, 57}, 0}};
    QTest::newRow("move with no button held paints nothing")
        << QList<MouseStep>{press(L, {300, 200}), release(L, {300, 200}), move({100, 100}), move({120, 100})}
        << QList<MaskPixel>{{{307, 207}, 255}, {{107, 107}, 0}, {{127, 107}, 0}};
    QTest::newRow("release of another button ends the stroke")
        << QList<MouseStep>{press(R, {50, 50}), press(L, {60, 60}), release(L, {60, 60}), move({200, 50}),
                            release(R, {200, 50})}
        << QList<MaskPixel>{{{67, 67}, 255}, {{207, 57}, 0}};
    // The flood takes the colour opposite to the stroke, and the rest of the
    // stroke paints in that colour: no white spot after the middle press.
    QTest::newRow("middle click during a left stroke switches it to black")
        << QList<MouseStep>{press(L, {50, 50}), press(M, {50, 50}),     move({200, 100}),
                            move({300, 100}),   release(M, {300, 100}), release(L, {300, 100})}
        << QList<MaskPixel>{{{57, 57}, 0}, {{207, 107}, 0}, {{307, 107}, 0}};
    QTest::newRow("middle click during a right stroke switches it to white")
        << QList<MouseStep>{press(R, {50, 50}), press(M, {50, 50}), move({200, 100}), release(M, {200, 100}),
                            release(R, {200, 100})}
        << QList<MaskPixel>{{{57, 57}, 255}, {{207, 107}, 255}, {{0, 0}, 255}};
}

void TestCaptureMask::strokes()
{
    QFETCH(QList<MouseStep>, steps);
    QFETCH(QList<MaskPixel>, expected);

    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    play(window->pbMask, steps);
    for (const MaskPixel &pixel : expected)
        QVERIFY2(greyAt(window->maskBitmap(), pixel.at) == pixel.grey,
                 qPrintable(QStringLiteral("(%1, %2)").arg(pixel.at.x()).arg(pixel.at.y())));
    QVERIFY(m_s->errors.texts.isEmpty());
}

void TestCaptureMask::middleClicksFloodWhiteThenBlack()
{
    auto window = shownWindow(&TOpenALPRImageForm::actShowMaskEditor);
    const int all = 1280 * 720;
    QCOMPARE(pixelsOfGrey(window->maskBitmap(), 0).size(), all);
    for (int grey : {255, 0, 255}) {
        QTest::mouseClick(window->pbMask, Qt::MiddleButton, {}, kMiddleOfView);
        QCOMPARE(pixelsOfGrey(window->maskBitmap(), grey).size(), all);
        QCOMPARE(window->maskBitmap().format(), QImage::Format_Indexed8);
        QCOMPARE(qGray(window->pbMask->grab().toImage().pixel(kMiddleOfView)), grey);
    }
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
}

void TestCaptureMask::regionDrag()
{
    QFETCH(QList<MouseStep>, steps);
    QFETCH(TRectEdges, region);

    auto window = shownWindow(&TOpenALPRImageForm::actShowROIEditor);
    play(window->pbROI, steps);
    QCOMPARE(window->selectionROI(), region);
}

void TestCaptureMask::regionPaintAndClear()
{
    auto window = shownWindow(&TOpenALPRImageForm::actShowROIEditor);
    m_s->load(*window, m_s->pictureA); // 640 x 480, drawn unscaled under the region
    play(window->pbROI,
         {press(Qt::LeftButton, {200, 150}), move({100, 100}), release(Qt::LeftButton, {40, 30})});
    QCOMPARE(window->selectionROI(), (TRectEdges{40, 30, 200, 150}));

    QImage shown = window->pbROI->grab().toImage();
    QCOMPARE(shown.pixel(10, 10), qRgb(20, 40, 90));
    for (QPoint corner :
         {QPoint(40, 30), QPoint(199, 30), QPoint(40, 149), QPoint(199, 149), QPoint(120, 30)})
        QVERIFY2(isRed(shown, corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
    QVERIFY(!isRed(shown, QPoint(200, 150)));
    QVERIFY(!isRed(shown, QPoint(120, 90)));

    window->actClearROI->trigger();
    QCOMPARE(window->selectionROI(), (TRectEdges{40, 30, 40, 30}));
    shown = window->pbROI->grab().toImage();
    QVERIFY(!isRed(shown, QPoint(40, 30)));
    QVERIFY(!isRed(shown, QPoint(199, 30)));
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
    QCOMPARE(uchar(engine.lastMask.at(87 * 1280 + 107)), uchar(255));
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
    QTest::mouseClick(window->pbMask, Qt::LeftButton, {}, QPoint(20, 20));
    QCOMPARE(window->maskBitmap().pixel(27, 27), qRgb(255, 255, 255));
    QCOMPARE(window->maskBitmap().pixel(60, 27), qRgb(200, 30, 40));
    QTest::mouseClick(window->pbMask, Qt::RightButton, {}, QPoint(20, 20));
    QCOMPARE(window->maskBitmap().pixel(27, 27), qRgb(0, 0, 0));
    QTest::mouseClick(window->pbMask, Qt::MiddleButton, {}, QPoint(20, 20));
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
    const QString file = m_s->scratch.path() + QStringLiteral("/broken.png");
    QFile broken(file);
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("\x89PNG not really a picture");
    broken.close();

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
