/*
 * Turns SVG path text into absolute segments, and bounds or maps such segments. The parser drives
 * a Scanner over the text; each turn of its loop takes one command's worth of numbers, appends
 * segments and updates the current point that relative commands and curve reflections build on.
 * Quadratic curves are raised to cubics in place, and arcs go through append_arc. The first fault
 * ends the parse and returns the segments gathered so far with a message.
 */
#include "ui/toolkit/paint/svg_path.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace larkspur::ui::paint {
namespace {

constexpr double pi = 3.14159265358979323846;

// A forward-only cursor over borrowed text, which must outlive it. A failed number() or flag() has
// moved past separators but not into the token, so an error offset points at the token's start.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    void skip_separators() {
        while (pos_ < text_.size() &&
               (std::isspace(static_cast<unsigned char>(text_[pos_])) || text_[pos_] == ','))
            ++pos_;
    }
    bool at_end() {
        skip_separators();
        return pos_ >= text_.size();
    }
    // Looks at the first character only, so a lone '-' passes here and is refused later by
    // number().
    bool next_is_number() {
        skip_separators();
        if (pos_ >= text_.size()) return false;
        char c = text_[pos_];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    char peek() { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    // Has no bounds check: call it only after at_end() has returned false.
    char take() { return text_[pos_++]; }
    std::size_t position() const { return pos_; }

    // One number in the path grammar: "1.5.5" is 1.5 then .5, "1-2" is 1 then -2.
    bool number(float& out) {
        skip_separators();
        std::size_t start = pos_;
        std::size_t i = pos_;
        if (i < text_.size() && (text_[i] == '+' || text_[i] == '-')) ++i;
        bool digits = false;
        while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i, digits = true;
        if (i < text_.size() && text_[i] == '.') {
            ++i;
            while (i < text_.size() && std::isdigit(static_cast<unsigned char>(text_[i]))) ++i, digits = true;
        }
        // A sign or a dot without any digit is not a number.
        if (!digits) return false;
        if (i < text_.size() && (text_[i] == 'e' || text_[i] == 'E')) {
            // An exponent counts only when a digit follows; otherwise the 'e' stays unread and the
            // number ends before it.
            std::size_t j = i + 1;
            if (j < text_.size() && (text_[j] == '+' || text_[j] == '-')) ++j;
            if (j < text_.size() && std::isdigit(static_cast<unsigned char>(text_[j]))) {
                while (j < text_.size() && std::isdigit(static_cast<unsigned char>(text_[j]))) ++j;
                i = j;
            }
        }
        // strtod needs a terminated string, which a view into the path text is not.
        std::string token(text_.substr(start, i - start));
        double v = std::strtod(token.c_str(), nullptr);
        if (!std::isfinite(v)) return false;
        out = float(v);
        pos_ = i;
        return true;
    }
    // Arc flags are single digits and need no separator: "a1 1 0 01 5 5".
    bool flag(bool& out) {
        skip_separators();
        if (pos_ < text_.size() && (text_[pos_] == '0' || text_[pos_] == '1')) {
            out = text_[pos_++] == '1';
            return true;
        }
        return false;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// An elliptical arc as cubics (the endpoint parameterisation of SVG, with its
// radius correction), each covering at most a quarter turn.
void append_arc(std::vector<PathSegment>& out, PointF from, float rx_in, float ry_in, float x_axis_deg,
                bool large_arc, bool sweep, PointF to) {
    // With equal end points the ellipse is undetermined, so nothing is drawn.
    if (from.x == to.x && from.y == to.y) return;
    double rx = std::fabs(rx_in), ry = std::fabs(ry_in);
    // A flat ellipse becomes a straight line, which also keeps the divisions by the radii below
    // valid.
    if (rx == 0 || ry == 0) {
        out.push_back({PathSegment::Kind::line, {to}});
        return;
    }
    double phi = x_axis_deg * pi / 180.0;
    double cs = std::cos(phi), sn = std::sin(phi);
    double dx2 = (from.x - to.x) / 2.0, dy2 = (from.y - to.y) / 2.0;
    // Half the chord, turned into the ellipse's own axes with the chord's midpoint as origin: the
    // start is (x1p, y1p) and the end is its negative.
    double x1p = cs * dx2 + sn * dy2, y1p = -sn * dx2 + cs * dy2;
    double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // Above 1 the ellipse is too small to reach both points, so it grows until the chord just
    // fits. From (0, 0) to (10, 0) with radii 2, lambda is 25 / 4 = 6.25 and both radii become 2 *
    // 2.5 = 5.
    if (lambda > 1) {
        double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After the radius correction `num` is about zero and rounding can push it below; the max
    // keeps the square root real.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses of this size pass through both points; the flags choose between their centres.
    if (large_arc == sweep) coef = -coef;
    double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
    double cx = cs * cxp - sn * cyp + (from.x + to.x) / 2.0;
    double cy = sn * cxp + cs * cyp + (from.y + to.y) / 2.0;
    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    double theta1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
    double dtheta = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
    // atan2 yields the shorter way round. A full turn is added or removed so that the sign follows
    // `sweep`: -90 degrees with sweep set becomes 270.
    if (!sweep && dtheta > 0) dtheta -= 2 * pi;
    if (sweep && dtheta < 0) dtheta += 2 * pi;
    // The small tolerance stops rounding from splitting an exact quarter turn in two. A half turn
    // gives two pieces, 270 degrees three.
    int arc_count = std::max(1, int(std::ceil(std::fabs(dtheta) / (pi / 2) - 1e-9)));
    double step = dtheta / arc_count;
    // Handle length for a cubic that follows a circular arc, about 0.552 for a quarter turn. It
    // carries the sign of `step`, so both directions use the same formulas.
    double k = 4.0 / 3.0 * std::tan(step / 4);
    auto point = [&](double t) {
        double ex = rx * std::cos(t), ey = ry * std::sin(t);
        return PointF{float(cs * ex - sn * ey + cx), float(sn * ex + cs * ey + cy)};
    };
    double t = theta1;
    for (int i = 0; i < arc_count; ++i) {
        double t2 = t + step;
        // Control points: the tangent at each end, scaled by k.
        double c1x = rx * (std::cos(t) - k * std::sin(t)), c1y = ry * (std::sin(t) + k * std::cos(t));
        double c2x = rx * (std::cos(t2) + k * std::sin(t2)), c2y = ry * (std::sin(t2) - k * std::cos(t2));
        PointF p1{float(cs * c1x - sn * c1y + cx), float(sn * c1x + cs * c1y + cy)};
        PointF p2{float(cs * c2x - sn * c2y + cx), float(sn * c2x + cs * c2y + cy)};
        // The last piece ends on the exact end point, so rounding leaves no gap before the next
        // segment.
        PointF p3 = i == arc_count - 1 ? to : point(t2);
        out.push_back({PathSegment::Kind::cubic, {p1, p2, p3}});
        t = t2;
    }
}

} // namespace

// `cmd` outlives a turn of the loop, so numbers without a letter repeat the last command: "M0 0 10
// 10 20 20" yields a move and two lines.
ParsedPath parse_svg_path(std::string_view text) {
    ParsedPath result;
    auto& segs = result.path.segments;
    Scanner s(text);
    PointF cur{}, start{};
    PointF last_cubic_ctrl{}, last_quad_ctrl{};
    char prev = 0; // the previous command, upper case, for S and T reflection
    char cmd = 0;
    // Returns a copy of the result, so the segments before the fault survive. The offset is where
    // the scanner stopped, which may be well after the command letter.
    auto fail = [&](const std::string& what) {
        result.error = what + " at offset " + std::to_string(s.position());
        return result;
    };
    while (!s.at_end()) {
        char c = s.peek();
        if (std::isalpha(static_cast<unsigned char>(c))) {
            cmd = s.take();
            if (std::string_view("MmLlHhVvCcSsQqTtAaZz").find(cmd) == std::string_view::npos)
                return fail(std::string("unknown path command '") + cmd + "'");
        } else if (cmd == 0) {
            return fail("path data must start with a move command");
        } else if (cmd == 'Z' || cmd == 'z') {
            return fail("number after close command");
        }
        // After a move the implicit repeats are lines.
        bool rel = std::islower(static_cast<unsigned char>(cmd));
        char up = char(std::toupper(static_cast<unsigned char>(cmd)));
        if (segs.empty() && up != 'M') return fail("path data must start with a move command");
        // Every point of a relative command is measured from the current point before that
        // command, not from the point preceding it. `cur` starts at the origin, so a leading 'm'
        // acts like 'M'.
        PointF base = rel ? cur : PointF{0, 0};
        auto num = [&](float& v) { return s.number(v); };
        switch (up) {
        case 'Z':
            segs.push_back({PathSegment::Kind::close, {}});
            // Closing returns to the start of the subpath, from where a following relative command
            // is measured.
            cur = start;
            break;
        case 'M': {
            float x, y;
            if (!num(x) || !num(y)) return fail("move needs two numbers");
            cur = {base.x + x, base.y + y};
            start = cur;
            segs.push_back({PathSegment::Kind::move, {cur}});
            // Further pairs after a move are lines of the same case: "m 1 1 2 2" moves to (1, 1)
            // and draws a line to (3, 3).
            cmd = rel ? 'l' : 'L';
            up = 'M';
            break;
        }
        case 'L': {
            float x, y;
            if (!num(x) || !num(y)) return fail("line needs two numbers");
            cur = {base.x + x, base.y + y};
            segs.push_back({PathSegment::Kind::line, {cur}});
            break;
        }
        case 'H': {
            float x;
            if (!num(x)) return fail("horizontal line needs a number");
            cur.x = rel ? cur.x + x : x;
            segs.push_back({PathSegment::Kind::line, {cur}});
            break;
        }
        case 'V': {
            float y;
            if (!num(y)) return fail("vertical line needs a number");
            cur.y = rel ? cur.y + y : y;
            segs.push_back({PathSegment::Kind::line, {cur}});
            break;
        }
        case 'C': {
            float v[6];
            for (float& f : v)
                if (!num(f)) return fail("cubic curve needs six numbers");
            PointF c1{base.x + v[0], base.y + v[1]}, c2{base.x + v[2], base.y + v[3]},
                e{base.x + v[4], base.y + v[5]};
            segs.push_back({PathSegment::Kind::cubic, {c1, c2, e}});
            last_cubic_ctrl = c2;
            cur = e;
            break;
        }
        case 'S': {
            float v[4];
            for (float& f : v)
                if (!num(f)) return fail("smooth cubic curve needs four numbers");
            // The first control point mirrors the previous one through the current point: with cur
            // (10, 10) and a last control of (8, 6) it is (12, 14). After anything but a cubic
            // there is nothing to mirror, so the current point stands in.
            PointF c1 = (prev == 'C' || prev == 'S')
                            ? PointF{2 * cur.x - last_cubic_ctrl.x, 2 * cur.y - last_cubic_ctrl.y}
                            : cur;
            PointF c2{base.x + v[0], base.y + v[1]}, e{base.x + v[2], base.y + v[3]};
            segs.push_back({PathSegment::Kind::cubic, {c1, c2, e}});
            last_cubic_ctrl = c2;
            cur = e;
            break;
        }
        case 'Q':
        case 'T': {
            PointF q;
            float v[4];
            int n = up == 'Q' ? 4 : 2;
            for (int i = 0; i < n; ++i)
                if (!num(v[i]))
                    return fail(up == 'Q' ? "quadratic curve needs four numbers"
                                          : "smooth quadratic curve needs two numbers");
            PointF e;
            if (up == 'Q') {
                q = {base.x + v[0], base.y + v[1]};
                e = {base.x + v[2], base.y + v[3]};
            } else {
                q = (prev == 'Q' || prev == 'T')
                        ? PointF{2 * cur.x - last_quad_ctrl.x, 2 * cur.y - last_quad_ctrl.y}
                        : cur;
                e = {base.x + v[0], base.y + v[1]};
            }
            // The same curve as a cubic: each control point lies two thirds of the way from its
            // end to q. For (0, 0), q (3, 6) and end (6, 0) they are (2, 4) and (4, 4).
            PointF c1{cur.x + 2.0f / 3 * (q.x - cur.x), cur.y + 2.0f / 3 * (q.y - cur.y)};
            PointF c2{e.x + 2.0f / 3 * (q.x - e.x), e.y + 2.0f / 3 * (q.y - e.y)};
            segs.push_back({PathSegment::Kind::cubic, {c1, c2, e}});
            // Stored for T as well, so in a chain of T commands each reflects the implied control
            // point of the one before.
            last_quad_ctrl = q;
            cur = e;
            break;
        }
        case 'A': {
            float rx, ry, rot, x, y;
            bool large, sweep;
            // The short-circuit order is the order of the grammar. The flags need flag(), since
            // number() would read a packed "01" as a single number.
            if (!num(rx) || !num(ry) || !num(rot) || !s.flag(large) || !s.flag(sweep) || !num(x) || !num(y))
                return fail("arc needs radii, rotation, two flags and an end point");
            PointF e{base.x + x, base.y + y};
            append_arc(segs, cur, rx, ry, rot, large, sweep, e);
            cur = e;
            break;
        }
        default: break;
        }
        // Upper case, so 'c' and 'C' both allow a following S to reflect.
        prev = up;
        // A close command takes no numbers; a further command letter must follow.
        if (up == 'Z') cmd = 0, prev = 'Z';
        // Checked here because `cmd` is now 0, and the next turn would report a missing move
        // command instead.
        if (up == 'Z' && !s.at_end() && !std::isalpha(static_cast<unsigned char>(s.peek())))
            return fail("number after close command");
        // Without this a stray character would count as a repeat of the command and be reported as
        // missing numbers.
        if (!s.at_end() && !std::isalpha(static_cast<unsigned char>(s.peek())) && !s.next_is_number())
            return fail(std::string("unexpected character '") + s.peek() + "'");
    }
    return result;
}

// A cubic stays within the hull of its end and control points, so the box contains every curve but
// can be larger than the drawn shape. A close adds no point, and a path without points gives an
// empty box.
RectF PathData::control_bounds() const {
    bool any = false;
    float l = 0, t = 0, r = 0, b = 0;
    auto add = [&](PointF p) {
        // Seeded from the first point; starting at zero would pull the origin into the box.
        if (!any) {
            l = r = p.x;
            t = b = p.y;
            any = true;
            return;
        }
        l = std::min(l, p.x);
        r = std::max(r, p.x);
        t = std::min(t, p.y);
        b = std::max(b, p.y);
    };
    for (const auto& s : segments) {
        switch (s.kind) {
        case PathSegment::Kind::move:
        case PathSegment::Kind::line: add(s.p[0]); break;
        case PathSegment::Kind::cubic:
            add(s.p[0]);
            add(s.p[1]);
            add(s.p[2]);
            break;
        case PathSegment::Kind::close: break;
        }
    }
    return any ? RectF{l, t, r - l, b - t} : RectF{};
}

// Example: view box 0 0 24 24, box (10, 10) sized 52 x 52, stroke 4. The inset is 2, the scale 48
// / 24 = 2 and the offset 12, so 24 maps to 60, half a stroke inside the edge at 62. A view box
// side of zero or less keeps scale 1 instead of dividing by it.
Affine view_box_transform(const RectF& view_box, const RectF& box, float stroke_width) {
    float inset = std::max(0.0f, stroke_width) / 2;
    float w = box.width - 2 * inset, h = box.height - 2 * inset;
    float sx = view_box.width > 0 ? w / view_box.width : 1;
    float sy = view_box.height > 0 ? h / view_box.height : 1;
    return Affine{sx, 0, 0, sy, box.x + inset - view_box.x * sx, box.y + inset - view_box.y * sy};
}

PathData transformed(const PathData& path, const Affine& m) {
    PathData out;
    out.segments.reserve(path.segments.size());
    for (auto s : path.segments) {
        // Maps all three slots whatever the kind; the unused ones carry no meaning.
        for (auto& p : s.p) p = m.map(p);
        out.segments.push_back(s);
    }
    return out;
}

} // namespace larkspur::ui::paint
