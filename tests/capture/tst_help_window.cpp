// The help window: its table of the commands given, its size and how it closes.

#include "capture/FormHelp.h"

#include <QAction>
#include <QGroupBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <memory>
#include <vector>

// Checks the help dialog built from a list of actions: a header row and one row per command, with
// the caption shown without its ampersand and trailing ellipsis and the shortcut as its text; a
// window tall enough that no row needs scrolling; and that both the Cerrar button and the close
// box end the modal run with code 2. Each case builds its own parentless TFHelp and reads its
// gridComandos and cxButton1 members directly.
class TestHelpWindow : public QObject
{
    Q_OBJECT

private slots:
    void rows_data();
    void rows();
    void everyRowShows();
    void closing_data();
    void closing();
};

void TestHelpWindow::rows_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QKeySequence>("key");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("keyText");

    QTest::newRow("plain") << "Detectar Img." << QKeySequence(Qt::CTRL | Qt::Key_D) << "Detectar Img."
                           << "Ctrl+D";
    QTest::newRow("mnemonic") << "&Ayuda" << QKeySequence(Qt::Key_F1) << "Ayuda"
                              << "F1";
    // Both modifiers must appear in the key text, joined in the order Ctrl then Shift.
    QTest::newRow("ellipsis, two modifiers")
        << "Cargar máscara..." << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L) << "Cargar máscara"
        << "Ctrl+Shift+L";
}

// Each command is a row under the header, in its own caption and key.
void TestHelpWindow::rows()
{
    QFETCH(QString, caption);
    QFETCH(QKeySequence, key);
    QFETCH(QString, command);
    QFETCH(QString, keyText);

    // A fixed first command puts the command under test in row 2, after the header and this row.
    QAction first(QStringLiteral("Buscar Img."));
    first.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction action(caption);
    action.setShortcut(key);
    TFHelp help(nullptr, {&first, &action});
    QCOMPARE(help.windowTitle(), QStringLiteral("Ayuda"));
    QVERIFY(help.windowFlags().testFlag(Qt::Tool));
    const QTableWidget *grid = help.gridComandos;
    // Three rows: the header plus the two actions.
    QCOMPARE(grid->rowCount(), 3);
    QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("Comando"));
    QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("Atajo"));
    QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("Buscar Img."));
    QCOMPARE(grid->item(2, 0)->text(), command);
    QCOMPARE(grid->item(2, 1)->text(), keyText);
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
}

// However many commands there are, the window opens tall enough for all.
void TestHelpWindow::everyRowShows()
{
    std::vector<std::unique_ptr<QAction>> owned;
    QList<QAction *> commands;
    for (int i = 0; i < 17; ++i) {
        owned.push_back(std::make_unique<QAction>(QStringLiteral("Comando %1").arg(i)));
        // Key_A plus 0 to 16 gives the letters A to Q, so no two commands share a shortcut.
        owned.back()->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key(Qt::Key_A + i)));
        commands << owned.back().get();
    }
    TFHelp help(nullptr, commands);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    const QTableWidget *grid = help.gridComandos;
    // Row 17 is the last one: the header takes row 0 and the 17 commands fill rows 1 to 17.
    const QRect lastRow = grid->visualItemRect(grid->item(17, 1));
    QVERIFY2(grid->viewport()->rect().contains(lastRow), "the last row needs scrolling");
    QVERIFY(grid->viewport()->rect().contains(grid->visualItemRect(grid->item(17, 0))));
    QCOMPARE(help.cxButton1->text(), QStringLiteral("Cerrar"));
    QVERIFY(help.rect().contains(help.cxButton1->geometry()));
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

    TFHelp help(nullptr, {});
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // If the dialog never closes, the watchdog ends it with -1 after ten seconds, so the
    // comparison below fails instead of hanging.
    connect(&watchdog, &QTimer::timeout, &help, [&help] { help.done(-1); });
    watchdog.start(10000);
    // Queued before exec, this runs only once exec's event loop is going; QTRY_VERIFY then waits
    // until the dialog is shown.
    QTimer::singleShot(0, &help, [&] {
        QTRY_VERIFY(help.isVisible());
        if (byButton)
            QTest::mouseClick(help.cxButton1, Qt::LeftButton);
        else
            help.close();
    });
    // Two is the cancel code that both ways of closing must return.
    QCOMPARE(help.exec(), 2);
    QVERIFY(!help.isVisible());
}

QTEST_MAIN(TestHelpWindow)
#include "tst_help_window.moc"
