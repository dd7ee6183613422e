// The capture window's layout: its commands with their keys, the menus, the
// tool bar, the picture area with the drawing surfaces over the view, the
// result strip and the status line.

#include "capture/FormOpenALPRImage.h"

#include "capture/ImageView.h"
#include "capture/OpenPictureDialog.h"
#include "capture/PaintBox.h"
#include "capture/PlateField.h"
#include "ErrorReport.h"
#include "WindowFont.h"

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

namespace
{

// Written as a description, a bar, then patterns split by semicolons; TOpenPictureDialog::Execute
// turns this form into the file dialog's "description (patterns)" syntax.
const QString kPictureFilter = QStringLiteral("Imágenes (jpg, bmp, png, gif)|*.jpg;*jpeg;*.bmp;*.png;*.gif");

// A command's tool tip: what it does and its key.
void describe(QAction *action, const QString &what)
{
    // Reads the key already stored on the action, so call it only once the shortcut is set;
    // NativeText writes the key the way the platform shows it.
    action->setToolTip(
        QStringLiteral("%1 (%2)").arg(what, action->shortcut().toString(QKeySequence::NativeText)));
}

// Commands of which one is checked at a time, the first at the start.
void checkOneOf(QObject *owner, const QList<QAction *> &commands)
{
    // The group is a child of owner and lives as long as it does; being exclusive, checking one
    // command unchecks the others.
    auto *group = new QActionGroup(owner);
    group->setExclusive(true);
    for (QAction *command : commands) {
        command->setCheckable(true);
        group->addAction(command);
    }
    // The list must not be empty. setChecked emits toggled but not triggered, so the first
    // command's handler does not run here; only the starting state is set.
    commands.first()->setChecked(true);
}

QIcon themeIcon(const QString &name, QStyle::StandardPixmap fallback, const QWidget *widget)
{
    // Takes the named icon from the desktop theme and falls back to the widget style's standard
    // pixmap when the theme has none, so the tool bar still shows an icon where no icon theme
    // exists.
    return QIcon::fromTheme(name, widget->style()->standardIcon(fallback));
}

} // namespace

// Every command of the window is made here. WindowShortcut makes the key work anywhere in this
// window, and adding the action to the form keeps the key live even for commands that no menu or
// tool bar shows. The handler is a member-function pointer called on this form through
// rtl::guarded.
QAction *TOpenALPRImageForm::addCommand(const QString &caption, const QKeySequence &key,
                                        void (TOpenALPRImageForm::*handler)())
{
    auto *action = new QAction(caption, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this,
            [this, handler] { rtl::guarded([this, handler] { (this->*handler)(); }); });
    addAction(action);
    return action;
}

void TOpenALPRImageForm::buildWindow()
{
    setWindowTitle(QStringLiteral("Morvask - Reconocimiento de Chapas"));
    // A dialog window with title, system menu, maximize and close buttons, and no minimize button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setFont(rtl::windowFont(rtl::kWindowTextPixels));
    resize(640, 600);
    setMinimumSize(424, 460);

    // Commands come first: the menu bar, menus, tool bar, picture placeholder and mask tool tip
    // built below all read the actions or their keys.
    buildCommands();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    mm1 = new QMenuBar(this);
    mm1->addAction(actConfiguration);
    mm1->addAction(actAjuda);
    // buildMaskMenu must run before buildStatusLine, since it creates lblMaskInForce, which the
    // status line places; it also needs mm1 to exist.
    buildMaskMenu();
    buildViewMenu();
    // setMenuBar puts the bar above all the layout's items instead of making it one of them.
    layout->setMenuBar(mm1);
    buildToolBar();
    layout->addWidget(tbMain);
    // Stretch 1 gives the picture area all the height left over by the tool bar, the fixed-height
    // result strip and the fixed-height status line.
    layout->addWidget(buildPictureArea(), 1);
    layout->addWidget(buildResultStrip());
    layout->addWidget(buildStatusLine());

    // The filter must be given in the "description|patterns" form, as kPictureFilter is.
    OpenDialogImage->Filter = kPictureFilter;
}

