// The display window and its motion panel as a user meets them: menus and
// shortcuts, the panel's buttons and fields, synchronised windows sharing one
// panel, and scene files dropped on the area.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <cmath>
#include <string>
#include <vector>

#include "gui/Application.hpp"
#include "jsem/Failure.hpp"
#include "scene/Transform3D.hpp"
#include "support/TestSupport.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/tk/vistra3/ZuColorNameVector.hpp"
#include "zupkg/tk/vistra3/ZuVSController.hpp"
#include "zupkg/tk/vistra3/ZuVistraArea.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

// Last: Xlib defines macros that clash with names above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using zupkg::fund::debug::ZuDebug;
using zupkg::tk::vistra3::ZuColorNameVector;
using zupkg::tk::vistra3::ZuVistraArea;
using zupkg::tk::vistra3::ZuVistraFrame;
using zupkg::tk::vistra3::ZuVSController;

constexpr double kPi = 3.141592653589793;

// Closes every top-level window a test left open.
class WindowTest : public ::testing::Test {
protected:
    // Only visible scene windows and windows titled "VS" are closed; the synchronised windows'
    // shared panel is handled by its windows as they close. The explicit DeferredDelete pass is
    // needed because a test runs outside an event loop, where deletions asked for with deleteLater
    // may otherwise stay queued and leak into the next test.
    void TearDown() override {
        // topLevelWidgets gives a list by value, so closing windows does not disturb the list
        // being walked.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && (qobject_cast<ZuVistraFrame*>(w) || w->windowTitle() == "VS")) w->close();
        QTest::qWait(1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The sphere goes in before display, so the window returned already shows a scene. The pointer
    // is not the test's to delete: the test closes the window, or TearDown does.
    static ZuVistraFrame* sceneWindow(const std::string& title, bool synchronised) {
        ZuVistraFrame* w = ZuVistraFrame::create(title, 120, 100, synchronised);
        w->addSphere(0, 0, 0, 1, ZuColorNameVector::get(std::string("white")));
        w->display();
        return w;
    }

    // A closed window may still be listed by Qt until its deferred deletion runs. The visibility
    // check keeps such windows out.
    static std::vector<ZuVistraFrame*> sceneWindows() {
        std::vector<ZuVistraFrame*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<ZuVistraFrame*>(w); f && f->isVisible()) out.push_back(f);
        return out;
    }
};

// Both texts must match exactly, so an item whose label changes, such as an on/off item, is found
// only under its current label. Gives null if nothing matches, so callers must check before using
// the result.
QAction* itemOf(QMenuBar* bar, const QString& menu, const QString& item) {
    for (QAction* m : bar->actions()) {
        if (m->text() != menu || m->menu() == nullptr) continue;
        for (QAction* a : m->menu()->actions())
            if (a->text() == item) return a;
    }
    return nullptr;
}

TEST_F(WindowTest, MenusItemsAndShortcuts) {
    ZuVistraFrame* w = sceneWindow("menus", false);
    QStringList menus;
    for (QAction* m : w->menuBar()->actions())
        menus << m->text();
    // Compares whole lists, so an added, missing or reordered menu fails as well.
    EXPECT_EQ(menus, (QStringList{"file", "sshot", "help"}));

    const struct {
        const char* menu;
        const char* item;
        QKeySequence shortcut;
    } items[] = {
        {"file", "open", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"file", "quit", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"sshot", "screen shot", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"sshot", "sshotByMotionButton:off", QKeySequence(Qt::CTRL | Qt::Key_M)},
        {"sshot", "sshotByAction", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"help", "help", QKeySequence(Qt::CTRL | Qt::Key_Help)},
    };
    for (const auto& i : items) {
        QAction* a = itemOf(w->menuBar(), i.menu, i.item);
        ASSERT_NE(a, nullptr) << i.menu << " / " << i.item;
        EXPECT_EQ(a->shortcut(), i.shortcut) << i.item;
    }
    // shortcut() above gives just the first key sequence of an action. The platform's standard
    // help key is an additional one, so it has to be looked up in the full list.
    EXPECT_TRUE(w->helpMenuItem->shortcuts().contains(QKeySequence(QKeySequence::HelpContents)));
}

// A quit taken while the program still opens its windows, before its event
// loop runs, ends that loop as soon as it starts instead of being dropped.
TEST_F(WindowTest, QuitBeforeTheEventLoopRunsEndsItAtOnce) {
    ZuVistraFrame* first = sceneWindow("first", false);
    ZuVistraFrame* second = sceneWindow("second", false);
    QPointer<ZuVistraFrame> closed(first);
    // Triggered with no event loop running, so the request has to be remembered until runEventLoop
    // is called below.
    first->quitMenuItem->trigger();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The window may be deleted already or merely hidden; either counts as closed. The QPointer
    // turns null on deletion, which makes the test possible without touching a dead object.
    EXPECT_TRUE(closed.isNull() || !closed->isVisible());
    EXPECT_TRUE(second->isVisible());
    // Were the loop to run, this would end it with another status.
    QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    // Status 0 comes from the remembered quit. Had it been dropped, the timer's exit would give 7.
    EXPECT_EQ(gui::runEventLoop(), 0);
    // Lets a timer still pending from the first run fire here, where no loop is running and exit
    // has no effect. The 7 expected next then comes from the timer set below.
    QCoreApplication::processEvents();
    QTimer::singleShot(0, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(gui::runEventLoop(), 7) << "the quit is used once";
}

TEST_F(WindowTest, SizesTheDisplayCannotHoldFailBeforeAWindowIsMade) {
    // The expected messages fix the order of the checks. For 100000 x 100000 and 0 x 0 both sides
    // are bad, yet the width is the one named. In 8192 x 8193 each side is under 16384, so only
    // the pixel count fails: 8192 * 8193 = 67117056, one row of 8192 above the limit of 67108864.
    const struct {
        int32_t width, height;
        const char* message;
    } cases[] = {
        {100000, 100000,
         "a canvas of 100000 x 100000 pixels cannot be made: a width of 100000 pixels is above "
         "the largest the display can hold (16384)"},
        {8192, 8193,
         "a canvas of 8192 x 8193 pixels cannot be made: a size of 8192 x 8193 pixels (67117056) "
         "is above the largest frame the display can hold (67108864 pixels)"},
        {0, 0, "a canvas of 0 x 0 pixels cannot be made: a width of 0 pixels is below 1"},
        {10, -1, "a canvas of 10 x -1 pixels cannot be made: a height of -1 pixels is below 1"},
    };
    const size_t before = sceneWindows().size();
    for (const auto& c : cases) {
        try {
            ZuVistraFrame::create(std::string("big"), c.width, c.height, false);
            // Reached only when create returns normally. A failure of another type is not caught
            // here and fails the test through gtest.
            ADD_FAILURE() << "no failure for " << c.width << " x " << c.height;
        } catch (const jsem::InvalidArgument& f) {
            EXPECT_EQ(f.message(), std::optional<std::string>(c.message));
        }
    }
    // Compares with the count taken beforehand, so a window shown before the failure and left
    // behind would be noticed.
    EXPECT_EQ(sceneWindows().size(), before);
}

// What the display holds as the window's name, as a window manager reads it.
std::string displayedName(QWidget* w, const char* property) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return "(no X display)";
    Display* d = x11->display();
    // Flushes the requests still buffered on the client side and waits until the server has
    // handled them, so a title set just before the call is already in the property read below.
    XSync(d, False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    // Stays "(none)" when the property is missing, which callers can tell apart from a property
    // that exists with an empty value.
    std::string name = "(none)";
    // The length of 1024 is in units of 32 bits, so up to 4096 bytes are read. Any property type
    // is accepted, because the two names may be stored under different types.
    if (XGetWindowProperty(d, static_cast<Window>(w->winId()), XInternAtom(d, property, False), 0, 1024,
                           False, AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        // count is a number of items, which equals the number of bytes for the 8-bit text of a
        // window name. The buffer belongs to Xlib and must be released with XFree once copied.
        name.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    return name;
}

TEST_F(WindowTest, EmptyTitleIsEmptyOnTheDisplay) {
    ZuVistraFrame* w = ZuVistraFrame::create(std::nullopt, 120, 100, false);
    w->display();
    // The name is read from the server, so the window must really be mapped first; gives up after
    // 5 seconds.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w, 5000));
    QTest::qWait(1);
    EXPECT_EQ(w->windowTitle(), "");
    // An empty string is required here, not "(none)": both properties must exist and hold nothing.
    EXPECT_EQ(displayedName(w, "_NET_WM_NAME"), "");
    EXPECT_EQ(displayedName(w, "WM_NAME"), "");
    // A title given later shows as given.
    w->setWindowTitle("later");
    EXPECT_EQ(displayedName(w, "_NET_WM_NAME"), "later");
}

TEST_F(WindowTest, PanelLayoutAndInitialFields) {
    ZuVistraFrame* w = sceneWindow("panel", false);
    ZuVSController* p = w->controller();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->window(), w);
    EXPECT_EQ(p->motionSwitch->text(), "objects");
    EXPECT_EQ(p->sync->text(), "sync");
    QStringList labels;
    // The order of motionButtons is part of what is checked: x, y, z within each group, and the
    // groups are rotation forward, rotation backward, translation forward, translation backward.
    // stepped() below derives a button's meaning from this index.
    for (QPushButton* b : p->motionButtons())
        labels << b->text();
    EXPECT_EQ(labels, (QStringList{"x回転正", "y回転正", "z回転正", "x回転逆", "y回転逆", "z回転逆",
                                   "x移動正", "y移動正", "z移動正", "x移動逆", "y移動逆", "z移動逆"}));
    EXPECT_EQ(p->rotResTF->text(), "10.0");
    EXPECT_EQ(p->transResTF->text(), "0.2");
    QStringList texts;
    for (QLabel* l : p->findChildren<QLabel*>())
        texts << l->text();
    EXPECT_TRUE(texts.contains("Motion: "));
    EXPECT_TRUE(texts.contains("ΔΘ度,Δx="));
    // The field shows degrees while the window keeps radians: 10.0 degrees is 0.1745 radian. The
    // translation step is the same number in both places.
    EXPECT_DOUBLE_EQ(w->rotationStep(), 0.17453292519943295);
    EXPECT_DOUBLE_EQ(w->translationStep(), 0.2);
}

// The step a button makes, worked out by hand: a rotation of angle about an
// axis, or a translation along it.
std::array<double, 3> stepped(size_t button, double rot, double trans, std::array<double, 3> p) {
    // Index arithmetic over groups of three. Button 4 gives axis 1 and group 1, which is odd, so
    // it is a backward rotation about y. Button 10 gives axis 1 and group 3, so it is a backward
    // translation along y.
    const size_t axis = button % 3;
    const double sense = (button / 3) % 2 == 0 ? 1.0 : -1.0;
    if (button >= 6) {
        p[axis] += sense * trans;
        return p;
    }
    // Right-handed rotations: a positive angle about x takes (0, 1, 0) to (0, cos a, sin a). A
    // backward button uses the same formulas with the angle negated.
    const double a = sense * rot, c = std::cos(a), s = std::sin(a);
    const auto [x, y, z] = p;
    if (axis == 0) return {x, c * y - s * z, s * y + c * z};
    if (axis == 1) return {c * x + s * z, y, -s * x + c * z};
    return {c * x - s * y, s * x + c * y, z};
}

// The tolerance is absolute and covers only rounding; the text given in what names the failing
// case inside the callers' loops.
void expectNear(const std::array<double, 3>& got, const std::array<double, 3>& want,
                const std::string& what) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], 1e-12) << what << " [" << i << "]";
}

