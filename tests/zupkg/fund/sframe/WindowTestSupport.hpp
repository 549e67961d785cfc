// Helpers of the window tests: reading menus back, answering modal dialogs,
// sending drops, capturing the debug print stream, and deleting whatever
// windows a test left behind.
#pragma once

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "jsem/PrintStream.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"

namespace windowtest {

// The menu bar as "title: item, item" per menu; an item is its label, a
// space and its shortcut when it has one; a separator is "-".
inline std::vector<std::string> menusOf(QMainWindow* window) {
    std::vector<std::string> menus;
    for (QAction* entry : window->menuBar()->actions()) {
        std::string text = entry->text().toStdString() + ":";
        QMenu* menu = entry->menu();
        bool first = true;
        for (QAction* item : menu->actions()) {
            text += first ? " " : ", ";
            first = false;
            if (item->isSeparator()) {
                text += "-";
                continue;
            }
            text += item->text().toStdString();
            if (!item->shortcut().isEmpty())
                text += " " + item->shortcut().toString(QKeySequence::PortableText).toStdString();
        }
        menus.push_back(text);
    }
    return menus;
}

// The item with that label in any menu of the window's menu bar.
inline QAction* itemOf(QMainWindow* window, const std::string& label) {
    for (QAction* entry : window->menuBar()->actions()) {
        for (QAction* item : entry->menu()->actions()) {
            if (item->text().toStdString() == label) return item;
        }
    }
    return nullptr;
}

// Calls answer with the next modal dialog once it is shown, looking for it
// every 10 ms for at most 5 s. A dialog still open 100 ms after an answer
// (one that was busy setting itself up and dropped it) is answered again. A
// dialog that never closes leaves the test to its timeout instead of waiting
// for ever.
inline void answerModal(std::function<void(QWidget*)> answer, int triesLeft = 500) {
    QTimer::singleShot(10, qApp, [answer = std::move(answer), triesLeft]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            answer(modal);
            QPointer<QWidget> answered(modal);
            QTimer::singleShot(100, qApp, [answer = std::move(answer), answered, triesLeft]() mutable {
                if (answered && answered->isVisible() && triesLeft > 0)
                    answerModal(std::move(answer), triesLeft - 1);
            });
            return;
        }
        if (triesLeft > 0) answerModal(std::move(answer), triesLeft - 1);
    });
}

// Drags the data onto the widget and drops it there; true when the drop was
// accepted.
inline bool dropOnto(QWidget* target, QMimeData* data, Qt::DropActions actions = Qt::CopyAction) {
    const QPointF at(5, 5);
    QDragEnterEvent enter(at.toPoint(), actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(at, actions, data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

inline std::unique_ptr<QMimeData> fileList(const std::vector<std::string>& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& p : paths)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    data->setUrls(urls);
    return data;
}

// Routes the debug print stream into memory for one test.
class DebugCapture {
public:
    DebugCapture() : stream_(std::make_shared<jsem::StringPrintStream>()) {
        previous_ = zupkg::fund::debug::ZuDebug::getPrinter();
        zupkg::fund::debug::ZuDebug::setPrinter(stream_);
    }
    ~DebugCapture() { zupkg::fund::debug::ZuDebug::setPrinter(previous_); }
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;
    std::string text() const { return stream_->text(); }

private:
    std::shared_ptr<jsem::StringPrintStream> stream_;
    zupkg::fund::debug::ZuDebug::Printer previous_;
};

// Deletes every window still open, so that each test starts on an empty desktop.
inline void deleteAllWindows() {
    QCoreApplication::processEvents();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->parentWidget() == nullptr) window->deleteLater();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class WindowTest : public ::testing::Test {
protected:
    void TearDown() override { deleteAllWindows(); }
};

// Behaviour that ends the process runs in a fresh child process, which
// makes its own application object and windows.
inline void useFreshChildren() {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
}

} // namespace windowtest
