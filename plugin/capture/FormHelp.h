#pragma once

#include <QDialog>
#include <QKeySequence>
#include <QList>

class QAction;
class QGroupBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The help window: a table of the capture window's commands with their keys,
// taken from the commands themselves so that the two never differ.
class TFHelp : public QDialog
{
    Q_OBJECT

public:
    TFHelp(QWidget *owner, const QList<QAction *> &commands);

    QLabel *colores = nullptr; // what green, red and white mean
    QGroupBox *cxGroupBox1 = nullptr;
    QTableWidget *gridComandos = nullptr;
    QPushButton *cxButton1 = nullptr;

    // A command's caption as the table shows it: no mnemonic, no ellipsis.
    static QString commandName(const QAction *command);
    // A command's keys as the table shows them, in the words the menus use
    // ("Ctrl+Mayús+M" in Spanish), several separated by commas.
    static QString keyName(const QList<QKeySequence> &keys);

public slots:
    void reject() override;

private:
    void FormCreate(const QList<QAction *> &commands);
    void cxButton1Click();
};
