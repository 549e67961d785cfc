/*
 * Matches arguments to options lazily: the options are declared first, and the first check() walks
 * the arguments once, gives each option its values and blanks the taken words in argsClone.
 * check() then makes a found option the current one, and getValue(), length() and the next...()
 * readers work on its values, the latter through one shared cursor. getOthers() and toString() do
 * not start the walk themselves, so before the first check() they still see every argument as an
 * operand.
 */
#include "zupkg/tk/argp2/ZuArgParser.hpp"

#include "jsem/Decode.hpp"
#include "jsem/Failure.hpp"
#include "jsem/Utf16.hpp"

namespace zupkg::tk::argp2 {

ZuArgParser::ZuArgParser(Text commandName_, std::vector<std::string> args_, Text explanation_)
    : commandName(std::move(commandName_)), args(std::move(args_)), explanation(std::move(explanation_)) {
    // A copy with the same indices as args, whose entries can be emptied one by one. Blanking
    // instead of erasing keeps position j the same word in both vectors during the walk.
    argsClone.assign(args.begin(), args.end());
}

ZuArgParser::ZuArgParser(Text commandName_, std::vector<std::string> args_)
    : ZuArgParser(std::move(commandName_), std::move(args_), std::nullopt) {}

ZuArgParser::ZuArgParser(std::vector<std::string> args_)
    : ZuArgParser(std::nullopt, std::move(args_), std::nullopt) {}

// Declarations are appended without a search for duplicates. If a word is declared twice, the
// first entry receives the values and the second shows up just in the usage text. An option
// declared after the first check() is not looked for in the arguments, because the walk runs once.
void ZuArgParser::setOption(const std::string& opt, int32_t maxValueNum, Text cmt) {
    OptValue v;
    v.option = opt;
    v.maxValueNum = maxValueNum;
    v.cmt = std::move(cmt);
    optvalues.push_back(std::move(v));
}

void ZuArgParser::setOption(const std::string& opt, int32_t maxValueNum) {
    setOption(opt, maxValueNum, std::nullopt);
}

void ZuArgParser::setOption(const std::string& opt) {
    setOption(opt, 0, std::nullopt);
}

void ZuArgParser::declareOption(const std::string& opt, int32_t maxValueNum, Text cmt) {
    setOption(opt, maxValueNum, std::move(cmt));
}

void ZuArgParser::setHR() {
    OptValue v;
    v.isHR = true;
    optvalues.push_back(std::move(v));
}

// Compares the whole word, so "-s5" does not match "-s". The pointer leads into optvalues and is
// valid only until the next declaration, which may move the vector's elements.
OptValue* ZuArgParser::searchForTargetOptValue(const std::string& opt) {
    for (auto& v : optvalues) {
        if (!v.isHR && v.option && *v.option == opt) return &v;
    }
    return nullptr;
}

// No values becomes nullopt and not an empty list, so a set optional holds at least one value.
Texts ZuArgParser::stringVectorToArray(const std::vector<std::string>& taken) {
    if (taken.empty()) return std::nullopt;
    return taken;
}

// With "-s" declared for 2 values and "-v" for 0, the arguments "-s 3 4 5 -v" give "-s" the values
// 3 and 4, leave 5 as an operand and mark "-v" as specified without values.
void ZuArgParser::arrangeOptValues() {
    optvaluesAreArranged = true;
    for (size_t i = 0; i < args.size(); ++i) {
        OptValue* o = searchForTargetOptValue(args[i]);
        if (o == nullptr) continue;
        o->specifiedInArgs = true;
        std::vector<std::string> taken;
        // The size is cast to a signed type so that a negative maxValueNum compares as less than 0
        // and takes no values; an unsigned comparison would turn it into a huge limit.
        for (size_t j = i + 1; j < args.size() && static_cast<int64_t>(taken.size()) < o->maxValueNum; ++j) {
            // A declared option word ends the values even when there is room for more, so it
            // cannot itself be passed as a value. An undeclared word such as "-1" is taken.
            if (searchForTargetOptValue(args[j]) != nullptr) break;
            taken.push_back(args[j]);
            argsClone[j] = std::nullopt;
        }
        // When an option is repeated, the last occurrence replaces the values of the earlier one,
        // whose words stay blanked and do not return as operands.
        o->values = stringVectorToArray(taken);
        argsClone[i] = std::nullopt;
    }
}

bool ZuArgParser::check(const std::string& opt) {
    if (!optvaluesAreArranged) arrangeOptValues();
    // Rewinds the cursor on every call, so checking the same option again lets its values be read
    // from the start.
    valueArrayIndex = 0;
    OptValue* o = searchForTargetOptValue(opt);
    if (o == nullptr)
        throw ZuNoSuchOptionDeclaredException("そのようなオプションは宣言されていません：" + opt);
    o->alreadyChecked = true;
    if (!o->specifiedInArgs) return false;
    option = o->option;
    values = o->values;
    return true;
}

Texts ZuArgParser::getValues(const Text& opt) {
    // An option that is already current is not checked again, which leaves the cursor where it
    // was.
    if (opt && (!option || *option != *opt)) check(*opt);
    return values;
}

std::string ZuArgParser::getValue(int32_t index) const {
    if (!values || index < 0 || index >= static_cast<int32_t>(values->size()))
        throw jsem::IndexError("Index " + std::to_string(index) + " out of bounds for the values of " +
                               option.value_or("no option"));
    return (*values)[static_cast<size_t>(index)];
}

int32_t ZuArgParser::length() const {
    return values ? static_cast<int32_t>(values->size()) : 0;
}

Text ZuArgParser::nextString() {
    // The cursor moves only when a value is returned, so repeated calls at the end keep giving
    // none.
    if (!values || valueArrayIndex >= static_cast<int32_t>(values->size())) return std::nullopt;
    return (*values)[static_cast<size_t>(valueArrayIndex++)];
}

Text ZuArgParser::nextWord() {
    return nextString();
}

// The value is consumed before it is parsed. With the values "12" and "x", the first call returns
// 12, the second fails on "x" and a third reports a missing value.
int32_t ZuArgParser::nextInt() {
    Text v = nextString();
    if (!v)
        throw jsem::NumberFormatError("option " + option.value_or("") +
                                      ": a value is missing (an integer is needed)");
    auto n = jsem::parseDecimal(*v, INT32_MIN, INT32_MAX);
    if (!n)
        throw jsem::NumberFormatError("option " + option.value_or("") + ": For input string: \"" + *v + "\"");
    return static_cast<int32_t>(*n);
}

double ZuArgParser::nextDouble() {
    Text v = nextString();
    if (!v)
        throw jsem::NumberFormatError("option " + option.value_or("") +
                                      ": a value is missing (a real is needed)");
    auto d = jsem::parseDouble(*v);
    if (!d)
        throw jsem::NumberFormatError("option " + option.value_or("") + ": For input string: \"" + *v + "\"");
    return *d;
}

Texts ZuArgParser::getOthers() const {
    std::vector<std::string> rest;
    for (const auto& a : argsClone) {
        if (a) rest.push_back(*a);
    }
    if (rest.empty()) return std::nullopt;
    return rest;
}

namespace {
// Breaks a comment after every 200th character, continuing on an indented line.
std::string wrapComment(const std::string& text) {
    // Works on UTF-16 units so that the width counts characters and not bytes, which matters for
    // Japanese comments.
    std::u16string units = jsem::toUtf16(text);
    std::string out;
    size_t count = 0;
    for (size_t i = 0; i < units.size(); ++i) {
        // Keep a surrogate pair together, counting it as one character.
        size_t n = (units[i] >= 0xD800 && units[i] <= 0xDBFF && i + 1 < units.size()) ? 2 : 1;
        out += jsem::fromUtf16(std::u16string_view(units).substr(i, n));
        i += n - 1;
        // A comment of 450 characters is broken after 200 and 400; one of exactly 200 ends with a
        // break and an empty indented line.
        if (++count % ZuArgParser::COLUMN_NUM == 0) out += ZuArgParser::LSEP + ZuArgParser::TAB2;
    }
    return out;
}
} // namespace

std::string ZuArgParser::toString() const {
    std::string s;
    if (commandName) s += "* CommandName : " + *commandName + LSEP;
    if (explanation) s += "* Explanation : " + *explanation + LSEP;
    s += "* Options" + LSEP;
    for (const auto& v : optvalues) {
        if (v.isHR) {
            s += 罫線;
            continue;
        }
        s += TAB + v.option.value_or("null");
        // A negative maximum is left out of the text, while 0 is shown as "[0]".
        if (v.maxValueNum >= 0) s += "[" + std::to_string(v.maxValueNum) + "]";
        if (v.specifiedInArgs) {
            s += " is specified";
            if (v.values) {
                s += " with \"";
                for (size_t i = 0; i < v.values->size(); ++i)
                    s += (i > 0 ? " " : "") + (*v.values)[i];
                s += "\"";
            }
        }
        s += LSEP;
        s += TAB2 + wrapComment(v.cmt.value_or("")) + LSEP;
    }
    Texts others = getOthers();
    s += "* Others ";
    if (others) {
        s += "= ";
        for (size_t i = 0; i < others->size(); ++i)
            s += (i > 0 ? ", " : "") + (*others)[i];
    } else {
        s += "are not specified.";
    }
    return s;
}

} // namespace zupkg::tk::argp2
