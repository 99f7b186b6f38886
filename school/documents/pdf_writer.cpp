/*
 * Draws PDF pages through libharu (hpdf), taking positions in millimetres from the top-left corner
 * and turning them into points measured from the bottom. The public setters just record colours,
 * font, line and dash in Impl; a drawing call then compares them with what the current page has
 * already been told and writes the differences. Shapes become a Path that paint() fills or
 * strokes, while texts are encoded to WinAnsi, split into lines and placed by showLines(). The
 * metrics functions measure with the same width table, so a layout computed beforehand matches the
 * print. output() closes open text objects before it saves.
 */
#include "school/documents/pdf_writer.hpp"

#include <hpdf.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <map>
#include <numeric>

#include "school/documents/image_data.hpp"
#include "school/documents/text_fit.hpp"
#include "school/documents/winansi.hpp"
#include "storage/errors.hpp"

namespace tavelune::school::pdf {
namespace {

constexpr int kStyleCount = 3;
// Ordered like the values of FontStyle, since styleIndex() turns a style into an index here
// without a range check. A new style needs its face at the matching place and a larger
// kStyleCount.
const char* const kFontNames[kStyleCount] = {"Helvetica", "Helvetica-Bold", "Helvetica-Oblique"};

int styleIndex(FontStyle style) { return static_cast<int>(style); }

double toPoints(double mm) { return mm * kPointsPerMm; }
double toMm(double points) { return points / kPointsPerMm; }
// Sizes and widths go into the file with two decimals.
HPDF_REAL q(double points) { return static_cast<HPDF_REAL>(std::round(points * 100.0) / 100.0); }
// Positions go on a grid of 1/8 point (0.044 mm): such numbers are exact in the library's
// single-precision reals and print with at most three decimals, which keeps page contents short.
double onGrid(double points) { return std::round(points * 8.0) / 8.0; }
// For example 10 mm is 28.346 points, times 8 is 226.77, rounded 227, so 28.375 is written.
HPDF_REAL grid(double points) { return static_cast<HPDF_REAL>(onGrid(points)); }
// Colour channels with three decimals.
HPDF_REAL channel(std::uint8_t value) { return static_cast<HPDF_REAL>(std::round(value / 255.0 * 1000.0) / 1000.0); }

// Turns a libharu status into the error shown to the user, with the code as four hexadecimal
// digits. Callers pass 0 when HPDF_New returned nothing, as there is then no document to ask for a
// status.
[[noreturn]] void failPdf(const char* what, HPDF_STATUS code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(code));
    throw AppError(std::string("La création du PDF a échoué (") + what + ", code " + hex + ").");
}

// Returns normally, so a failing libharu call comes back to its caller, where check() can raise
// the exception from our own code instead of from inside a C callback.
void recordError(HPDF_STATUS, HPDF_STATUS, void*) {
    // The status stays in the document (HPDF_GetError); the calls that matter check it.
}

// Glyph widths of the three faces in thousandths of the font size, per WinAnsi byte, read once
// from the library's own metrics.
struct FontMetrics {
    // First index is the style, second the WinAnsi byte. Byte 0 is not measured and keeps width 0.
    std::array<std::array<std::uint16_t, 256>, kStyleCount> widths{};
    std::array<double, kStyleCount> ascent{}, descent{};

