/*
 * Builds the help text as a table of 51 lines, most of them set by number, and then joins them
 * with the shared indent and line separator. Keys, tag and file extension are taken from
 * ZuMappedImage, so the text follows the constants of the format. The two-argument message()
 * stores the mark level and indent in static fields, and message() and it() read them from there.
 */
#include "zupkg/fund/mi/HelpMI.hpp"

#include <vector>

#include "jsem/Failure.hpp"
#include "zupkg/fund/io/ZuIOMacro.hpp"
#include "zupkg/fund/mi/ZuMappedImage.hpp"

namespace zupkg::fund::mi {

const std::string HelpMI::LSEP = io::ZuIOMacro::LSEP;
const std::array<std::string, 8> HelpMI::itemMarks = {"●", "◎", "○", "※", "＊", "＋", "ー", "・"};

namespace {

using M = ZuMappedImage;

} // namespace

const std::string& HelpMI::it(int32_t i) {
    // Added in 64 bits so that a large base level cannot overflow before the range check. With
    // base 6, i = 1 gives the last mark (7) and i = 2 fails (8).
    int64_t at = static_cast<int64_t>(indexOfBaseItem) + i;
    if (at < 0 || at >= static_cast<int64_t>(itemMarks.size()))
        throw jsem::IndexError("item mark " + std::to_string(at) + " outside 0.." +
                               std::to_string(itemMarks.size() - 1));
    return itemMarks[static_cast<size_t>(at)];
}

// Uses mark levels 0 to 2, so the base level must lie in 0..5; with 6 the first it(2) raises the
// index failure and no text is returned.
std::string HelpMI::message() {
    // Line number (1-based) and content; the other lines carry only the indent.
    std::vector<std::string> lines(51);
    // Line numbers must stay within 1..51, as the index is not checked, and a second put on the
    // same number replaces the first content.
    auto put = [&](int line, std::string content) {
        lines[static_cast<size_t>(line - 1)] = std::move(content);
    };
    put(2, "MI 形式（mapped image 形式）の画像ファイル");
    put(4, it(0) + " mi 形式の画像は下記のように MI エレメント の列としてファイルに保存される：");
    put(6, "   １つ目のMIエレメント + ２つ目のMIエレメント + ...");
    put(8, it(0) + " MI エレメント");
    put(10, "   １つの MI エレメントは下記のように３つの要素から構成される：");
    put(12, "      MIキー(short 型) + データ長(int 型) + データ本体（byte の列）");
    put(14, "   " + it(1) + " MIキーは１つの画像ではユニークとする．また，MI キーの " +
                std::to_string(M::MIK_MIN_RESERVED) + "〜" + std::to_string(M::MIK_MAX_RESERVED) +
                " はシステム予約とする．");
    put(16, "   " + it(1) + " データ長はデータ本体の長さを表し，その単位はバイトとする．");
    put(18, "   " + it(1) +
                " 「画像タグ」,「画像サイズ」,「画像バッファ」，「コメント」は下記に示す MI "
                "エレメントとしてファイルに保存される：");
    put(20, "      名称：        MIキー      データ長          データ本体");
    put(21, "      画像タグ:     MIK_TAG     10                MI_TAG(byte 列)");
    // One 4-byte int per dimension plus one for the depth: 12 bytes for a 2D image, 16 for a 3D
    // one.
    put(22, "      画像サイズ:   MIK_SIZE    画像次元数*4+4    xsize(int型) ysize(int型) ... depth(int型)");
    put(23, "      画像バッファ: MIK_BUFF    画像データ長      画像データ(byte か short か int の列)");
    put(24, "      コメント:     MIK_CMNT    コメント長        コメントデータ(byte 列)");
    put(26, "      ただし，");
    put(28, "      MIK_TAG  = " + std::to_string(M::MIK_TAG));
    put(29, "      MI_TAG   = " + M::MI_TAG);
    put(30, "      MIK_SIZE = " + std::to_string(M::MIK_SIZE));
    put(31, "      MIK_BUFF = " + std::to_string(M::MIK_BUFF));
    put(32, "      MIK_CMNT = " + std::to_string(M::MIK_CMNT));
    put(34, "      " + it(2) +
                " 「画像タグ」エレメントは最初に配置する．また，「画像サイズ」エレメントは「画像バッファ」エ"
                "レメントより先に配置する．");
    put(36, "      " + it(2) +
                " 画像次元数は２次元画像の場合 xsize, ysize の２,３次元画像の場合 xsize, ysize, zsize "
                "の３とする．(４次元以上の画像も定義できるが未実装．)");
    put(38,
        "      " + it(2) +
            " depth は「bit per pixel」を表す．bit 画像は 1，byte 画像は 8, short 画像は 16, int もしくは "
            "float "
            "画像は 32 とする（int と float は，デフォルトの mi 形式では区別していない）．byte, short, int "
            "は全て signed である．");
    put(40, "      " + it(2) + " 画像バッファにおける画素の並び順");
    // x runs fastest, then y, then z. With xsize 4 and ysize 3, voxel (1, 2, 1) is at 12 + 8 + 1 =
    // 21.
    put(42, "         (x,y,z) 番目の画素値は，画像バッファの xsize*ysize*z+xsize*y+x 番目に格納される．");
    put(44, it(0) + " バイトオーダはネットワークバイトオーダー(ビッグエンディアン)．");
    put(46, it(0) + " 画像ファイルの拡張子は「" + M::FILENAME_EXTENTION + "」を推奨．");
    put(48, it(0) + " クラス ZuMIElement のサブクラスのオブジェクトを addElement(ZuMIElement) "
                    "で登録すれば，任意の MI エレメントを取り扱えるように拡張できる．");
    put(50, it(0) + " その他，zupkg.fund.mi.ZuMappedImage などを参照．");
    std::string text;
    // Lines that were never put are empty but still get indent and separator, so the text starts
    // and ends with such a line (1 and 51).
    for (const std::string& line : lines) {
        text += baseIndent;
        text += line;
        text += LSEP;
    }
    return text;
}

std::string HelpMI::message(int32_t index, const std::string& indent) {
    // Both fields must be set before message() runs, since it takes no arguments and reads them
    // itself.
    indexOfBaseItem = index;
    baseIndent = indent;
    return message();
}

} // namespace zupkg::fund::mi
