#pragma once

#include "openalpr/openalpr.h"

#include <QDialog>
#include <QImage>

#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QToolBar;
class QWidget;
class TAuthentication;
class TFormConfigura;
class THttpClient;
class ImageView;
class TOpenPictureDialog;
class TSavePictureDialog;
class TPaintBox;
class PlateField;
class CaptureSession;

// A rectangle as its four edges; Right and Bottom are the far edges.
struct TRectEdges {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    friend bool operator==(const TRectEdges &, const TRectEdges &) = default;
};

// The capture window: the operator takes or opens a picture, has its plates
// read, reviews the reading and confirms (result code 1) or cancels (2).
class TOpenALPRImageForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int ResultConfirmed = 1;
    static constexpr int ResultCancelled = 2;

    explicit TOpenALPRImageForm(QWidget *owner);
    ~TOpenALPRImageForm() override;

    // Controls.
    QMenuBar *mm1 = nullptr;
    QToolBar *tbMain = nullptr;      // the three main commands
    QScrollArea *pnlImage = nullptr; // scrolls the picture when shown 1:1
    QWidget *pnlCanvas = nullptr;    // the picture view and the surfaces over it
    TPaintBox *pbMask = nullptr;
    ImageView *imgOutput = nullptr;
    TPaintBox *pbROI = nullptr;
    QWidget *panResult = nullptr;
    PlateField *maskPlaca = nullptr;
    QPushButton *btnConfirma = nullptr;
    QPushButton *btnCancela = nullptr;
    QStatusBar *StatusBar = nullptr;
    QLabel *StatusText = nullptr;
    QPushButton *btnCancelaEspera = nullptr; // in the status line while the camera is waited on
    std::unique_ptr<TOpenPictureDialog> OpenDialogImage;

    // Commands.
    QAction *actLoadImages = nullptr;
    QAction *actDetectPlate = nullptr;
    QAction *actTakeAPicture = nullptr;
    QAction *actConfiguration = nullptr;
    QAction *actConfirmar = nullptr;
    QAction *actCancelar = nullptr;
    QAction *actAjuda = nullptr;

    // The mask and region editor's menu "Máscara": one of the three views
    // (picture, mask editor, region editor) is checked at a time.
    QMenu *mnuMascara = nullptr;
    QAction *actShowMaskEditor = nullptr;
    QAction *actLoadMask = nullptr;
    QAction *actSetMask = nullptr;
    QAction *actShowROIEditor = nullptr;
    QAction *actClearROI = nullptr;
    QAction *actShowPicture = nullptr;
    QAction *actClearMask = nullptr;
    QAction *actSaveMask = nullptr;
    // The brush's size in view pixels, one of kBrushSizes checked; its key
    // steps to the next size.
    static constexpr int kBrushSizes[] = {8, 15, 30, 60};
    QMenu *mnuBrushSize = nullptr;
    QAction *actBrushSize = nullptr;
    // In the status line while a mask is in force.
    QLabel *lblMaskInForce = nullptr;
    std::unique_ptr<TSavePictureDialog> SaveDialogMask;

    // The menu "Ver": the picture fitted into the window or 1:1.
    QMenu *mnuVer = nullptr;
    QAction *actZoomFit = nullptr;
    QAction *actZoomActual = nullptr;

    // What the contract reads after a run: the last reading shown.
    const QString &processedPlate() const;
    const QString &processedFileName() const;
    double processedConfidence() const;
    bool isConfirmed() const;

    const QImage &inputImage() const;
    const QImage &maskBitmap() const { return FMaskBitmap; }
    TRectEdges selectionROI() const { return FSelectionROI; }
    // The region recognition is limited to, in picture pixels; empty: none.
    QRect regionInForce() const;
    // The picture saved as evidence of the last reading, drawings included.
    const QImage &outputImage() const;
    TOpenALPR *engine() const;
    bool maskInForce() const;
    QString statusText() const;
    // The reading workflow this window shows.
    CaptureSession &session() const { return *FSession; }

    // Window operations.
    static QImage LoadImageAsBitmap(const QString &AFileName);
    // Shows the session's reading: field, verdict, outlines, status line.
    void ShowOpenALPRResults();
    // Saves the reading's evidence picture through the session.
    void SaveFile();
    void getImageFromIntelbras();

    // Mask and region editor. The surfaces lie over the picture view and
    // share its mapping; the mask is stretched over the picture's frame.
    QRectF editorFrame() const;
    QPointF viewToMask(const QPointF &viewPoint) const;
    QPoint viewToPicture(int x, int y) const;
    void DrawMaskBrush(int X, int Y, const QColor &AColor, int ASize);
    void pbMaskMouseDown(Qt::MouseButton Button, int X, int Y);
    void pbMaskMouseMove(int X, int Y);
    void pbMaskMouseUp(Qt::MouseButton Button, int X, int Y);
    void pbMaskPaint(QPainter &painter);
    void pbROIMouseDown(Qt::MouseButton Button, int X, int Y);
    void pbROIMouseMove(int X, int Y);
    void pbROIMouseUp(Qt::MouseButton Button, int X, int Y);
    void pbROIPaint(QPainter &painter);
    void btnSetMaskClick();
    void btnLoadMaskClick();
    void btnSaveMaskClick();
    int maskBrushSize() const { return FMaskBrushSize; }
    void btnClearROIClick();
    void actClearMaskExecute();

