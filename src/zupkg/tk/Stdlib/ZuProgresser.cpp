/*
 * Turns a known number of steps into a row of stars. The constructor prints the title and scale
 * and leaves the row open; each count() then adds at most one star until the row is full.
 */
#include "zupkg/tk/Stdlib/ZuProgresser.hpp"

#include "zupkg/fund/io/ZuIOMacro.hpp"

namespace zupkg::tk::Stdlib {

ZuProgresser::ZuProgresser(int32_t count) : ZuProgresser(count, "Progress") {}

ZuProgresser::ZuProgresser(int32_t count, const std::string& title)
    : ZuProgresser(count, title, jsem::PrintStream::standardError()) {}

ZuProgresser::ZuProgresser(int32_t count, const std::string& title, std::shared_ptr<jsem::PrintStream> stream)
    : ps(jsem::PrintStream::standardError()) {
    if (count <= 0) return;
    ps = std::move(stream);
    maxCount = count;
    const std::string& lsep = fund::io::ZuIOMacro::LSEP;
    print(title + " : finish = " + std::to_string(maxCount) + lsep);
    print("\t|");
    // 29 dots, since the first character of "100%" marks the 30th place, where the last star
    // falls.
    print(std::string(static_cast<size_t>(maxGauge - 1), '.'));
    print("100%" + lsep);
    print("\t|");
}

void ZuProgresser::print(const std::string& text) {
    if (ps) ps->print(text);
}

void ZuProgresser::count() {
    if (ゲージが飽和した || maxCount <= 0) return;
    ++currCount;
    // With maxCount 60, calls 1 and 3 print a star but call 2 does not, as 1/30 is not below 2/60.
    if (static_cast<double>(currGauge) / maxGauge < static_cast<double>(currCount) / maxCount) {
        jsem::PrintStream::standardError()->print("*");
        ++currGauge;
    }
    if (currGauge >= maxGauge) {
        print(fund::io::ZuIOMacro::LSEP);
        ゲージが飽和した = true;
    }
}

} // namespace zupkg::tk::Stdlib
