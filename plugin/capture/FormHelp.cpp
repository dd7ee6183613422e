/*
 * Builds the help dialog: a colour legend, a two-column table of command captions and their keys,
 * and a close button. The rows come from the QAction list passed in, after a bold header row at
 * index 0, so the table has one row more than there are commands. The button, Esc and the close
 * box all end the dialog through reject with the result 2.
 */
#include "capture/FormHelp.h"

#include "WindowFont.h"

#include <QAbstractItemView>
#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace
{

// Used both for the table's rows and for the dialog height worked out in the constructor.
constexpr int kRowHeight = 24;

const QString kColours = QStringLiteral(
    "Campo de la chapa en verde: la lectura tiene un formato de chapa del país configurado y "
    "alcanza la confiabilidad mínima; puede confirmarla. En rojo: revísela con la imagen antes de "
    "confirmar; la línea de estado dice por qué. En blanco: escriba la chapa.");

} // namespace

// Qt::Tool makes it a tool window over its owner.
TFHelp::TFHelp(QWidget *owner, const QList<QAction *> &commands) : QDialog(owner, Qt::Tool)
{
    setWindowTitle(QStringLiteral("Ayuda"));
    setFont(rtl::windowFont(rtl::kWindowTextPixels));

    cxGroupBox1 = new QGroupBox(QStringLiteral("Comandos disponibles"), this);
    gridComandos = new QTableWidget(cxGroupBox1);
    gridComandos->setColumnCount(2);
    gridComandos->verticalHeader()->hide();
    gridComandos->verticalHeader()->setDefaultSectionSize(kRowHeight);
    gridComandos->horizontalHeader()->hide();
    gridComandos->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    gridComandos->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    // Cells cannot be edited; clicks select whole rows, several at a time.
    gridComandos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    gridComandos->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridComandos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Column 0 stretches and column 1 fits its keys, so the table fills its width and needs no
    // horizontal bar.
    gridComandos->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridComandos->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    gridComandos->setShowGrid(true);
    auto *groupLayout = new QVBoxLayout(cxGroupBox1);
    groupLayout->setContentsMargins(2, 2, 2, 2);
    groupLayout->addWidget(gridComandos);

    cxButton1 = new QPushButton(QStringLiteral("Cerrar"), this);
    // Keeps the button from becoming the default button when it has focus.
    cxButton1->setAutoDefault(false);
    connect(cxButton1, &QPushButton::clicked, this, &TFHelp::cxButton1Click);

    colores = new QLabel(kColours, this);
    colores->setWordWrap(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(colores);
    layout->addWidget(cxGroupBox1, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(cxButton1);
    layout->addLayout(buttons);

    FormCreate(commands);
    // Tall enough to show every row without scrolling.
    resize(420, kRowHeight * (int(commands.size()) + 1) + 170);
}

QString TFHelp::commandName(const QAction *command)
{
    // Example: "&Guardar..." becomes "Guardar"; only three ASCII dots are removed, so a single
    // ellipsis character stays.
    QString name = command->text();
    name.remove(QLatin1Char('&'));
    if (name.endsWith(QStringLiteral("...")))
        name.chop(3);
    return name;
}

QString TFHelp::keyName(const QList<QKeySequence> &keys)
{
    QStringList names;
    // NativeText gives the platform's key names in its language; a command with no keys gets an
    // empty cell.
    for (const QKeySequence &key : keys)
        names << key.toString(QKeySequence::NativeText);
    return names.join(QStringLiteral(", "));
}

void TFHelp::FormCreate(const QList<QAction *> &commands)
{
    gridComandos->setRowCount(int(commands.size()) + 1);
    auto addRow = [this](int row, const QString &command, const QString &key, bool header) {
        for (int column = 0; column < 2; ++column) {
            auto *cell = new QTableWidgetItem(column == 0 ? command : key);
            if (header) {
                // The fixed header row: shown like a header, never selected.
                cell->setFlags(Qt::ItemIsEnabled);
                QFont bold = cell->font();
                bold.setBold(true);
                cell->setFont(bold);
            }
            gridComandos->setItem(row, column, cell);
        }
    };
    addRow(0, QStringLiteral("Comando"), QStringLiteral("Atajo"), true);
    for (int i = 0; i < commands.size(); ++i)
        addRow(i + 1, commandName(commands[i]), keyName(commands[i]->shortcuts()), false);
}

void TFHelp::cxButton1Click()
{
    // Goes through reject, so the button gives the same result as Esc and the close box.
    reject();
}

// Overrides QDialog::reject, which Esc and the close box call, so they end with 2 instead of
// Rejected (0).
void TFHelp::reject()
{
    // "Cerrar" and the close box end the run with the cancel code.
    done(2);
}
