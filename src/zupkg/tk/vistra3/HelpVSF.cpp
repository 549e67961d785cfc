/*
 * Builds two help texts as strings, one for the scene displayer and one for its action command
 * line. Both go through a small collector that frames each content line with the class's static
 * indent and the line separator, while text that already has its own line ends is appended raw.
 * HelpVSF::message calls HelpACT::message with an index and an indent, so building the first text
 * also changes the statics of the second class. Headings take their marks from one shared table
 * through a checked lookup, so a base index too near the table's end makes the build fail.
 */
#include "zupkg/tk/vistra3/HelpVSF.hpp"

#include <initializer_list>

#include "jsem/Failure.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/zupinfo/ZuPkgInfo.hpp"

namespace zupkg::tk::vistra3 {

namespace {

// A mark's position is its index for it(), so reordering changes the headings. The table must stay
// above the two itemMarks definitions, which copy it while the statics of this file are set up in
// order.
const std::array<std::string, 8> kMarks = {"●", "◎", "○", "※", "＊", "＋", "ー", "・"};

// Adds in 64 bits so that the sum cannot wrap: base 2147483647 with i 1 gives 2147483648 and is
// refused like any other position past the end. With eight marks the positions 0 to 7 are
// accepted, so base 7 works with i 0 and fails with i 1.
const std::string& markAt(int32_t base, int32_t i) {
    const int64_t at = static_cast<int64_t>(base) + i;
    if (at < 0 || at >= static_cast<int64_t>(kMarks.size()))
        throw jsem::IndexError("no item mark at position " + std::to_string(at) + " (there are " +
                               std::to_string(kMarks.size()) + ")");
    return kMarks[static_cast<size_t>(at)];
}

// The blank follows the last mark too, so the result ends in a blank.
std::string joinMarks() {
    std::string text;
    for (const std::string& m : kMarks)
        text += m + " ";
    return text;
}

// Collects lines, each the indent, its content and the separator.
class Lines {
public:
    // Keeps references, so the indent and the separator must outlive the collector, and a change
    // to the indent during a build would show in the lines added after it.
    Lines(const std::string& indent, const std::string& sep) : indent_(indent), sep_(sep) {}
    void add(const std::string& content) { text_ += indent_ + content + sep_; }
    // Makes one line of each literal. A braced list of literals fits this overload exactly and so
    // is preferred to the string overload, which could otherwise take two literals as a pair of
    // iterators.
    void add(std::initializer_list<const char*> contents) {
        for (const char* c : contents)
            add(std::string(c));
    }
    // Not an empty string: the line still has the indent and the separator.
    void empty() { add(std::string()); }
    // Differs from empty() by three blanks after the indent; the help text uses both kinds of gap
    // line.
    void blanks() { add(std::string("   ")); }
    // For text that brings its own indent and line ends; nothing is put around it.
    void raw(const std::string& text) { text_ += text; }
    // Gives access to the text itself so that message() can move it out at the end; the collector
    // is not to be used after that.
    std::string& text() { return text_; }

private:
    const std::string& indent_;
    const std::string& sep_;
    std::string text_;
};

// One scene-row item: its keyword line, a gap, its description, three blanks.
void item(Lines& out, const char* keyword, std::initializer_list<const char*> description) {
    // With two description lines an item takes five lines: keyword, gap, the two lines and the
    // closing blanks.
    out.add(keyword);
    out.empty();
    out.add(description);
    out.blanks();
}

} // namespace

const std::string HelpVSF::LSEP = fund::io::ZuIOMacro::LSEP;
// A separate copy for callers; it() and itemOrder() read the file's own table, not this member.
const std::array<std::string, 8> HelpVSF::itemMarks = kMarks;

// The reference points into the constant table, so it stays valid when the base index changes
// later.
const std::string& HelpVSF::it(int32_t i) {
    return markAt(indexOfBaseItem, i);
}

std::string HelpVSF::itemOrder() {
    return joinMarks();
}

// Both statics are set before the text is built, so they keep the new values even when the index
// turns out to be too high and the build throws.
std::string HelpVSF::message(int32_t index, const std::string& indent) {
    indexOfBaseItem = index;
    baseIndent = indent;
    return message();
}

// Works from whatever index and indent were set last. The headings ask for it(0) and it(1), so the
// base index must lie between 0 and 6; with 7 the first headings still succeed and the build
// throws at the sample file heading.
std::string HelpVSF::message() {
    // Refers to HelpVSF's own indent, which the embedded HelpACT call further down does not touch,
    // as that class has its own static.
    Lines o(baseIndent, LSEP);

    // With base index 0 this heading starts with "●" and the subheadings made with it(1) start
    // with "◎".
    o.add(it(0) + " 名前");
    o.add("   vistra3 : 立体モデルを3次元表示する．(3D model displayer: shows scenes of CSV files in 3D)");
    o.empty();

    o.add(it(0) + " 形式");
    o.add(
        "   % vistra [-h|-help] [-size xsize ysize] [-res trans rot] [-sync on/off] file1.csv file2.csv ...");
    o.empty();

    o.add(it(0) + " 入力ファイル形式 file?.csv （CSV形式）");
    o.empty();
    item(o, "   a1) vistra3, version",
         {"   vistra3 のバージョンを指定する．この行が指定されなかった場合はデフォル",
          "   ト設定が使用される．"});
    item(o, "   a2) window-parameters, title, xWinSize, yWinSize (, [sync|no]) (, [adjust|no])",
         {"   タイトル，ウインドウサイズ，複数のウインドウのモーションをシンクロさ",
          "   せるかどうか，モデルを画面サイズにアジャストさせるかどうかにを指定す",
          "   る．この行が指定されなかった場合はデフォルト設定が使用される．"});
    item(o, "   a3) motion-parameters, resRot, resTrans",
         {"   回転ボタンによる回転の解像度 resRot [rad]と平行移動ボタンによる平行",
          "   移動量 resTrans を指定する．この行が指定されなかった場合デフォルト設", "   定される．"});
    item(o, "   a4) light, ambient, R, G, B",
         {"   色(R,G,B)のアンビエントライトを設定する．この行が指定されなかった場",
          "   合デフォルト設定される．"});
    item(o, "   a5) light, directional, R, G, B, dx, dy, dz",
         {"   色(R,G,B),方向(dx,dy,dz)の平行光源を設定する．この行が指定されなかっ",
          "   た場合デフォルト設定される．"});
    item(o, "   a6) background, R, G, B",
         {"   バックグランドの色を指定する．この行が指定されなかった場合デフォルト", "   設定される．"});
    // Written out instead of using item(), because the gap after this keyword is a line of three
    // blanks and not an indent-only line.
    o.add("   a7) action, MIファイル名, ...");
    o.blanks();
    o.add({"   この行が指定された場合，「sshotByAction」ボタンによって，物体モデル",
           "   や視点を動かしながら，画面のスクリーンショットを撮る．コマンドライン",
           "   の仕様は下記と，ZuVistraFrame#shotByAction()の解説を参照．"});
    o.blanks();

    // The action help, with its own indent; the gap line before it ends with
    // a bare line feed whatever the separator.
    o.add("   ----------");
    o.raw(baseIndent + "   " + "\n");
    // Leaves HelpACT's base index at 1 and its indent at a tab for later calls of
    // HelpACT::message(). The embedded lines start with that tab alone: HelpVSF's indent is not
    // put before them.
    o.raw(HelpACT::message(1, "\t"));
    o.add("   ----------");
    o.blanks();

    item(o, "   b1) point, x, y, z, color", {"   座標(x,y,z), カラーcolorの点を表示する．"});
    item(o, "   b2) points, n, color, x0, y0, z0, x1, y1, z1, ...",
         {"   カラーcolor，座標(x0, y0, z0), (x1, y1, z1), ...，点数 n 個の点集合を表示する．"});
    item(o, "   b3) sphere, x, y, z, r, color", {"   中心(x,y,z), 半径r, カラーcolorの球を表示する．"});
    item(o, "   b4) cylinder, x0, y0, z0, x1, y1, z1, r, color",
         {"   端点(x0,y0,z0)-(x1,y1,z1), 半径r, カラーcolorの円筒を表示する．"});
    item(o, "   b5) line, x0, y0, z0, x1, y1, z1, color",
         {"   端点(x0,y0,z0)-(x1,y1,z1), カラーcolorの線を表示する．"});
    item(o, "   b6) triangle, x0, y0, z0, x1, y1, z1, x2, y2, z2, color",
         {"   頂点(x0,y0,z0)-(x1,y1,z1)-(x2,y2,z2)，カラーcolorの三角形を表示する．",
          "   裏表があるの注意．"});
    // Not an item() call either: this entry closes with an indent-only line where item() would add
    // the three blanks.
    o.add("   b7) t-triangle, x0, y0, z0, x1, y1, z1, x2, y2, z2, textureFilePath, xt0, yt0, xt1, yt1, xt2, "
          "yt2");
    o.empty();
    o.add({"   頂点(x0,y0,z0)-(x1,y1,z1)-(x2,y2,z2)を表示．ただし，３角形表面に画像",
           "   ファイル textureFilePath の中の三角形領域",
           "   (xt0,yt0)-(xt1,yt1)-(xt2,yt2)をテクスチャとして貼る．裏表があるの注",
           "   意．また，textureFilePath には，csv ファイルからの相対パスを記述する．",
           "   空欄もしくは存在しないファイル名を指定するとファイルダイアログが開く．"});
    o.empty();
    item(o, "   b8) box, x0, y0, z0, xsize, ysize, zsize, rotationOrder, angleX, angleY, angleZ, color",
         {"   中心(x0,y0,z0)，大きさ(xsize,ysize,zsize)，回転順序 rotationOrder，",
          "   回転角度(angleX,angleY,angleZ)[rad]，カラーcolorの箱を表示する．"});
    item(o, "   b9) c-cube, x0, y0, z0, scale",
         {"   中心(x0,y0,z0)，スケール scale のカラーキューブを表示する．"});
    item(o, "   b10) b-box, x0, y0, z0, x1, y1, z1, color",
         {"   ２点(x0,y0,z0)-(x1,y1,z1)を対角，色をcolorとするバウンダリボックスを表示する．"});
    item(
        o,
        "   b11) text2d, x0, y0, z0, rotationOrder, angleX, angleY, angleZ, text, color, fontName, fontSize, "
        "fontStyle",
        {"   中心(x0,y0,z0)，回転順序 rotationOrder，回転角(angleX, angleY,",
         "   angleZ) [rad]，テキスト text，色 color，フォント名 fontName(Dialog,",
         "   DialogInput, Monospaced, Serif, SansSerif)，フォントサイズ fontSize，",
         "   フォントスタイル fontStyle(0:Plane, 1:Bold, 2:Italic) の２次元文字を", "   表示する．"});

    // Has to agree with colourAt in ZuCsvIO.cpp, which reads one more cell after a "cn" marker and
    // four after "cv".
    o.add("   - 色 color には");
    o.blanks();
    o.add({"      ア) white, black, red, green, blue, yellow, gray050 などの色を表す語句か，",
           "      イ) RGBA 値を表す[0,1]の４つの実数値"});
    o.blanks();
    o.add({"      を指定する．ただし，直前のセルに，ア）の場合には「cn」，イ）の場合",
           "      には「cv」のカラーコード判別子を置く．"});
    o.blanks();

    // A scene row carries these numbers in its rotationOrder cell, and ZuCsvIO hands that cell to
    // addBox or addText2D unchanged.
    o.add("   - 回転順序は下記の値によって指定する．");
    o.empty();
    o.add({"      public static final int RO_XYZ = 12", "      public static final int RO_XZY = 21",
           "      public static final int RO_YXZ = 102", "      public static final int RO_YZX = 120",
           "      public static final int RO_ZXY = 201", "      public static final int RO_ZYX = 210",
           "      ( ZuVistraArea#rotTransform3D()参照 )．回転させない場合は 0 を与える．"});
    o.blanks();

    o.add("   " + it(1) + " 入力ファイル例");
    o.empty();
    // Each literal separated by a comma becomes a line. The long action row is several adjacent
    // literals with no comma between them, which the compiler joins; a comma there would break the
    // row into separate lines. The base indent goes before the sample's lines as well.
    o.add({"-----",
           "# (コメント文です)",
           "# サンプル csv ファイル for vistra3",
           "#",
           "vistra3,1.0",
           "window-parameters,Vistra Sample CSV,300,300,sync,adjust",
           "motion-parameters,0.17444,0.1",
           "background, 0.1, 0, 0",
           "light, ambient, 1.0,0.8,0.6",
           "light, directional, 0.6,0.8,1.0, 1,-1,-1",
           "",
           "# 注意）screenshot.mi は相対パスを記載．",
           "action, screenshot.mi, TOX, 0.1, W, 1000, TOX, 0.1, W, 1000, SS, ROY, 0.174, W, 1000, ROY, "
           "0.174, W, "
           "1000, ROY, 0.174, W, 1000, ROY, 0.174, W, 1000, SS, TVZ, -0.1, W, 1000, TVZ, -0.1, W, 1000, TVZ, "
           "-0.1, W, 1000, SS",
           "",
           "sphere,  0,  0,  0, 0.5, cn, white",
           "sphere, 10,  0,  0, 0.5, cn, red",
           "sphere,  0, 10,  0, 0.5, cn, green",
           "sphere,  0,  0, 10, 0.5, cn, blue",
           "sphere,  5,  5,  5, 0.8, cv, 0.505,0.0588,0,0",
           "",
           "point, 1, 1, 1, cn, blue",
           "point, 2, 2, 2, cv, 1, 0, 0, 0",
           "point, 3, 3, 3, cv, 0, 1, 0, 0",
           "points, 5, cn, red,     7.1,7.1,7.1, 7.2,7.2,7.2, 7.3,7.3,7.3, 7.4,7.4,7.4, 7.5,7.5,7.5",
           "points, 5, cv, 0,0,1,0, 9.1,9.1,9.1, 9.2,9.2,9.2, 9.3,9.3,9.3, 9.4,9.4,9.4, 9.5,9.5,9.5",
           "",
           "b-box, 0,0,0, 10,10,10, cn, yellow",
           "triangle,   0, 0, 0,   0, 0, 10,  10,  0, 0, cv, 1,0,1,0",
           "",
           "# 注意）sample_texture.jpg は相対パスを記載．",
           "t-triangle, 0, 0, 0,  10, 0,  0,   0, 10, 0, sample_texture.jpg, 50,1000, 850, 1000, 50, 50",
           "",
           "box, -1, -1, -1, 1, 1, 1, 0, 0, 0, 0, cn, orange ",
           "text2D, 0, 0, 10,  0, 0, 0, 0, Vistra Sample, cn, white, Dialog, 200, 0",
           "# EOF",
           "-----"});
    o.empty();
    o.blanks();

    o.add(it(0) + " オプション");
    o.empty();
    o.add({"  -h : ヘルプメッセージの出力", "  -help : ヘルプメッセージの出力",
           "  -size xsize ysize : ウインドウサイズ", "  -res trans rot : 平行移動と回転の解像度",
           "  -sync on/off : 複数のウィンドウを同期させて制御する"});
    o.empty();

    o.add(it(0) + " メニューバーの説明");
    o.empty();
    o.add("  - file, help は省略");
    o.empty();
    o.add("  - sshot : スクリーンショットを撮る．");
    o.empty();
    o.add({"   screen shot は現在の画面のスクリーンショットを撮る．ファイルダイアロ",
           "   グが開くので，画像を保存したディレクトリとファイル名のプレフィックス",
           "   を入力する．画像形式はBMP形式である．"});
    o.empty();
    o.add({"   sshotByMotionButton が on の場合は，ボタンによって平行移動や回転を行",
           "   う度にスクリーンショットを撮る．"});
    o.empty();
    o.add({"   sshotByAction は入力された csv ファイルの action 行の SS コマンドに",
           "   従ってスクリーンショットを撮る．"});
    o.empty();
    o.empty();

    o.add(it(0) + " パネルの説明");
    o.empty();
    o.add({"  - Motion: ボタン操作のとき，objects は物体を移動させ，view point は",
           "  　視点を移動させる．マウス操作は常に物体を移動させる．"});
    o.empty();
    o.add("  - X回転正，逆など : 物体もしくは視点を移動させる．");
    o.empty();
    o.add({"  - ΔΘ度,Δx= : ボタン操作の際の回転量および平行移動量を設定する．回転量",
           "  　は[度(degree)]単位．"});
    o.empty();
    o.empty();

    o.add(it(0) + " デフォルトの物体モデルワールド");
    o.empty();
    o.add({"   CSVファイルを指定しないで起動した際，原点(0,0,0)に白玉，(10,0,0)に赤",
           "   玉，(0,10,0)に緑玉，(0,0,10)に青玉が表示される．デフォルトでは，",
           "   ZuVistraArea#display(true) が実行されるため，画面に丁度良く表示される",
           "   ように回転原点の並行移動とスケールが実行される．"});
    o.empty();
    o.add({"   モーションボタンやマウスによる移動や回転は，物体モデルに関しては物",
           "   体モデルが乗っている座標系そのものを移動・回転させ，ViewPlatformに",
           "   関しては固定されたユニバースにおける移動・回転になる．"});
    o.empty();
    o.empty();

    o.add(it(0) + " 動作環境の設定");
    o.empty();
    o.add("   " + it(1) + " Linux");
    o.empty();
    o.add({"   Debian では，scripts/deps が必要なパッケージ (qt6-base-dev,",
           "   libopenscenegraph-dev, libgl1-mesa-dri, fonts-dejavu-core,",
           "   fonts-noto-cjk など) をまとめて導入する．scripts/vistra は必要なら",
           "   ビルドしてから起動する．ディスプレイの無い環境では，",
           "   xvfb-run -a scripts/vistra file1.csv のように Xvfb の上で起動する．"});
    o.empty();
    o.add("   " + it(1) + " Windows");
    o.empty();
    o.add({"   Windows 用の実行環境は用意していない．WSL などの Debian 環境で，",
           "   上記 Linux の手順に従う．"});
    o.empty();
    o.empty();

    o.add(it(0) + " 既知の不具合（と取り敢えずの対処法）");
    o.empty();
    o.add("- Linux で，絵が崩れる．また，sample.csv の読み込みに失敗する．すみません，よく分かりません．");
    o.empty();
    o.add("- sync 機能がうまくいかない．");
    o.empty();

    // With base index 0 the line reads "●item order = " followed by the eight marks, each with a
    // blank after it.
    o.add(it(0) + "item order = " + itemOrder());
    o.empty();

    o.add(it(0) + " Version");
    o.empty();
    o.add("   vistra3 revision 1.0 (2026)");
    o.empty();
    const std::string& signature = fund::zupinfo::ZuPkgInfo::signature();
    // Puts the indent before each line of the signature while keeping the signature's own line
    // feeds, whatever the separator is. For "a\nb" the first pass takes positions 0 to 1, "a" with
    // its line feed, and the second takes "b". An empty signature adds nothing.
    for (size_t at = 0; at < signature.size();) {
        size_t end = signature.find('\n', at);
        // Stepping past the line feed keeps it with its line; a last line without one runs to the
        // end of the signature. Either way end is greater than at, so the loop finishes.
        end = end == std::string::npos ? signature.size() : end + 1;
        o.raw(baseIndent + signature.substr(at, end - at));
        at = end;
    }
    o.empty();
    // text() returns a reference, so without the move the whole text would be copied.
    return std::move(o.text());
}

const std::string HelpACT::LSEP = fund::io::ZuIOMacro::LSEP;
const std::array<std::string, 8> HelpACT::itemMarks = kMarks;

// Counts from HelpACT's own base index, which is independent of HelpVSF's.
const std::string& HelpACT::it(int32_t i) {
    return markAt(indexOfBaseItem, i);
}

std::string HelpACT::itemOrder() {
    return joinMarks();
}

// The index is stored for it() but does not affect the text, since this class's message() uses no
// marks; an index outside the table therefore does not fail here.
std::string HelpACT::message(int32_t index, const std::string& indent) {
    indexOfBaseItem = index;
    baseIndent = indent;
    return message();
}

// Uses the same collector as HelpVSF, so an empty string in the lists below gives an indent-only
// line.
std::string HelpACT::message() {
    Lines o(baseIndent, LSEP);
    // Comes after the indent, so with the tab indent that HelpVSF passes, these gap lines hold two
    // tabs and a blank.
    const char* tabBlank = "\t ";
    o.add({"コマンドライン commandLine に従って，物体モデルや視点を動かしながらスク",
           "リーンショットを撮る．コマンドラインの仕様は下記の通り．", tabBlank,
           "１）コマンドラインの要素はカンマ区切り．CSV形式．", tabBlank,
           "２）０番目の要素は，「action」とする．", tabBlank,
           "３）１番目の要素にはスクリーンショットされた画像を保存するMI形式ファイ",
           "ルの名前(csv ファイルからの相対パスを記述)を指定する．（スクリーンショッ",
           "トしない場合は任意の文字列で良い．）空欄の場合はファイルダイアログが開", "く．", ""});
    o.add({"４）３番目以降は，下記のモーション命令とスクリーンショット命令を順番に", "記述する．", ""});
    // The command names follow the order of ZuAreaMotions::all, objects before view point and
    // rotations before translations: TOY, an object translation along y, has index 0 + 3 + 1 = 4
    // there.
    o.add({"   a) 「ROX, 物体の回転角度」  [rad]", "   b) 「ROY, 物体の回転角度」  [rad]",
           "   c) 「ROZ, 物体の回転角度」  [rad]", "   d) 「TOX, 物体の移動量」",
           "   e) 「TOY, 物体の移動量」", "   f) 「TOZ, 物体の移動量」", ""});
    o.add({"   g) 「RVX, 視点の回転角度」  [rad]", "   h) 「RVY, 視点の回転角度」  [rad]",
           "   i) 「RVZ, 視点の回転角度」  [rad]", "   k) 「TVX, 視点の移動量」",
           "   l) 「TVY, 視点の移動量」", "   m) 「TVZ, 視点の移動量」", ""});
    o.add({"   n) 「W，待ち時間」          [msec]", ""});
    o.add({"   o) 「SS」\t   // スクリーンショット", ""});
    o.add({"例）「ファイル『screenshot.mi』で，まず物体をX方向に 0.5 進ませ，Z方向",
           "に -0.4 進ませ，Y軸回りに π/4回転させ，スクリーンショットを撮り，次に",
           "視点をY方向に 0.7 進ませ，もう一度スクリーンショットを撮る」というコマ", "ンドラインは，", ""});
    // The row spells out the sentence before it step by step; 0.785 stands for π/4 in radians.
    o.add({"action, screenshot.mi, TOX, 0.5, TOZ, -0.4, ROY, 0.785, SS, TVY, 0.7, SS", ""});
    o.add("となる．");
    return std::move(o.text());
}

} // namespace zupkg::tk::vistra3
