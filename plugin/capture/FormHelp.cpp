#include "capture/FormHelp.h"

#include "WindowFont.h"

#include <QAbstractItemView>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{

// Row 0 is the header; the keys are those of the capture window's commands.
constexpr const char *kCommandTable[8][2] = {
    {"Comando", "Atajo"},          {"Processar Imagene", "Ctrl + D"},
    {"Abrir Imagene", "Ctrl + O"}, {"Sacar Foto", "Ctrl + P"},
    {"Configuración", "F12"},      {"Confirmar", "Ctrl + S"},
    {"Cancelar", "Ctrl + C"},      {"Ayuda", "F1"},
};

constexpr int kGroupHeight = 251;

} // namespace

TFHelp::TFHelp(QWidget *owner) : QDialog(owner, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Ayuda"));
    setFont(rtl::windowFont(rtl::kWindowTextPixels));
    resize(312, 290);

    cxGroupBox1 = new QGroupBox(QStringLiteral("Comandos disponibles"), this);
    cxGroupBox1->setGeometry(0, 0, width(), kGroupHeight);

    gridComandos = new QTableWidget(cxGroupBox1);
    gridComandos->setColumnCount(2);
    gridComandos->setColumnWidth(0, 140);
    gridComandos->setColumnWidth(1, 166);
    gridComandos->verticalHeader()->hide();
    // Rows low enough that the whole table shows without scrolling.
    gridComandos->verticalHeader()->setDefaultSectionSize(26);
    gridComandos->horizontalHeader()->hide();
    gridComandos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridComandos->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridComandos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    gridComandos->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridComandos->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gridComandos->setShowGrid(true);
    auto *layout = new QVBoxLayout(cxGroupBox1);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(gridComandos);

    cxButton1 = new QPushButton(QStringLiteral("Cerrar"), this);
    cxButton1->setGeometry(229, 257, 75, 25);
    cxButton1->setAutoDefault(false);
    connect(cxButton1, &QPushButton::clicked, this, &TFHelp::cxButton1Click);

    FormCreate();
}

void TFHelp::FormCreate()
{
    gridComandos->setRowCount(8);
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 2; ++column) {
            auto *cell = new QTableWidgetItem(QString::fromUtf8(kCommandTable[row][column]));
            if (row == 0) {
                // The fixed header row: shown like a header, never selected.
                cell->setFlags(Qt::ItemIsEnabled);
                QFont bold = cell->font();
                bold.setBold(true);
                cell->setFont(bold);
            }
            gridComandos->setItem(row, column, cell);
        }
    }
}

void TFHelp::cxButton1Click()
{
    reject();
}

void TFHelp::reject()
{
    // "Cerrar" and the close box end the run with the cancel code.
    done(2);
}

void TFHelp::resizeEvent(QResizeEvent *event)
{
    // The group keeps its height and spans the width; the button stays put.
    cxGroupBox1->setGeometry(0, 0, width(), kGroupHeight);
    QDialog::resizeEvent(event);
}
