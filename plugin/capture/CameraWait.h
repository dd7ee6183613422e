#pragma once

#include <QByteArray>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QAction;
class QLabel;
class QPushButton;
class QShortcut;
class QWidget;
class THttpClient;

// A camera request that the capture window waits on without freezing: the
// status line says the camera is being contacted and shows its cancel button
// (Esc cancels too); the window repaints, but its commands and controls are
// off meanwhile, all but the one that ends the run. A close request (that
// command, the close box) cancels the request and is handed back to be
// carried out once the wait is over. Whatever the outcome, the window is put
// back as it was before the request: status text, enabled states, focus.
class CameraWait : public QObject
{
public:
    struct Window {
        QWidget *window = nullptr;
        QLabel *statusText = nullptr;
        QPushButton *cancelButton = nullptr; // hidden but during a wait
        QAction *endCommand = nullptr;       // stays on: it ends the run
        QList<QWidget *> controls;           // off during the wait
    };

    explicit CameraWait(Window window);
    ~CameraWait() override;
    CameraWait(const CameraWait &) = delete;
    CameraWait &operator=(const CameraWait &) = delete;

    // The body of the client's GET of the address, or nothing when the wait
    // was cancelled. A failed request throws its rtl::Error, unless a close
    // request is pending, which makes the failure moot.
    std::optional<QByteArray> get(THttpClient &client, const QString &address);

    // The window was asked to close during the wait.
    bool closeRequested() const { return m_closeRequested; }

    // The limits of the waits to come; tests shorten them. Zero keeps the
    // client's own.
    static void setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void block();
    void restore();
    void cancel();

    Window m_window;
    THttpClient *m_client = nullptr;
    bool m_closeRequested = false;
    QString m_statusBefore;
    QPointer<QWidget> m_focusBefore;
    QList<QPair<QPointer<QAction>, bool>> m_actionsBefore;
    QList<QPair<QPointer<QWidget>, bool>> m_controlsBefore;
    QShortcut *m_escape = nullptr;
    QList<QKeySequence> m_endShortcuts; // the end command's keys before the wait
};
