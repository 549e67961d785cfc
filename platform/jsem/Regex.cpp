#include "jsem/Regex.hpp"

#include "jsem/Failure.hpp"

namespace jsem {

bool Match::matched(int) const { return false; }
size_t Match::start(int) const { return npos; }
size_t Match::end(int) const { return npos; }
std::string_view Match::group(std::string_view, int) const { return {}; }
void Match::reset(int slots) { slots_ = slots; }
void Match::set(int, size_t, size_t) {}
void Match::checkGroup(int) const {}

struct Regex::Code {};

std::shared_ptr<const Regex> Regex::compile(std::string_view pattern) {
    return std::make_shared<const Regex>(Private{}, std::string(pattern));
}
Regex::Regex(Private, std::string pattern) : pattern_(std::move(pattern)) {}
Regex::~Regex() = default;
bool Regex::matches(std::string_view) const { return false; }
bool Regex::matches(std::string_view, Match&) const { return false; }
bool Regex::find(std::string_view, size_t, Match&) const { return false; }
bool Regex::find(std::string_view, size_t, size_t, Match&) const { return false; }
bool Regex::findInChecked(std::string_view, size_t, size_t, Match&) const { return false; }
std::vector<std::string> Regex::split(std::string_view, int) const { return {}; }
std::string Regex::replaceAll(std::string_view text, std::string_view) const { return std::string(text); }
bool Regex::run(std::string_view, size_t, unsigned, Match&) const { return false; }
bool Regex::findNext(std::string_view, size_t, bool, Match&) const { return false; }

bool regexMatches(std::string_view pattern, std::string_view text) {
    return Regex::compile(pattern)->matches(text);
}

} // namespace jsem
