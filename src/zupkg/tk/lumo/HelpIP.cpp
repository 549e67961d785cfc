// The help text of the operation script.
#include "zupkg/tk/lumo/HelpIP.hpp"

#include <initializer_list>

#include "zupkg/tk/lumo/ImageProcessor.hpp"

namespace zupkg::tk::lumo {

namespace {

// Builds the script help as one string, from top to bottom: a header with the general rules, a
// static table that pairs an operation's syntax with its explanation lines, and a plug-in section
// with sample code. A single lambda puts the base indent before each line and the separator after
// it. Indent and item marks come from the settings that HelpLayout keeps for HelpIP, so whoever
// called message(index, indent) last decides how the text looks. ImageProcessor::helpMessage()
// sets them to the top level and no indent before it builds.
struct Entry {
    const char* syntax;
    std::initializer_list<const char*> lines;
};

} // namespace

std::string HelpIP::message() {
    std::string s;
    // Appends straight to s, so the order of the calls is the order of the text. An empty t still
    // gives a line: with an indent of two blanks, line("") adds the two blanks and the newline.
    const auto line = [&](const std::string& t) { s += baseIndent + t + LSEP; };
    line(std::string(49, '-'));
    line("ImageProcessor");
    line("(operation script of the viewer, version 2)");
    line("");
    // The mark depends on the base index: with index 0, it(0) is ● and it(1) is ◎. Because the
    // text also uses it(1), the largest base index it can take is 6; with 7, it(1) asks for mark 8
    // and throws the index error.
    line(it(0) + " 操作をCSV形式でテキストエリアに書き、applyボタンで実行します。");
    line(TAB + "opration0, parameter00, parameter01, ...");
    line(TAB + "opration1, parameter10, parameter11, ...");
    line(TAB + "例: 大津の閾値で二値化してラベル付けする");
    line(TAB2 + "bin,ohtsu");
    line(TAB2 + "label3d");
    line("");
    line(it(1) + " 8ビット画像ではオーバーフローする操作があります。先にtoShortまたはtoInt、");
    line(TAB + "あるいはウィンドウのconvertメニューで変換してください。");
    line(it(1) + " イメージスタックはこのプロセスの全てのビューアウィンドウで共有されます。");
    line("");
    // processImageAccrodingToCsvAt() carries out this rule by returning early when the first cell
    // starts with COMMENT_PREFIX, so a change there has to be repeated in this sentence.
    line(it(0) + " \"#\"で始まる行はコメントとして無視されます。");
    line("");
    // Entries are printed in the order written here. Nothing in this method reads the dispatch
    // table of ImageProcessor, so an operation added there shows up in the help only after an
    // entry is added here as well.
    static const std::initializer_list<Entry> entries{
        {"help", {"このヘルプを出力します。"}},
        {"new, xsize, ysize, zsize, bits", {"値0の新しい画像を作ります。bitsは1, 8, 16, 32。"}},
        {"read, path", {"ファイルを読み込み、ウィンドウの画像にします。"}},
        {"write, path", {"画像をファイルに書き出します。形式は名前で決まります。"}},
        {"toInt(, signedType)", {"32ビット画像に変換します。"}},
        {"toShort(, signedType)", {"16ビット画像に変換します。"}},
        {"toY", {"カラー値の輝度の16ビット画像に変換します。"}},
        {"display(, title)", {"画像のコピーを新しいビューアで表示します。"}},
        {"merge, slot0, slot1, ...", {"スタックの画像をz方向に連結します。"}},
        {"push(, slot)", {"画像のコピーをスタックに積みます。既定は0。"}},
        {"pop(, slot)", {"スタックの画像を画像にコピーします。スロットの画像は残ります。"}},
        {"clean", {"スタックを空にします。"}},
        {"crop, x0, y0, z0, x1, y1, z1", {"箱の部分を切り出します。"}},
        {"magnify2d, method(, mx, my)", {"スライスを拡大します。methodはbicubicのみ。"}},
        {"magnify3d, method(, mx, my, mz)", {"画像を拡大します。methodはbicubicのみ。"}},
        {"set, x, y, z, b3, b2, b1, b0", {"ボクセルに値を書きます。各バイトは10進数0から255。"}},
        {"fixZ, z", {"スライス操作の対象のzを決めます。"}},
        {"drawSegment, x0, y0, x1, y1, b3, b2, b1, b0", {"線分を描きます。"}},
        {"drawFilledCircle, xc, yc, r, b3, b2, b1, b0", {"塗りつぶした円を描きます。"}},
        {"drawCircle, xc, yc, r, b3, b2, b1, b0", {"円を描きます。"}},
        {"drawRing, xc, yc, ro, ri, b3, b2, b1, b0", {"リングを描きます。"}},
        {"drawFilledRectangleSquare, x0, y0, x1, y1, b3, b2, b1, b0", {"塗りつぶした矩形を描きます。"}},
        {"drawRectangleSquare, x0, y0, x1, y1, b3, b2, b1, b0", {"矩形を描きます。"}},
        {"drawFilledCube, x0, y0, z0, x1, y1, z1, b3, b2, b1, b0", {"塗りつぶした直方体を描きます。"}},
        {"add, slot", {"画像 + スタックの画像。"}},
        {"sub, slot", {"画像 - スタックの画像。"}},
        {"mul, slot", {"画像 * スタックの画像。"}},
        {"div, slot", {"画像 / スタックの画像。"}},
        {"surplus, slot", {"画像 % スタックの画像。"}},
        {"and, slot", {"画像 & スタックの画像。"}},
        {"or, slot", {"画像 | スタックの画像。"}},
        {"calValue(, a, b)", {"各値vを rint(a * v + b) にします。既定は a = 1.0, b = 0.0。"}},
        {"invertValue", {"各値を 最大値 - 値 にします。"}},
        {"dilation, disk|ring|ball, r(, ri)", {"構造要素で膨張します。"}},
        {"dilationColor, disk|ring|ball, r(, ri)", {"カラー画像を膨張します。"}},
        {"erosion, disk|ring|ball, r(, ri)", {"構造要素で収縮します。"}},
        {"opening, disk|ring|ball, r(, ri)", {"オープニングです。"}},
        {"closing, disk|ring|ball, r(, ri)", {"クロージングです。"}},
        {"binarization, threshold|ohtsu(, fg, bg)",
         {"閾値以上をfg、未満をbgにします。既定はfg = 1, bg = 0。",
          "ohtsuなら大津の閾値をメッセージに書きます。"}},
        {"label2d", {"スライスをラベル付けし、ラベル数を書きます。"}},
        {"label3d", {"画像を3次元でラベル付けします。"}},
        {"regionSizes", {"各値の領域の大きさを書きます。"}},
        {"distanceTransform2d(, grayWeighted)", {"スライスの距離変換です。"}},
        {"distanceTransform3d(, neighborIndex)", {"3次元距離変換です。neighborIndexは13, 7, 3、既定は3。"}},
        {"thinning2d, Hilditch", {"スライスを二値化して細線化します。"}},
        {"gaussian2d, sx(, sy)", {"スライスのガウシアン平滑化です。"}},
        {"gaussian3d, sx(, sy, sz)", {"画像のガウシアン平滑化です。"}},
        {"median2d, size", {"スライスのメディアンフィルタです。"}},
        {"median3d, size", {"画像のメディアンフィルタです。"}},
        {"templateMatching, slot0, slot1", {"slot0の画像からslot1のテンプレートの位置を探して書きます。"}},
        {"extract, v0, v1, lower>upper, ...", {"挙げた値と範囲の値だけを残します。例: extract,1,3,5>9"}},
        {"equalizeHistogram, min, max", {"ヒストグラムを平坦化します。"}},
        {"sobel, slot0, slot1", {"Sobelの大きさと方向をスタックに置き、非極大を抑制します。"}},
        {"robertsFilter, slot1, slot2, slot3, slot4", {"Robertsフィルタの結果をスタックに置きます。"}},
        {"prewittFilter, slot1, slot2, slot3, slot4", {"Prewittフィルタの結果をスタックに置きます。"}},
        {"sobelFilter, slot1, slot2, slot3, slot4", {"Sobelフィルタの結果をスタックに置きます。"}},
        {"fft(, slot0, slot1, slot2)", {"FFTの実部、虚部、エネルギーをスタックに置きます。既定は0, 1, 2。"}},
        {"ifft(, slot0, slot1)", {"スタックの実部と虚部から逆FFTします。既定は0, 1。"}},
        {"crossShift", {"象限を入れ替えます。"}},
        {"printString, text(, x, y, z, font, color)",
         {"文字を書きます。fontは0から3。colorは16進数 (赤 0000ff, 緑 00ff00, 青 ff0000)。"}},
        {"affineTransform2d, u0, v0, x0, y0, u1, v1, x1, y1, u2, v2, x2, y2",
         {"(uk, vk) を (xk, yk) に移すアフィン変換をスライスに施します。"}},
    };
    // The syntax line carries the item mark and each explanation line a tab. The binarization
    // entry has two explanation lines and so gives three lines of text.
    for (const auto& e : entries) {
        line(it(0) + " " + e.syntax);
        for (const char* l : e.lines)
            line(TAB + l);
    }
    // Table lines all get one tab, while this entry mixes one and two tabs, so it is written out
    // line by line.
    line(it(0) + " plugin, className, option0, option1, ...");
    line(TAB + "プラグインのクラスを実行します。プラグインは ZuLumoPlugin の");
    // This signature has to agree with the call at the end of executePlugin(), which passes the
    // frame, the option cells and the text sink in this order.
    line(
        TAB2 +
        "process(ZuLumoFrame& frame, const std::vector<jsem::ObjectRef>& options, ZuLumoTextSink& textArea)");
    line(TAB + "を実装します。数値のオプションは整数値または実数値で、テキストはテキストで読みます。");
    // The folder named here is the one pluginFolder() falls back to, where <prefix> is the parent
    // of the program's own folder. A folder given to setPluginFolder() comes before both the
    // variable and the default.
    line(TAB + "プラグインのライブラリはプラグインフォルダ (既定 <prefix>/lib/vistra/plugins、");
    line(TAB + "環境変数 VISTRA_PLUGIN_DIR で変更) に置き、スクリプトウィンドウで次の行を実行します。");
    // executePlugin() takes the class name from cell 1 and the options from cell 2 on, so in the
    // sample below o[0] is 10, o[1] is 2.5 and o[2] is note.
    line(TAB2 + "plugin, sample.Threshold, 10, 2.5, note");
    line(TAB + "ライブラリは次の関数を公開します。");
    // The function is looked up by its plain name, which needs C linkage because a C++ name would
    // be mangled. A null result tells the loader that this library lacks the class, and it asks
    // the next one.
    line(TAB2 + "extern \"C\" ZuLumoPlugin* zu_lumo_plugin_create(const char* className);");
    line(TAB + "サンプル:");
    line(TAB2 + "class Threshold : public ZuLumoPlugin {");
    line(TAB2 + "    void process(ZuLumoFrame& f, const std::vector<jsem::ObjectRef>& o, ZuLumoTextSink& t) "
                "override {");
    line(TAB2 + "        try {");
    line(TAB2 +
         "            int t0 = number(o[0]); double d = real(o[1]); std::string s = o[2]->toString();");
    // Quotes and the backslash are escaped once more than in real code, so that the reader sees a
    // sample line that can be copied as it stands.
    line(TAB2 + "            t.append(COMMENT_PREFIX + \" \" + std::to_string(t0) + \", \" + "
                "std::to_string(d) + \", \" + s + \"\\n\");");
    line(TAB2 + "            threshold(f, t0);");
    line(TAB2 + "        } catch (const std::exception& e) { throw ZuLumoException(e.what()); }");
    line(TAB2 + "    }");
    line(TAB2 + "};");
    return s;
}

// Passes 0 and an empty indent instead of calling message() directly, because the settings of an
// earlier message(index, indent) stay in force and would otherwise shift this text.
std::string ImageProcessor::helpMessage() {
    return HelpIP::message(0, "");
}

} // namespace zupkg::tk::lumo