TEST_F(WindowTest, EachButtonMovesTheObjectsOrTheViewPointByItsStep) {
    // Three different non-zero coordinates, so that a wrong axis or a wrong sign changes the
    // result for each of the twelve buttons.
    const std::array<double, 3> probe = {0.3, -0.7, 1.1};
    for (bool objects : {true, false}) {
        for (size_t b = 0; b < 12; ++b) {
            // A fresh unsynchronised window for each button brings its own panel, with the switch
            // at "objects", and transforms no earlier click has touched.
            ZuVistraFrame* w = sceneWindow("motion", false);
            // Two different values, so a button using the rotation step for a translation, or the
            // reverse, would be caught.
            w->setMotionParameters(0.25, 0.75);
            ZuVSController* p = w->controller();
            if (!objects) QTest::mouseClick(p->motionSwitch, Qt::LeftButton);
            ZuVistraArea* a = w->area();
            const scene::Transform3D o0 = a->getObjectTransform();
            const scene::Transform3D v0 = a->getViewPlatformTransform();
            QTest::mouseClick(p->motionButtons()[b], Qt::LeftButton);
            const std::string what =
                (objects ? "objects, button " : "view point, button ") + std::to_string(b);
            const auto moved = stepped(b, 0.25, 0.75, probe);
            if (objects) {
                // The new transform applied to the probe must equal the old transform applied to
                // the stepped probe. The step is therefore composed on the right: it acts in the
                // moved thing's own coordinates, before the transform already there.
                expectNear(a->getObjectTransform().transformPoint(probe[0], probe[1], probe[2]),
                           o0.transformPoint(moved[0], moved[1], moved[2]), what);
                // The transform not selected by the switch must stay exactly equal, with no
                // tolerance.
                EXPECT_EQ(a->getViewPlatformTransform(), v0) << what;
            } else {
                expectNear(a->getViewPlatformTransform().transformPoint(probe[0], probe[1], probe[2]),
                           v0.transformPoint(moved[0], moved[1], moved[2]), what);
                EXPECT_EQ(a->getObjectTransform(), o0) << what;
            }
            w->close();
        }
    }
}