void TOpenALPRImageForm::buildCommands()
{
    // Each key is stored on its action here, so the tool tips and the placeholder text built later
    // show the keys as set in this method.
    actLoadImages = addCommand(QStringLiteral("Buscar Img."), QKeySequence(Qt::CTRL | Qt::Key_O),
                               &TOpenALPRImageForm::actLoadImagesExecute);
    actDetectPlate = addCommand(QStringLiteral("Detectar Img."), QKeySequence(Qt::CTRL | Qt::Key_D),
                                &TOpenALPRImageForm::actDetectPlateExecute);
    actTakeAPicture = addCommand(QStringLiteral("Fotografiar"), QKeySequence(Qt::CTRL | Qt::Key_P),
                                 &TOpenALPRImageForm::actTakeAPictureExecute);
    actConfiguration = addCommand(QStringLiteral("Configuración"), QKeySequence(Qt::Key_F12),
                                  &TOpenALPRImageForm::actConfigurationExecute);
    actConfirmar = addCommand(QStringLiteral("Confirmar"), QKeySequence(Qt::CTRL | Qt::Key_S),
                              &TOpenALPRImageForm::actConfirmarExecute);
    actCancelar = addCommand(QStringLiteral("Cancelar"), QKeySequence(Qt::CTRL | Qt::Key_C),
                             &TOpenALPRImageForm::actCancelarExecute);
    // Escape cancels too (the plate field leaves Ctrl+C to copying while
    // text is selected in it).
    actCancelar->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_C)});
    // The ampersand marks the letter after it as the menu bar mnemonic.
    actAjuda =
        addCommand(QStringLiteral("&Ayuda"), QKeySequence(Qt::Key_F1), &TOpenALPRImageForm::actAjudaExecute);
    // Confirm starts disabled; its button, made later by commandButton, copies this state and
    // follows later changes.
    actConfirmar->setEnabled(false);
    // Tool tips are set only after all keys are in place, because describe reads the action's
    // shortcut.
    describe(actLoadImages, QStringLiteral("Abrir una imagen de un archivo"));
    describe(actTakeAPicture, QStringLiteral("Tomar una foto con la cámara"));
    describe(actDetectPlate, QStringLiteral("Leer la chapa de la imagen"));
}

void TOpenALPRImageForm::buildToolBar()
{
    tbMain = new QToolBar(this);
    tbMain->setObjectName(QStringLiteral("tbMain"));
    // Text beside the icon keeps the command names visible on the tool bar.
    tbMain->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tbMain->setIconSize(QSize(22, 22));
    actLoadImages->setIcon(themeIcon(QStringLiteral("document-open"), QStyle::SP_DialogOpenButton, this));
    actTakeAPicture->setIcon(themeIcon(QStringLiteral("camera-photo"), QStyle::SP_DesktopIcon, this));
    actDetectPlate->setIcon(themeIcon(QStringLiteral("edit-find"), QStyle::SP_FileDialogContentsView, this));
    // Only these three commands go on the tool bar; the others are reached through the menus or
    // their keys.
    for (QAction *command : {actLoadImages, actTakeAPicture, actDetectPlate})
        tbMain->addAction(command);
}

void TOpenALPRImageForm::buildViewMenu()
{
    // Both zoom commands run fitCanvas, which reads which of the two is checked. Because they are
    // checkable members of an exclusive group, triggering one checks it before the triggered
    // signal reaches the handler.
    actZoomFit = addCommand(QStringLiteral("Ajustar a la ventana"), QKeySequence(Qt::CTRL | Qt::Key_0),
                            &TOpenALPRImageForm::fitCanvas);
    actZoomActual = addCommand(QStringLiteral("Tamaño real (1:1)"), QKeySequence(Qt::CTRL | Qt::Key_1),
                               &TOpenALPRImageForm::fitCanvas);
    // Fit starts checked, matching ImageView's starting zoom of Fit.
    checkOneOf(this, {actZoomFit, actZoomActual});
    mnuVer = mm1->addMenu(QStringLiteral("Ver"));
    mnuVer->addAction(actZoomFit);
    mnuVer->addAction(actZoomActual);
}

