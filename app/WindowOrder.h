#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

// Our own window order: top-level windows, the most recently activated first.
// Fed by an application event filter on window activation; a destroyed window
// drops out by itself.
class WindowOrder : public QObject {
    Q_OBJECT
public:
    explicit WindowOrder(QObject* parent = nullptr);
    ~WindowOrder() override;

    // Front to back; never holds destroyed windows.
    QList<QWidget*> windows() const;

    // What activation does; public so that activation the platform does not
    // report (offscreen, tests) can be recorded too.
    void noteActivated(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QPointer<QWidget>> order_;
};