TEST_F(WindowTest, StepFieldsActOnEnterOnly) {
    ZuVistraFrame* w = sceneWindow("fields", false);
    w->setMotionParameters(1.0, 2.0);
    ZuVSController* p = w->controller();
    EXPECT_EQ(p->rotResTF->text(), "10.0") << "the fields keep what they showed";

    p->rotResTF->setFocus();
    // Selecting first makes the typed text replace the old value instead of being added to it.
    p->rotResTF->selectAll();
    QTest::keyClicks(p->rotResTF, "5");
    p->transResTF->setFocus();
    EXPECT_DOUBLE_EQ(w->rotationStep(), 1.0) << "leaving the field is no confirmation";
    QTest::keyClick(p->rotResTF, Qt::Key_Return);
    // The key event goes straight to the field, whichever field has the focus. The 5 typed is
    // taken as degrees and stored as about 0.0873 radian.
    EXPECT_DOUBLE_EQ(w->rotationStep(), 5 * kPi / 180);

    p->transResTF->selectAll();
    QTest::keyClicks(p->transResTF, "0.5");
    EXPECT_DOUBLE_EQ(w->translationStep(), 2.0);
    // Key_Enter is the keypad's key, Key_Return the main one used above; both confirm.
    QTest::keyClick(p->transResTF, Qt::Key_Enter);
    EXPECT_DOUBLE_EQ(w->translationStep(), 0.5);

    // A text that is no number keeps the old step, and the window goes on.
    const int32_t mode = ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION);
    p->transResTF->setText("abc");
    QTest::keyClick(p->transResTF, Qt::Key_Return);
    // Puts back the setting saved above, so that the quiet treatment of exceptions does not carry
    // over into later tests.
    ZuDebug::selectExceptionTreater(mode);
    EXPECT_DOUBLE_EQ(w->translationStep(), 0.5);
    EXPECT_TRUE(w->isVisible());
}

