/*
 * Chooses what the program shows: without -sample the model displayer runs, and with it the next
 * integer picks a built-in scene, 1 being the only number accepted. Standard exceptions from
 * either path are printed here and don't reach the caller.
 */
#include "vistra/vistra.hpp"

#include <QCoreApplication>

#include <cstdio>
#include <exception>

#include "jsem/Decode.hpp"
#include "zupkg/fund/bbox/ZuBBox3d.hpp"
#include "zupkg/fund/debug/ZuDebug.hpp"
#include "zupkg/tk/argp2/ZuArgParser.hpp"
#include "zupkg/tk/vistra3/ZuColorNameVector.hpp"
#include "zupkg/tk/vistra3/ZuMain.hpp"
#include "zupkg/tk/vistra3/ZuVistraFrame.hpp"

using zupkg::fund::debug::ZuDebug;
using zupkg::tk::vistra3::ZuColorNameVector;
using zupkg::tk::vistra3::ZuVistraFrame;

void vistra::main(const std::vector<std::string>& args) {
    try {
        zupkg::tk::argp2::ZuArgParser ap(std::string("vistra"), args);
        ap.setOption("-sample", 1, std::string("サンプルプログラムを実行する"));
        if (!ap.check("-sample")) {
            zupkg::tk::vistra3::ZuMain application;
            // Receives the original args and not ap, so the displayer reads the whole command line
            // itself.
            application.main(args);
            return;
        }
        if (ap.length() == 0) {
            ZuDebug::println(ap.toString());
            ZuDebug::exit();
        }
        if (ap.nextInt() == 1) {
            sampleProgram1();
            return;
        }
        ZuDebug::println("サンプルプログラム番号は１を指定してください．");
    } catch (const std::exception& failure) {
        ZuDebug::printReport(failure);
    }
}

void vistra::sampleProgram1() {
    ZuVistraFrame* f = ZuVistraFrame::create(std::string("Vistra"), 200, 200, false);
    f->addSphere(0, 0, 0, 0.5, ZuColorNameVector::get(std::string("white")));
    f->addSphere(10, 0, 0, 0.5, ZuColorNameVector::get(std::string("red")));
    f->addSphere(0, 10, 0, 0.5, ZuColorNameVector::get(std::string("green")));
    f->addSphere(0, 0, 10, 0.5, ZuColorNameVector::get(std::string("blue")));
    // The box runs from 0 to 10 on each axis, so four of its corners lie at the positions of the
    // four spheres.
    f->addBoundingBox(zupkg::fund::bbox::ZuBBox3d(0, 0, 0, 10, 10, 10),
                      ZuColorNameVector::get(std::string("yellow")));
    f->display();
    // Pending events are handled before returning, because the caller next looks for a visible
    // window to decide whether to run the event loop.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::processEvents();
}
