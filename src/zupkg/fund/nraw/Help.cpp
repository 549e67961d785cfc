/*
 * Puts together the Japanese help text and hands out item marks, both steered by two process-wide
 * fields that the two-argument message() sets before it builds the text.
 */
#include "zupkg/fund/nraw/Help.hpp"

#include "jsem/Failure.hpp"

namespace zupkg::fund::nraw {

std::string Help::it(int32_t i) {
    // Added in 64 bits so that a large i cannot overflow before the range test; base 2 and i = 1
    // give itemMarks[3], "※".
    int64_t at = int64_t{indexOfBaseItem} + i;
    if (at < 0 || at >= static_cast<int64_t>(itemMarks.size()))
        throw jsem::IndexError("Index " + std::to_string(at) + " out of bounds for length " +
                               std::to_string(itemMarks.size()));
    return itemMarks[static_cast<size_t>(at)];
}

std::string Help::message() {
    static const char* const kLines[] = {
        "名前付き raw 画像形式",
        "",
        "ファイル名にヘッダ情報が埋め込まれた Raw 型の画像形式．",
        "",
        "ファイル名の形式：",
        "",
        "任意文字列_整数値X_整数値Y_整数値Z_文字列PT_文字列EN_整数値OF_任意文字列.raw",
        "",
        "最初の３つの整数値{XYZ} は，x,y,z サイズを表す．文字列PT はピクセルタイ",
        "プを表し，b,s,i,ub,us,ui とし，それぞれ符号付 8,16,32 画像，符号なし",
        "8,16,32 画像を表す．文字列EN はエンディアンを表し，B もしくは L とする．",
        "整数値OF はファイル先頭から最初の画素までのオフセット値（単位はバイト）",
        "を表す．この部分は無視されるので，コメント領域等に使用できる．",
        "",
        "raw は推奨拡張子を表す．",
        "",
        "画素の並び順は ZuMappedImage 形式と同じとする．",
        "",
    };
    std::string text;
    // Empty lines get the indent too, and the last line also ends with LSEP.
    for (const char* line : kLines)
        text += baseIndent + line + LSEP;
    return text;
}

std::string Help::message(int32_t index, const std::string& indent) {
    indexOfBaseItem = index;
    baseIndent = indent;
    return message();
}

} // namespace zupkg::fund::nraw