// Notes the order in which synchronised windows handle one click.
class OrderedFrame : public ZuVistraFrame {
public:
    // The vector is held by reference, so it must outlive every click these windows can still
    // receive. The windows are always synchronised, as the base constructor gets true.
    OrderedFrame(const std::string& title, std::vector<std::string>& order)
        : ZuVistraFrame(title, 100, 100, true), order_(order) {}
    // The title is noted before the base class acts, so the list shows the order in which the
    // windows' turns begin.
    void actionPerformed(QObject* source) override {
        order_.push_back(windowTitle().toStdString());
        ZuVistraFrame::actionPerformed(source);
    }

private:
    std::vector<std::string>& order_;
};

TEST_F(WindowTest, SynchronisedWindowsShareOnePanelAndMoveInCreationOrder) {
    std::vector<std::string> order;
    // QPointer turns null when its window is deleted, which the checks after the closes rely on.
    QPointer<ZuVistraFrame> a = new OrderedFrame("A", order);
    QPointer<ZuVistraFrame> b = new OrderedFrame("B", order);
    QPointer<ZuVistraFrame> c = new OrderedFrame("C", order);
    for (ZuVistraFrame* w : {a.data(), b.data(), c.data()}) {
        w->addSphere(0, 0, 0, 1, ZuColorNameVector::get(std::string("red")));
        w->display();
    }
    // Each window gets its own angle, so the check after the click shows that the shared panel
    // carries only the click and each window applies its own step.
    a->setMotionParameters(0.1, 1);
    b->setMotionParameters(0.2, 1);
    c->setMotionParameters(0.3, 1);
    ZuVSController* shared = ZuVistraFrame::sharedController();
    EXPECT_EQ(a->controller(), shared);
    EXPECT_EQ(c->controller(), shared);
    EXPECT_EQ(shared->window(), c.data()) << "the panel shows in the newest synchronised window";

    QTest::mouseClick(shared->xfrot, Qt::LeftButton);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
    // A forward turn about x takes (0, 1, 0) to (0, cos, sin) of the window's own step, for
    // example 0.1 for A.
    for (const auto& [w, step] : {std::pair{a, 0.1}, std::pair{b, 0.2}, std::pair{c, 0.3}})
        expectNear(w->area()->getObjectTransform().transformPoint(0, 1, 0),
                   {0, std::cos(step), std::sin(step)}, w->windowTitle().toStdString());

    // One click on the switch flips it once, whatever the listeners.
    QTest::mouseClick(shared->motionSwitch, Qt::LeftButton);
    EXPECT_EQ(shared->motionSwitch->text(), "view point");
    EXPECT_FALSE(shared->tObject_fViewPlatform);
    // The second click also matters further down: the panel outlives these windows, and window D
    // relies on the switch being back at "objects".
    QTest::mouseClick(shared->motionSwitch, Qt::LeftButton);
    EXPECT_EQ(shared->motionSwitch->text(), "objects");

    // Closing the window that shows the panel hands it on; the closed window
    // no longer listens.
    c->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(c.isNull());
    // Of the windows left, B is the newest, so the panel goes to it and not to A.
    EXPECT_EQ(shared->window(), b.data());
    EXPECT_TRUE(shared->isVisible());
    order.clear();
    QTest::mouseClick(shared->yfrot, Qt::LeftButton);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));

    a->close();
    b->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(b.isNull());
    EXPECT_FALSE(shared->isVisible());
    // With the last synchronised window gone the panel has no parent, so it was not destroyed
    // along with that window and the pointer held here stays usable.
    EXPECT_EQ(shared->parentWidget(), nullptr);

    order.clear();
    QPointer<ZuVistraFrame> d = new OrderedFrame("D", order);
    d->display();
    // The same panel object is taken up again by a synchronised window made later.
    EXPECT_EQ(shared->window(), d.data());
    QTest::mouseClick(shared->zftrans, Qt::LeftButton);
    EXPECT_EQ(order, (std::vector<std::string>{"D"}));
    // No step was set for D, so it moves by the initial 0.2 along z.
    expectNear(d->area()->getObjectTransform().getTranslation(), {0, 0, 0.2}, "D");
}

