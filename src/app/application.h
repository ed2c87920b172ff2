// The application object: the one place where an error that ends a click handler is caught and
// shown in the error box.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QString>
#include <functional>

namespace bb {

class Application : public QApplication {
    Q_OBJECT

public:
    // The error box's caption is the title made from argv[0].
    Application(int& argc, char** argv);

    // The caption of the error box.
    const QString& title() const { return title_; }

    // Runs handler from the event loop, as a posted event to receiver, under the error box's
    // guard. Click handlers are reached this way so that an error they throw travels through
    // no toolkit code on its way to notify().
    static void Post(QObject* receiver, std::function<void()> handler);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    void ShowError(const char* message);

    QString title_;
};

}  // namespace bb
