#pragma once

#include <QDialog>

class QGroupBox;
class QPushButton;
class QTableWidget;

// The help window: a fixed table of the capture window's keyboard commands.
class TFHelp : public QDialog
{
    Q_OBJECT

public:
    explicit TFHelp(QWidget *owner);

    QGroupBox *cxGroupBox1 = nullptr;
    QTableWidget *gridComandos = nullptr;
    QPushButton *cxButton1 = nullptr;

public slots:
    void reject() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void cxButton1Click();
};