TEST_F(WindowTest, UnsynchronisedWindowsKeepTheirOwnPanels) {
    ZuVistraFrame* a = sceneWindow("a", false);
    ZuVistraFrame* b = sceneWindow("b", false);
    EXPECT_NE(a->controller(), b->controller());
    EXPECT_NE(a->controller(), ZuVistraFrame::sharedController());
    QTest::mouseClick(a->controller()->xftrans, Qt::LeftButton);
    // 0.2 is the initial translation step, and only the window whose own panel was clicked moves.
    expectNear(a->area()->getObjectTransform().getTranslation(), {0.2, 0, 0}, "a");
    expectNear(b->area()->getObjectTransform().getTranslation(), {0, 0, 0}, "b");
}

TEST_F(WindowTest, OpenWindowsAreCounted) {
    // Counted from a starting value, so the test does not depend on there being no other window.
    // One window of each kind is opened, since both count.
    const int32_t before = ZuVistraFrame::openWindows();
    ZuVistraFrame* a = sceneWindow("a", false);
    ZuVistraFrame* b = sceneWindow("b", true);
    EXPECT_EQ(ZuVistraFrame::openWindows(), before + 2);
    a->close();
    b->close();
    // Runs the pending deletions first, so the count is compared once the closed windows are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ZuVistraFrame::openWindows(), before);
}