// The canvas fills the scroll area; shown 1:1 it is at least the picture's
// size, so that the area scrolls over a larger picture.
void TOpenALPRImageForm::fitCanvas()
{
    const bool actual = actZoomActual->isChecked();
    imgOutput->setZoom(actual ? ImageView::Zoom::Actual : ImageView::Zoom::Fit);
    // With widgetResizable, the scroll area sizes the canvas to its viewport but never below this
    // minimum. Example: a 1920×1080 picture at 1:1 in a 640-wide window keeps the canvas
    // 1920×1080, so scroll bars appear. Fit drops the minimum to 0×0, so the canvas shrinks to the
    // viewport.
    pnlCanvas->setMinimumSize(actual ? imgOutput->picture().size() : QSize(0, 0));
    // The surfaces map their positions through the view's mapping, which the zoom just changed, so
    // they repaint as well.
    pbMask->update();
    pbROI->update();
}

// The picture area: a scroll area whose canvas holds, from bottom to top, the
// mask surface, the picture view and the region surface, all filling it;
// both surfaces hidden. A surface shown lies over the view, see-through, and
// maps its positions through the view's.
QWidget *TOpenALPRImageForm::buildPictureArea()
{
    pnlImage = new QScrollArea(this);
    pnlImage->setFrameShape(QFrame::NoFrame);
    // The canvas follows the viewport size, grown only by its minimum size (see fitCanvas).
    pnlImage->setWidgetResizable(true);
    pnlCanvas = new QWidget;
    // Every layer goes into cell (0,0), so all three share the same geometry, and surface pixels
    // and view pixels coincide.
    auto *stack = new QGridLayout(pnlCanvas);
    stack->setContentsMargins(0, 0, 0, 0);
    // Creation order sets the stacking: a sibling created later lies above the earlier ones, so
    // pbMask ends at the bottom and pbROI at the top.
    pbMask = new TPaintBox(pnlCanvas);
    imgOutput = new ImageView(pnlCanvas);
    imgOutput->setObjectName(QStringLiteral("imgOutput"));
    // The text is built from the actions' keys, so buildCommands must have run first.
    imgOutput->setPlaceholder(
        QStringLiteral("Abra una imagen (%1) o tome una foto con la cámara (%2); luego lea "
                       "la chapa (%3).")
            .arg(actLoadImages->shortcut().toString(QKeySequence::NativeText),
                 actTakeAPicture->shortcut().toString(QKeySequence::NativeText),
                 actDetectPlate->shortcut().toString(QKeySequence::NativeText)));
    pbROI = new TPaintBox(pnlCanvas);
    for (QWidget *layer :
         {static_cast<QWidget *>(pbMask), static_cast<QWidget *>(imgOutput), static_cast<QWidget *>(pbROI)})
        stack->addWidget(layer, 0, 0);
    // A hidden surface takes no mouse events, so while both are hidden the clicks reach the view.
    pbMask->hide();
    pbROI->hide();
    bindSurface(pbMask, &TOpenALPRImageForm::pbMaskMouseDown, &TOpenALPRImageForm::pbMaskMouseMove,
                &TOpenALPRImageForm::pbMaskMouseUp, &TOpenALPRImageForm::pbMaskPaint);
    bindSurface(pbROI, &TOpenALPRImageForm::pbROIMouseDown, &TOpenALPRImageForm::pbROIMouseMove,
                &TOpenALPRImageForm::pbROIMouseUp, &TOpenALPRImageForm::pbROIPaint);
    // Set once the canvas and its layers are complete.
    pnlImage->setWidget(pnlCanvas);
    return pnlImage;
}

// Wraps each member-function handler in a std::function on the surface; each lambda captures this
// and the member pointer by value, so the surface calls back into this form.
void TOpenALPRImageForm::bindSurface(TPaintBox *surface, MouseButtonHandler down, MouseMoveHandler move,
                                     MouseButtonHandler up, PaintHandler paint)
{
    surface->OnMouseDown = [this, down](Qt::MouseButton b, int x, int y) {
        (this->*down)(b, x, y);
    };
    surface->OnMouseMove = [this, move](int x, int y) {
        (this->*move)(x, y);
    };
    surface->OnMouseUp = [this, up](Qt::MouseButton b, int x, int y) {
        (this->*up)(b, x, y);
    };
    surface->OnPaint = [this, paint](QPainter &painter) {
        (this->*paint)(painter);
    };
}

