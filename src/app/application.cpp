/*
 * Carries handlers through Qt's event queue and shows a std::exception that escapes one in the
 * error box. Post wraps a handler in a HandlerEvent, the event loop delivers it to notify, and
 * notify runs it inside the try block that guards ordinary events too.
 */
#include "app/application.h"

#include <QFile>
#include <QMessageBox>
#include <exception>
#include <string>
#include <utility>

#include "app/titles.h"
#include "core/error.h"

namespace bb {
namespace {

class HandlerEvent final : public QEvent {
public:
    explicit HandlerEvent(std::function<void()> handler) : QEvent(Kind()), handler_(std::move(handler)) {}
    static QEvent::Type Kind() {
        // Registered once, on first use, so that the events Post makes and the test in notify
        // share one number.
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }
    void Run() const { handler_(); }

private:
    std::function<void()> handler_;
};

}  // namespace

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv), title_(QString::fromStdString(ApplicationTitle(argc > 0 ? argv[0] : ""))) {}

void Application::Post(QObject* receiver, std::function<void()> handler) {
    // The event queue takes ownership and deletes the event after delivery, so it must come from
    // the heap.
    postEvent(receiver, new HandlerEvent(std::move(handler)));
}

bool Application::notify(QObject* receiver, QEvent* event) {
    try {
        if (event->type() == HandlerEvent::Kind()) {
            static_cast<HandlerEvent*>(event)->Run();
            return true;
        }
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(error.what());
        return true;
    }
}

void Application::ShowError(const char* message) {
    // Run messages carry paths in the file system's encoding; decoding them shows the path as typed.
    const QString text = QFile::decodeName(QByteArray::fromStdString(MessageText(message)));
    QMessageBox box(QMessageBox::Critical, title_, text, QMessageBox::Ok, activeWindow());
    box.exec();
}

}  // namespace bb