// Drags the data onto the widget and drops it there, as the desktop does;
// gives whether the drop was taken.
bool dragAndDrop(QWidget* target, Qt::DropAction action, const QMimeData& data) {
    const QPoint at(10, 10);
    // Qt delivers a drop as enter, move and drop, in that order. sendEvent calls the handlers
    // directly, so all three have been handled before this function returns, and data need only
    // live until then.
    QDragEnterEvent enter(at, Qt::DropActions(action), &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::DropActions(action), &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    QDropEvent drop(QPointF(at), Qt::DropActions(action), &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    // Only the answer to the drop itself is given; those to the enter and move events are not
    // looked at.
    return drop.isAccepted();
}

TEST_F(WindowTest, DroppedSceneFilesOpenInListOrder) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("one.csv"),
                          "window-parameters, Dropped one, 80, 80\nsphere,0,0,0,1,cn,red\n");
    // The window line is well formed, but the sphere has a text where a number belongs, so the
    // failure comes after the window is made. It stands between two good files to show that one
    // failure does not stop the rest of the list.
    testsupport::writeAll(dir.file("bad.csv"), "window-parameters, Dropped bad, 80, 80\nsphere,0,0,x\n");
    testsupport::writeAll(dir.file("three.csv"), "window-parameters, Dropped three, 80, 80\n");
    ZuVistraFrame* target = sceneWindow("target", false);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file("one.csv"))),
                  QUrl::fromLocalFile(QString::fromStdString(dir.file("bad.csv"))),
                  QUrl::fromLocalFile(QString::fromStdString(dir.file("three.csv")))});
    // Quiet treatment is needed only around the drop, where bad.csv is expected to fail; the saved
    // mode is put back right after.
    const int32_t mode = ZuDebug::selectExceptionTreater(ZuDebug::ET_NO_OPERATION);
    const bool taken = dragAndDrop(target->area(), Qt::CopyAction, data);
    ZuDebug::selectExceptionTreater(mode);
    EXPECT_TRUE(taken);

    QStringList titles;
    for (ZuVistraFrame* w : sceneWindows())
        titles << w->windowTitle();
    EXPECT_TRUE(titles.contains("Dropped one"));
    EXPECT_TRUE(titles.contains("Dropped three"));
    // The failing file's window stays open without its scene.
    EXPECT_TRUE(titles.contains("Dropped bad"));
    // isDisplayed tells the outcomes apart: the good files reached their display, even three.csv,
    // which has no objects, while the bad one has a window whose scene was never displayed.
    for (ZuVistraFrame* w : sceneWindows()) {
        if (w->windowTitle() == "Dropped one" || w->windowTitle() == "Dropped three") {
            EXPECT_TRUE(w->area()->isDisplayed());
        }
        if (w->windowTitle() == "Dropped bad") {
            EXPECT_FALSE(w->area()->isDisplayed());
        }
    }
    // The files open in windows of their own; the one dropped on keeps its title.
    EXPECT_EQ(target->windowTitle(), "target");
}

TEST_F(WindowTest, DropOfAnotherActionOpensNothing) {
    testsupport::TempDir dir;
    testsupport::writeAll(dir.file("link.csv"), "window-parameters, Linked, 80, 80\n");
    ZuVistraFrame* target = sceneWindow("target", false);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(dir.file("link.csv")))});
    // The file would be valid to open, so offering only a link instead of a copy is what makes the
    // drop be refused.
    EXPECT_FALSE(dragAndDrop(target->area(), Qt::LinkAction, data));
    for (ZuVistraFrame* w : sceneWindows())
        EXPECT_NE(w->windowTitle(), "Linked");
}

TEST_F(WindowTest, HelpOpensAnotherVSWindowEachTime) {
    ZuVistraFrame* w = sceneWindow("help", false);
    // Adds one for each visible window with the help title; windows already closed but not yet
    // deleted are left out.
    auto countVS = [] {
        int n = 0;
        for (QWidget* t : QApplication::topLevelWidgets())
            n += t->isVisible() && t->windowTitle() == "VS";
        return n;
    };
    const int before = countVS();
    w->helpMenuItem->trigger();
    w->helpMenuItem->trigger();
    // Two triggers must give two more windows: an open help window is neither reused nor raised in
    // place of a new one.
    EXPECT_EQ(countVS(), before + 2);
}

TEST_F(WindowTest, ShotByMotionItemFollowsTheProcessWideFlag) {
    ZuVistraFrame* a = sceneWindow("a", false);
    // Expects the flag to be off at the start. The flag is static and outlasts the windows, so the
    // second trigger below also leaves it off for later tests.
    a->shotByMotionMenuItem->trigger();
    EXPECT_TRUE(ZuVistraFrame::motionの度に保存する);
    EXPECT_EQ(a->shotByMotionMenuItem->text(), "sshotByMotionButton:on");
    ZuVistraFrame* b = sceneWindow("b", false);
    // A new window takes its label from the flag as it stands, here turned on through the other
    // window.
    EXPECT_EQ(b->shotByMotionMenuItem->text(), "sshotByMotionButton:on");
    b->shotByMotionMenuItem->trigger();
    // B's trigger flips the shared flag rather than a state of its own, so it turns off what A
    // turned on. Only the label of the window triggered is rewritten.
    EXPECT_FALSE(ZuVistraFrame::motionの度に保存する);
    EXPECT_EQ(a->shotByMotionMenuItem->text(), "sshotByMotionButton:on") << "a's label lags behind";
    EXPECT_EQ(b->shotByMotionMenuItem->text(), "sshotByMotionButton:off");
}

} // namespace