// The result strip: the plate field across the top, the buttons below.
QWidget *TOpenALPRImageForm::buildResultStrip()
{
    panResult = new QWidget(this);
    // Fixed height, so that the picture area takes every change in window height.
    panResult->setFixedHeight(95);
    auto *strip = new QVBoxLayout(panResult);
    strip->setContentsMargins(0, 0, 0, 0);
    maskPlaca = new PlateField(panResult);
    maskPlaca->setObjectName(QStringLiteral("maskPlaca"));
    // The form's eventFilter sees the plate field's events before the field handles them.
    maskPlaca->installEventFilter(this);
    // textEdited fires only for the user's edits, not for setText, so filling the field from a
    // reading does not run plateEdited.
    connect(maskPlaca, &QLineEdit::textEdited, this, &TOpenALPRImageForm::plateEdited);
    // Enter in the field confirms, when there is something to confirm.
    connect(maskPlaca, &QLineEdit::returnPressed, this, [this] {
        if (actConfirmar->isEnabled())
            actConfirmar->trigger();
    });
    strip->addWidget(maskPlaca);
    // Both buttons take panResult as parent, so they are made only after the strip exists.
    btnConfirma = commandButton(actConfirmar);
    btnCancela = commandButton(actCancelar);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnConfirma);
    // The stretch pushes Confirm to the left edge and Cancel to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(btnCancela);
    strip->addLayout(buttons);
    return panResult;
}

// A button that runs a command and takes its enabled state.
QPushButton *TOpenALPRImageForm::commandButton(QAction *action)
{
    auto *button = new QPushButton(action->text(), panResult);
    button->setFixedWidth(170);
    button->setFont(rtl::windowFont(15));
    // Without auto-default, a focused button does not become the default that Enter presses; Enter
    // in the plate field goes through returnPressed instead.
    button->setAutoDefault(false);
    // Copied once here, because changed fires only on later changes.
    button->setEnabled(action->isEnabled());
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    // QAction::changed also fires for text or icon changes; only the enabled state is copied, so
    // the caption stays the one read when the button was made.
    connect(action, &QAction::changed, button, [button, action] { button->setEnabled(action->isEnabled()); });
    return button;
}

QWidget *TOpenALPRImageForm::buildStatusLine()
{
    StatusBar = new QStatusBar(this);
    StatusBar->setFixedHeight(28);
    // No size grip: the window keeps only its frame for resizing.
    StatusBar->setSizeGripEnabled(false);
    StatusText = new QLabel(StatusBar);
    // Stretch 1 lets the message take the width to the left of the permanent widgets.
    StatusBar->addWidget(StatusText, 1);
    btnCancelaEspera = new QPushButton(QStringLiteral("Cancelar espera"), StatusBar);
    btnCancelaEspera->setToolTip(QStringLiteral("Deja de esperar a la cámara (Esc)"));
    btnCancelaEspera->setAutoDefault(false);
    // Starts hidden; it is placed in the line now, so showing it later needs no placement.
    btnCancelaEspera->hide();
    // Placed before any message shows: placing a widget later would show
    // the status text through a message.
    StatusBar->addPermanentWidget(lblMaskInForce);
    StatusBar->addPermanentWidget(btnCancelaEspera);
    return StatusBar;
}

