// What the capture window shows of itself: the tool bar with the main
// commands, the help listing every command, the picture in its true shape
// fitted or 1:1, and the reading drawn over it inside the picture.

#include "capture/FormHelp.h"
#include "capture/ImageView.h"
#include "capture/PlateField.h"
#include "CaptureFixture.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QToolBar>

class TestCaptureView : public CaptureTestCase
{
    Q_OBJECT

private slots:
    void toolBar();
    void helpListsEveryCommand();
    void zoom_data();
    void zoom();
    void drawingsStayInsideThePicture();
};

namespace
{

bool isYellowish(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) > 200 && qBlue(pixel) < 80;
}

} // namespace

// Open, take a photo and read, visible with their keys; the menus keep them
// as keys of the window.
void TestCaptureView::toolBar()
{
    auto window = shownWindow();
    QCOMPARE(window->tbMain->actions(),
             (QList<QAction *>{window->actLoadImages, window->actTakeAPicture, window->actDetectPlate}));
    QVERIFY(window->tbMain->isVisible());
    for (QAction *command : window->tbMain->actions()) {
        QVERIFY2(!command->icon().isNull(), qPrintable(command->text()));
        const QString key = command->shortcut().toString(QKeySequence::NativeText);
        QVERIFY2(command->toolTip().endsWith(QStringLiteral("(%1)").arg(key)),
                 qPrintable(command->toolTip()));
        QVERIFY(window->actions().contains(command));
    }
    m_s->load(*window, m_s->pictureA);
    scriptPlates({plate(QStringLiteral("ABC123"))});
    QTest::mouseClick(window->tbMain->widgetForAction(window->actDetectPlate), Qt::LeftButton);
    QCOMPARE(window->maskPlaca->plateText(), QStringLiteral("ABC-123"));
}

// Every command of the window with its key, the mask and view ones included,
// in the captions the window gives them.
void TestCaptureView::helpListsEveryCommand()
{
    auto window = shownWindow();
    QStringList listed;
    QTimer::singleShot(0, window.get(), [&listed] {
        TFHelp *help = nullptr;
        QTRY_VERIFY((help = qobject_cast<TFHelp *>(QApplication::activeModalWidget())) != nullptr);
        const QTableWidget *grid = help->gridComandos;
        for (int row = 1; row < grid->rowCount(); ++row)
            listed << grid->item(row, 0)->text() + u'=' + grid->item(row, 1)->text();
        help->reject();
    });
    window->actAjuda->trigger();

    QStringList expected;
    for (QAction *action : window->actions()) {
        if (!action->shortcut().isEmpty())
            expected << TFHelp::commandName(action) + u'=' + TFHelp::keyName(action->shortcuts());
    }
    listed.sort();
    expected.sort();
    QCOMPARE(listed, expected);
    QVERIFY(listed.contains(QStringLiteral("Editar máscara=Ctrl+Shift+M")));
    QVERIFY(listed.contains(QStringLiteral("Buscar Img.=Ctrl+O")));
}

void TestCaptureView::zoom_data()
{
    QTest::addColumn<QSize>("picture");
    QTest::newRow("16:9 camera frame") << QSize(1280, 720);
    QTest::newRow("portrait photo") << QSize(600, 900);
    QTest::newRow("smaller than the view") << QSize(200, 100);
}

// Fitted, the whole picture shows in its own shape, centred; 1:1 it shows a
// picture pixel per screen pixel and the area scrolls where it is larger.
void TestCaptureView::zoom()
{
    QFETCH(QSize, picture);
    auto window = shownWindow();
    m_s->load(*window, m_s->scratch.writePicture(QStringLiteral("p.png"), picture, QColor(20, 40, 90)));
    const ImageView *view = window->imgOutput;

    QVERIFY(window->actZoomFit->isChecked());
    const QRectF fitted = view->pictureRect();
    QVERIFY(qAbs(fitted.width() / fitted.height() - double(picture.width()) / picture.height()) < 0.01);
    QVERIFY(QRectF(view->rect()).contains(fitted.adjusted(0.5, 0.5, -0.5, -0.5)));
    QVERIFY(qAbs(fitted.width() - view->width()) < 1 || qAbs(fitted.height() - view->height()) < 1);
    QVERIFY(qAbs(fitted.center().x() - view->width() / 2.0) < 1);
    QVERIFY(qAbs(fitted.center().y() - view->height() / 2.0) < 1);

    window->actZoomActual->trigger();
    QCOMPARE(view->pictureRect().size(), QSizeF(picture));
    const QSize viewport = window->pnlImage->viewport()->size();
    QTRY_COMPARE(window->pnlImage->horizontalScrollBar()->maximum() > 0, picture.width() > viewport.width());
    QCOMPARE(window->pnlImage->verticalScrollBar()->maximum() > 0, picture.height() > viewport.height());

    window->actZoomFit->trigger();
    QTRY_COMPARE(view->pictureRect(), fitted);
    QCOMPARE(window->pnlImage->horizontalScrollBar()->maximum(), 0);
    QVERIFY(m_s->errors.texts.isEmpty());
}

// A plate at the top edge of a large picture: its outline and label are drawn
// over the view inside the picture shown, never in the letter-box bars.
void TestCaptureView::drawingsStayInsideThePicture()
{
    auto window = shownWindow();
    m_s->load(*window,
              m_s->scratch.writePicture(QStringLiteral("wide.png"), QSize(1920, 600), QColor(20, 40, 90)));
    scriptPlates({plate(QStringLiteral("ABC123"), 95, true, QRect(1700, 2, 200, 50))});
    window->actDetectPlate->trigger();
    QCOMPARE(window->maskPlaca->plateText(), QStringLiteral("ABC-123"));

    const QImage shown = window->imgOutput->grab().toImage();
    const QRect inside = window->imgOutput->pictureRect().toAlignedRect();
    int yellowInside = 0;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (!isYellowish(shown.pixel(x, y)))
                continue;
            QVERIFY2(inside.contains(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            ++yellowInside;
        }
    }
    // The label went below the plate: yellow text under the outline.
    const QPointF plateBottom = window->imgOutput->toView(QPointF(1700, 52));
    int yellowBelow = 0;
    for (int y = int(plateBottom.y()) + 4; y < int(plateBottom.y()) + 30 && y < shown.height(); ++y)
        for (int x = int(plateBottom.x()); x < shown.width(); ++x)
            yellowBelow += isYellowish(shown.pixel(x, y)) ? 1 : 0;
    QVERIFY(yellowInside > 0);
    QVERIFY2(yellowBelow > 10, qPrintable(QString::number(yellowBelow)));
}

QTEST_MAIN(TestCaptureView)
#include "tst_capture_view.moc"
