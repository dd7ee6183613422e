#pragma once

#include <QDialog>
#include <QList>

class QAction;
class QGroupBox;
class QPushButton;
class QTableWidget;

// The help window: a table of the capture window's commands with their keys,
// taken from the commands themselves so that the two never differ.
class TFHelp : public QDialog
{
    Q_OBJECT

public:
    TFHelp(QWidget *owner, const QList<QAction *> &commands);

    QGroupBox *cxGroupBox1 = nullptr;
    QTableWidget *gridComandos = nullptr;
    QPushButton *cxButton1 = nullptr;

    // A command's caption as the table shows it: no mnemonic, no ellipsis.
    static QString commandName(const QAction *command);
    // A key as the table shows it: "Ctrl + Shift + M".
    static QString keyName(const QKeySequence &key);

public slots:
    void reject() override;

private:
    void FormCreate(const QList<QAction *> &commands);
    void cxButton1Click();
};