void TOpenALPRImageForm::buildMaskMenu()
{
    actShowMaskEditor =
        addCommand(QStringLiteral("Editar máscara"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
                   &TOpenALPRImageForm::actShowMaskEditorExecute);
    actLoadMask =
        addCommand(QStringLiteral("Cargar máscara..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
                   &TOpenALPRImageForm::btnLoadMaskClick);
    actSetMask = addCommand(QStringLiteral("Aplicar máscara"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E),
                            &TOpenALPRImageForm::btnSetMaskClick);
    actShowROIEditor =
        addCommand(QStringLiteral("Editar región"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                   &TOpenALPRImageForm::actShowROIEditorExecute);
    actClearROI = addCommand(QStringLiteral("Borrar región"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_X),
                             &TOpenALPRImageForm::btnClearROIClick);
    actShowPicture = addCommand(QStringLiteral("Ver imagen"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V),
                                &TOpenALPRImageForm::actShowPictureExecute);
    actClearMask =
        addCommand(QStringLiteral("Quitar máscara"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Q),
                   &TOpenALPRImageForm::actClearMaskExecute);
    actSaveMask =
        addCommand(QStringLiteral("Guardar máscara..."), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
                   &TOpenALPRImageForm::btnSaveMaskClick);
    // The save dialog is owned by the form through unique_ptr and keeps its Title and FileName
    // between uses.
    SaveDialogMask = std::make_unique<TSavePictureDialog>();
    SaveDialogMask->Title = QStringLiteral("Guardar máscara");
    // The name offered the first time; after a save, Execute leaves the chosen full path in
    // FileName.
    SaveDialogMask->FileName = QStringLiteral("mascara.png");

    // The order of this list, not the menu order, picks the starting command: the picture view
    // starts checked.
    checkOneOf(this, {actShowPicture, actShowMaskEditor, actShowROIEditor});

    mnuMascara = mm1->addMenu(QStringLiteral("Máscara"));
    mnuMascara->addAction(actShowMaskEditor);
    mnuMascara->addAction(actLoadMask);
    mnuMascara->addAction(actSaveMask);
    mnuMascara->addAction(actSetMask);
    mnuMascara->addAction(actClearMask);
    // Called at this point so that the brush submenu sits among the mask commands, before the
    // region's separator.
    buildBrushSizeMenu();
    mnuMascara->addSeparator();
    mnuMascara->addAction(actShowROIEditor);
    mnuMascara->addAction(actClearROI);
    mnuMascara->addSeparator();
    mnuMascara->addAction(actShowPicture);

    // Placed in the status line once that is built.
    lblMaskInForce = new QLabel(QStringLiteral("Máscara aplicada"), this);
    // Built after actClearMask exists, since the text names its key.
    lblMaskInForce->setToolTip(
        QStringLiteral("Las lecturas solo buscan chapas en las zonas blancas de la máscara. Quítela con %1.")
            .arg(actClearMask->shortcut().toString(QKeySequence::NativeText)));
    // Starts hidden; lblMaskInForce has this form as parent until the status line takes it.
    lblMaskInForce->hide();
}

// The submenu of brush sizes, one checked; its own key steps through them.
void TOpenALPRImageForm::buildBrushSizeMenu()
{
    // actBrushSize carries both a key handler and the submenu: from the menu it opens
    // mnuBrushSize, while its key runs nextMaskBrushSize.
    actBrushSize =
        addCommand(QStringLiteral("Tamaño del pincel"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B),
                   &TOpenALPRImageForm::nextMaskBrushSize);
    mnuBrushSize = new QMenu(QStringLiteral("Tamaño del pincel"), this);
    // A new QActionGroup is exclusive by default, so checking one size unchecks the rest; the
    // group is owned by the submenu.
    auto *sizes = new QActionGroup(mnuBrushSize);
    for (int size : kBrushSizes) {
        QAction *choice = mnuBrushSize->addAction(QStringLiteral("%1 px").arg(size));
        choice->setCheckable(true);
        // FMaskBrushSize must already hold its value; if it matches no entry of kBrushSizes, no
        // size starts checked.
        choice->setChecked(size == FMaskBrushSize);
        // The size in pixels, stored on the choice itself.
        choice->setData(size);
        sizes->addAction(choice);
        // Each lambda keeps its own copy of size, so every choice sets its own value.
        connect(choice, &QAction::triggered, this, [this, size] { setMaskBrushSize(size); });
    }
    actBrushSize->setMenu(mnuBrushSize);
    mnuMascara->addAction(actBrushSize);
}
