/*
 * Runs a camera GET while the capture window keeps repainting but is mostly inert. get points this
 * wait at the client, block saves and switches off the window's state, and the client's Get waits
 * with user input passed on. A scope guard then calls restore on every way out, whether by return
 * or by throw. While the wait lasts, cancel and the close filter reach the client through
 * m_client, which is set only between block and restore. The time-out overrides are process-wide
 * and shared by every CameraWait.
 */
#include "capture/CameraWait.h"

#include "camera/HttpClient.h"
#include "Error.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>

namespace
{

const QString kConnecting = QStringLiteral("Conectando con la cámara…");

// Function-local statics hold one value for all instances and for setTimeouts; zero means no
// override.
std::chrono::milliseconds &connectLimit()
{
    static std::chrono::milliseconds limit{0};
    return limit;
}

std::chrono::milliseconds &totalLimit()
{
    static std::chrono::milliseconds limit{0};
    return limit;
}

} // namespace

CameraWait::CameraWait(Window window) : m_window(std::move(window)) {}

CameraWait::~CameraWait() = default;

void CameraWait::setTimeouts(std::chrono::milliseconds connect, std::chrono::milliseconds total)
{
    connectLimit() = connect;
    totalLimit() = total;
}

std::optional<QByteArray> CameraWait::get(THttpClient &client, const QString &address)
{
    // Only a positive limit overrides, so zero or a negative value keeps the client's own.
    if (connectLimit().count() > 0)
        client.ConnectTimeout = connectLimit();
    if (totalLimit().count() > 0)
        client.TotalTimeout = totalLimit();
    // Needed: without it, the cancel button, Esc and the close box could not reach this object
    // while Get waits.
    client.UserInputDuringWait = true;
    m_client = &client;
    block();
    // Declared after block, so restore runs only for a window that was blocked, whether get
    // returns or throws.
    struct Restore {
        CameraWait *wait;
        ~Restore() { wait->restore(); }
    } restoreOnExit{this};
    try {
        return client.Get(address);
    } catch (const THttpClient::Cancelled &) {
        return std::nullopt;
    } catch (const rtl::Error &) {
        // The window is about to close, so the failure is dropped; the caller learns of the close
        // through closeRequested.
        if (m_closeRequested)
            return std::nullopt;
        throw;
    }
}

// The window as the operator leaves it for the wait: busy but repainting,
// only the cancel button, Esc and the run's end command active.
void CameraWait::block()
{
    m_statusBefore = m_window.statusText->text();
    m_focusBefore = QApplication::focusWidget();
    // Each action's earlier enabled state is kept, so restore leaves off what was already off; the
    // end command is never touched.
    for (QAction *action : m_window.window->actions()) {
        if (action == m_window.endCommand)
            continue;
        m_actionsBefore.append({action, action->isEnabled()});
        action->setEnabled(false);
    }
    for (QWidget *control : m_window.controls) {
        // WA_ForceDisabled records a control's own explicit disabling, so a control that looks off
        // only because its parent is off is restored as on.
        m_controlsBefore.append({control, !control->testAttribute(Qt::WA_ForceDisabled)});
        control->setEnabled(false);
    }
    m_window.statusText->setText(kConnecting);
    m_window.cancelButton->show();
    connect(m_window.cancelButton, &QPushButton::clicked, this, &CameraWait::cancel);
    // Escape gives up the wait, not the run: the end command lends it.
    if (m_window.endCommand != nullptr) {
        // Kept so that restore gives Escape back to the end command.
        m_endShortcuts = m_window.endCommand->shortcuts();
        QList<QKeySequence> kept = m_endShortcuts;
        kept.removeAll(QKeySequence(Qt::Key_Escape));
        m_window.endCommand->setShortcuts(kept);
    }
    // Parented to the window and deleted again in restore.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), m_window.window);
    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, this, &CameraWait::cancel);
    m_window.window->installEventFilter(this);
    // Busy, yet clickable: the arrow with the busy sign.
    QApplication::setOverrideCursor(QCursor(Qt::BusyCursor));
}

void CameraWait::restore()
{
    QApplication::restoreOverrideCursor();
    m_window.window->removeEventFilter(this);
    delete m_escape;
    m_escape = nullptr;
    if (m_window.endCommand != nullptr)
        m_window.endCommand->setShortcuts(m_endShortcuts);
    disconnect(m_window.cancelButton, nullptr, this, nullptr);
    m_window.cancelButton->hide();
    m_window.statusText->setText(m_statusBefore);
    // Entries whose widget or action was destroyed during the wait are null through QPointer and
    // skipped.
    for (const auto &[control, enabled] : m_controlsBefore) {
        if (control)
            control->setEnabled(enabled);
    }
    for (const auto &[action, enabled] : m_actionsBefore) {
        if (action)
            action->setEnabled(enabled);
    }
    // Focus goes back only to a widget that still exists and is enabled again.
    if (m_focusBefore && m_focusBefore->isEnabled())
        m_focusBefore->setFocus();
    // Cleared last, so cancel and the close filter do nothing once the wait is over.
    m_client = nullptr;
}

void CameraWait::cancel()
{
    if (m_client != nullptr)
        m_client->Cancel();
}

bool CameraWait::eventFilter(QObject *watched, QEvent *event)
{
    // Close events outside a wait pass through untouched.
    if (watched == m_window.window && event->type() == QEvent::Close && m_client != nullptr) {
        m_closeRequested = true;
        cancel();
        // Ignored and consumed, so the window stays open until the wait ends.
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}
