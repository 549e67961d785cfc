#include "jsem/LineScanner.hpp"

#include "jsem/Failure.hpp"

namespace jsem {

bool isPlatformWhitespace(char32_t) { return false; }

LineScanner::LineScanner(std::string text) : text_(std::move(text)) {}
bool LineScanner::hasNextToken() const { return false; }
bool LineScanner::findInLine(const Regex&) { return false; }
bool LineScanner::findInRest(const Regex&) { return false; }
bool LineScanner::findCommaCell(std::string_view&) { return false; }
bool LineScanner::findBlankCell(std::string_view&) { return false; }
bool LineScanner::hasGroup(int) const { return false; }
std::string_view LineScanner::group(int) const { return {}; }
std::string LineScanner::nextLine() { return {}; }
bool LineScanner::search(const Regex&, size_t) { return false; }
size_t LineScanner::lineEnd(size_t from) const { return from; }

} // namespace jsem