    // Opens a throwaway document just to reach the library's fonts. It has to be freed on both
    // ways out, because failPdf() throws.
    FontMetrics() {
        HPDF_Doc doc = HPDF_New(recordError, nullptr);
        if (!doc) failPdf("mesure des polices", 0);
        for (int s = 0; s < kStyleCount; ++s) {
            HPDF_Font font = HPDF_GetFont(doc, kFontNames[s], "WinAnsiEncoding");
            if (!font) {
                // The status lives in the document, so it is read before the document is freed.
                HPDF_STATUS code = HPDF_GetError(doc);
                HPDF_Free(doc);
                failPdf("mesure des polices", code);
            }
            for (int b = 1; b < 256; ++b) {
                HPDF_BYTE byte = static_cast<HPDF_BYTE>(b);
                widths[s][b] = static_cast<std::uint16_t>(HPDF_Font_TextWidth(font, &byte, 1).width);
            }
            ascent[s] = HPDF_Font_GetAscent(font);
            descent[s] = HPDF_Font_GetDescent(font);
        }
        HPDF_Free(doc);
    }
};

// Built on the first call and shared by all writers afterwards. The language makes this
// initialisation thread-safe, and if the constructor throws, the next call tries again.
const FontMetrics& fontMetrics() {
    static const FontMetrics metrics;
    return metrics;
}

// Sums in whole thousandths of the font size, so no rounding builds up over a long text; callers
// scale the total once at the end.
double widthUnits(const std::array<std::uint16_t, 256>& widths, std::string_view text) {
    std::uint32_t total = 0;
    for (char c : text) total += widths[static_cast<unsigned char>(c)];
    return total;
}

// Control characters would cut or garble a PDF string: a tab prints as a blank, others as "?".
std::string printable(std::string_view winAnsi) {
    // Replaces byte for byte, so the length stays the same, and bytes from 0x80 up, such as
    // accented letters, pass unchanged.
    std::string out(winAnsi);
    for (char& c : out) {
        auto byte = static_cast<unsigned char>(c);
        if (byte == '\t')
            c = ' ';
        else if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return out;
}

// Splits at "\n" and drops one "\r" before it. The result has at least one entry: an empty text
// gives one empty line, and "a\r\nb\n" gives "a", "b" and an empty line.
std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (true) {
        size_t end = text.find('\n', start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// A path in page millimetres (top-left origin), written out at any scale.
struct Path {
    enum class Op { Move, Line, Curve, Close, Rect };
    struct Segment {
        // Decides how much of v is used: two numbers for Move and Line, six for Curve (two control
        // points, then the end point), x, y, width and height for Rect, none for Close.
        Op op;
        double v[6];
    };
    std::vector<Segment> segments;
};

}  // namespace

namespace metrics {

// Expects WinAnsi bytes, one per character; UTF-8 would count an accented letter as two. Divides
// by 1000 because the table is in thousandths of the font size.
double textWidth(FontStyle style, double fontSize, std::string_view winAnsi) {
    return toMm(widthUnits(fontMetrics().widths[styleIndex(style)], winAnsi) * fontSize / 1000.0);
}

// Fills lines greedily, word by word, and starts afresh at each line break of the text. With a
// limit of 2000 units and Helvetica's 556 for "a" and 278 for a blank, "aa aa" needs 1112 + 278 +
// 1112 = 2502 and becomes two lines. The blank at a wrap is dropped. The font size must be above
// zero, as the limit is divided by it.
std::vector<std::string> splitToWidth(FontStyle style, double fontSize, std::string_view winAnsi, double maxWidth) {
    const auto& widths = fontMetrics().widths[styleIndex(style)];
    // Compare in font units, with a little room for rounding.
    const double limit = toPoints(maxWidth) * 1000.0 / fontSize + 1e-6;
    const double space = widths[' '];
    std::vector<std::string> lines;
    for (const std::string& paragraph : splitLines(winAnsi)) {
        std::string current;
        double currentWidth = 0;
        bool started = false;
        // Starts a new line with a word. At a limit of 2000 units, "aaaaa" (2780) gives up "aaa"
        // (1668) as a line of its own, and "aa" (1112) stays in current, where following words may
        // still join it.
        auto placeWord = [&](std::string_view word, double wordWidth) {
            // A word wider than the whole line is cut between characters; its tail starts the line.
            while (wordWidth > limit && word.size() > 1) {
                size_t take = 0;
                double taken = 0;
                while (take < word.size()) {
                    double w = widths[static_cast<unsigned char>(word[take])];
                    // The first character is taken even when it is wider than the limit; otherwise
                    // a very narrow column would never make progress.
                    if (take > 0 && taken + w > limit) break;
                    taken += w;
                    ++take;
                }
                if (take == word.size()) break;
                lines.emplace_back(word.substr(0, take));
                word.remove_prefix(take);
                wordWidth -= taken;
            }
            current.assign(word);
            currentWidth = wordWidth;
            started = true;
        };
        size_t start = 0;
        // The comparison includes the end itself, so an empty paragraph still yields one empty
        // word and thus one empty line. Two blanks in a row also enclose an empty word, which
        // keeps both blanks when the line is put together again.
        while (start <= paragraph.size()) {
            size_t end = paragraph.find(' ', start);
            if (end == std::string::npos) end = paragraph.size();
            std::string_view word(paragraph.data() + start, end - start);
            double wordWidth = widthUnits(widths, word);
            // A flag rather than a test for an empty current, because a line that begins with a
            // blank has an empty first word and must still get that blank.
            if (!started) {
                placeWord(word, wordWidth);
            } else if (currentWidth + space + wordWidth <= limit) {
                current.push_back(' ');
                current.append(word);
                currentWidth += space + wordWidth;
            } else {
                lines.push_back(std::move(current));
                current.clear();
                placeWord(word, wordWidth);
            }
            start = end + 1;
        }
        lines.push_back(std::move(current));
    }
    return lines;
}

// Finds the widest line and the widest word in one pass. A column as wide as the widest word lets
// splitToWidth() wrap without cutting inside a word.
Extent measure(FontStyle style, double fontSize, std::string_view winAnsi) {
    const auto& widths = fontMetrics().widths[styleIndex(style)];
    std::uint32_t line = 0, word = 0, widestLine = 0, widestWord = 0;
    for (char c : winAnsi) {
        if (c == '\n') {
            line = word = 0;
            continue;
        }
        std::uint32_t w = widths[static_cast<unsigned char>(c)];
        line += w;
        // Just a blank or a line break ends a word, the same rule by which splitToWidth()
        // separates them; a hyphen does not.
        word = c == ' ' ? 0 : word + w;
        widestLine = std::max(widestLine, line);
        widestWord = std::max(widestWord, word);
    }
    double scale = fontSize / 1000.0;
    return {toMm(widestLine * scale), toMm(widestWord * scale)};
}

// Gives the distance from the top of the line box to the baseline: half of the spare height, then
// the ascent. Were the factor 1.15, the ascent 700 and the descent 200, this would be (1150 - 900)
// / 2 + 700 = 825 thousandths of the font size. The library reports descents as negative numbers,
// hence the sign change.
double baselineInLine(FontStyle style, double fontSize) {
    const auto& m = fontMetrics();
    double ascent = m.ascent[styleIndex(style)], descent = -m.descent[styleIndex(style)];
    // Centre the glyphs' full height (ascent + descent) in the line box.
    double units = (kLineHeightFactor * 1000.0 - (ascent + descent)) / 2.0 + ascent;
    return toMm(units * fontSize / 1000.0);
}

}  // namespace metrics

struct PdfWriter::Impl {
    // What the page's content stream has been told so far; a change is written only when needed.
    struct PageState {
        // Each page has its own content stream with its own graphics state, so this record is kept
        // per page and still holds when goToPage() returns to one.
        HPDF_Page page = nullptr;
        double width = 0, height = 0;  // mm
        // Empty until a colour has been written, so the first use on a page writes one whatever it
        // is. The line width and font size start at -1 for the same reason; the butt cap is PDF's
        // own default and needs no writing.
        std::optional<Rgb> nonStroking, stroking;
        double lineWidth = -1;  // points
        LineCap lineCap = LineCap::Butt;
        // An open text object (BT) and where its last line started, for the relative moves.
        bool inText = false;
        double textX = 0, textY = 0;
        HPDF_Font font = nullptr;
        double fontSize = -1;
    };

    // Owns the pages, fonts and images whose handles are kept below; HPDF_Free releases them all
    // together.
    HPDF_Doc doc = nullptr;
    PageSize format;
    std::vector<PageState> pages;
    size_t current = 0;
    std::array<HPDF_Font, kStyleCount> fonts{};
    std::map<std::string, HPDF_Image, std::less<>> images;

    Rgb fill, draw, textColour;
    FontStyle style = FontStyle::Normal;
    // In points, and kept above zero by setFontSize(), because line fitting divides by it.
    double size = 16;
    double lineWidthMm = 0.2;
    LineCap cap = LineCap::Butt;
    std::vector<double> dash;
    double dashPhase = 0;

    explicit Impl(const DocumentOptions& options) {
        // Orientation alone decides which side is the width: a format given as 297 x 210 in
        // portrait still makes a page 210 wide and 297 high.
        double shortSide = std::min(options.format.width, options.format.height);
        double longSide = std::max(options.format.width, options.format.height);
        format = options.orientation == Orientation::Landscape ? PageSize{longSide, shortSide}
                                                               : PageSize{shortSide, longSide};
        doc = HPDF_New(recordError, nullptr);
        if (!doc) failPdf("ouverture du document", 0);
        HPDF_SetCompressionMode(doc, options.compress ? HPDF_COMP_ALL : HPDF_COMP_NONE);
        // Document properties are UTF-8 text, written as UTF-16 strings by the library.
        HPDF_UseUTFEncodings(doc);
        // The encoder can be chosen by name just because the call above has registered it.
        HPDF_SetCurrentEncoder(doc, "UTF-8");
        try {
            newPage();
        } catch (...) {
            HPDF_Free(doc);  // the destructor does not run for a constructor that throws
            throw;
        }
    }

    ~Impl() {
        if (doc) HPDF_Free(doc);
    }

    // Raises an error left behind by an earlier libharu call, which may not be the one just before
    // it. The status is cleared first, so a caller that catches the exception does not meet the
    // same error again at the next check.
    void check(const char* what) {
        if (HPDF_STATUS code = HPDF_GetError(doc)) {
            HPDF_ResetError(doc);
            failPdf(what, code);
        }
    }

    // Appends a page at the end of the document and makes it current, even when an earlier page
    // was current before. It does not close an open text object: the constructor calls it while
    // there is no page yet, so addPage() does that first.
    void newPage() {
        HPDF_Page page = HPDF_AddPage(doc);
        if (!page) check("ajout d’une page");
        HPDF_Page_SetWidth(page, q(toPoints(format.width)));
        HPDF_Page_SetHeight(page, q(toPoints(format.height)));
        check("ajout d’une page");
        PageState state;
        state.page = page;
        state.width = format.width;
        state.height = format.height;
        pages.push_back(std::move(state));
        current = pages.size() - 1;
    }

    // The reference points into the pages vector and must not be held across newPage(), which may
    // move its elements.
    PageState& page() { return pages[current]; }
    double px(double x) const { return toPoints(x); }
    // PDF measures upwards from the bottom edge: on a page 297 mm high, y = 20 lies 277 mm above
    // the foot.
    double py(double y) const { return toPoints(pages[current].height - y); }

    // PDF has one colour for both filled areas and glyphs. Shapes pass fill and texts pass
    // textColour through here, so alternating between them writes the colour again when the two
    // differ.
    void useNonStroking(Rgb colour) {
        PageState& p = page();
        if (p.nonStroking == colour) return;
        HPDF_Page_SetRGBFill(p.page, channel(colour.r), channel(colour.g), channel(colour.b));
        p.nonStroking = colour;
    }

    // Brings colour, width and cap up to date on the page, but not the dash, which strokeDashed()
    // sets for a single stroke. It must run before the path is begun, since PDF allows no such
    // settings between building a path and painting it.
    void useStroking() {
        PageState& p = page();
        if (p.stroking != draw) {
            HPDF_Page_SetRGBStroke(p.page, channel(draw.r), channel(draw.g), channel(draw.b));
            p.stroking = draw;
        }
        double width = toPoints(lineWidthMm);
        if (p.lineWidth != width) {
            HPDF_Page_SetLineWidth(p.page, q(width));
            p.lineWidth = width;
        }
        if (p.lineCap != cap) {
            HPDF_Page_SetLineCap(p.page, cap == LineCap::Butt    ? HPDF_BUTT_END
                                         : cap == LineCap::Round ? HPDF_ROUND_END
                                                                 : HPDF_PROJECTING_SCUARE_END);
            p.lineCap = cap;
        }
    }

    HPDF_Font fontFor(FontStyle s) {
        HPDF_Font& font = fonts[styleIndex(s)];
        if (!font) {
            // Fetched on first use, so that only the faces a document prints are declared in it.
            font = HPDF_GetFont(doc, kFontNames[styleIndex(s)], "WinAnsiEncoding");
            if (!font) check("chargement de la police");
        }
        return font;
    }

    // Compares the unrounded size, while the page receives it with two decimals.
    void useFont() {
        PageState& p = page();
        HPDF_Font font = fontFor(style);
        if (p.font != font || p.fontSize != size) {
            HPDF_Page_SetFontAndSize(p.page, font, q(size));
            p.font = font;
            p.fontSize = size;
        }
    }

    // Builds the path without painting it. The scale is applied before rounding to the grid, so
    // the enlarged space of strokeDashed() gets finer positions on paper.
    void writePath(const Path& path, double scale) {
        HPDF_Page p = page().page;
        auto X = [&](double x) { return grid(px(x) * scale); };
        auto Y = [&](double y) { return grid(py(y) * scale); };
        for (const Path::Segment& s : path.segments) {
            switch (s.op) {
                case Path::Op::Move:
                    HPDF_Page_MoveTo(p, X(s.v[0]), Y(s.v[1]));
                    break;
                case Path::Op::Line:
                    HPDF_Page_LineTo(p, X(s.v[0]), Y(s.v[1]));
                    break;
                case Path::Op::Curve:
                    HPDF_Page_CurveTo(p, X(s.v[0]), Y(s.v[1]), X(s.v[2]), Y(s.v[3]), X(s.v[4]), Y(s.v[5]));
                    break;
                case Path::Op::Close:
                    HPDF_Page_ClosePath(p);
                    break;
                case Path::Op::Rect: {
                    // x, y, width, height with y downwards; PDF wants the lower-left corner.
                    HPDF_REAL left = X(s.v[0]), top = Y(s.v[1]);
                    // The far edges are rounded on their own and the size is taken as the
                    // difference, so rectangles that share an edge meet exactly. Rounding the
                    // width instead could leave a hairline gap or an overlap.
                    HPDF_REAL right = X(s.v[0] + s.v[2]), bottom = Y(s.v[1] + s.v[3]);
                    HPDF_Page_Rectangle(p, left, bottom, right - left, top - bottom);
                    break;
                }
            }
        }
    }

    // Consecutive texts share one text object; anything else closes it first.
    void beginText() {
        PageState& p = page();
        if (p.inText) return;
        HPDF_Page_BeginText(p.page);
        p.inText = true;
        // A new text object starts at the page origin, so the first relative move is in fact an
        // absolute position.
        p.textX = p.textY = 0;
    }

    void endText() {
        PageState& p = page();
        if (!p.inText) return;
        HPDF_Page_EndText(p.page);
        p.inText = false;
    }

    // Closes the text object first, because paths are not allowed inside one, and sets the colours
    // before any path is built. Solid outlines are painted in one operation; a dashed outline gets
    // a pass of its own.
    void paint(const Path& path, Paint how) {
        endText();
        bool fills = how != Paint::Stroke;
        bool strokes = how != Paint::Fill;
        if (fills) useNonStroking(fill);
        if (strokes) useStroking();
        HPDF_Page p = page().page;
        if (!strokes || dash.empty()) {
            writePath(path, 1);
            if (fills && strokes)
                HPDF_Page_FillStroke(p);
            else if (fills)
                HPDF_Page_Fill(p);
            else
                HPDF_Page_Stroke(p);
            return;
        }
        // Painting uses the path up, so it is written once for the fill and again for the dashes.
        // The fill comes first to leave the whole width of the outline visible.
        if (fills) {
            writePath(path, 1);
            HPDF_Page_Fill(p);
        }
        strokeDashed(path);
    }

    // The library takes dash lengths as whole user units from 1 to 100 (and line widths up to
    // 100, coordinates up to 32767). Stroking in a space scaled to fit those limits keeps
    // millimetre patterns true to within half a percent; the changes stay inside q … Q.
    void strokeDashed(const Path& path) {
        std::vector<double> lengths;
        // A length of zero is lifted to a tiny one, and the clamp below makes it at least one
        // unit. With 0 and 2 mm the scale is 100 / 5.669 = 17.64, and the pattern becomes 1 and
        // 100.
        for (double length : dash) lengths.push_back(std::max(toPoints(length), 0.01));
        if (lengths.size() % 2 == 1) lengths.insert(lengths.end(), lengths.begin(), lengths.end());
        if (lengths.size() > 8) lengths.resize(8);
        // Taken after the cut to eight entries, so the phase wraps by the entries that are kept.
        const double period = std::accumulate(lengths.begin(), lengths.end(), 0.0);
        const double longest = *std::max_element(lengths.begin(), lengths.end());
        const double widthPt = toPoints(lineWidthMm);
        const double pageMax = toPoints(std::max(page().width, page().height));
        // The tightest of the three limits wins. For dashes of 1 mm (2.835 points), a 0.2 mm line
        // (0.567 points) and a page 297 mm high (841.9 points) they are 35.3, 176.4 and 38.0, so
        // the scale is 35.3 and the pattern 100, 100. A width of zero sets no limit and would
        // otherwise divide by zero.
        const double scale = std::min({100.0 / longest, widthPt > 0 ? 100.0 / widthPt : 1e9, 32000.0 / pageMax});
        std::vector<HPDF_UINT16> pattern;
        for (double length : lengths)
            pattern.push_back(static_cast<HPDF_UINT16>(std::clamp(std::round(length * scale), 1.0, 100.0)));
        // A negative phase counts as zero. Whole periods are removed before scaling, which keeps
        // the number small without moving the dashes.
        auto phase = static_cast<HPDF_UINT>(std::round(std::fmod(std::max(0.0, toPoints(dashPhase)), period) * scale));

        HPDF_Page p = page().page;
        // Restoring at the end brings back the solid line and the width recorded in PageState.
        // Without it, later strokes would come out dashed, scaled and of a width the record does
        // not know.
        HPDF_Page_GSave(p);
        HPDF_Page_Concat(p, static_cast<HPDF_REAL>(1 / scale), 0, 0, static_cast<HPDF_REAL>(1 / scale), 0, 0);
        HPDF_Page_SetLineWidth(p, q(widthPt * scale));
        HPDF_Page_SetDash(p, pattern.data(), static_cast<HPDF_UINT>(pattern.size()), phase);
        writePath(path, scale);
        HPDF_Page_Stroke(p);
        HPDF_Page_GRestore(p);
        check("trait pointillé");
    }

    // Whatever a document asks, no line runs off the sides of the page: one wider than the room
    // its alignment leaves it is cut with "…" (0x85). This also keeps every string far below
    // the library's limit on the length of a text.
    void fitOnPage(std::string& line, double x, Align align, const std::array<std::uint16_t, 256>& widths,
                   double pageWidth) const {
        // Centred text grows to both sides, so the nearer edge counts twice: on a page 210 mm
        // wide, x = 50 leaves 2 x 50 = 100 mm.
        const double room = align == Align::Left    ? pageWidth - x
                            : align == Align::Right ? x
                                                    : 2 * std::min(x, pageWidth - x);
        const double limit = toPoints(std::max(room, 0.0)) * 1000.0 / size + 1e-6;
        if (widthUnits(widths, line) <= limit) return;
        const double ellipsis = widths[0x85];
        double used = 0;
        size_t keep = 0;
        // Reserves the width of "…" from the start. With a limit of 3000 units, "…" at 1000 and
        // "a" at 556, "aaaaaa" (3336) keeps three letters, as 1668 + 1000 fits and a fourth would
        // make 3224. With no room at all, "…" alone remains.
        while (keep < line.size() && used + widths[static_cast<unsigned char>(line[keep])] + ellipsis <= limit)
            used += widths[static_cast<unsigned char>(line[keep++])];
        line.resize(keep);
        line.push_back('\x85');
    }

    // Takes y as the baseline of the first line and x as the left end, middle or right end of each
    // line, depending on the alignment. The text object stays open afterwards so that a following
    // text can continue it; paint(), addImage(), a change of page and output() close it.
    void showLines(const std::vector<std::string>& winAnsiLines, double x, double y, Align align) {
        if (winAnsiLines.empty()) return;
        useNonStroking(textColour);
        useFont();
        const auto& widths = fontMetrics().widths[styleIndex(style)];
        const double step = toMm(size * kLineHeightFactor);
        PageState& state = page();
        HPDF_Page p = state.page;
        beginText();
        for (size_t i = 0; i < winAnsiLines.size(); ++i) {
            const double baseline = y + static_cast<double>(i) * step;
            // A line below the page's foot could never be seen: it is not written.
            if (baseline > state.height + toMm(size)) break;
            std::string line = printable(winAnsiLines[i]);
            fitOnPage(line, x, align, widths, state.width);
            double lineX = x;
            if (align != Align::Left) {
                // Measured after the cut, so a shortened line is aligned by what is really
                // printed.
                double width = toMm(widthUnits(widths, line) * size / 1000.0);
                lineX -= align == Align::Center ? width / 2 : width;
            }
            // Td moves relative to the start of the previous line.
            double atX = onGrid(px(lineX)), atY = onGrid(py(baseline));
            // An empty line writes nothing but keeps its height, because each baseline is computed
            // from the line's index and not from the line before.
            if (line.empty()) continue;
            // Both ends of the move are already on the grid, so their difference is exact and no
            // drift builds up over many lines. Moving by unrounded distances would shift the later
            // ones.
            HPDF_Page_MoveTextPos(p, static_cast<HPDF_REAL>(atX - state.textX),
                                  static_cast<HPDF_REAL>(atY - state.textY));
            state.textX = atX;
            state.textY = atY;
            HPDF_Page_ShowText(p, line.c_str());
        }
    }

    // Encodes first and splits afterwards, because the width table is indexed by WinAnsi bytes.
    // Without a maximum width, just the line breaks in the text separate lines.
    std::vector<std::string> encodeLines(std::string_view utf8, std::optional<double> maxWidth) const {
        std::string encoded = toWinAnsi(utf8);
        if (maxWidth) return metrics::splitToWidth(style, size, encoded, *maxWidth);
        return splitLines(encoded);
    }
};

PdfWriter::PdfWriter(const DocumentOptions& options) : impl_(std::make_unique<Impl>(options)) {}
PdfWriter::~PdfWriter() = default;
// A writer that has been moved from has no Impl left; it may be destroyed or assigned to, but not
// drawn with.
PdfWriter::PdfWriter(PdfWriter&&) noexcept = default;
PdfWriter& PdfWriter::operator=(PdfWriter&&) noexcept = default;

double PdfWriter::pageWidth() const { return impl_->pages[impl_->current].width; }
double PdfWriter::pageHeight() const { return impl_->pages[impl_->current].height; }
void PdfWriter::addPage() {
    impl_->endText();
    impl_->newPage();
}
int PdfWriter::pageCount() const { return static_cast<int>(impl_->pages.size()); }
int PdfWriter::currentPage() const { return static_cast<int>(impl_->current) + 1; }

// Pages count from 1. Later drawing is added on top of what the chosen page already holds, while
// colours, font and line settings carry over from the page being left.
void PdfWriter::goToPage(int number) {
    if (number < 1 || number > pageCount())
        throw AppError("La page " + std::to_string(number) + " n’existe pas dans ce document.");
    impl_->endText();
    impl_->current = static_cast<size_t>(number - 1);
}

void PdfWriter::setFillColor(Rgb colour) { impl_->fill = colour; }
void PdfWriter::setDrawColor(Rgb colour) { impl_->draw = colour; }
void PdfWriter::setTextColor(Rgb colour) { impl_->textColour = colour; }
Rgb PdfWriter::fillColor() const { return impl_->fill; }
Rgb PdfWriter::drawColor() const { return impl_->draw; }
Rgb PdfWriter::textColor() const { return impl_->textColour; }
void PdfWriter::setFont(FontStyle style) { impl_->style = style; }
FontStyle PdfWriter::font() const { return impl_->style; }
// Ignores zero, negative, infinite and NaN sizes and keeps the previous one.
void PdfWriter::setFontSize(double points) {
    if (points > 0 && std::isfinite(points)) impl_->size = points;
}
double PdfWriter::fontSize() const { return impl_->size; }
// Unlike the font size, a width of zero is accepted.
void PdfWriter::setLineWidth(double mm) {
    if (mm >= 0 && std::isfinite(mm)) impl_->lineWidthMm = mm;
}
double PdfWriter::lineWidth() const { return impl_->lineWidthMm; }
void PdfWriter::setLineCap(LineCap cap) { impl_->cap = cap; }
LineCap PdfWriter::lineCap() const { return impl_->cap; }

// A pattern counts when its lengths are finite, none is negative and at least one is above zero.
// Anything else, such as an empty list or {0, 0}, brings back the solid line and a phase of 0.
void PdfWriter::setLineDash(std::vector<double> lengths, double phase) {
    bool usable = std::all_of(lengths.begin(), lengths.end(), [](double v) { return v >= 0 && std::isfinite(v); }) &&
                  std::any_of(lengths.begin(), lengths.end(), [](double v) { return v > 0; });
    impl_->dash = usable ? std::move(lengths) : std::vector<double>{};
    impl_->dashPhase = usable && std::isfinite(phase) ? phase : 0;
}
const std::vector<double>& PdfWriter::lineDash() const { return impl_->dash; }
double PdfWriter::lineDashPhase() const { return impl_->dashPhase; }

void PdfWriter::text(std::string_view utf8, double x, double y, const TextOptions& options) {
    impl_->showLines(impl_->encodeLines(utf8, options.maxWidth), x, y, options.align);
}

// An entry may break into several lines. They are gathered into one list before drawing, so the
// entries after it move down instead of printing over it.
void PdfWriter::text(const std::vector<std::string>& lines, double x, double y, const TextOptions& options) {
    std::vector<std::string> encoded;
    for (const std::string& line : lines) {
        auto parts = impl_->encodeLines(line, options.maxWidth);
        encoded.insert(encoded.end(), std::make_move_iterator(parts.begin()), std::make_move_iterator(parts.end()));
    }
    impl_->showLines(encoded, x, y, options.align);
}

// For lines already encoded and split, for instance by metrics::splitToWidth(). They are not split
// again: a line break left inside one prints as "?".
void PdfWriter::textWinAnsi(const std::vector<std::string>& lines, double x, double y, Align align) {
    impl_->showLines(lines, x, y, align);
}

// Wraps with the current style and size through the same path as text(), so the result holds just
// until either is changed. The lines are converted back to UTF-8 because text() encodes its input
// itself.
std::vector<std::string> PdfWriter::splitTextToSize(std::string_view utf8, double maxWidth) const {
    std::vector<std::string> lines = impl_->encodeLines(utf8, maxWidth);
    for (std::string& line : lines) line = fromWinAnsi(line);
    return lines;
}

double PdfWriter::textWidth(std::string_view utf8) const {
    return metrics::textWidth(impl_->style, impl_->size, toWinAnsi(utf8));
}

double PdfWriter::lineHeight() const { return toMm(impl_->size * kLineHeightFactor); }

void PdfWriter::line(double x1, double y1, double x2, double y2) {
    Path path;
    path.segments = {{Path::Op::Move, {x1, y1}}, {Path::Op::Line, {x2, y2}}};
    impl_->paint(path, Paint::Stroke);
}

// Puts the segments into one path and strokes it once. Each begins with its own Move, so they stay
// unconnected and a dash pattern starts anew at each of them.
void PdfWriter::lines(const std::vector<LineSegment>& segments) {
    if (segments.empty()) return;
    Path path;
    path.segments.reserve(segments.size() * 2);
    for (const LineSegment& s : segments) {
        path.segments.push_back({Path::Op::Move, {s.x1, s.y1}});
        path.segments.push_back({Path::Op::Line, {s.x2, s.y2}});
    }
    impl_->paint(path, Paint::Stroke);
}

void PdfWriter::rect(double x, double y, double width, double height, Paint paint) {
    Path path;
    path.segments = {{Path::Op::Rect, {x, y, width, height}}};
    impl_->paint(path, paint);
}

void PdfWriter::roundedRect(double x, double y, double width, double height, double rx, double ry, Paint paint) {
    // A radius is held to half its side so that opposite corners cannot overlap: a width of 10
    // with rx = 8 is drawn with 5, and the straight top edge shrinks to nothing.
    rx = std::clamp(rx, 0.0, std::abs(width) / 2);
    ry = std::clamp(ry, 0.0, std::abs(height) / 2);
    if (rx == 0 || ry == 0) return rect(x, y, width, height, paint);
    // Quarter ellipses as cubic Bézier curves.
    constexpr double k = 0.5522847498;
    // The outline starts after the top-left corner and runs clockwise on the page. Control points
    // lie k times the radius from each end of the arc: with a radius of 2 that is 1.105 along the
    // edge, 0.895 short of the corner.
    double l = x, t = y, r = x + width, b = y + height;
    Path path;
    path.segments = {
        {Path::Op::Move, {l + rx, t}},
        {Path::Op::Line, {r - rx, t}},
        {Path::Op::Curve, {r - rx + k * rx, t, r, t + ry - k * ry, r, t + ry}},
        {Path::Op::Line, {r, b - ry}},
        {Path::Op::Curve, {r, b - ry + k * ry, r - rx + k * rx, b, r - rx, b}},
        {Path::Op::Line, {l + rx, b}},
        {Path::Op::Curve, {l + rx - k * rx, b, l, b - ry + k * ry, l, b - ry}},
        {Path::Op::Line, {l, t + ry}},
        {Path::Op::Curve, {l, t + ry - k * ry, l + rx - k * rx, t, l + rx, t}},
        {Path::Op::Close, {}},
    };
    impl_->paint(path, paint);
}

// Loads an image once per alias and draws that copy each time. When the alias is known, dataUrl
// and kind are not looked at, so different pictures need different aliases.
void PdfWriter::addImage(std::string_view dataUrl, ImageKind kind, double x, double y, double width, double height,
                         const std::string& alias) {
    auto found = impl_->images.find(alias);
    HPDF_Image image = found != impl_->images.end() ? found->second : nullptr;
    if (!image) {
        auto bytes = decodeDataUrl(dataUrl);
        if (!bytes) throw AppError("L’image n’est pas une donnée d’image lisible.");
        if (kind == ImageKind::Png) {
            if (!isDecodablePng(*bytes)) throw AppError("L’image PNG est illisible.");
            image = HPDF_LoadPngImageFromMem(impl_->doc, bytes->data(), static_cast<HPDF_UINT>(bytes->size()));
        } else {
            if (!looksLikeJpeg(*bytes)) throw AppError("L’image JPEG est illisible.");
            image = HPDF_LoadJpegImageFromMem(impl_->doc, bytes->data(), static_cast<HPDF_UINT>(bytes->size()));
        }
        if (!image) {
            // Clears the status so that a rejected image does not make a later check() fail. The
            // alias has not been stored at this point, so another attempt can still succeed.
            HPDF_ResetError(impl_->doc);
            throw AppError("L’image n’a pas pu être ajoutée au PDF.");
        }
        impl_->images.emplace(alias, image);
    }
    impl_->endText();
    // The library places an image by its lower-left corner, which is y + height in coordinates
    // that run downwards.
    HPDF_Page_DrawImage(impl_->page().page, image, grid(impl_->px(x)), grid(impl_->py(y + height)),
                        grid(toPoints(width)), grid(toPoints(height)));
    impl_->check("dessin d’une image");
}

// Counts the images loaded under different aliases, not how often they were drawn.
int PdfWriter::imageCount() const { return static_cast<int>(impl_->images.size()); }

// An empty field is skipped rather than written, so a value set by an earlier call stays.
void PdfWriter::setProperties(const DocumentProperties& properties) {
    auto set = [&](HPDF_InfoType type, const std::string& value) {
        // A stored name of any length must not fail the document: properties keep their start.
        if (!value.empty()) HPDF_SetInfoAttr(impl_->doc, type, cutText(value, 1000).c_str());
    };
    set(HPDF_INFO_TITLE, properties.title);
    set(HPDF_INFO_SUBJECT, properties.subject);
    set(HPDF_INFO_AUTHOR, properties.author);
    set(HPDF_INFO_CREATOR, properties.creator);
    impl_->check("propriétés du document");
}

std::vector<std::uint8_t> PdfWriter::output() {
    HPDF_Doc doc = impl_->doc;
    size_t current = impl_->current;
    // endText() works on the current page, so current itself walks through the pages and is put
    // back afterwards. More than one page can be visited here safely because a closed text object
    // is left alone.
    for (impl_->current = 0; impl_->current < impl_->pages.size(); ++impl_->current) impl_->endText();
    impl_->current = current;
    impl_->check("mise en page");
    if (HPDF_SaveToStream(doc) != HPDF_OK) impl_->check("écriture du document");
    // Sized from the stream, then trimmed to the bytes that were really read. The stream has to be
    // rewound before reading, as saving leaves its position elsewhere.
    std::vector<std::uint8_t> bytes(HPDF_GetStreamSize(doc));
    HPDF_ResetStream(doc);
    size_t filled = 0;
    while (filled < bytes.size()) {
        // Passes in the room left and comes back with the number of bytes delivered. The count is
        // added before the status is looked at, since the last bytes may arrive together with the
        // end-of-stream status; a read of zero bytes also ends the loop.
        HPDF_UINT32 chunk = static_cast<HPDF_UINT32>(bytes.size() - filled);
        HPDF_STATUS status = HPDF_ReadFromStream(doc, bytes.data() + filled, &chunk);
        filled += chunk;
        if (status == HPDF_STREAM_EOF || chunk == 0) break;
        if (status != HPDF_OK) impl_->check("lecture du document");
    }
    bytes.resize(filled);
    HPDF_ResetError(doc);  // the end of the stream is reported as an error status
    return bytes;
}

}  // namespace tavelune::school::pdf
