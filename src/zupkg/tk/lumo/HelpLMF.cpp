#include "zupkg/tk/lumo/HelpLMF.hpp"

#include <sstream>
#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"
#include "zupkg/fund/nraw/ZuNamedRaw.hpp"
#include "zupkg/fund/zupinfo/ZuPkgInfo.hpp"
#include "zupkg/tk/lumo/ZuLumoFrame.hpp"

namespace zupkg::tk::lumo {

const std::string HelpLMF::LSEP = "\n";
const std::array<const char*, 8> HelpLMF::itemMarks = {"●", "◎", "○", "※", "＊", "＋", "ー", "・"};
int32_t HelpLMF::indexOfBaseItem = 0;
std::string HelpLMF::baseIndent;

std::string HelpLMF::it(int32_t i) {
    const int64_t k = int64_t{indexOfBaseItem} + i;
    if (k < 0 || k >= static_cast<int64_t>(itemMarks.size()))
        throw jsem::IndexError("Index " + std::to_string(k) + " out of bounds for length " +
                               std::to_string(itemMarks.size()) + " of the help's item marks");
    return itemMarks[static_cast<size_t>(k)];
}

std::string HelpLMF::itemOrder() {
    std::string s;
    for (const char* m : itemMarks)
        s += std::string(m) + " ";
    return s;
}

std::string HelpLMF::message(int32_t index, const std::string& indent) {
    indexOfBaseItem = index;
    baseIndent = indent;
    return message();
}

namespace {

// Every line of a block behind the indent, once: embedded texts that
// already start their lines with it keep them as they are.
std::string indented(const std::string& block, const std::string& indent) {
    std::string out;
    std::istringstream in(block);
    std::string line;
    while (std::getline(in, line))
        out += (line.rfind(indent, 0) == 0 ? line : indent + line) + HelpLMF::LSEP;
    return out;
}

// Every line of a block behind the indent.
std::string prefixed(const std::string& block, const std::string& indent) {
    std::string out;
    std::istringstream in(block);
    std::string line;
    while (std::getline(in, line))
        out += indent + line + HelpLMF::LSEP;
    return out;
}

} // namespace

std::string HelpLMF::message() {
    const std::string& b = baseIndent;
    std::vector<std::string> lines;
    auto heading = [&](int32_t level, const std::string& text) { lines.push_back(it(level) + text); };
    auto line = [&](const std::string& text) { lines.push_back(text); };

    heading(0, " 名前");
    line("   lumo : 画像ビューワ (image viewer)");
    heading(0, " 形式");
    line("   prompt% lumo [-u] [-signedType +1|0|-1] [-suffix SUFFIX] [-r min max] [-ws xsize ysize] "
         "[-wp xposition yposition] [-editON] [-sample #] image1 image2 ...");
    heading(0, " 機能説明");
    line("   画像ファイルの読み込み，表示，書き出しなどを行う画像ビューワ．");
    line("   -suffix SUFFIX : 各画像名の後ろに \".\" と SUFFIX を付けたファイルを読む．");
    line("   -u : 入力画像の各画素を符号なし整数として解釈する．");
    line("   -r min max : 画素値正規化のための最小値と最大値を与える．");
    line("   -ws xsize ysize : ウインドウの初期サイズを与える．");
    line("   -wp xposition yposition : ウインドウの初期位置を与える．");
    line("   -sample # : 画像名として扱われる．");
    heading(0, " コンポーネントの説明");
    line("   open : 画像ファイルを開く (" +
         std::string("mi, mi.gz, bmp, jpeg, gif, pnm, eps, cvl, parl, mpg, mp4, "
                     "wmv, flv, ...") +
         ")．csv と fcsv はマーク表として読む．");
    line("   save : 表示バッファ (display buffer) またはメモリバッファ (memory buffer) を保存する．");
    line("   pixel value : rXXX, gXXX, bXXX / XXX / fXXX の形式で画素値を表示する．");
    line("   contrl panel : z = ?  <|>，gray, red, green, blue <|> <|>，crop roi <|>，uncrop．");
    line("   ctrl+{UP_ALLOW, DOWN_ALLOW} : スライスの移動，shift+{>, <} : ウインドウサイズの変更．");
    line("-----");
    heading(0, " mark 表示");
    line("   マーク表の id が画像名に合う行を x, y, z の位置に描く．");
    line(">>> ここから <<<");
    line("id,x,y,z,mark_color,mark_type,mark_size");
    line("ct.mi,50,50,0,0x0000ff,cross,5");
    line("ct.mi,100,100,1,0xff0000,circle,5");
    line(">>> ここまで <<<");
    line("   フィールド:");
    {
        std::istringstream fields(ZuLumoFrame::toFCSVMARKString());
        std::string f;
        while (std::getline(fields, f))
            line(f);
    }
    heading(0, " sequential bmp のボリュームレンダリング");
    line("   sequential bmp で保存した連番画像を外部の画像ツールで読み込む．");
    heading(0, " キャプチャライブラリの設定");
    heading(1, " 環境変数 ZUVIDEO_PIXELS");
    line("   OPENCV (既定) または WEBCAM を設定する．");
    heading(0, " カメラ起動");
    line("   zuvideo_pixels_device_?.txt (? は 0, 1, 2, ...) を読むとカメラ ? を表示する．");
    line("   例: zuvideo_pixels_device_0.txt");
    heading(0, " エディットモード");
    std::string text;
    for (const std::string& l : lines)
        text += prefixed(l, b);
    text += prefixed(ZuLumoFrame::toEditModeString(), b);
    lines.clear();
    heading(0, " 画像形式");
    heading(1, " mi 画像形式");
    for (const std::string& l : lines)
        text += prefixed(l, b);
    text += indented(fund::mi::ZuMappedImage::helpMessage(indexOfBaseItem + 2, b + "   "), b);
    lines.clear();
    heading(1, " named raw 画像形式");
    for (const std::string& l : lines)
        text += prefixed(l, b);
    text += indented(fund::nraw::ZuNamedRaw::helpMessage(indexOfBaseItem + 2, b + "   "), b);
    // The embedded texts may have changed the shared settings; ours hold.
    lines.clear();
    heading(1, " その他の画像形式");
    line("   cvl と parl は研究室内の既存形式に由来する．");
    heading(0, " 既知の不具合など");
    line("   コントロールパネルの (min, max) はスクリプトによる値の変更に追従しない．set min/max "
         "で設定する．");
    line("   マスクツールと方向・回転の変換は併用しにくい．");
    line("   DICOM 画像は読めない．");
    line("   複数のカメラを同時に使うと止まることがある．");
    line("   ヘルプの書式が不揃いである．");
    line("   例外処理が不十分である．");
    line("   その他の不足がある．");
    line(" item order = " + itemOrder());
    line(" Version");
    line("   " + fund::zupinfo::ZuPkgInfo::signature());
    for (const std::string& l : lines)
        text += prefixed(l, b);
    return text;
}

} // namespace zupkg::tk::lumo
