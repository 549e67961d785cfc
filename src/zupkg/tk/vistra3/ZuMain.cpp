/*
 * Turns a command line into open display windows and reports what goes wrong on the way. The entry
 * point wraps the real work in one handler, so a failure in option reading, scene reading or
 * display ends the run at that point. Options are declared first, then tested, and their values
 * fetched in command line order. Scene files are then read and displayed one at a time, or a
 * built-in scene is made when there are none.
 */
#include "zupkg/tk/vistra3/ZuMain.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

#include "jsem/Process.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/fund/debug/ZuTextAreaFrame.hpp"
#include "zupkg/tk/argp2/ZuArgParser.hpp"
#include "zupkg/tk/vistra3/HelpVSF.hpp"
#include "zupkg/tk/vistra3/ZuColorNameVector.hpp"
#include "zupkg/tk/vistra3/ZuCsvIO.hpp"
#include "zupkg/tk/vistra3/ZuVSException.hpp"
#include "zupkg/tk/vistra3/ZuVistraArea.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

namespace zupkg::tk::vistra3 {

using fund::debug::ZuDebug;

namespace {
// Takes the exception by reference so that its dynamic type survives for the cast. A jsem::Failure
// without a message yields the text "null"; other exceptions give their what().
std::string messageOf(const std::exception& failure) {
    if (auto f = dynamic_cast<const jsem::Failure*>(&failure)) return f->message().value_or("null");
    return failure.what();
}

// Lets a window that is now complete paint before the next file is read.
void letWindowsPaint() {
    // Does nothing without an application object. Processing events also delivers pending user
    // input, so handlers of the open windows can run between two files.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}
} // namespace

void ZuMain::main(const std::vector<std::string>& args) {
    try {
        run(args);
    } catch (const std::exception& failure) {
        // Printed before the window is tried, so the report exists even when the window cannot be
        // opened.
        ZuDebug::printReport(failure);
        try {
            fund::debug::ZuTextAreaFrame::create("VS", messageOf(failure), std::string("Fc"));
        } catch (const std::exception& shown) {
            // No window can be opened (no display): the report above is all there is.
            ZuDebug::printReport(shown);
        }
    }
}

void ZuMain::run(const std::vector<std::string>& args) {
    argp2::ZuArgParser ap(std::string("vistra3"), args);
    // The number is how many values the option takes and must agree with the next...() calls
    // below: two for -size and -res, one for -sync.
    ap.setOption("-h", 0, std::string("ヘルプメッセージの出力"));
    ap.setOption("-help", 0, std::string("ヘルプメッセージの出力"));
    ap.setOption("-size", 2, std::string("ウインドウサイズ"));
    ap.setOption("-res", 2, std::string("平行移動と回転の解像度"));
    ap.setOption("-sync", 1, std::string("複数のウィンドウを同期させて制御する．on/off"));

    // Tested before any option value is fetched. The text goes out through fwrite with its length,
    // so a percent sign in it is not taken as a format.
    if (ap.check("-h") || ap.check("-help")) {
        const std::string text = HelpVSF::message(0, "") + HelpVSF::LSEP;
        std::fwrite(text.data(), 1, text.size(), stderr);
        jsem::exitProcess(0);
    }
    if (ap.check("-size")) {
        winXSize = ap.nextInt();
        winYSize = ap.nextInt();
    }
    if (ap.check("-res")) {
        transRes = ap.nextDouble();
        rotRes = ap.nextDouble();
    }
    if (ap.check("-sync")) {
        const auto value = ap.nextString();
        if (!value) throw jsem::NoSuchElement("option -sync: a value is missing (on or off)");
        // Only the exact text "on" switches this on; "ON" or "yes" gives false.
        contrlSynchronously = *value == "on";
    }

    const auto files = ap.getOthers();
    if (!files) {
        createDefaultModels();
        return;
    }
    for (const std::string& path : *files) {
        ZuVistraFrame* window = ZuCsvIO::readVistraFrame(path);
        // Thrown out of the loop to the handler in main, so later files are not read.
        if (window == nullptr) throw ZuVSException("シーンファイルにウインドウがありません: " + path);
        window->display();
        letWindowsPaint();
    }
}

// Static, so it sees none of the option fields: the window is 200 by 200 whatever -size says. The
// red, green and blue spheres sit at 10 on the x, y and z axes, which are corners of the yellow
// box, and the colour cube is placed at its middle, 5, 5, 5.
void ZuMain::createDefaultModels() {
    ZuVistraFrame* f = ZuVistraFrame::create(std::string("Vistra(Default)"), 200, 200, false);
    f->addSphere(0, 0, 0, 0.5, ZuColorNameVector::get(std::string("white")));
    f->addSphere(10, 0, 0, 0.5, ZuColorNameVector::get(std::string("red")));
    f->addSphere(0, 10, 0, 0.5, ZuColorNameVector::get(std::string("green")));
    f->addSphere(0, 0, 10, 0.5, ZuColorNameVector::get(std::string("blue")));
    f->addColorCube(5, 5, 5, 0.5);
    f->addBoundingBox(fund::bbox::ZuBBox3d(0, 0, 0, 10, 10, 10),
                      ZuColorNameVector::get(std::string("yellow")));
    // -3.14 / 6, not -pi / 6.
    const double tilt = -0.5233333333333333;
    f->addText2D(0, 0, 10, ZuVistraArea::RO_XYZ, tilt, 0, 0, std::string("Vistra"),
                 ZuColorNameVector::get(std::string("white")), std::string("Dialog"), 300, 0);
    f->addText2D(0.3, -0.8, 10, ZuVistraArea::RO_XYZ, tilt, 0, 0, std::string("3D model displayer"),
                 ZuColorNameVector::get(std::string("gray050")), std::string("Dialog"), 200, 0);
    f->display();
    letWindowsPaint();
}

} // namespace zupkg::tk::vistra3
