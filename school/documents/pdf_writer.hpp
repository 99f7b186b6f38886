#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavelune::school::pdf {

// Colours are red, green, blue from 0 to 255.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The three standard Helvetica faces; none is embedded in the file.
enum class FontStyle { Normal, Bold, Italic };
enum class Align { Left, Center, Right };
enum class Orientation { Portrait, Landscape };
enum class ImageKind { Png, Jpeg };
// How the ends of stroked lines look.
enum class LineCap { Butt, Round, Square };
// A straight line from (x1, y1) to (x2, y2).
struct LineSegment {
    double x1, y1, x2, y2;
};
// How a shape is painted: its outline in the draw colour, its inside in the fill colour, or both.
enum class Paint { Stroke, Fill, FillAndStroke };

// A page size in millimetres.
struct PageSize {
    double width = 210;
    double height = 297;
};
inline constexpr PageSize kA4{210, 297};
inline constexpr PageSize kA5{148, 210};

struct DocumentOptions {
    PageSize format = kA4;
    // Landscape puts the longer side across, portrait down (a custom size is turned to fit).
    Orientation orientation = Orientation::Portrait;
    bool compress = true;  // page contents and images deflated
};

// How `text` places its lines: `Align::Center` or `{Align::Left, 172}` read as they should.
struct TextOptions {
    Align align = Align::Left;       // center: each line centred on x; right: each line ends at x
    std::optional<double> maxWidth;  // mm: breaks the text at blanks into lines no wider than this

    TextOptions(Align align = Align::Left,
                std::optional<double> maxWidth = std::nullopt)  // NOLINT: implicit on purpose
        : align(align), maxWidth(maxWidth) {}
};

struct DocumentProperties {
    std::string title, subject, author, creator;
};

// The widths of the standard fonts, for measuring text before (or without) drawing it.
// Texts here are WinAnsi bytes (see winansi.hpp); sizes in points, results in millimetres.
namespace metrics {
double textWidth(FontStyle style, double fontSize, std::string_view winAnsi);
// Splits at blanks (and at "\n") into lines no wider than maxWidth; a word wider than the
// width on its own is cut between characters.
std::vector<std::string> splitToWidth(FontStyle style, double fontSize, std::string_view winAnsi, double maxWidth);
// The widest line ("\n" separates lines) and the widest word (blanks separate words), in mm.
struct Extent {
    double widestLine = 0;
    double widestWord = 0;
};
Extent measure(FontStyle style, double fontSize, std::string_view winAnsi);
// Distance from the top of a line box (1.15 × the font size high) to the baseline in it, in mm.
double baselineInLine(FontStyle style, double fontSize);
}  // namespace metrics

inline constexpr double kLineHeightFactor = 1.15;
inline constexpr double kPointsPerMm = 72.0 / 25.4;

// A PDF document built in memory over libharu.
//
// Geometry is in millimetres from the top-left corner of the page, y growing downwards; text is
// placed by the baseline of its first line; font sizes are in points. Colours, font, size, line
// width and dash pattern are document state: they stay as set, across pages, until changed.
// Program text is UTF-8; it is printed in WinAnsi (a character WinAnsi lacks prints as "?").
class PdfWriter {
public:
    explicit PdfWriter(const DocumentOptions& options = {});
    ~PdfWriter();
    PdfWriter(PdfWriter&&) noexcept;
    PdfWriter& operator=(PdfWriter&&) noexcept;

    // Pages. Numbers start at 1; the document starts with one empty page.
    double pageWidth() const;   // of the current page, mm
    double pageHeight() const;  // of the current page, mm
    void addPage();             // appended, in the document's format; becomes the current page
    int pageCount() const;
    int currentPage() const;
    void goToPage(int number);  // later drawing lands on that page

    // Drawing state.
    void setFillColor(Rgb colour);
    void setDrawColor(Rgb colour);
    void setTextColor(Rgb colour);
    Rgb fillColor() const;
    Rgb drawColor() const;
    Rgb textColor() const;
    void setFont(FontStyle style);
    FontStyle font() const;
    void setFontSize(double points);
    double fontSize() const;
    void setLineWidth(double mm);
    double lineWidth() const;
    void setLineCap(LineCap cap);  // butt ends by default
    LineCap lineCap() const;
    // Dash and gap lengths in mm, starting `phase` mm into the pattern; an empty list draws solid lines.
    void setLineDash(std::vector<double> lengths = {}, double phase = 0);
    const std::vector<double>& lineDash() const;
    double lineDashPhase() const;

    // Text. "\n" starts a new line; lines follow one another at 1.15 × the font size.
    void text(std::string_view utf8, double x, double y, const TextOptions& options = {});
    void text(const std::vector<std::string>& lines, double x, double y, const TextOptions& options = {});
    // The lines `text` with this maximum width would print, in the current font and size.
    std::vector<std::string> splitTextToSize(std::string_view utf8, double maxWidth) const;
    double textWidth(std::string_view utf8) const;  // mm, current font and size
    double lineHeight() const;                      // mm between two baselines

    // The same for text already in WinAnsi bytes (what the table layout uses).
    void textWinAnsi(const std::vector<std::string>& lines, double x, double y, Align align = Align::Left);

    // Shapes, in the draw colour and line width (outline) and the fill colour (inside).
    void line(double x1, double y1, double x2, double y2);
    void lines(const std::vector<LineSegment>& segments);  // one stroke for them all
    void rect(double x, double y, double width, double height, Paint paint = Paint::Stroke);
    void roundedRect(double x, double y, double width, double height, double rx, double ry,
                     Paint paint = Paint::Stroke);

    // Draws a PNG or JPEG data URL stretched to width × height. The image is stored once under
    // its alias: a later call with the same alias reuses it, whatever data it is given.
    // Throws AppError when the data cannot be read as an image of that kind; nothing is drawn then.
    void addImage(std::string_view dataUrl, ImageKind kind, double x, double y, double width, double height,
                  const std::string& alias);
    int imageCount() const;  // distinct images stored

    void setProperties(const DocumentProperties& properties);

    // The finished document.
    std::vector<std::uint8_t> output();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavelune::school::pdf
