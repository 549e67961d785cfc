// Command lines: the input split at line ends into arguments, interpreted
// against options of every value count, as the tools declare theirs, and
// every value then read as text, integer and real.
#include <vector>

#include "FuzzSupport.hpp"
#include "zupkg/tk/argp2/ZuArgParser.hpp"

using zupkg::tk::argp2::ZuArgParser;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes = fuzz::bytesOf(data, size);
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size() || bytes[i] == '\n') {
            args.push_back(bytes.substr(start, i - start));
            start = i + 1;
        }
    }
    static const std::vector<std::pair<std::string, int32_t>> options = {
        {"-h", 0}, {"-u", 0}, {"-suffix", 1}, {"-signedType", 1}, {"-r", 2}, {"-ws", 2}, {"-many", 1000}};
    fuzz::guarded([&] {
        ZuArgParser p(std::string("fuzz"), args, std::string("a fuzzed command line"));
        for (const auto& [option, count] : options)
            p.setOption(option, count, std::string("an option"));
        p.setHR();
        (void)p.toString();
        for (const auto& [option, count] : options) {
            if (!p.check(option)) continue;
            for (int32_t i = 0; i < p.length(); ++i)
                (void)p.getValue(i);
            fuzz::guarded([&] { (void)p.nextInt(); });
            fuzz::guarded([&] { (void)p.nextDouble(); });
            (void)p.nextString();
        }
        (void)p.getOthers();
        // An option nobody declared is the parser's own failure.
        (void)p.check(args.empty() ? std::string("-none") : args.front());
    });
    return 0;
}
