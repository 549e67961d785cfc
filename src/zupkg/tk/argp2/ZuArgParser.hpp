// Interprets a program's arguments against the options it declares: each
// option word may be followed by up to a declared number of values; the
// arguments no option takes are the operands. The usage text is built from
// the declarations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "zupkg/fund/debug/ZuException.hpp"

namespace zupkg::tk::argp2 {

using Text = std::optional<std::string>;
using Texts = std::optional<std::vector<std::string>>;

class ZuNoSuchOptionDeclaredException
    : public jsem::FailureOf<ZuNoSuchOptionDeclaredException, fund::debug::ZuException> {
public:
    using FailureOf::FailureOf;
    static constexpr const char* kTypeName = "zupkg.tk.argp2.ZuNoSuchOptionDeclaredException";
};

// One declared option, or a separator row of the usage text.
struct OptValue {
    Text option;
    int32_t maxValueNum = 0;
    Text cmt;
    bool isHR = false;
    bool specifiedInArgs = false;
    Texts values;
    bool alreadyChecked = false;
};

class ZuArgParser final {
public:
    static inline const std::string LSEP = "\n";
    static inline const std::string TAB = "\t";
    static inline const std::string TAB2 = "\t\t";
    static constexpr int32_t COLUMN_NUM = 200;

    ZuArgParser(Text commandName, std::vector<std::string> args, Text explanation);
    ZuArgParser(Text commandName, std::vector<std::string> args);
    explicit ZuArgParser(std::vector<std::string> args);

    void setOption(const std::string& option, int32_t maxValueNum, Text cmt);
    void setOption(const std::string& option, int32_t maxValueNum);
    void setOption(const std::string& option);
    // Deprecated: the same as setOption with three arguments.
    void declareOption(const std::string& option, int32_t maxValueNum, Text cmt);
    void setHR();

    // Whether the option occurs in the arguments; when it does it becomes
    // the current option. An undeclared option raises
    // ZuNoSuchOptionDeclaredException.
    bool check(const std::string& option);
    Texts getValues(const Text& option);
    Texts getValues() const { return values; }
    // An index outside the current values raises IndexError.
    std::string getValue(int32_t index) const;
    int32_t length() const;
    // The value at the cursor (which then advances); none when used up.
    Text nextString();
    // Deprecated: the same as nextString.
    Text nextWord();
    // The next value as a decimal integer / a real; a missing or malformed
    // value raises NumberFormatError naming the option.
    int32_t nextInt();
    double nextDouble();
    // The arguments no option took, none when there are none.
    Texts getOthers() const;
    const std::vector<std::string>& getArgs() const { return args; }
    const Text& getCommandName() const { return commandName; }
    // The usage text.
    std::string toString() const;

private:
    void arrangeOptValues();
    OptValue* searchForTargetOptValue(const std::string& option);
    static Texts stringVectorToArray(const std::vector<std::string>& values);

    Text commandName;
    std::vector<std::string> args;
    Text explanation;
    std::vector<OptValue> optvalues;
    std::vector<std::optional<std::string>> argsClone;
    bool optvaluesAreArranged = false;
    Text option;
    Texts values;
    int32_t valueArrayIndex = 0;
    const std::string 罫線 = "\t------------------------------" + LSEP;
};

} // namespace zupkg::tk::argp2
