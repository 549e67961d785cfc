// A console progress gauge of 30 stars under a printed scale. The title and
// the scale go to its print stream, the stars always to standard error.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "jsem/PrintStream.hpp"

namespace zupkg::tk::Stdlib {

class ZuProgresser {
public:
    // With maxCount <= 0 nothing is printed, count() does nothing and ps
    // stays standard error whatever stream was given. A null stream prints
    // nothing but the stars.
    explicit ZuProgresser(int32_t maxCount);
    ZuProgresser(int32_t maxCount, const std::string& title);
    ZuProgresser(int32_t maxCount, const std::string& title, std::shared_ptr<jsem::PrintStream> stream);

    // One step: a star whenever the gauge falls behind the count (at most
    // one a call), and a line end on ps once the 30th star is out.
    void count();

    std::shared_ptr<jsem::PrintStream> ps;
    int32_t maxGauge = 30;
    int32_t currGauge = 0;
    int32_t maxCount = 0;
    int32_t currCount = 0;
    bool ゲージが飽和した = false;

private:
    void print(const std::string& text);
};

} // namespace zupkg::tk::Stdlib