public slots:
    int exec() override;
    void reject() override;
    void done(int r) override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void buildCommands();
    QWidget *buildPictureArea();
    void buildToolBar();
    void buildViewMenu();
    void fitCanvas();
    void showReadingStatus();
    QWidget *buildResultStrip();
    QWidget *buildStatusLine();
    QPushButton *commandButton(QAction *action);
    using MouseButtonHandler = void (TOpenALPRImageForm::*)(Qt::MouseButton, int, int);
    using MouseMoveHandler = void (TOpenALPRImageForm::*)(int, int);
    using PaintHandler = void (TOpenALPRImageForm::*)(QPainter &);
    void bindSurface(TPaintBox *surface, MouseButtonHandler down, MouseMoveHandler move,
                     MouseButtonHandler up, PaintHandler paint);
    QAction *addCommand(const QString &caption, const QKeySequence &key,
                        void (TOpenALPRImageForm::*handler)());
    void FormCreate();
    void startEngine();
    void FormShow();
    void FormDestroy();
    void setStatusText(const QString &text);
    void showPicture(const QImage &picture);

    void actLoadImagesExecute();
    void actDetectPlateExecute();
    void actTakeAPictureExecute();
    void actConfigurationExecute();
    void actConfirmarExecute();
    void actCancelarExecute();
    void actAjudaExecute();
    void actShowMaskEditorExecute();
    void actShowROIEditorExecute();
    void actShowPictureExecute();
    void buildMaskMenu();
    void showNoPlate();
    QColor verdictColour() const;
    void takePicture(const EncodedPicture &picture);
    void plateEdited();
    void updateConfirm();
    void applyMask(const QImage &mask);
    void buildBrushSizeMenu();
    void setMaskBrushSize(int size);
    void nextMaskBrushSize();
    void showMaskInForce();

    void FIdHTTPAuthorization(THttpClient *Sender, TAuthentication &Authentication, bool &Handled);

    TFormConfigura *FFormConfigura = nullptr; // this window's own settings holder
    std::unique_ptr<CaptureSession> FSession;
    bool FDrawingMask = false;
    bool FSelectingROI = false;
    TRectEdges FSelectionROI; // in picture pixels
    bool FDrawingMaskMode = false;
    QImage FMaskBitmap;
    bool FMaskDrawn = false; // drawn on or loaded since the window opened
    int FMaskBrushSize = 15;
    THttpClient *FIdHTTP = nullptr; // only while a snapshot runs
    // While the showing handler runs (it may wait on the camera), a request
    // to end the run is held here and carried out once the run's own loop
    // runs: ending it earlier would leave the run waiting on a hidden window.
    bool FShowing = false;
    std::optional<int> FEndRequested;
};
