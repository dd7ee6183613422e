// The help window: its fixed command table, its layout and how it closes.

#include "capture/FormHelp.h"

#include <QGroupBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void table_data();
    void table();
    void resizing();
    void closing_data();
    void closing();
};

void TestHelpWindow::window()
{
    TFHelp help(nullptr);
    QCOMPARE(help.windowTitle(), QStringLiteral("Ayuda"));
    QVERIFY(help.windowFlags().testFlag(Qt::Tool));
    QCOMPARE(help.size(), QSize(312, 290));
    QCOMPARE(help.cxGroupBox1->title(), QStringLiteral("Comandos disponibles"));
    QCOMPARE(help.cxGroupBox1->geometry(), QRect(0, 0, 312, 251));
    QCOMPARE(help.cxButton1->text(), QStringLiteral("Cerrar"));
    QCOMPARE(help.cxButton1->geometry(), QRect(229, 257, 75, 25));

    QTableWidget *grid = help.gridComandos;
    QCOMPARE(grid->rowCount(), 8);
    QCOMPARE(grid->columnCount(), 2);
    QCOMPARE(grid->columnWidth(0), 140);
    QCOMPARE(grid->columnWidth(1), 166);
    QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
}

void TestHelpWindow::table_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("key");

    QTest::newRow("header") << 0 << "Comando"
                            << "Atajo";
    QTest::newRow("detect") << 1 << "Processar Imagene"
                            << "Ctrl + D";
    QTest::newRow("load") << 2 << "Abrir Imagene"
                          << "Ctrl + O";
    QTest::newRow("take picture") << 3 << "Sacar Foto"
                                  << "Ctrl + P";
    QTest::newRow("settings") << 4 << "Configuración"
                              << "F12";
    QTest::newRow("confirm") << 5 << "Confirmar"
                             << "Ctrl + S";
    QTest::newRow("cancel") << 6 << "Cancelar"
                            << "Ctrl + C";
    QTest::newRow("help") << 7 << "Ayuda"
                          << "F1";
}

void TestHelpWindow::table()
{
    QFETCH(int, row);
    QFETCH(QString, command);
    QFETCH(QString, key);

    TFHelp help(nullptr);
    const QTableWidget *grid = help.gridComandos;
    QVERIFY(grid->item(row, 0) != nullptr && grid->item(row, 1) != nullptr);
    QCOMPARE(grid->item(row, 0)->text(), command);
    QCOMPARE(grid->item(row, 1)->text(), key);
}

// The group keeps the top at full width and its height; the button stays.
void TestHelpWindow::resizing()
{
    TFHelp help(nullptr);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    for (const QSize size : {QSize(500, 400), QSize(200, 300)}) {
        help.resize(size);
        QTRY_COMPARE(help.size(), size);
        QCOMPARE(help.cxGroupBox1->geometry(), QRect(0, 0, size.width(), 251));
        QCOMPARE(help.cxButton1->geometry(), QRect(229, 257, 75, 25));
    }
}

void TestHelpWindow::closing_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Cerrar") << true;
    QTest::newRow("close box") << false;
}

// Both ways end the modal run with the cancel code.
void TestHelpWindow::closing()
{
    QFETCH(bool, byButton);

    TFHelp help(nullptr);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, &help, [&help] { help.done(-1); });
    watchdog.start(10000);
    QTimer::singleShot(0, &help, [&] {
        QTRY_VERIFY(help.isVisible());
        if (byButton)
            QTest::mouseClick(help.cxButton1, Qt::LeftButton);
        else
            help.close();
    });
    QCOMPARE(help.exec(), 2);
    QVERIFY(!help.isVisible());
}

QTEST_MAIN(TestHelpWindow)
#include "tst_help_window.moc"
